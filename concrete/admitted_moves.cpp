// The edge choice's judgement of a move, for a strategy that lists its own moves: a learned
// strategy offers only the edges a run may take, so that its move never fires into an
// invariant that the choice would have refused, and waits for a move where the sampler's
// window of it opens (a target's invariant x >= 3 opens an unguarded edge at x = 3), or
// where the receivers that join its output change (a receiver whose guard opens later: an
// output fired before joins it with no one).
#include "concrete/errors.h"
#include "concrete/internal/edge_queries.h"
#include "concrete/internal/step_facts.h"
#include "concrete/timed_transition.h"
#include "concrete/trace_generator.h"

#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/process.h"

#include <algorithm>
#include <limits>
#include <vector>

bool TraceGenerator::admitsAfter(const ConcreteState& state, Edge* edge, double delay)
{
    const Location* location = concrete_internal::locationAt(state, static_cast<size_t>(edge->process->number));
    if (location == nullptr || !mayBreakInvariants(edge, edgeFactsOf(*location))) {
        return true;
    }
    // matchReceivers belongs to a run: the question is one of its own.
    const base::EngineLife::Run run = beginRun();
    if (delay == 0) {
        computeRates(state, rates);
        return entersInvariants(state, edge);
    }
    ConcreteState later(state);
    advance(later, delay);
    computeRates(later, rates);
    return entersInvariants(later, edge);
}

double TraceGenerator::firstAdmitted(const ConcreteState& state, Edge* edge, double from, double to)
{
    const auto slot = static_cast<size_t>(edge->process->number);
    const Location* location = concrete_internal::locationAt(state, slot);
    if (!(from <= to)) {
        return std::numeric_limits<double>::infinity();
    }
    if (location == nullptr) {
        return from;
    }
    const std::span<const concrete_internal::EdgeFacts> facts = edgeFactsOf(*location);
    if (!mayBreakInvariants(edge, facts)) {
        return from;
    }
    const auto at =
        std::find_if(facts.begin(), facts.end(), [&](const concrete_internal::EdgeFacts& f) { return f.edge == edge; });
    if (at == facts.end()) {
        return from;
    }
    // The cut belongs to the sampler of a run: the question is one of its own.
    const base::EngineLife::Run run = beginRun();
    computeRates(state, rates);
    ConcreteState& now = const_cast<ConcreteState&>(state);
    ConcreteEvalContext ctx(&now);
    const int32_t c = concrete_internal::channelCode(*edge, ctx);
    const DelayRanges window{{from, to}};
    // The first piece's start as the event times read it.
    return forEachSampled(cutToEntering(now, facts, static_cast<size_t>(at - facts.begin()), c, window),
                          [](double, double) {});
}

double TraceGenerator::firstJoined(const ConcreteState& state, Edge* edge, double from, double to)
{
    constexpr double never = std::numeric_limits<double>::infinity();
    const auto slot = static_cast<size_t>(edge->process->number);
    const Location* location = concrete_internal::locationAt(state, slot);
    if (!(from <= to) || location == nullptr) {
        return never;
    }
    ConcreteState& now = const_cast<ConcreteState&>(state);
    ConcreteEvalContext ctx(&now);
    const int32_t c = concrete_internal::channelCode(*edge, ctx);
    // Most outputs have no listener in the other current locations: asked without allocating.
    const auto listens = [&](size_t i) {
        const Location* other = concrete_internal::locationAt(state, i);
        return i != slot && other != nullptr && other->outgoingSyncCodes.contains(-c);
    };
    bool listened = false;
    for (size_t i = 0; i < state.locations.size() && c > 0 && !listened; ++i) {
        listened = listens(i);
    }
    if (!listened) {
        return never;
    }
    // enabledReceivers and entryWindows belong to a run: the question is one of its own.
    const base::EngineLife::Run run = beginRun();
    computeRates(state, rates);
    const bool cut = mayBreakInvariants(edge, edgeFactsOf(*location));
    double first = never;
    try {
        // The output's window split by the receivers enabled at each delay, as the sampler
        // splits it (cutToEntering); each part with receivers is taken where it enters
        // invariants that hold.
        const std::vector<EnabledEdge> receivers = enabledReceivers(state, slot, c, true);
        const EnabledEdge sender{edge, {{from, to}}, false};
        std::vector<TimedTransition> parts;
        sender.broadcastWithReceivers(c, receivers, state, parts);
        for (const TimedTransition& part : parts) {
            if (part.transition.edges[1] == nullptr) {
                continue;
            }
            const DelayRanges taken = cut ? intersectRanges(part.ranges, entryWindows(state, part.transition,
                                                                                      mayChangeOthers(part.transition)))
                                          : part.ranges;
            for (const DelayRange& r : taken) {
                const double start = sampledStart(r);
                if (start > 0.0 && start <= sampledFinish(r)) {
                    first = std::min(first, start);
                }
            }
        }
    } catch (const CannotEvaluateExpression&) {
        // Faults of the updates, and input that two receivers of one process would make
        // non-deterministic: the firing reports them; no receiver joins before.
        return never;
    } catch (const InvalidStateReachedError&) {
        return never;
    }
    return first;
}
