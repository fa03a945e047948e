// Event times: the windows of delays in which a process's edges can be taken, and the draw
// of the process's next event over them. A bounded invariant gives a uniform draw between
// the first enabling and the bound, an unbounded one an exponential draw with the
// location's rate; an edge on an urgent channel pins the time to its enabling. A draw that
// falls into a gap between windows starts again at the next window with a fresh draw.
#include "concrete/errors.h"
#include "concrete/event_sampler.h"
#include "concrete/internal/edge_queries.h"
#include "concrete/internal/open_event.h"
#include "concrete/internal/step_facts.h"
#include "concrete/trace_generator.h"

#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/expression.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>

using concrete_internal::channelCode;
using concrete_internal::intersects;
using concrete_internal::onlyReceives;
using concrete_internal::onUrgentChannel;
using concrete_internal::processAt;

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double largest = std::numeric_limits<double>::max();

// std::nextafter (x, largest): for a finite x with its sign bit clear the next double up is
// the next bit pattern, without the library call.
inline double nextUp(double x)
{
    const auto bits = std::bit_cast<uint64_t>(x);
    if ((bits >> 63) == 0 && x < largest) {
        return std::bit_cast<double>(bits + 1);
    }
    return std::nextafter(x, largest);
}

}  // namespace

// Inlined into the sampler: a window returned from a call comes back as two halves stored
// apart and read as one, which stalls the processor on every edge sampled.
[[gnu::always_inline]] inline std::pair<double, double> EventSampler::enablingWindow(
    const concrete_internal::EdgeFacts& facts, ProcessEvent& event, DelayEvalContext& ctx, double bound)
{
    constexpr std::pair<double, double> never{1.0, 0.0};
    const Edge& edge = *facts.edge;
    ctx.reset();
    const bool simple =
        facts.simpleGuard && (!facts.readsClocks || !intersects(edge.guardClocks, g.continuousVariables));
    if (!simple) {
        // Where such a guard first holds is known only by integrating up to it: also where
        // its integer part, which may compare clock values as numbers, is false now.
        g.integrating = true;
        event.integrates = true;
    }
    if (!facts.guardHolds(ctx)) {
        return never;
    }
    if (!simple) {
        if (!facts.clockGuardHolds(ctx)) {
            return never;
        }
        event.ready = true;
        const int32_t c = facts.channel(ctx);
        if (bound > 0 && !onUrgentChannel(*g.system, c)) {
            event.time = bound;
            throw CannotEvaluateExpression("A general hybrid guard is enabled without urgent synchronisation",
                                           edge.constraintGuard->position);
        }
        if (ctx.getLower() == 0) {
            event.time = 0;
            return {0.0, 0.0};
        }
        return ctx.getInterval();
    }
    const bool holds = facts.clockGuardHolds(ctx);
    if (holds && ctx.getLower() <= 0) {
        event.ready = true;
        if (facts.sync != concrete_internal::NOT_CONSTANT ? facts.urgentSync
                                                          : onUrgentChannel(*g.system, facts.channel(ctx))) {
            event.time = 0;
            return {0.0, 0.0};
        }
        return ctx.getInterval();
    }
    if (ctx.getLower() > 0 && !ctx.isBlocked()) {
        event.ready = true;
        return ctx.getInterval();
    }
    return never;
}

std::pair<double, double> TraceGenerator::enablingWindow(const Edge& edge, DelayEvalContext& ctx, double bound)
{
    return sampler.enablingWindow(concrete_internal::EdgeFacts::of(*system, const_cast<Edge&>(edge)),
                                  events[static_cast<size_t>(edge.process->number)], ctx, bound);
}

bool TraceGenerator::hasSimpleGuard(const Edge& edge) const
{
    return edge.constraintGuard->isSimpleInvariant() && !intersects(edge.guardClocks, continuousVariables);
}

// Inlined into the sampler: most processes draw over one window.
[[gnu::always_inline]] inline double EventSampler::drawOverWindows(double m, double bound, double urgentTime,
                                                                   double rate)
{
    if (windows.size() == 1) {
        // One closed window [m, finish]: restricting it to [x, bound] keeps [x, ...] when it
        // reaches x and nothing otherwise, so one draw decides.
        const double finish = windows[0].finish;
        const double x = rate > 0 ? m + g.rng.exponential(rate) : g.rng.uniformReal(m, nextUp(bound));
        if (x >= urgentTime) {
            return urgentTime;
        }
        if (x > bound || finish < x) {
            return bound;
        }
        return x;
    }
    for (;;) {
        const double x = rate > 0 ? m + g.rng.exponential(rate) : g.rng.uniformReal(m, nextUp(bound));
        if (x >= urgentTime) {
            return urgentTime;
        }
        if (x > bound) {
            return bound;
        }
        windows.restrict(x, bound);
        if (windows.empty()) {
            return bound;
        }
        m = windows.firstLower();
        if (m == x) {
            return x;
        }
    }
}

// Inlined into the sampler. The loop below for edges of LocationFacts::plainEdges without a
// strategy or integration: what enablingWindow and the general loop do for them, without the
// questions whose answers are known (no branch point, the channel a constant, the guard
// simple).
[[gnu::always_inline]] inline bool EventSampler::plainWindows(std::span<const concrete_internal::EdgeFacts> edges,
                                                              ProcessEvent& event, DelayEvalContext& ctx, double bound,
                                                              double& urgentTime)
{
    for (const concrete_internal::EdgeFacts& facts : edges) {
        if (facts.receivesOnly) {
            continue;
        }
        ctx.reset();
        if (!facts.guardHolds(ctx)) {
            continue;
        }
        const bool holdsNow = facts.clockGuardHolds(ctx) && ctx.getLower() <= 0;
        if (!holdsNow && !(ctx.getLower() > 0 && !ctx.isBlocked())) {
            continue;
        }
        event.ready = true;
        if (holdsNow && facts.urgentSync) {
            event.time = 0;
            return true;
        }
        const double lo = ctx.getLower();
        const double hi = ctx.getUpper();
        if (lo > hi) {
            continue;
        }
        windows.insert(lo, hi);
        if (facts.urgentSync) {
            if (lo == 0) {
                event.time = 0;
                return true;
            }
            // The earliest urgent enabling stops time, whatever the order of the edges.
            urgentTime = std::min(urgentTime, std::min(bound, lo));
        }
    }
    return false;
}

// Inlined into the sampler. The invariant of the slot's location: its bound, which lowers
// maxDelay (0 in a committed or urgent location).
[[gnu::always_inline]] inline EventSampler::InvariantEnd EventSampler::invariantEnd(
    const Location& location, const concrete_internal::LocationFacts* facts, DelayEvalContext& ctx)
{
    if (location.committed() || location.urgent()) {
        g.maxDelay = 0.0;
        return {};
    }
    if (facts != nullptr && facts->trueInvariant) {
        // Bounds nothing: the context keeps every delay.
        return {infinity, infinity, true};
    }
    if (!concrete_internal::invariantHolds(facts, location, ctx)) {
        throw ViolatedInvariantError(location.invariant()->position);
    }
    // An invariant reached just now blocks all delay but leaves the interval's upper end
    // where it was (+infinity for a single bound): the process must act or block now.
    const InvariantEnd end{ctx.getUpper(), ctx.isBlocked() ? 0.0 : ctx.upper, ctx.isUnbounded() && !ctx.isBlocked()};
    g.maxDelay = std::min(g.maxDelay, end.bound);
    return end;
}

// Inlined into the sampler. Under a strategy, a controllable edge of f that the race leaves
// to the strategy: whether it is an output on an urgent channel enabled now.
[[gnu::always_inline]] inline bool EventSampler::strategyUrgentNow(const concrete_internal::EdgeFacts& f,
                                                                   DelayEvalContext& ctx)
{
    if (f.receivesOnly) {
        return false;
    }
    ctx.reset();
    const int32_t c = f.guardHolds(ctx) ? f.channel(ctx) : 0;
    return c > 0 && onUrgentChannel(*g.system, c) && f.clockGuardHolds(ctx) && ctx.getLower() <= 0;
}

// Inlined into the sampler. In integration mode the choice refuses such an edge instead.
[[gnu::always_inline]] inline bool EventSampler::cutsWindow(std::span<const concrete_internal::EdgeFacts> edges,
                                                            size_t at, bool known) const
{
    const int32_t branch = edges[at].branchKey;
    bool cut = false;
    for (size_t k = at; !g.integrating && k < edges.size(); ++k) {
        if (k > at && (branch == 0 || edges[k].branchKey != branch)) {
            break;
        }
        cut = cut || g.cutsEntry(edges[k], known);
    }
    return cut;
}

// Inlined into the sampler. The window [lo, hi] of edges[at] in pieces: cut to the
// receivers' windows (environmentWindows) where shared, the edge being the environment's
// output, then, where cut, to where it enters invariants that hold; the pieces left are
// inserted into windows. The first start inserted, +infinity when none.
[[gnu::always_inline]] inline double EventSampler::insertCutWindow(ConcreteState& state,
                                                                   std::span<const concrete_internal::EdgeFacts> edges,
                                                                   size_t at, DelayEvalContext& ctx, double lo,
                                                                   double hi, bool shared, bool cut)
{
    edgePieces.clear();
    if (shared) {
        for (const DelayRange& w : g.environmentWindows) {
            const double start = std::max(lo, w.start);
            const double finish = std::min(hi, w.finish);
            if (start <= finish) {
                edgePieces.push_back({start, finish});
            }
        }
    } else {
        edgePieces.push_back({lo, hi});
    }
    if (cut) {
        // Each piece where the edge enters invariants that hold, as the event times read it.
        return forEachSampled(g.cutToEntering(state, edges, at, edges[at].channel(ctx), edgePieces),
                              [this](double lo, double hi) { windows.insert(lo, hi); });
    }
    double first = infinity;
    for (const DelayRange& piece : edgePieces) {
        windows.insert(piece.start, piece.finish);
        first = std::min(first, piece.start);
    }
    return first;
}

// Inlined into the sampler. The windows of the edges the plain loop does not read (a
// strategy, integration, branch points, evaluated channels, cut windows) into windows, as
// plainWindows does for its own; event.ready set when one may be taken, the earliest urgent
// enabling into urgentTime. The scan ends at an urgent edge enabled now (DUE_NOW); an
// output of the strategy's, or one refused for the invariants it fires into, on an urgent
// channel and enabled now stops time after the scan (STOPS_TIME).
[[gnu::always_inline]] inline EventSampler::WindowScan EventSampler::generalWindows(
    ConcreteState& state, std::span<const concrete_internal::EdgeFacts> edges, ProcessEvent& event,
    DelayEvalContext& ctx, double bound, bool known, double& urgentTime)
{
    const bool underStrategy = g.playsStrategy();
    int32_t previousBranch = 0;
    // An output of the strategy's on an urgent channel is enabled now: the strategy takes it,
    // or no time passes all the same.
    bool strategyUrgent = false;
    bool urgentRefused = false;
    for (const concrete_internal::EdgeFacts& facts : edges) {
        const Edge* edge = facts.edge;
        // Under a strategy a controllable edge is the environment's only where an
        // uncontrollable edge receives its output.
        const bool shared = underStrategy && edge->controllable;
        if (shared && (facts.receivesOnly || !g.findEnvironmentWindows(state, *edge, facts.channel(ctx)))) {
            strategyUrgent = strategyUrgent || strategyUrgentNow(facts, ctx);
            continue;
        }
        // The edges of one branch point are consecutive and share guard and
        // synchronisation: the first stands for all.
        if (facts.branchKey != 0 && facts.branchKey == previousBranch) {
            continue;
        }
        previousBranch = facts.branchKey;
        if (facts.receivesOnly) {
            continue;
        }
        const bool wasReady = event.ready;
        // The record of the edge's own process: the slot's, for a static one.
        ProcessEvent& edgeEvent = known ? event : g.events[static_cast<size_t>(edge->process->number)];
        auto [lo, hi] = enablingWindow(facts, edgeEvent, ctx, bound);
        if (lo > hi) {
            continue;
        }
        const bool urgent = facts.sync != concrete_internal::NOT_CONSTANT
                                ? facts.urgentSync
                                : onUrgentChannel(*g.system, facts.channel(ctx));
        // An urgent output enabled now stops time also where it cannot be taken.
        if (urgent && lo == 0 && g.urgentOutputRefused(state, facts, known)) {
            urgentRefused = true;
            event.ready = wasReady;
            continue;
        }
        // An edge whose firing may leave an invariant false (a branch of a branch point) is
        // taken only where it enters invariants that hold (in integration mode the choice
        // refuses it instead).
        const auto at = static_cast<size_t>(&facts - edges.data());
        const bool cut = cutsWindow(edges, at, known);
        if (shared || cut) {
            lo = insertCutWindow(state, edges, at, ctx, lo, hi, shared, cut);
            if (lo == infinity) {
                event.ready = wasReady;
                continue;
            }
        } else {
            windows.insert(lo, hi);
        }
        if (urgent) {
            if (lo == 0) {
                event.time = 0;
                return WindowScan::DUE_NOW;
            }
            // The earliest urgent enabling stops time, whatever the order of the edges.
            urgentTime = std::min(urgentTime, std::min(bound, lo));
        }
    }
    return strategyUrgent || urgentRefused ? WindowScan::STOPS_TIME : WindowScan::DRAW;
}

// Inlined into the sampler.
[[gnu::always_inline]] inline bool EventSampler::drawOverOwnWindows(ProcessEvent& event, size_t slot,
                                                                    const Location& location,
                                                                    const concrete_internal::LocationFacts* facts,
                                                                    DelayEvalContext& ctx, const InvariantEnd& end,
                                                                    double urgentTime)
{
    const double bound = end.bound;
    // Only the process's own bound keeps it from drawing: a time set by another process's
    // bound would stay valid after that process moved, so that the delay would depend on
    // the neighbours and on the order of the system line. A first enabling past the bound
    // (a strict bound ends short of its value) leaves the process at its bound, where it
    // cannot move (late).
    if (windows.empty() || !(windows.firstLower() < largest) || bound < windows.firstLower()) {
        event.time = end.rawUpper;
        event.late = event.ready;
        event.atEnd = true;
        return false;
    }
    const double m = windows.firstLower();
    if (!end.unbounded) {
        if (bound == m) {
            event.time = m;
            event.atEnd = true;
            return false;
        }
        // A draw past the last window before the bound leaves the process at its bound, where
        // it cannot move unless a window holds the bound.
        const bool movesAtEnd = windows.contains(bound);
        event.time = drawOverWindows(m, bound, urgentTime, 0.0);
        event.atEnd = event.time == bound;
        event.late = event.atEnd && !movesAtEnd;
        return false;
    }
    // The first window opens at or after an urgent enabling, which stops time there.
    if (m >= urgentTime) {
        event.time = urgentTime;
        return true;
    }
    // A constant rate evaluates to itself; the context's double result is not read again.
    const double r = facts != nullptr && !std::isnan(facts->exponentialRate)
                         ? facts->exponentialRate
                         : exponentialRate(ctx, processAt(*g.system, slot), location);
    event.time = r == 0 ? urgentTime : drawOverWindows(m, bound, urgentTime, r);
    return false;
}

bool EventSampler::sample(ConcreteState& state, size_t slot, bool now)
{
    const Location& location = *state.getLocation(static_cast<uint32_t>(slot));
    ProcessEvent& event = g.events[slot];
    const concrete_internal::LocationFacts* facts = g.factsOf(location);
    if (facts != nullptr && facts->openEnded && !g.playsStrategy() && g.continuousVariables.empty()) {
        DelayEvalContext open(&state, &g.rates);
        const OpenDraw drawn = drawOpen(open, *facts, event, now);
        if (drawn != OpenDraw::UNDECIDED) {
            return drawn == OpenDraw::NOW;
        }
    }
    DelayEvalContext ctx(&state, &g.rates);
    const InvariantEnd end = invariantEnd(location, facts, ctx);

    event.ready = false;
    event.late = false;
    event.atEnd = false;
    windows.clear();
    double urgentTime = infinity;
    const std::span<const concrete_internal::EdgeFacts> edges = g.edgeFactsOf(location, facts);
    // A static process's edges are its own: their records are the slot's.
    const bool known = facts != nullptr;
    // Most locations' edges ask none of the general loop's questions: their windows are read
    // in a loop of their own.
    if (known && facts->plainEdges && !g.playsStrategy() && g.continuousVariables.empty()) {
        if (plainWindows(edges, event, ctx, end.bound, urgentTime)) {
            return true;
        }
    } else {
        const WindowScan scan = generalWindows(state, edges, event, ctx, end.bound, known, urgentTime);
        if (scan == WindowScan::DUE_NOW) {
            return true;
        }
        // The strategy's urgent output, or an urgent output refused for the invariants it
        // fires into, stops time here: the process is due now, and moves now only by an edge
        // of its own enabled now; else the strategy's move, another process's or a time-lock
        // follows, never a delay.
        if (scan == WindowScan::STOPS_TIME) {
            g.maxDelay = 0.0;
            event.time = 0.0;
            event.ready = event.ready && !windows.empty() && windows.firstLower() <= 0;
            return now;
        }
    }
    return drawOverOwnWindows(event, slot, location, facts, ctx, end, urgentTime) || now;
}

bool TraceGenerator::sampleEventTime(ConcreteState& state, size_t slot, bool now)
{
    return sampler.sample(state, slot, now);
}
