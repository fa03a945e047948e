// RateResetContext: a DelayWindowContext under which a transition's updates run before the
// invariants of the state it reaches are read as a window of delays. A clock the update sets
// to a value keeps that value at every delay: the context stops it in the rate vector that
// its own window arithmetic reads, so x := 0 into x <= 1 allows every delay. A clock copied
// from another (x := y) moves on with the source's rate: its value is the source's at the
// moment of firing. A clock set to a computed value may have read other clocks (x := y + 1,
// x := 2 * y): the context lists it, and its rate is what the caller finds by firing later.
#pragma once

#include "concrete/delay_window_context.h"

#include <cstdint>
#include <vector>

class RateResetContext : public DelayWindowContext
{
public:
    // The rates the window arithmetic reads, written here; not owned.
    std::vector<double>* resetRates;

    // rates must have an entry for every clock value of state.
    RateResetContext(ConcreteState* state, std::vector<double>* rates, Judging judging = Judging::EXACT) noexcept
        : DelayWindowContext(state, rates, judging), resetRates(rates)
    {
    }

    // The clocks set to a computed value, in order of assignment (repeats possible).
    std::vector<uint32_t> computed;

    // Each assigns as a concrete context does, then sets the assigned clock's rate.
    void assignValue(uint32_t clock, int32_t value) override;
    void assignClock(uint32_t clock, uint32_t source) override;
    void assignValueDouble(uint32_t clock, const QORL::position_t* where, double value) override;

private:
    void setRate(uint32_t clock, double rate);
};
