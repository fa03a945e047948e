// Edge choice after the race: the acting process takes one of its enabled edges, the edges
// of a branch point counting as one choice that is then resolved by the branch weights; the
// receivers of its output join it; and an attached strategy's move, whose branch point is
// resolved the same way among the controllable branches.
//
// A weight is the double value of the weight expression, or its integer value when the
// expression is integral (it leaves no double result). Groups and weights live in the
// chooser's vectors, so a step allocates nothing once they have grown.
#include "concrete/delay_range.h"
#include "concrete/delay_window_context.h"
#include "concrete/errors.h"
#include "concrete/internal/edge_queries.h"
#include "concrete/internal/step_facts.h"
#include "concrete/move_chooser.h"
#include "concrete/trace_generator.h"

#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/expression.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"
#include "model/transition.h"
#include "pipeline/strategy_interface.h"

#include <cmath>
#include <limits>

using concrete_internal::channelCode;
using concrete_internal::locationAt;
using concrete_internal::outgoingEdges;

bool MoveChooser::sampledOpen(const concrete_internal::EdgeFacts& f, const ConcreteState& state)
{
    // A lower bound that the state meets only within its rounding (x = 3 - 2e-9 under x == 3) is
    // one that the event times put later: taken now, the edge would let time pass after it
    // (to x = 3) that its guard forbids. The event times' own rounding decides, also for a
    // guard that is not a conjunction of constant bounds (a clock array indexed by a
    // variable), which they read from its expression.
    if (g.integrating || f.clockGuard != concrete_internal::NOT_CONSTANT || !f.simpleGuard) {
        return true;
    }
    DelayEvalContext delays(const_cast<ConcreteState*>(&state), &g.rates);
    // Blocked with nothing to wait for, the guard fails only by an upper bound whose kept end
    // the clock has passed, below the bound as the state reads it: a receiver guarded x < 52 at
    // x = 52 - 1e-7, where a sender kept off y < 26 broadcasts, still holds it and joins.
    return f.clockGuardHolds(delays) || (delays.isBlocked() && delays.getLower() == 0);
}

// Inlined into the edge choice, which asks it of every edge of the acting process.
[[gnu::always_inline]] inline int32_t MoveChooser::ownChannel(const concrete_internal::EdgeFacts& f,
                                                              ConcreteEvalContext& ctx, const ConcreteState& state)
{
    if (!f.guardHoldsOnConcrete(ctx)) {
        return -1;
    }
    const int32_t c = f.channel(ctx);
    return c < 0 || (g.strategy && g.strategyOwns(state, *f.edge, c)) ? -1 : c;
}

// Inlined into chooseEdge.
[[gnu::always_inline]] inline bool MoveChooser::groupEnabledEdges(const ConcreteState& state,
                                                                  std::span<const concrete_internal::EdgeFacts> facts,
                                                                  ConcreteEvalContext& ctx)
{
    groupEdges.clear();
    groups.clear();
    int32_t branch = 0;
    bool early = false;
    for (const concrete_internal::EdgeFacts& f : facts) {
        Edge* edge = f.edge;
        if (ownChannel(f, ctx, state) < 0) {
            continue;
        }
        const int32_t b = f.branchKey;
        if (b != 0 && b == branch) {
            // The branch point's first edge stands for all: its clock guard was tested.
            if (!groups.empty() && groupEdges.back()->branchKey == b) {
                groupEdges.push_back(edge);
                ++groups.back().second;
            }
            continue;
        }
        if (b != 0) {
            branch = b;
        }
        // A clock guard met without rounding holds on the state and is open to the event
        // times: neither question is asked (most guards a run takes are met so).
        const bool exact = f.clockGuard == concrete_internal::NOT_CONSTANT && f.clockGuardClocks.known &&
                           f.clockGuardClocks.heldExactly(state.getClockValuesConst().first, g.rates);
        if (exact || f.clockGuardHolds(ctx)) {
            if (!exact && f.clockGuard == concrete_internal::NOT_CONSTANT && !sampledOpen(f, state)) {
                early = true;
                continue;
            }
            const auto at = static_cast<uint32_t>(groupEdges.size());
            groupEdges.push_back(edge);
            groups.emplace_back(at, at + 1);
        }
    }
    return early;
}

// Inlined into chooseEdge.
[[gnu::always_inline]] inline Edge* MoveChooser::takeSingle(Edge* chosen, size_t p,
                                                            std::span<const concrete_internal::EdgeFacts> facts)
{
    if (p < g.staticSlots) {
        for (const concrete_internal::EdgeFacts& f : facts) {
            if (f.edge == chosen) {
                chosenFacts = &f;
                break;
            }
        }
    }
    return chosen;
}

// Inlined into chooseEdge. Edges that keep every invariant (most, in most models) are taken
// without the test.
[[gnu::always_inline]] inline bool MoveChooser::admitted(const ConcreteState& state, Edge* chosen,
                                                         std::span<const concrete_internal::EdgeFacts> facts,
                                                         bool& refused)
{
    if (!g.mayBreakInvariants(chosen, facts) || g.entersInvariants(state, chosen)) {
        return true;
    }
    refused = true;
    return false;
}

Edge* MoveChooser::nothingEnabled(const ConcreteState& state, size_t p,
                                  std::span<const concrete_internal::EdgeFacts> facts, bool refused)
{
    // The strategy's move due now; else, when only moves that break an invariant were
    // refused and the race still lets time pass (maxDelay), no move (the process draws
    // again, or waits for another transition where time alone lets none of its moves in);
    // else a time-lock.
    if (g.move.edge != nullptr && g.move.delay == 0) {
        return g.move.edge;
    }
    if (refused && g.maxDelay > 0) {
        if (!g.waitForTransition(state, p, facts)) {
            g.events[p].valid = false;
        }
        return nullptr;
    }
    throw TimeLockError(*g.system, state, static_cast<int32_t>(p));
}

Edge* MoveChooser::drawGroup(const ConcreteState& state, const Location& location,
                             std::span<const concrete_internal::EdgeFacts> facts, ConcreteEvalContext& ctx,
                             bool& refused)
{
    const auto p = static_cast<size_t>(chosenProcess);
    while (!groups.empty()) {
        // One group: the draw of an index among one takes nothing from the generator.
        const uint32_t k = groups.size() == 1 ? 0 : g.rng.uniformUnsigned(0, static_cast<uint32_t>(groups.size() - 1));
        const auto [begin, end] = groups[k];
        if (end - begin == 1) {
            if (admitted(state, groupEdges[begin], facts, refused)) {
                return takeSingle(groupEdges[begin], p, facts);
            }
        } else {
            Edge* const* edges = groupEdges.data();
            Edge* chosen = drawBranch(state, edges + begin, edges + end, location, false);
            if (chosen != nullptr && admitted(state, chosen, facts, refused)) {
                return chosen;
            }
            // The branch drawn is refused: each branch is an edge of its own to the checker, so
            // the branches that enter their invariants share the weight.
            admittedBranches.clear();
            for (uint32_t b = begin; chosen != nullptr && b < end; ++b) {
                Edge* branch = groupEdges[b];
                if (branch != chosen && branch->weight(ctx) > 0 && admitted(state, branch, facts, refused)) {
                    admittedBranches.push_back(branch);
                }
            }
            if (!admittedBranches.empty()) {
                Edge* const* left = admittedBranches.data();
                if (Edge* redrawn = drawBranch(state, left, left + admittedBranches.size(), location, false)) {
                    return redrawn;
                }
            }
        }
        groups.erase(groups.begin() + k);
    }
    return nullptr;
}

Edge* MoveChooser::chooseEdge(const ConcreteState& state)
{
    chosenFacts = nullptr;
    // A transition is due: a process whose moves time alone could not let in draws again.
    if (!g.waitingSlots.empty()) {
        g.drawRefusedAgain();
    }
    if (strategyChosen) {
        return g.move.edge;
    }
    const auto p = static_cast<size_t>(chosenProcess);
    const Location& location = *state.getLocation(static_cast<uint32_t>(p));
    // Guards only read the state; the context wants a mutable one.
    ConcreteEvalContext ctx(const_cast<ConcreteState*>(&state));
    const std::span<const concrete_internal::EdgeFacts> facts = g.edgeFactsOf(location);
    // An edge whose guard the state meets only before its event time (sampledOpen) counts as
    // refused: the process draws again.
    bool refused = groupEnabledEdges(state, facts, ctx);
    if (groups.empty()) {
        return nothingEnabled(state, p, facts, refused);
    }
    // One edge enabled: the one group, read without the group list just written.
    if (groupEdges.size() == 1) {
        return admitted(state, groupEdges[0], facts, refused) ? takeSingle(groupEdges[0], p, facts)
                                                              : nothingEnabled(state, p, facts, refused);
    }
    Edge* chosen = drawGroup(state, location, facts, ctx, refused);
    return chosen != nullptr ? chosen : nothingEnabled(state, p, facts, refused);
}

bool TraceGenerator::entersInvariants(const ConcreteState& state, Edge* edge)
{
    // The transition with its receivers, fired now on a copy of the state (successorWindow's),
    // its invariants read as the enumeration's windows read them, at delay 0.
    const std::vector<Edge*>& edges = matchReceivers(state, edge);
    if (reached == nullptr || reached->getClockValuesConst().second != state.getClockValuesConst().second) {
        reached = std::make_unique<ConcreteState>(state);
    }
    ConcreteState& fired = *reached;
    fired = state;
    for (Edge* const* e = edges.data(); *e != nullptr; ++e) {
        fired.setLocation(static_cast<uint32_t>((*e)->process->number), (*e)->target);
    }
    try {
        ConcreteEvalContext updates(&fired);
        const Transition transition(edges.data());
        system->applyUpdates(updates, &transition);
    } catch (const CannotEvaluateExpression&) {
        // A fault of the updates: the firing reports it, as in a model without the test.
        return true;
    }
    // Updates may have spawned processes: every slot of the state reached counts.
    DelayWindowContext window(&fired, &rates);
    for (const Location* location : fired.locations) {
        if (location != nullptr && location->invariant()) {
            // False also for a part without clocks that fails (n < 3), which no window shows.
            if (!concrete_internal::invariantHolds(factsOf(*location), *location, window) || !window.holdsNow()) {
                return false;
            }
        }
    }
    return true;
}

Edge* MoveChooser::drawBranch(const ConcreteState& state, Edge* const* first, Edge* const* last,
                              const Location& location, bool forStrategy)
{
    ConcreteEvalContext ctx(const_cast<ConcreteState*>(&state));
    weights.clear();
    double sum = 0.0;
    for (Edge* const* edge = first; edge != last; ++edge) {
        const double w = (*edge)->weight(ctx);
        weights.push_back(w);
        if (w > 0) {
            sum += w;
        }
    }
    if (!(sum > 0)) {
        throw NonPositiveSumOfWeights(location.position);
    }
    const double x = forStrategy ? g.rng.uniformBelow(sum)
                                 : g.rng.uniformReal(0.0, static_cast<double>(std::nexttoward(sum, HUGE_VALL)));
    double cumulative = 0.0;
    for (size_t i = 0; first + i != last; ++i) {
        // A branch of weight 0 is never taken, not even by a draw of exactly 0.
        if (!(weights[i] > 0)) {
            continue;
        }
        cumulative += weights[i];
        if (cumulative >= x) {
            return first[i];
        }
    }
    return nullptr;
}

const std::vector<Edge*>& MoveChooser::matchReceivers(const ConcreteState& state, Edge* edge)
{
    transitionEdges.clear();
    transitionEdges.push_back(edge);
    // A channel known at construction, or none, needs no context: most edges send nothing.
    const bool known = chosenFacts != nullptr && chosenFacts->edge == edge;
    int32_t c = 0;
    if (known && chosenFacts->sync != concrete_internal::NOT_CONSTANT) {
        c = static_cast<int32_t>(chosenFacts->sync);
    } else if (known || edge->sync) {
        ConcreteEvalContext ctx(const_cast<ConcreteState*>(&state));
        c = known ? chosenFacts->channel(ctx) : channelCode(*edge, ctx);
    }
    if (c > 0) {
        // Made anew, not shared with the channel's: a context is four words, and sharing one
        // (made up front, or kept in an optional) cost more instructions than the stores.
        ConcreteEvalContext ctx(const_cast<ConcreteState*>(&state));
        const auto sender = static_cast<size_t>(edge->process->number);
        for (size_t i = 0; i < state.locations.size(); ++i) {
            const Location* location = locationAt(state, i);
            if (i == sender || location == nullptr || !location->outgoingSyncCodes.contains(-c)) {
                continue;
            }
            // Every process that can receive joins, whatever the channel's kind, with one edge.
            for (const concrete_internal::EdgeFacts& f : g.edgeFactsOf(*location)) {
                Edge* q = f.edge;
                // Clock guards are judged as the sender's are (sampledOpen): a bound of a single
                // clock met only within the state's rounding (x = 100 - 5e-8 under x >= 100) is
                // not met yet; a difference within it is on its bound (x - y = 3 + 4e-16 meets
                // x - y <= 3, and fails x - y > 3).
                if (f.channel(ctx) != -c || !f.guardHolds(ctx) || !f.clockGuardHolds(ctx) || !sampledOpen(f, state)) {
                    continue;
                }
                if (transitionEdges.back()->process == q->process) {
                    const QORL::position_t& at = q->syncSource.getPosition();
                    throw NonDeterministicInputs(at.start, at.end, syncText(*q));
                }
                transitionEdges.push_back(q);
            }
        }
    }
    transitionEdges.push_back(nullptr);
    return transitionEdges;
}

StrategyMove MoveChooser::strategyMove(const ConcreteState& state, double bound)
{
    if (!g.strategy) {
        return {};
    }
    const auto [e, d] = g.strategy->nextMove(state, bound);
    if (e == nullptr) {
        return {};
    }
    StrategyMove result{d, e};
    const int32_t b = e->branchKey;
    if (b == 0) {
        return result;
    }
    const size_t p = static_cast<size_t>(e->process->number);
    const Location* current = locationAt(state, p);
    const Location& location = current != nullptr ? *current : *e->source;
    groupEdges.clear();
    for (const std::shared_ptr<Edge>& edge : outgoingEdges(*g.system, location)) {
        if (edge->controllable && edge->branchKey == b) {
            groupEdges.push_back(edge.get());
        }
    }
    Edge* const* edges = groupEdges.data();
    if (Edge* chosen = drawBranch(state, edges, edges + groupEdges.size(), location, true)) {
        result.edge = chosen;
    }
    return result;
}
