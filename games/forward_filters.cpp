// Forward exploration: successors become game nodes with their goal and avoid parts, and
// stale nodes of a kept graph are re-evaluated instead of explored again.
//
// A node's backward key goes out before its forward key; both land in the urgent queues
// when the node carries NODE_URGENT at that moment. The source of an expansion hears of a
// successor's result only through its own backward key.
#include "games/forward_filters.h"

#include <cassert>
#include <utility>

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
#include "pipeline/state_hold.h"

namespace zarn {

namespace {

// The key is a local and the sink gets its address, so whatever the sink keeps must be taken from
// it before put returns.
void emit(pipeline::Sink<waitingkey_t>* next, GameNode* node, waitingkey_t::Kind kind, std::vector<uint64_t> data = {})
{
    waitingkey_t key{node, kind, std::move(data)};
    next->put(&key);
}

void decide(GameNode* node)
{
    node->flags = (node->flags | NODE_DECIDED) & ~NODE_POSTPONED;
}

// The node's results concern its predecessors; avoidFlag: NODE_AVOID counts as a result.
bool propagates(const GameNode* node, bool propagateWin, bool propagateLose, bool avoidFlag)
{
    // The flags matter beside the sets: in Büchi mode addTargetParts puts goal zones into extra,
    // not winning, so NODE_GOAL is what reports them here. Results on a side whose propagate
    // switch is off don't count.
    return (propagateWin && (node->has(NODE_GOAL) || !node->winning.isEmpty())) ||
           (propagateLose && ((avoidFlag && node->has(NODE_AVOID)) || !node->losing.isEmpty()));
}

}  // namespace

void internal::addTargetParts(ZarnStateSet& stateSet, GameNode* node, bool buchi, base::PointerSet* goalNodes,
                              dbm::fed_t& winPart, dbm::fed_t& losePart)
{
    if (buchi) {
        assert(goalNodes != nullptr && "Büchi mode needs the goal node set");
        dbm::fed_t& extra = stateSet.extra(node);
        extra.appendAndMerge(winPart);
        // Tests the accumulated set, not just the new part, so a node that already had goal zones
        // is inserted even if winPart was empty.
        if (!extra.isEmpty()) {
            goalNodes->insert(node);
        }
    } else {
        stateSet.winning(node).appendAndMerge(winPart);
    }
    stateSet.losing(node).appendAndMerge(losePart);
}

ZarnStorageStateSet& ZarnForwardFilter::graph() const
{
    return static_cast<ZarnStorageStateSet&>(*stateSet);
}

void ZarnForwardFilter::setProperty(const char* key, const void* value)
{
    pipeline::receive(key::ZARNSTATESET, key, value, stateSet);
    pipeline::receive(key::STORESTRATEGY, key, value, strategy);
    pipeline::receive(key::ZARNGOALCOUNTER, key, value, goalNodes);
    if (const auto* job = pipeline::received(pipeline::key::JOB, key, value)) {
        internal::takeJobExpressions(*job, winExpression, loseExpression, true);
    } else if (const auto* given = pipeline::received(key::ZARNBUCHI, key, value)) {
        buchi = *given;
    }
}

bool ZarnForwardFilter::put(pipeline::Successor* successor)
{
    if (successor == nullptr) {
        // The end of one state's successors: nothing to store.
        return true;
    }
    SymbolicState& state = *successor->state;
    // The state is this stage's to give back, also when the objective fails to evaluate.
    pipeline::StateHold hold(&state);
    bool explore = false;
    // Sets the member node; when nothing changed, the successor only contributes an edge, and no
    // evaluation follows.
    const bool changed = stateSet->insert(state, node, explore);
    GameNode* const n = node;

    GameNode* source = sourceSlot != nullptr ? *sourceSlot : nullptr;
    if (source != nullptr && !source->has(NODE_STORED)) {
        // The expanded node was absorbed (by n, typically): n stands in for it.
        *sourceSlot = n;
        source = n;
    }

    bool urgentSource = false;
    bool decided = false;
    if (!changed) {
        if (source != nullptr) {
            graph().addEdge(source, n, Transition::intern(successor->transition), successor->condition);
        }
    } else {
        if (n->has(NODE_BACKWARD) && !n->has(NODE_STALE)) {
            // Taken over from absorbed nodes: the mark is set already.
            emit(next, n, waitingkey_t::BACKWARD);
        }
        if (source != nullptr) {
            graph().addEdge(source, n, Transition::intern(successor->transition), successor->condition);
        }
        decided = evaluate(state, n, urgentSource);
    }

    // Runs after evaluate, which has filled the node's sets and flags by then. It also runs for an
    // unchanged node, because a source newly linked to known results must hear of them. source can
    // be null here, while the initial state is put.
    if (propagates(n, propagateWin, propagateLose, true)) {
        graph().queueBackward(source, urgentSource, *next);
        if (changed && graph().absorbedStale) {
            graph().queuePredecessors(n, true, NODE_DECIDED, *next);
        }
    }

    // The successor lets go of the state before the hold does, so no one finds a returned state
    // through it. Nothing below may touch state.
    successor->state = nullptr;
    hold.drop();
    // A decided node got no forward key in evaluate.
    if (decided) {
        stateSet->releaseForward(n);
    }
    return true;
}

// Both parts are cut from the whole zone, so they can overlap, and avoiding takes precedence. With
// one clock x in 0..10, goal x >= 5 and avoid x >= 8, the rest is first x < 8, then x < 5; that is
// not empty, so the node stays undecided with the winning part 5 <= x < 8.
bool ZarnForwardFilter::evaluate(SymbolicState& state, GameNode* n, bool& urgentSource)
{
    dbm::fed_t zone = state.zone;
    dbm::fed_t winPart(zone.getDimension());
    dbm::fed_t losePart(zone.getDimension());
    SymbolicEvalContext context(&state);
    internal::takeWhere(*winExpression, context, zone, winPart);
    if (internal::takeWhere(*loseExpression, context, zone, losePart) != 0) {
        n->flags |= NODE_AVOID;
        stateSet->avoidMet = true;
        urgentSource = propagateLose;
    }

    bool decided = false;
    zone.subtractFed(losePart);
    // Everything is to be avoided: a goal part inside it is worthless, so it is emptied and
    // NODE_GOAL stays unset.
    if (zone.isEmpty()) {
        decide(n);
        winPart.setEmpty();
        // The comma expression shrinks zone by the goal part before testing it, and only outside
        // Büchi mode, where reaching a goal once doesn't end the game and the node must still be
        // explored.
        decided = true;
    } else if (!buchi && (zone.subtractFed(winPart), zone.isEmpty())) {
        decide(n);
        winPart.subtractFed(losePart);
        if (!winPart.isEmpty()) {
            n->flags |= NODE_GOAL;
            stateSet->goalMet = true;
            urgentSource = urgentSource || propagateWin;
        }
        decided = true;
    } else {
        winPart.subtractFed(losePart);
        bool queued = false;
        if (!winPart.isEmpty()) {
            n->flags |= NODE_GOAL;
            stateSet->goalMet = true;
            if (propagateWin) {
                graph().queueBackward(n, true, *next);
                // Set after the node's backward key, which is passed its urgency as an argument,
                // and before the forward key below, which needs the bit on arrival.
                n->flags |= NODE_URGENT;
                urgentSource = true;
                queued = true;
            }
        }
        if (!queued) {
            // True at this point only if an avoid part was met and losses propagate.
            if (urgentSource) {
                if (!losePart.isEmpty()) {
                    graph().queueBackward(n, true, *next);
                }
                n->flags |= NODE_URGENT;
            } else if (!n->outgoing.empty()) {
                n->flags |= NODE_URGENT;
            }
        }
        // Takes gameData from the state, so this has to happen before put gives the state back.
        emit(next, n, waitingkey_t::FORWARD, state.gameData);
    }

    // In the goal part nothing is left to do, so the strategy's move there is to wait. Recorded
    // before addTargetParts, which empties winPart.
    if (!winPart.isEmpty() && strategy != nullptr) {
        strategy->addEntry(n->locations, n->integers, n->hash, winPart, Strategy::WAIT, StrategyPart::WINNING);
    }
    internal::addTargetParts(*stateSet, n, buchi, goalNodes, winPart, losePart);
    return decided;
}

ZarnStorageStateSet& ZarnReuseForwardFilter::graph() const
{
    return static_cast<ZarnStorageStateSet&>(*stateSet);
}

void ZarnReuseForwardFilter::setProperty(const char* key, const void* value)
{
    pipeline::receive(key::ZARNSTATESET, key, value, stateSet);
    pipeline::receive(pipeline::key::SYSTEM, key, value, system);
    pipeline::receive(key::ZARNGOALCOUNTER, key, value, goalNodes);
    if (const auto* job = pipeline::received(pipeline::key::JOB, key, value)) {
        internal::takeJobExpressions(*job, winExpression, loseExpression, false);
    } else if (const auto* given = pipeline::received(key::ZARNBUCHI, key, value)) {
        buchi = *given;
    }
}

bool ZarnReuseForwardFilter::put(waitingkey_t* key)
{
    GameNode* const n = key->node;
    if (!n->has(NODE_STALE)) {
        return passOn->put(key);
    }
    // Cleared before the successors are looked at, so that an edge from n to itself isn't taken
    // for a stale target and requested again.
    n->flags &= ~NODE_STALE;

    dbm::fed_t winPart;
    dbm::fed_t losePart;
    bool settled = false;
    {
        internal::WorkingState working(*system);
        stateSet->restore(n, *working.state);
        const dbm::fed_t zone = working.zone();
        winPart.setDimension(zone.getDimension());
        losePart.setDimension(zone.getDimension());
        if (internal::takeWhere(*winExpression, working.evalContext(), zone, winPart) != 0) {
            n->flags |= NODE_GOAL;
            stateSet->goalMet = true;
        }
        if (internal::takeWhere(*loseExpression, working.evalContext(), zone, losePart) != 0) {
            n->flags |= NODE_AVOID;
            stateSet->avoidMet = true;
        }
        winPart.subtractFed(losePart);
        // The counterpart of the decision in evaluate: goal and avoid parts together cover the
        // zone. In Büchi mode a node is never settled here.
        if (!buchi) {
            dbm::fed_t rest = zone;
            rest.subtractFed(winPart);
            rest.subtractFed(losePart);
            settled = rest.isEmpty();
        }
    }

    bool explore = false;
    if (settled) {
        decide(n);
    } else {
        // Reads the parts while they still hold zones; addTargetParts below moves them out.
        if ((propagateWin && !winPart.isEmpty()) || (propagateLose && !losePart.isEmpty())) {
            graph().queueBackward(n, false, *next);
        }
        // Only noted here; the key is passed on at the end, once n's results are stored and its
        // backward keys queued.
        if (n->outgoing.empty()) {
            explore = true;
        } else {
            // A successor re-evaluated before n may hold results already: its backward
            // steps skipped n while n was stale, so n hears of them here, as the source of
            // a covered successor does in a fresh exploration.
            bool heard = false;
            // Runs through all edges even after heard is true, since later stale targets still
            // need their forward keys. NODE_URGENT is set before each key goes out.
            for (GameEdge* edge : n->outgoing) {
                GameNode* target = edge->target;
                if (target->has(NODE_STALE)) {
                    if (graph().requestForward(target)) {
                        target->flags |= NODE_URGENT;
                        emit(next, target, waitingkey_t::FORWARD);
                    }
                } else {
                    heard = heard || propagates(target, propagateWin, propagateLose, true);
                }
            }
            if (heard) {
                graph().queueBackward(n, false, *next);
            }
        }
    }
    internal::addTargetParts(*stateSet, n, buchi, goalNodes, winPart, losePart);

    // Needs the sets just filled by addTargetParts. Unlike in the forward filter, NODE_AVOID alone
    // is not enough here: losing must hold a zone.
    if (propagates(n, propagateWin, propagateLose, false)) {
        graph().queuePredecessors(n, true, NODE_DECIDED, *next);
    }
    if (explore) {
        passOn->put(key);
    }
    return true;
}

}  // namespace zarn
