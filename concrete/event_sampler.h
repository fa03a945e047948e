// EventSampler: the part of a trace generator that draws the time of a process's next own
// event. The windows of delays in which the edges of its location can be taken are
// gathered (a bounded invariant ends them), and the time is drawn over them: uniformly up
// to a bounded invariant, exponentially by the location's rate under an unbounded one,
// pinned to its enabling by an urgent channel. A draw that falls into a gap between windows
// starts again at the next window with a fresh draw.
//
// It reads the generator's step records (rates, the clocks whose rate reads the state, the
// facts of the locations and edges), writes the slot's ProcessEvent and lowers the step's
// delay limit by the invariant's bound, and draws from the generator's rng.
#pragma once

#include "concrete/delay_range.h"
#include "concrete/process_event.h"
#include "concrete/window_set.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

class ConcreteState;
class DelayEvalContext;
class Location;
class TraceGenerator;

namespace concrete_internal {
struct EdgeFacts;
struct LocationFacts;
}  // namespace concrete_internal

class EventSampler
{
public:
    explicit EventSampler(TraceGenerator& generator) : g(generator) {}
    EventSampler(const EventSampler&) = delete;
    EventSampler& operator=(const EventSampler&) = delete;

    // Draws the event time of slot (which must have a location) into its event record and
    // lowers the step's delay limit by its invariant bound. True when the process has an
    // urgent event due now, else now (TraceGenerator::sampleEventTime).
    bool sample(ConcreteState& state, size_t slot, bool now);

    // What drawOpen made of a slot: its event drawn, with sample's answer (NOW: true, LATER:
    // false); or UNDECIDED, nothing drawn, where a window ends and only sample tells.
    enum class OpenDraw : uint8_t {
        LATER,
        NOW,
        UNDECIDED,
    };
    // The event of a location with LocationFacts::openEnded, without a strategy or a clock
    // whose rate reads the state, as sample would draw it (internal/open_event.h).
    OpenDraw drawOpen(DelayEvalContext& ctx, const concrete_internal::LocationFacts& facts, ProcessEvent& event,
                      bool now);

    // The delays [lo, hi] from now at which the guard of facts' edge holds, (1, 0) when never;
    // bound is the invariant bound of the edge's process, event its record. Sets ready (and
    // sometimes time) of event, and the generator's integration mode for a guard that needs
    // integration (TraceGenerator::enablingWindow).
    std::pair<double, double> enablingWindow(const concrete_internal::EdgeFacts& facts, ProcessEvent& event,
                                             DelayEvalContext& ctx, double bound);

private:
    TraceGenerator& g;
    // The window set of the process being sampled, kept to reuse its memory.
    WindowSet windows;
    // The pieces of an edge's window handed to the cut (insertCutWindow), kept to reuse their
    // memory.
    DelayRanges edgePieces;

    // The invariant of a location as the sampler reads it: bound, the delay it allows;
    // rawUpper, the end a process due there waits for (0 where it blocks now); unbounded, no
    // bound at all. All 0 in a committed or urgent location.
    struct InvariantEnd
    {
        double bound = 0.0;
        double rawUpper = 0.0;
        bool unbounded = false;
    };
    InvariantEnd invariantEnd(const Location& location, const concrete_internal::LocationFacts* facts,
                              DelayEvalContext& ctx);
    // The windows of a location's edges (LocationFacts::plainEdges, no strategy, no clock
    // whose rate reads the state) into windows: event.ready set when one may be taken, the
    // earliest urgent enabling into urgentTime; true, with the event due now, when an urgent
    // one is enabled now.
    bool plainWindows(std::span<const concrete_internal::EdgeFacts> edges, ProcessEvent& event, DelayEvalContext& ctx,
                      double bound, double& urgentTime);
    // How generalWindows ended: the windows are gathered for a draw; an urgent edge is
    // enabled now; or an urgent output that the process cannot take is enabled now.
    enum class WindowScan : uint8_t {
        DRAW,
        DUE_NOW,
        STOPS_TIME,
    };
    WindowScan generalWindows(ConcreteState& state, std::span<const concrete_internal::EdgeFacts> edges,
                              ProcessEvent& event, DelayEvalContext& ctx, double bound, bool known, double& urgentTime);
    // Under a strategy, a controllable edge of f that the race leaves to the strategy: whether
    // it is an output on an urgent channel enabled now.
    bool strategyUrgentNow(const concrete_internal::EdgeFacts& f, DelayEvalContext& ctx);
    // Whether the window of edges[at] is cut to where its edge (or a branch of its branch
    // point) enters invariants that hold.
    bool cutsWindow(std::span<const concrete_internal::EdgeFacts> edges, size_t at, bool known) const;
    // The window [lo, hi] of edges[at] in pieces, inserted into windows; the first start
    // inserted, +infinity when none.
    double insertCutWindow(ConcreteState& state, std::span<const concrete_internal::EdgeFacts> edges, size_t at,
                           DelayEvalContext& ctx, double lo, double hi, bool shared, bool cut);
    // The event time of the slot drawn over the windows gathered, up to its invariant's end;
    // true when an urgent enabling makes it due before any window opens.
    bool drawOverOwnWindows(ProcessEvent& event, size_t slot, const Location& location,
                            const concrete_internal::LocationFacts* facts, DelayEvalContext& ctx,
                            const InvariantEnd& end, double urgentTime);
    // The event time drawn over windows from their first lower end m, up to bound: uniform
    // in [m, bound] when rate is 0, else m plus an exponential draw with that rate. A draw
    // in a gap draws again from the next window.
    double drawOverWindows(double m, double bound, double urgentTime, double rate);
};
