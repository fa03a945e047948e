// Where a run's goal (its stop predicate) becomes true: on the current state, or inside a
// delay for goals over clocks. The search inside a delay asks a DelayEvalContext for the
// earliest delay t at which the goal's clock constraints hold and proposes to stop just
// past it, at stepUp(t, 2e-6), so that the state after the delay lies inside the region.
//
// The delay context alone does not prove that the goal holds at t: a conjunction stops at
// its first false operand, and a clock operand that only holds later is false now, so
// "x >= 4 && i == 1" narrows t to the moment x reaches 4 whatever i is. The stop is
// therefore proposed only when the goal, evaluated on the clock values it has after the
// stop delay, holds; a goal that holds at t alone (a point, x == 4) stops at t itself.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

class ConcreteState;
class Expression;
class System;

// Whether goal holds on state, evaluated on a ConcreteEvalContext.
bool goalHolds(Expression& goal, ConcreteState& state);

// Whether a goal is given (not null) and holds on state; then satisfied is set.
inline bool goalReached(Expression* goal, ConcreteState& state, bool& satisfied)
{
    if (goal == nullptr || !goalHolds(*goal, state)) {
        return false;
    }
    satisfied = true;
    return true;
}

class DelayGoalSearch
{
public:
    // Scratch for the clock values of the system's states is reserved here, once.
    explicit DelayGoalSearch(const System& system);

    // The delay just past the first moment within (0, limit] at which goal holds (or that
    // moment itself when the goal holds there only), when the goal's clock constraints start
    // to hold there after a positive delay and the goal is confirmed; empty otherwise (also
    // when it holds already at delay 0). The clocks move at rates; state is left as it was,
    // also when an evaluation throws.
    std::optional<double> stopDelay(Expression& goal, ConcreteState& state, const std::vector<double>* rates,
                                    double limit);

private:
    std::vector<double> saved;

    // Whether goal holds after the clocks of state moved for `delay` at rates.
    bool holdsAfter(Expression& goal, ConcreteState& state, const std::vector<double>& rates, double delay);
};
