// Backward propagation of winning and losing federations over the game graph.
//
// Accumulators grow by appending and merging only the new members (convex hull, level 0);
// differences are merged before they are stepped back and step-back results after it, so
// that zone counts stay small. A node's result is replaced, never united, and interned.
#include "games/backward_filter.h"

#include <cstdint>

#include "base/pointer_set.h"
#include "games/internal/game_objective.h"
#include "games/internal/working_state.h"
#include "games/keys.h"
#include "games/storage_state_set.h"
#include "games/strategy.h"
#include "model/expression.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/transition.h"
#include "pipeline/keys.h"

namespace zarn {

namespace {

constexpr bool WIN_TABLE = true;
constexpr bool COUNTER_TABLE = false;

void mergeHull(dbm::fed_t& fed, int level)
{
    if (fed.size() > 1) {
        fed.makeUnique()->mergeByHull(fed.getDimension(), 0, level);
    }
}

void subtract(dbm::fed_t& fed, const dbm::fed_t& part)
{
    if (!fed.isEmpty() && !part.isEmpty()) {
        fed.subtractFed(part);
    }
}

}  // namespace

ZarnStorageStateSet& ZarnBackwardFilter::graph() const
{
    return static_cast<ZarnStorageStateSet&>(*stateSet);
}

void ZarnBackwardFilter::emit(GameNode* node, waitingkey_t::Kind kind)
{
    waitingkey_t key{node, kind, {}};
    next->put(&key);
}

void ZarnBackwardFilter::setProperty(const char* key, const void* value)
{
    pipeline::receive(key::ZARNSTATESET, key, value, stateSet);
    pipeline::receive(key::STORESTRATEGY, key, value, strategy);
    pipeline::receive(pipeline::key::SYSTEM, key, value, system);
    pipeline::receive(key::ZARNWINCOUNTER, key, value, winCounter);
    if (const auto* given = pipeline::received(key::ZARNCOOPERATE, key, value)) {
        cooperative = *given;
    } else if (const auto* job = pipeline::received(pipeline::key::JOB, key, value)) {
        internal::takeJobExpressions(*job, winExpression, loseExpression, true);
    } else if (const auto* given = pipeline::received(key::ZARNFORCE_EXPLORE_ALL, key, value)) {
        forceExploreAll = *given;
    } else if (const auto* given = pipeline::received(key::ZARNBUCHI, key, value)) {
        buchi = *given;
    }
}

const dbm::fed_t& ZarnBackwardFilter::buchiWinning(GameNode* node, dbm::fed_t& scratch)
{
    if (!node->has(NODE_GOAL)) {
        return stateSet->winning(node);
    }
    scratch = stateSet->extra(node);
    scratch.addFed(stateSet->winning(node));
    return scratch;
}

void ZarnBackwardFilter::guardBoundary(dbm::fed_t& out, SymbolicState& state, const dbm::fed_t& fed,
                                       const Transition& transition)
{
    out.setDimension(fed.getDimension());
    if (fed.isEmpty()) {
        return;
    }
    recorded.clear();
    recordTransitionConstraints(state, recorded, transition);
    for (const dbm::clock_constraint_t& c : recorded) {
        // Only an upper bound of a clock stops time at its face. A lower bound (x >= 1) or a
        // difference is never left by waiting: its face is no time-lock, and a move there is
        // no more forced than anywhere else.
        if (c.i == 0 || c.j != 0) {
            continue;
        }
        // x_i - x_0 < or <= c becomes x_0 - x_i <= -c: the complement, closed at the bound.
        dbm::fed_t beyond = fed;
        if (beyond.constrain(c.j, c.i, 2 - c.value)) {
            out.moveUnion(beyond);
        }
    }
}

// The local federations of one pass and the steps over them. Only the instance's own
// federations are used.
template <bool until, bool weak>
struct BackPropagationFilter<until, weak>::Pass
{
    BackPropagationFilter& filter;
    SymbolicState& working;
    GameNode* const node;
    const uint32_t dim;
    const bool canDelay;
    // Good and Bad (until); Lose and Escape (weak), each with its boundary part.
    dbm::fed_t good, bad, boundaryGood, boundaryBad;
    dbm::fed_t lose, escape, boundaryLose, boundaryEscape;
    // Working copies of one edge's step.
    dbm::fed_t scratch, stepped, boundary;

    Pass(BackPropagationFilter& filter, SymbolicState& working, GameNode* node, uint32_t dim, bool canDelay)
        : filter(filter),
          working(working),
          node(node),
          dim(dim),
          canDelay(canDelay),
          boundaryGood(dim),
          boundaryBad(dim),
          boundaryLose(dim),
          boundaryEscape(dim),
          scratch(dim),
          stepped(dim),
          boundary(dim)
    {
        if constexpr (until) {
            good = filter.stateSet->winning(node);
            bad = filter.stateSet->losing(node);
        }
        if constexpr (weak) {
            lose = filter.stateSet->losing(node);
            escape = filter.stateSet->winning(node);
        }
    }

    // stepped := back(x, t): x stepped back through the edge, merged.
    dbm::fed_t& back(const dbm::fed_t& x, const GameEdge* edge)
    {
        stepped = x;
        if (!stepped.isEmpty()) {
            working.stepBack(edge->transition, stepped, edge->constraint.get());
            mergeHull(stepped, 0);
        }
        return stepped;
    }
    // back(x minus y, t), the difference merged before its step back.
    dbm::fed_t& backDifference(const dbm::fed_t& x, const dbm::fed_t& y, const GameEdge* edge)
    {
        scratch = x;
        subtract(scratch, y);
        mergeHull(scratch, 0);
        return back(scratch, edge);
    }
    // target gains the boundary part of fed (delay possible) or fed itself (urgent edge).
    void gainBoundary(dbm::fed_t& target, dbm::fed_t& fed, const GameEdge* edge)
    {
        if (canDelay) {
            filter.guardBoundary(boundary, working, fed, edge->transition);
            target.appendAndMerge(boundary);
        } else {
            target.appendAndMerge(fed);
        }
    }
    void entry(const dbm::fed_t& zones, uint64_t action, bool table)
    {
        if (filter.strategy != nullptr) {
            filter.strategy->addEntry(node->locations, node->integers, node->hash, zones, action,
                                      table ? StrategyPart::WINNING : StrategyPart::COUNTER);
        }
    }
    // An edge's move is recorded once the pass knows where its side wins (recordMoves): a
    // move that reaches the target's result from a valuation a later edge or the timed step
    // takes away is no move to keep, and a strategy that holds it would lead out of the
    // region its side wins.
    void edgeEntry(dbm::fed_t& zones, const GameEdge* edge, bool table)
    {
        if (filter.strategy != nullptr && !zones.isEmpty()) {
            filter.moves.push_back({actionKey(edge->transition), zones, table});
        }
    }
    void recordMoves(const dbm::fed_t& won, bool table)
    {
        for (Move& move : filter.moves) {
            if (move.table != table) continue;
            move.zones.intersectFed(won);
            entry(move.zones, move.action, table);
        }
    }

    void edgeStep(const GameEdge* edge)
    {
        GameNode* target = edge->target;
        const dbm::fed_t zs = filter.stateSet->zoneOf(target);
        dbm::fed_t buchiScratch;
        const dbm::fed_t& ws =
            filter.buchi ? filter.buchiWinning(target, buchiScratch) : filter.stateSet->winning(target);
        const dbm::fed_t& ls = filter.stateSet->losing(target);
        // With time stopped, only urgent edges force their boundary rows.
        const bool then = canDelay || working.isUrgentTransition(edge->transition);

        if (filter.cooperative || edge->transition.isControllable()) {
            if constexpr (until) {
                dbm::fed_t& p = back(ws, edge);
                subtract(p, bad);
                edgeEntry(p, edge, WIN_TABLE);
                good.appendAndMerge(p);
            }
            if constexpr (weak) {
                escape.appendAndMerge(backDifference(zs, ls, edge));
            }
            if (then) {
                if constexpr (until) {
                    gainBoundary(boundaryBad, backDifference(zs, ws, edge), edge);
                }
                if constexpr (weak) {
                    gainBoundary(boundaryLose, back(ls, edge), edge);
                }
            }
        } else {
            if constexpr (weak) {
                dbm::fed_t& p = back(ls, edge);
                edgeEntry(p, edge, COUNTER_TABLE);
                lose.appendAndMerge(p);
            }
            if constexpr (until) {
                bad.appendAndMerge(backDifference(zs, ws, edge));
            }
            if (then) {
                if constexpr (weak) {
                    gainBoundary(boundaryEscape, backDifference(zs, ls, edge), edge);
                }
                if constexpr (until) {
                    gainBoundary(boundaryGood, back(ws, edge), edge);
                }
            }
        }
    }

    // The node's own goal and avoid parts settle their valuations.
    void targetParts(SymbolicEvalContext& context, const dbm::fed_t& z)
    {
        if (!node->has(NODE_GOAL | NODE_AVOID)) {
            return;
        }
        dbm::fed_t losePart(dim);
        if (node->has(NODE_AVOID)) {
            internal::takeWhere(*filter.loseExpression, context, z, losePart, true);
        }
        dbm::fed_t goalPart(dim);
        if (node->has(NODE_GOAL) && !filter.buchi) {
            internal::takeWhere(*filter.winExpression, context, z, goalPart, true);
            subtract(goalPart, losePart);
        }
        if constexpr (until) {
            subtract(good, losePart);
            subtract(boundaryGood, losePart);
            subtract(bad, goalPart);
            subtract(boundaryBad, goalPart);
        }
        if constexpr (weak) {
            subtract(escape, losePart);
            subtract(boundaryEscape, losePart);
            subtract(lose, goalPart);
            subtract(boundaryLose, goalPart);
        }
    }

    void combine()
    {
        if constexpr (until && weak) {
            subtract(good, lose);
            subtract(escape, lose);
        }
        if constexpr (weak) {
            if constexpr (!until) {
                subtract(escape, lose);
            } else {
                subtract(boundaryLose, good);
            }
            lose.appendAndMerge(boundaryLose);
            subtract(boundaryEscape, lose);
            escape.appendAndMerge(boundaryEscape);
        }
        if constexpr (until) {
            subtract(boundaryBad, good);
            bad.appendAndMerge(boundaryBad);
            if constexpr (weak) {
                subtract(boundaryGood, lose);
            }
            good.appendAndMerge(boundaryGood);
        }
    }

    // target := where a delay reaches target without passing through avoid, within z.
    void timedStep(dbm::fed_t& target, dbm::fed_t& avoid, const dbm::fed_t& z, bool table)
    {
        if (canDelay) {
            target.intersectFed(z);
            avoid.intersectFed(z);
            if (z.size() == 1) {
                target.safePredecessor(avoid, z.begin()->getRaws());
            } else {
                target.safePredecessor(avoid);
                target.intersectFed(z);
            }
            avoid.setDimension(1);
            if (target.size() > 2) {
                mergeHull(target, 2);
            }
            recordMoves(target, table);
            entry(target, Strategy::WAIT, table);
        } else {
            subtract(target, avoid);
            mergeHull(target, 0);
            target.intersectFed(z);
            avoid.setDimension(1);
            recordMoves(target, table);
        }
    }
};

template <bool until, bool weak>
std::unique_ptr<pipeline::Connectable> BackPropagationFilter<until, weak>::create(
    pipeline::FilterConfiguration* /*configuration*/)
{
    return std::make_unique<BackPropagationFilter>();
}

template <bool until, bool weak>
bool BackPropagationFilter<until, weak>::put(const void* item)
{
    GameNode* const node = static_cast<const waitingkey_t*>(item)->node;
    if (node->has(NODE_STALE)) {
        // Its goal, avoid and successors must be evaluated again first.
        node->flags |= NODE_URGENT;
        if (graph().requestForward(node)) {
            emit(node, waitingkey_t::FORWARD);
        }
        node->flags = (node->flags & ~NODE_URGENT) | NODE_POSTPONED;
        return true;
    }
    if (node->has(NODE_POSTPONED)) {
        node->flags &= ~NODE_POSTPONED;
    } else {
        for (const GameEdge* edge : node->outgoing) {
            if (edge->target != node && edge->target->has(NODE_BACKWARD)) {
                node->flags = (node->flags & ~NODE_URGENT) | NODE_POSTPONED;
                return true;
            }
        }
    }
    internal::WorkingState working(*system);
    while (pass(node, *working.state, working.evalContext())) {
    }
    moves.clear();
    return true;
}

template <bool until, bool weak>
bool BackPropagationFilter<until, weak>::pass(GameNode* node, SymbolicState& working, SymbolicEvalContext& context)
{
    stateSet->restore(node, working);
    moves.clear();
    const dbm::fed_t z = working.zone;
    const bool canDelay = !working.hasUrgentOrCommitted() && !working.urgentSyncEnabled();
    Pass step(*this, working, node, z.getDimension(), canDelay);

    for (const GameEdge* edge : node->outgoing) {
        step.edgeStep(edge);
    }
    step.targetParts(context, z);
    step.combine();
    if constexpr (until) {
        step.timedStep(step.good, step.bad, z, WIN_TABLE);
    }
    if constexpr (weak) {
        step.timedStep(step.lose, step.escape, z, COUNTER_TABLE);
    }

    bool wonMore = false;
    bool lostMore = false;
    if constexpr (until) {
        dbm::fed_t& winning = stateSet->winning(node);
        if (!step.good.isSubsetOf(winning)) {
            winning = step.good;
            winning.intern();
            wonMore = true;
        }
        // A goal node counts once its winning federation covers its goal states, also when
        // they came with the results of nodes it absorbed and this pass adds nothing.
        if (winCounter != nullptr && node->has(NODE_GOAL) && !winCounter->contains(node) &&
            stateSet->extra(node).isSubsetOf(winning)) {
            winCounter->insert(node);
        }
    }
    if constexpr (weak) {
        dbm::fed_t& losing = stateSet->losing(node);
        if (!step.lose.isSubsetOf(losing)) {
            losing = step.lose;
            losing.intern();
            lostMore = true;
        }
    }
    if (!wonMore && !lostMore) {
        return false;
    }

    bool settled = false;
    if constexpr (until && weak) {
        dbm::fed_t rest = z;
        subtract(rest, stateSet->winning(node));
        subtract(rest, stateSet->losing(node));
        settled = rest.isEmpty();
    } else if constexpr (until) {
        settled = z.isSubsetOf(stateSet->winning(node));
    } else {
        settled = z.isSubsetOf(stateSet->losing(node));
    }
    if (settled) {
        node->flags = (node->flags | NODE_DECIDED) & ~NODE_POSTPONED;
    }

    bool again = false;
    for (const GameEdge* edge : node->incoming) {
        GameNode* source = edge->source;
        if ((source->has(NODE_DECIDED) && !forceExploreAll) || source->has(NODE_STALE)) {
            continue;
        }
        if (graph().requestBackward(source, false)) {
            emit(source, waitingkey_t::BACKWARD);
        } else if (source == node) {
            again = true;
        }
    }
    return again;
}

template class BackPropagationFilter<true, false>;
template class BackPropagationFilter<false, true>;
template class BackPropagationFilter<true, true>;

}  // namespace zarn
