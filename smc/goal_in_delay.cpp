// The goal's stop inside a delay: the delay context's earliest moment, confirmed on the
// clock values moved in place to that moment and put back afterwards.
#include "smc/goal_in_delay.h"

#include "base/float_step.h"
#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/expression.h"
#include "model/system.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace {

// The smallest step past the goal's first moment that a run stops at.
constexpr double STOP_STEP = 2e-6;

// Puts the saved clock values back when the evaluation ends, normally or by an exception.
struct ClockRestore
{
    double* values;
    const double* saved;
    size_t count;
    ~ClockRestore() { std::copy_n(saved, count, values); }
};

}  // namespace

bool goalHolds(Expression& goal, ConcreteState& state)
{
    ConcreteEvalContext context(&state);
    return goal.evaluate(context) != 0;
}

DelayGoalSearch::DelayGoalSearch(const System& system)
{
    saved.reserve(system.clockCount());
}

std::optional<double> DelayGoalSearch::stopDelay(Expression& goal, ConcreteState& state,
                                                 const std::vector<double>* rates, double limit)
{
    assert(rates != nullptr);
    DelayEvalContext context(&state, rates);
    goal.evaluate(context);
    const double t = context.getLower();
    if (!(t > 0 && t < std::numeric_limits<double>::infinity())) {
        return std::nullopt;  // holds now (caught after the previous step) or never
    }
    const double stop = base::stepUp(t, STOP_STEP);
    if (!(stop <= limit)) {
        return std::nullopt;
    }
    if (holdsAfter(goal, state, *rates, stop)) {
        return stop;
    }
    if (holdsAfter(goal, state, *rates, t)) {
        return t;
    }
    return std::nullopt;
}

bool DelayGoalSearch::holdsAfter(Expression& goal, ConcreteState& state, const std::vector<double>& rates, double delay)
{
    const auto [values, count] = state.getClockValues();
    // Grows only after spawns added clocks beyond the system's count at construction.
    saved.assign(values, values + count);
    const ClockRestore restore{values, saved.data(), count};
    const size_t moving = std::min(count, rates.size());
    // Position 0 is the reference clock: it never moves, whatever rate the run loop lists
    // for it (the trace generator lists 1 and skips it when time passes).
    for (size_t k = 1; k < moving; ++k) {
        values[k] += rates[k] * delay;
    }
    return goalHolds(goal, state);
}
