// The transitions of a concrete state for the simulator commands. Slice by slice (one slice
// without integration): the edges' guard windows are combined into transitions, each cut
// to where the state it reaches satisfies its invariants and to where no transition of
// higher priority can be taken; then the urgent channels clip every entry, the open ends
// are closed (delay_range.h) and the strategy restricts what is left. The result carries
// the largest delay the state allows and the gantt values of the state.
//
// A transition whose updates fail is offered uncut: the fault is reported when it is taken.
//
// The urgent bound is read before the cuts: an urgent synchronisation whose edges are
// enabled stops time even where its target's invariant or a higher priority forbids it, as
// in the symbolic successor.
#include "concrete/internal/edge_queries.h"
#include "concrete/timed_transition.h"
#include "concrete/trace_generator.h"

#include "model/channel_library.h"
#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/exceptions.h"
#include "model/expression.h"
#include "model/system.h"

#include <algorithm>
#include <limits>

double urgentBound(const ChannelLibrary& channels, const std::vector<TimedTransition>& transitions,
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
    return bound;
}

void clipToDelay(std::vector<TimedTransition>& transitions, double bound)
{
    if (bound == std::numeric_limits<double>::infinity()) {
        return;
    }
    for (TimedTransition& entry : transitions) {
        clipRanges(entry.ranges, 0.0, bound);
    }
    std::erase_if(transitions, [](const TimedTransition& e) { return e.ranges.empty(); });
}

double applyUrgentChannels(const ChannelLibrary& channels, std::vector<TimedTransition>& transitions,
                           const ConcreteState& state)
{
    const double bound = urgentBound(channels, transitions, state);
    clipToDelay(transitions, bound);
    return bound;
}

std::vector<GanttValue> ganttValues(const ConcreteState& state)
{
    std::vector<GanttValue> values;
    const System& system = *state.system;
    if (system.layout().ganttRows.empty()) {
        return values;
    }
    ConcreteState copy(state);
    ConcreteEvalContext ctx(&copy);
    for (const System::GanttRow& row : system.layout().ganttRows) {
        for (const System::GanttEntry& entry : row.entries) {
            if (entry.condition->evaluate(ctx) != 0) {
                values.push_back({static_cast<uint32_t>(row.number), entry.value->evaluate(ctx)});
            }
        }
    }
    return values;
}

// The transitions of every slice, in the state's own delays, merged by transition in the
// order they first appear.
class TraceGenerator::SliceCollector final : public SliceVisitor
{
public:
    SliceCollector(TraceGenerator& generator, const ChannelLibrary& channels) : generator(generator), channels(channels)
    {
    }

    void visit(const ConcreteState& slice, double offset, std::vector<EnabledEdge>& edges) override
    {
        std::vector<TimedTransition> local = buildTimedTransitions(channels, edges, slice);
        urgent = std::min(urgent, urgentBound(channels, local, slice) + offset);
        cutByPriorities(*generator.system, edges, slice, local);
        for (TimedTransition& entry : local) {
            if (entry.ranges.empty()) {
                continue;
            }
            try {
                restrictRanges(entry.ranges, generator.successorWindow(slice, entry.transition));
            } catch (const CannotEvaluateExpression&) {
                // A fault of its updates, or of the invariants it enters, belongs to taking
                // the transition: it is offered where its guards hold, and firing it
                // reports the fault. The move that led here stands.
            }
            if (entry.ranges.empty()) {
                continue;
            }
            shiftRanges(entry.ranges, offset);
            merge(std::move(entry));
        }
    }

    std::vector<TimedTransition> transitions;
    double urgent = std::numeric_limits<double>::infinity();

private:
    void merge(TimedTransition&& entry)
    {
        // Transitions are interned: equal edge lists share one array.
        const auto same = std::find_if(transitions.begin(), transitions.end(), [&](const TimedTransition& t) {
            return t.transition.edges == entry.transition.edges;
        });
        if (same == transitions.end()) {
            transitions.push_back(std::move(entry));
            return;
        }
        for (const DelayRange& r : entry.ranges) {
            insertRange(same->ranges, r);
        }
    }

    TraceGenerator& generator;
    const ChannelLibrary& channels;
};

ConcreteSuccessors TraceGenerator::enumerateTransitions(const ChannelLibrary& channels, const ConcreteState& state,
                                                        double horizon, bool closed)
{
    life.expectIdle();
    SliceCollector collect(*this, channels);

    ConcreteSuccessors result;
    result.state = &state;
    if (forEachSlice(state, horizon, collect)) {
        result.transitions = std::move(collect.transitions);
    }
    // The rates of the state itself: the slices left others.
    computeRates(state, rates);
    clipToDelay(result.transitions, collect.urgent);
    if (!closed) {
        result.maxDelay = std::min(collect.urgent, invariantWindow(state).finish);
        return result;
    }
    for (TimedTransition& entry : result.transitions) {
        closeOffered(entry.ranges);
    }
    std::erase_if(result.transitions, [](const TimedTransition& e) { return e.ranges.empty(); });
    restrictToStrategy(state, result.transitions, horizon);
    result.gantt = ganttValues(state);
    // The strategy's questions leave other rates too.
    computeRates(state, rates);
    result.maxDelay = std::min(collect.urgent, invariantBound(state));
    // Near a strict bound a move that needs time is offered a little later than time alone
    // is closed to (delay_range.h): the invariants hold there, so time alone may pass as far.
    for (const TimedTransition& entry : result.transitions) {
        result.maxDelay = std::max(result.maxDelay, entry.ranges.back().finish);
    }
    return result;
}
