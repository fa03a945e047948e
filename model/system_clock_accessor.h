// SystemClockAccessor: names the clocks of a system for the zone printers. Built on the
// stack by the printers of states, zones and strategies.
#pragma once

#include "zones/clock_accessor.h"

#include <cstdint>
#include <string>
#include <vector>

class DiscreteState;
class System;

class SystemClockAccessor : public dbm::ClockAccessor
{
public:
    const System* system;
    // Entry p: the number of the clock at position p (0 when negative). Numbers and
    // positions agree except over the hybrid clocks, where they run in reverse, so the
    // table is its own inverse.
    std::vector<uint32_t> table;

    SystemClockAccessor(const System& system, DiscreteState* state);

    // The name of the clock whose number is c.
    const std::string& getClockName(uint32_t c) const override;
};
