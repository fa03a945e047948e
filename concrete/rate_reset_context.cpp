// Assignments that set the assigned clock's rate in the window arithmetic's rate vector.
#include "concrete/rate_reset_context.h"

void RateResetContext::assignValue(uint32_t clock, int32_t value)
{
    DelayWindowContext::assignValue(clock, value);
    setRate(clock, 0.0);
}

void RateResetContext::assignClock(uint32_t clock, uint32_t source)
{
    DelayWindowContext::assignClock(clock, source);
    setRate(clock, source < resetRates->size() ? (*resetRates)[source] : 1.0);
}

void RateResetContext::assignValueDouble(uint32_t clock, const QORL::position_t* where, double value)
{
    DelayWindowContext::assignValueDouble(clock, where, value);
    setRate(clock, 0.0);
}

void RateResetContext::setRate(uint32_t clock, double rate)
{
    // An update may spawn a process whose clocks the rates were not computed for.
    if (clock >= resetRates->size()) {
        resetRates->resize(clock + 1, 1.0);
    }
    (*resetRates)[clock] = rate;
}
