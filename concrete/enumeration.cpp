// The transitions of a concrete state for the simulator commands: the enabled edges with
// their delay ranges, combined into transitions, clipped by the urgent channels and the
// strategy, with the largest delay the state allows and the gantt values of the state.
#include "concrete/internal/edge_queries.h"
#include "concrete/timed_transition.h"
#include "concrete/trace_generator.h"

#include "model/channel_library.h"
#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/expression.h"
#include "model/system.h"

#include <algorithm>
#include <limits>

double applyUrgentChannels(const ChannelLibrary& channels, std::vector<TimedTransition>& transitions,
                           const ConcreteState& state)
{
    double bound = std::numeric_limits<double>::infinity();
    // Synchronisations only read the state; the context wants a mutable one.
    ConcreteEvalContext ctx(const_cast<ConcreteState*>(&state));
    for (const TimedTransition& entry : transitions) {
        if (entry.ranges.empty()) {
            continue;
        }
        for (Edge* const* edge = entry.transition.edges; *edge != nullptr; ++edge) {
            const int32_t code = concrete_internal::channelCode(**edge, ctx);
            if (code != 0 && channels.channelOfCode(code).urgent) {
                bound = std::min(bound, entry.ranges.front().start);
            }
        }
    }
    if (bound == std::numeric_limits<double>::infinity()) {
        return bound;
    }
    for (TimedTransition& entry : transitions) {
        clipRanges(entry.ranges, 0.0, bound);
    }
    std::erase_if(transitions, [](const TimedTransition& e) { return e.ranges.empty(); });
    return bound;
}

std::vector<GanttValue> ganttValues(const ConcreteState& state)
{
    std::vector<GanttValue> values;
    const System& system = *state.system;
    if (system.ganttRows.empty()) {
        return values;
    }
    ConcreteState copy(state);
    ConcreteEvalContext ctx(&copy);
    for (const System::GanttRow& row : system.ganttRows) {
        for (const System::GanttEntry& entry : row.entries) {
            if (entry.condition->evaluate(ctx) != 0) {
                values.push_back({static_cast<uint32_t>(row.number), entry.value->evaluate(ctx)});
            }
        }
    }
    return values;
}

ConcreteSuccessors TraceGenerator::enumerateTransitions(const ChannelLibrary& channels, const ConcreteState& state,
                                                        double horizon)
{
    ConcreteSuccessors result;
    result.state = &state;
    result.transitions = buildTimedTransitions(channels, enabledEdges(state, horizon), state);
    const double urgentBound = applyUrgentChannels(channels, result.transitions, state);
    restrictToStrategy(state, result.transitions, horizon);
    result.gantt = ganttValues(state);
    // The rates of the state itself: the slices and the strategy's questions left others.
    computeRates(state, rates);
    result.maxDelay = std::min(urgentBound, invariantBound(state));
    return result;
}
