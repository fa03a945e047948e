// EventSampler::drawOpen, the draw of a location with LocationFacts::openEnded, for
// the files of the generator that draw such times (the step and the sampler).
#pragma once

#include "concrete/event_sampler.h"
#include "concrete/internal/step_facts.h"
#include "concrete/trace_generator.h"

#include "model/concrete_eval_context.h"

#include <cmath>
#include <limits>

// What plainWindows and the draw below make of a location with LocationFacts::openEnded,
// without a strategy or integration, while every window it finds runs to +infinity (as most
// guards, lower bounds only, give): the windows merge into one from the earliest enabling,
// and the draw over it is that enabling plus the rate's draw. OpenDraw::UNDECIDED, having
// drawn nothing, at the first window that ends.
// Inlined into the step, which draws most times here: ctx is the caller's, made once for
// every slot it draws (its interval is reset before each clock guard).
[[gnu::always_inline]] inline EventSampler::OpenDraw EventSampler::drawOpen(
    DelayEvalContext& ctx, const concrete_internal::LocationFacts& facts, ProcessEvent& event, bool now)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    constexpr double largest = std::numeric_limits<double>::max();
    // As the fresh context of a draw of its own would be.
    ctx.reset();
    ctx.doubleResult = std::numeric_limits<double>::quiet_NaN();
    event.ready = false;
    event.late = false;
    event.atEnd = false;
    bool any = false;
    double m = infinity;  // the first window's start
    double urgentTime = infinity;
    const concrete_internal::EdgeFacts* const first = g.edgeFacts.data() + facts.first;
    for (const concrete_internal::EdgeFacts* f = first; f != first + facts.count; ++f) {
        if (f->receivesOnly) {
            continue;
        }
        if (f->clockGuard != concrete_internal::NOT_CONSTANT &&
            (f->guard != concrete_internal::NOT_CONSTANT || f->directGuard)) {
            // No clock guard, and a guard that leaves the context as it is: the window is
            // every delay from now on, or none.
            if (f->clockGuard == 0 || !f->guardHolds(ctx)) {
                continue;
            }
            event.ready = true;
            if (f->urgentSync) {
                event.time = 0;
                return OpenDraw::NOW;
            }
            any = true;
            m = 0.0 < m ? 0.0 : m;
            continue;
        }
        ctx.reset();
        if (!f->guardHolds(ctx)) {
            continue;
        }
        const bool holdsNow = f->clockGuardHolds(ctx) && ctx.getLower() <= 0;
        if (!holdsNow && !(ctx.getLower() > 0 && !ctx.isBlocked())) {
            continue;
        }
        event.ready = true;
        if (holdsNow && f->urgentSync) {
            event.time = 0;
            return OpenDraw::NOW;
        }
        const double lo = ctx.getLower();
        const double hi = ctx.getUpper();
        if (lo > hi) {
            continue;
        }
        if (!(hi > largest) || std::isnan(lo)) {
            return OpenDraw::UNDECIDED;
        }
        any = true;
        m = lo < m ? lo : m;
        if (f->urgentSync) {
            if (lo == 0) {
                event.time = 0;
                return OpenDraw::NOW;
            }
            urgentTime = std::min(urgentTime, lo);
        }
    }
    if (!any || !(m < largest)) {
        // No window: the process waits at the end of an invariant that bounds nothing.
        event.time = infinity;
        event.late = event.ready;
        event.atEnd = true;
        return now ? OpenDraw::NOW : OpenDraw::LATER;
    }
    if (m >= urgentTime) {
        event.time = urgentTime;
        return OpenDraw::NOW;
    }
    const double r = facts.exponentialRate;
    if (r == 0) {
        event.time = urgentTime;
    } else {
        const double x = m + g.rng.exponential(r);
        event.time = x >= urgentTime ? urgentTime : x;
    }
    return now ? OpenDraw::NOW : OpenDraw::LATER;
}
