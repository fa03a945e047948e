// RateResetContext: a DelayEvalContext under which an edge's update runs before the target
// location's invariant is read as a constraint on the delay. A clock the update assigns keeps
// its new value at every delay: the context stops it in the rate vector that its own delay
// arithmetic reads, so x := 0 into x <= 1 allows every delay.
#pragma once

#include "model/concrete_eval_context.h"

#include <cstdint>
#include <vector>

class RateResetContext : public DelayEvalContext
{
public:
    // The rates the delay arithmetic reads, written here; not owned.
    std::vector<double>* resetRates;

    // rates must have an entry for every clock value of state.
    RateResetContext(ConcreteState* state, std::vector<double>* rates) noexcept
        : DelayEvalContext(state, rates), resetRates(rates)
    {
    }

    // Each assigns as a concrete context does, then stops the assigned clock.
    void assignValue(uint32_t clock, int32_t value) override;
    void assignClock(uint32_t clock, uint32_t source) override;
    void assignValueDouble(uint32_t clock, const QORL::position_t* where, double value) override;

private:
    void stop(uint32_t clock);
};
