// Evaluation contexts over a ConcreteState.
// - ConcreteEvalContext: constraints are checked on the clock values, resets write them.
// - DelayEvalContext: constraints narrow an interval [lower, upper] of admissible delays,
//   the clocks moving as v + r * d with the caller's rates; runs for every invariant and
//   guard of every simulated step, so it works in place and allocates nothing.
// - DynamicEvalContext: records over a formula's value-clock expressions and dynamic sums
//   the earliest positive delay at which one of their constraints changes truth.
// Also the texts of the concrete simulators' time-lock and Zeno errors.
#pragma once

#include "model/concrete_state.h"
#include "model/evaluation_context.h"

#include <limits>
#include <string>
#include <utility>
#include <vector>

class ConcreteEvalContext : public EvaluationContext
{
public:
    explicit ConcreteEvalContext(ConcreteState* state) noexcept : EvaluationContext(state, state) {}

    ConcreteState* getConcreteState() override { return static_cast<ConcreteState*>(continuous); }
};

class DelayEvalContext final : public ConcreteEvalContext
{
public:
    // Set when a constraint allows no delay at all.
    bool blocked = false;
    double lower = 0.0;
    double upper = std::numeric_limits<double>::infinity();
    // The rate of every clock, indexed like the clock values; not owned.
    const std::vector<double>* rates;

    DelayEvalContext(ConcreteState* state, const std::vector<double>* rates) noexcept
        : ConcreteEvalContext(state), rates(rates)
    {
    }

    void reset() noexcept
    {
        blocked = false;
        lower = 0.0;
        upper = std::numeric_limits<double>::infinity();
    }
    double getLower() const noexcept { return lower; }
    // 0 when blocked.
    double getUpper() const noexcept { return blocked ? 0.0 : upper; }
    std::pair<double, double> getInterval() const noexcept { return {getLower(), getUpper()}; }
    bool isUnbounded() const noexcept { return upper > std::numeric_limits<double>::max(); }
    bool isBlocked() const noexcept { return blocked; }

    // Applies every constraint, also after one fails; the conjunction of the results.
    // Inline, as tightenDouble: every guard and invariant of every sampled step asks them.
    bool tighten(const dbm::clock_constraint_t* constraints, size_t count) override
    {
        bool result = true;
        for (size_t k = 0; k < count; ++k) {
            const int32_t raw = constraints[k].value;
            result = tightenDouble(constraints[k].i, constraints[k].j, (raw & 1) == 0, nullptr,
                                   static_cast<double>(raw >> 1)) &&
                     result;
        }
        return result;
    }
    // Narrows the interval by x_i - x_j < bound (strict) or <= bound; whether the
    // constraint can still hold from now on.
    bool tightenDouble(uint32_t i, uint32_t j, bool strict, const QORL::position_t*, double bound) override
    {
        if (j == 0) {
            return upperBound(i, strict, bound);
        }
        if (i == 0) {
            return lowerBound(j, strict, bound);
        }
        return difference(i, j, strict, bound);
    }
    bool satisfies(uint32_t, uint32_t, int32_t) override { return true; }
    bool satisfiesDouble(uint32_t, uint32_t, bool, double) override { return true; }

private:
    bool upperBound(uint32_t i, bool strict, double bound);
    bool lowerBound(uint32_t j, bool strict, double bound);
    bool difference(uint32_t i, uint32_t j, bool strict, double bound);
};

class DynamicEvalContext : public EvaluationContext
{
public:
    DelayEvalContext delay;
    // The smallest positive candidate delay found so far; 0 when none.
    double nextDelay = 0.0;

    DynamicEvalContext(ConcreteState* state, const std::vector<double>* rates) noexcept
        : EvaluationContext(state, state), delay(state, rates)
    {
    }

    ConcreteState* getConcreteState() override { return delay.getConcreteState(); }
    bool tighten(const dbm::clock_constraint_t* constraints, size_t count) override
    {
        return delay.tighten(constraints, count);
    }
    bool tightenDouble(uint32_t i, uint32_t j, bool strict, const QORL::position_t* where, double bound) override
    {
        return delay.tightenDouble(i, j, strict, where, bound);
    }
    bool satisfies(uint32_t, uint32_t, int32_t) override { return true; }
    bool satisfiesDouble(uint32_t, uint32_t, bool, double) override { return true; }

    // The context as a DynamicEvalContext; null when it is another kind (value-clock
    // expressions and dynamic sums then only give their value).
    static DynamicEvalContext* find(EvaluationContext& context) noexcept
    {
        return dynamic_cast<DynamicEvalContext*>(&context);
    }

    void resetDelay() noexcept { delay.reset(); }
    // Folds the delay at which the constraints evaluated since resetDelay change truth
    // into nextDelay.
    void noteCandidate() noexcept;
    bool hasNextDelay() const noexcept { return nextDelay > 0.0; }
    double getNextDelay() const noexcept { return nextDelay; }
};

// "Time-lock error:" with the process and its location when process >= 0, then the state.
std::string makeTimeLockMessage(const System& system, const ConcreteState& state, int32_t process);
// "Probably Zeno behavior ..." with the transition count, the time and the state.
std::string makeZenoMessage(const ConcreteState& state, int32_t transitions, double time);
