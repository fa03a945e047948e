// The run bounds of statistical queries: a bound on a clock's value (TimeBound, time-bounded
// queries) or on the number of transitions (StepBound, step-bounded queries). A bounded run
// controller asks its bound how much of each proposed delay may pass and whether the run
// goes on after each delay and each transition. Both are small values passed by copy.
#pragma once

#include "model/concrete_state.h"

#include <algorithm>
#include <cstdint>
#include <limits>

class Transition;

// The process index of a delay after which no process was chosen to move.
inline constexpr uint64_t NO_PROCESS = std::numeric_limits<uint64_t>::max();

// How much of a proposed delay a controller lets pass: delay, and whether that is the
// whole delay the run loop proposed (false ends the run after the delay).
struct DelayDecision
{
    bool whole;
    double delay;

    bool operator==(const DelayDecision&) const = default;
};

// The run ends when clock `clock` reaches `limit`.
struct TimeBound
{
    uint32_t clock;
    int32_t limit;

    // A delay that passes the limit is cut to end at it, but never below 2e-6 unless the
    // proposed delay is itself smaller: a run already at (or past) the limit still takes
    // one last short delay.
    DelayDecision canDelay(const ConcreteState& state, double d) const
    {
        const double now = state.getClockValuesConst().first[clock];
        const auto bound = static_cast<double>(limit);
        if (d > bound || now + d > bound) {
            return {false, std::min(std::max(bound - now, 2e-6), d)};
        }
        return {true, d};
    }
    bool afterDelay(const ConcreteState&, uint64_t, double) const { return true; }
    bool onTransition(const ConcreteState&, const Transition&) const { return true; }
};
static_assert(sizeof(TimeBound) == 8, "a time bound is one word, the clock in its low half");

// The run ends after `maxSteps` transitions.
struct StepBound
{
    uint64_t maxSteps;
    uint64_t steps = 0;

    // Never shortens a delay; an infinite one ends the run (NaN does not).
    DelayDecision canDelay(const ConcreteState&, double d) const
    {
        return {!(d > std::numeric_limits<double>::max()), d};
    }
    // A delay after which no process moves ends the run.
    bool afterDelay(const ConcreteState&, uint64_t process, double) const { return process != NO_PROCESS; }
    bool onTransition(const ConcreteState&, const Transition&)
    {
        ++steps;
        return steps < maxSteps;
    }
    // Before each run; false when the bound allows no step at all (the run is skipped).
    bool reset()
    {
        steps = 0;
        return maxSteps != 0;
    }
};
