// Event times: the windows of delays in which a process's edges can be taken, and the draw
// of the process's next event over them. A bounded invariant gives a uniform draw between
// the first enabling and the bound, an unbounded one an exponential draw with the
// location's rate; an edge on an urgent channel pins the time to its enabling. A draw that
// falls into a gap between windows starts again at the next window with a fresh draw.
#include "concrete/errors.h"
#include "concrete/trace_generator.h"
#include "concrete/internal/edge_queries.h"

#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/expression.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"

#include <cmath>
#include <limits>
#include <string>

using concrete_internal::channelCode;
using concrete_internal::intersects;
using concrete_internal::onlyReceives;
using concrete_internal::onUrgentChannel;
using concrete_internal::processAt;

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double largest = std::numeric_limits<double>::max();

}  // namespace

std::pair<double, double> TraceGenerator::enablingWindow(const Edge& edge, DelayEvalContext& ctx, double bound)
{
    constexpr std::pair<double, double> never{1.0, 0.0};
    ProcessEvent& event = events[static_cast<size_t>(edge.process->number)];
    ctx.reset();
    if (!edge.evaluateGuard(ctx)) {
        return never;
    }
    const Expression& clockGuard = *edge.constraintGuard;
    if (!hasSimpleGuard(edge)) {
        // Where such a guard first holds is known only by integrating up to it.
        integrating = true;
        if (!edge.evaluateConstraintGuard(ctx)) {
            return never;
        }
        event.ready = true;
        const int32_t c = channelCode(edge, ctx);
        if (bound > 0 && !onUrgentChannel(*system, c)) {
            event.time = bound;
            throw CannotEvaluateExpression("A general hybrid guard is enabled without urgent synchronisation",
                                           clockGuard.position);
        }
        if (ctx.getLower() == 0) {
            event.time = 0;
            return {0.0, 0.0};
        }
        return ctx.getInterval();
    }
    const bool holds = edge.evaluateConstraintGuard(ctx);
    if (holds && ctx.getLower() <= 0) {
        event.ready = true;
        if (onUrgentChannel(*system, channelCode(edge, ctx))) {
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

bool TraceGenerator::hasSimpleGuard(const Edge& edge) const
{
    return edge.constraintGuard->isSimpleInvariant() && !intersects(edge.guardClocks, continuousVariables);
}

bool TraceGenerator::sampleEventTime(ConcreteState& state, size_t slot, bool now)
{
    const Location& location = *state.getLocation(static_cast<uint32_t>(slot));
    ProcessEvent& event = events[slot];
    DelayEvalContext ctx(&state, &rates);

    double bound = 0.0;  // U: the invariant bound
    double rawUpper = 0.0;
    bool unbounded = false;
    if (location.committed || location.urgent) {
        maxDelay = 0.0;
    } else {
        if (location.invariant->evaluate(ctx) == 0) {
            throw ViolatedInvariantError(location.invariant->position);
        }
        // An invariant reached just now blocks all delay but leaves the interval's upper end
        // where it was (+infinity for a single bound): the process must act or block now.
        rawUpper = ctx.isBlocked() ? 0.0 : ctx.upper;
        unbounded = ctx.isUnbounded() && !ctx.isBlocked();
        bound = ctx.getUpper();
        maxDelay = std::min(maxDelay, bound);
    }

    event.ready = false;
    windows.clear();
    double urgentTime = infinity;
    int32_t previousBranch = 0;
    const Process& process = processAt(*system, slot);
    for (const std::shared_ptr<Edge>& edge : process.outgoing[static_cast<size_t>(location.number)]) {
        if (strategy && edge->controllable) {
            continue;
        }
        // The edges of one branch point are consecutive and share guard and
        // synchronisation: the first stands for all.
        if (edge->branchKey != 0 && edge->branchKey == previousBranch) {
            continue;
        }
        previousBranch = edge->branchKey;
        if (onlyReceives(*edge)) {
            continue;
        }
        const auto [lo, hi] = enablingWindow(*edge, ctx, bound);
        if (lo > hi) {
            continue;
        }
        windows.insert(lo, hi);
        if (onUrgentChannel(*system, channelCode(*edge, ctx))) {
            if (lo == 0) {
                event.time = 0;
                return true;
            }
            urgentTime = std::min(bound, lo);
        }
    }

    // Only the process's own bound keeps it from drawing: a time set by another process's
    // bound would stay valid after that process moved, so that the delay would depend on
    // the neighbours and on the order of the system line. A first enabling past the bound
    // (a strict bound ends 1e-9 before its value) leaves the process at its bound.
    if (windows.empty() || !(windows.firstLower() < largest) || bound < windows.firstLower()) {
        event.time = rawUpper;
        return now;
    }
    const double m = windows.firstLower();
    if (!unbounded) {
        event.time = bound == m ? m : drawOverWindows(m, bound, urgentTime, 0.0);
        return now;
    }
    if (m >= urgentTime) {
        event.time = urgentTime;
        return true;
    }
    const double r = exponentialRate(ctx, process, location);
    event.time = r == 0 ? urgentTime : drawOverWindows(m, bound, urgentTime, r);
    return now;
}

double TraceGenerator::drawOverWindows(double m, double bound, double urgentTime, double rate)
{
    for (;;) {
        const double x = rate > 0 ? m + rng.exponential(rate) : rng.uniformReal(m, std::nextafter(bound, largest));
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
