// Priorities in the simulator's transitions: a transition can be taken only at delays where
// no transition of strictly higher priority can be taken (model/transition_priority.h).
// "Can be taken" is read as the symbolic checker reads it: a transition its transition
// filter lists (integer guards hold, the committed rule lets it through) whose clock guards
// hold at the delay, the sender's alone for a broadcast. Target invariants play no part: a
// higher transition that would break one still pre-empts, as it does in the symbolic
// successor.
#include "concrete/internal/edge_queries.h"
#include "concrete/timed_transition.h"

#include "model/concrete_eval_context.h"
#include "model/transition_priority.h"

#include <algorithm>

using concrete_internal::channelCode;
using concrete_internal::onlyReceives;
using concrete_internal::outgoingEdges;

namespace {

struct Blocker
{
    TransitionPriority priority;
    DelayRanges window;
};

// Some process other than sender's sits in a committed location with an edge that can
// receive code -c now: the transition filter then lets a broadcast of a process outside
// committed locations through.
bool committedReceiver(const System& system, const ConcreteState& state, EvaluationContext& ctx, const Process* sender,
                       int32_t c)
{
    for (const Location* location : state.locations) {
        if (location == nullptr || !location->committed() || !location->outgoingSyncCodes.contains(-c)) {
            continue;
        }
        for (const std::shared_ptr<Edge>& q : outgoingEdges(system, *location)) {
            if (q->process != sender && channelCode(*q, ctx) == -c && q->evaluateGuard(ctx)) {
                return true;
            }
        }
    }
    return false;
}

// The transitions the symbolic transition filter lists, with the delays at which their clock
// guards hold (edges carries each edge's guard window).
std::vector<Blocker> blockers(const System& system, const std::vector<EnabledEdge>& edges, const ConcreteState& state)
{
    std::vector<Blocker> out;
    // Guards and synchronisations only read the state; the context wants a mutable one.
    ConcreteEvalContext ctx(const_cast<ConcreteState*>(&state));
    const bool committedState = state.hasCommitted();
    Edge* array[3] = {nullptr, nullptr, nullptr};
    const auto add = [&](Edge* first, Edge* second, DelayRanges window) {
        array[0] = first;
        array[1] = second;
        out.push_back({transitionPriority(system, ctx, Transition(array)), std::move(window)});
    };
    for (const EnabledEdge& e : edges) {
        if (e.ranges.empty()) {
            continue;
        }
        Edge& edge = *e.edge;
        if (edge.syncCodes.empty()) {
            if (!committedState || e.committed) {
                add(&edge, nullptr, e.ranges);
            }
            continue;
        }
        if (onlyReceives(edge)) {
            continue;
        }
        const int32_t c = channelCode(edge, ctx);
        if (c <= 0) {
            continue;
        }
        if (system.channelOfCode(c).broadcast) {
            if (!committedState || e.committed || committedReceiver(system, state, ctx, edge.process, c)) {
                add(&edge, nullptr, e.ranges);
            }
            continue;
        }
        for (const EnabledEdge& r : edges) {
            if (r.ranges.empty() || r.edge->process == edge.process || channelCode(*r.edge, ctx) != -c ||
                (committedState && !e.committed && !r.committed)) {
                continue;
            }
            DelayRanges both = intersectRanges(e.ranges, r.ranges);
            if (!both.empty()) {
                add(&edge, r.edge, std::move(both));
            }
        }
    }
    return out;
}

// The delays at which some blocker strictly above p can be taken.
DelayRanges delaysAbove(const System& system, const std::vector<Blocker>& all, const TransitionPriority& p)
{
    DelayRanges cut;
    for (const Blocker& b : all) {
        if (priorityAbove(system, b.priority, p)) {
            for (const DelayRange& r : b.window) {
                insertRange(cut, r);
            }
        }
    }
    return cut;
}

}  // namespace

void cutByPriorities(const System& system, const std::vector<EnabledEdge>& edges, const ConcreteState& state,
                     std::vector<TimedTransition>& entries)
{
    if (!system.features().hasPriorities || entries.empty()) {
        return;
    }
    const std::vector<Blocker> all = blockers(system, edges, state);
    ConcreteEvalContext ctx(const_cast<ConcreteState*>(&state));
    for (TimedTransition& entry : entries) {
        const DelayRanges cut = delaysAbove(system, all, transitionPriority(system, ctx, entry.transition));
        if (!cut.empty()) {
            entry.ranges = subtractRanges(entry.ranges, cut);
        }
    }
}

bool preemptedNow(const System& system, const std::vector<EnabledEdge>& edges, const ConcreteState& state,
                  const Transition& t)
{
    if (!system.features().hasPriorities) {
        return false;
    }
    ConcreteEvalContext ctx(const_cast<ConcreteState*>(&state));
    const DelayRanges cut = delaysAbove(system, blockers(system, edges, state), transitionPriority(system, ctx, t));
    return !cut.empty() && holds(cut.front(), 0.0);
}
