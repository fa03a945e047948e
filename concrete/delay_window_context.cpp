// The exact delay window of clock bounds: a bound x_i - x_j < c (or <= c) over clocks moving
// as v + r * d reads a + b * d < c with a = v_i - v_j and b = r_i - r_j; it holds below
// (c - a) / b when b > 0, above it when b < 0, always or never when b = 0. Clock 0 is the
// reference clock: value and rate 0.
#include "concrete/delay_window_context.h"

#include "model/concrete_state.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A non-strict bound missed by at most this much counts as reached now: rounding.
constexpr double BOUND_ROUNDING = 1e-14;

}  // namespace

bool DelayWindowContext::tighten(const dbm::clock_constraint_t* constraints, size_t count)
{
    for (size_t k = 0; k < count; ++k) {
        const int32_t raw = constraints[k].value;
        tightenDouble(constraints[k].i, constraints[k].j, (raw & 1) == 0, nullptr, static_cast<double>(raw >> 1));
    }
    return !empty();
}

DelayRange DelayWindowContext::asEventTimes(uint32_t i, uint32_t j, bool strict, double bound) const
{
    // The event times' context reads a rate for every clock: one of a process spawned after
    // the rates were computed runs at 1, as below.
    ConcreteState* state = const_cast<DelayWindowContext*>(this)->getConcreteState();
    const size_t clocks = state->getClockValuesConst().second;
    std::vector<double> spawned;
    const std::vector<double>* read = rates;
    if (rates->size() < clocks) {
        spawned = *rates;
        spawned.resize(clocks, 1.0);
        read = &spawned;
    }
    DelayEvalContext judged(state, read);
    const bool holds = judged.tightenDouble(i, j, strict, nullptr, bound);
    if (judged.isBlocked()) {
        // Blocked and holding: met now, with no delay left.
        return holds ? DelayRange{0.0, 0.0} : DelayRange{1.0, 0.0};
    }
    return {judged.getLower(), judged.getUpper()};
}

bool DelayWindowContext::tightenDouble(uint32_t i, uint32_t j, bool strict, const QORL::position_t*, double bound)
{
    if (judging == Judging::EVENT_TIMES) {
        range = intersect(range, asEventTimes(i, j, strict, bound));
        return !empty();
    }
    const double* values = getConcreteState()->getClockValuesConst().first;
    const auto value = [&](uint32_t k) { return k == 0 ? 0.0 : values[k]; };
    // A clock of a process spawned after the rates were computed runs at rate 1.
    const auto rate = [&](uint32_t k) { return k == 0 ? 0.0 : k < rates->size() ? (*rates)[k] : 1.0; };
    const double a = value(i) - value(j);
    const double b = rate(i) - rate(j);
    const double infinity = std::numeric_limits<double>::infinity();
    DelayRange holding{0.0, infinity};
    if (b == 0) {
        // A difference within the state's rounding of its bound lies on it, as the state reads
        // it: a strict bound fails, a non-strict one holds (x - y <= 3 at 3 + 1e-13, where
        // x and y near 1000 were moved by the same delays).
        const bool onBound = i != 0 && j != 0 && ConcreteState::differenceRoundsOnto(a, bound, value(i));
        if (strict ? !(a < bound) || onBound : !(a <= bound + BOUND_ROUNDING) && !onBound) {
            holding = {1.0, 0.0};
        }
    } else {
        double t = (bound - a) / b;
        // The size of the two clocks' values where the bound is met: the rounding an open
        // end must keep clear of.
        const auto scaleAt = [&](double d) {
            return std::max(std::fabs(value(i) + rate(i) * d), std::fabs(value(j) + rate(j) * d));
        };
        if (b > 0) {
            // Holds up to t.
            if (!strict && t < 0 && t >= -BOUND_ROUNDING) {
                t = 0;
            }
            holding = {0.0, t, false, strict, 0.0, scaleAt(t)};
        } else if (t > 0 || (t == 0 && strict)) {
            // Holds from t on.
            if (!strict && t <= BOUND_ROUNDING) {
                t = 0;
            }
            holding = {t, infinity, strict, false, scaleAt(t), 0.0};
        }
    }
    range = intersect(range, holding);
    return !empty();
}
