// Assignments that stop the assigned clock in the delay arithmetic's rate vector.
#include "concrete/rate_reset_context.h"

void RateResetContext::assignValue(uint32_t clock, int32_t value)
{
    DelayEvalContext::assignValue(clock, value);
    stop(clock);
}

void RateResetContext::assignClock(uint32_t clock, uint32_t source)
{
    DelayEvalContext::assignClock(clock, source);
    stop(clock);
}

void RateResetContext::assignValueDouble(uint32_t clock, const QORL::position_t* where, double value)
{
    DelayEvalContext::assignValueDouble(clock, where, value);
    stop(clock);
}

void RateResetContext::stop(uint32_t clock)
{
    // An update may spawn a process whose clocks the rates were not computed for.
    if (clock >= resetRates->size()) {
        resetRates->resize(clock + 1, 1.0);
    }
    (*resetRates)[clock] = 0.0;
}
