// dbm::ClockAccessor: how the text forms of zones and federations name clocks. The compiled
// system implements it over its clock lists; tests use small accessors of their own.
#pragma once

#include <cstdint>
#include <string>

namespace dbm {

class ClockAccessor
{
public:
    virtual ~ClockAccessor() = default;
    // The name of clock index (0 is the reference clock); the index must lie within the
    // dimension of the zone being printed.
    virtual const std::string& getClockName(uint32_t index) const = 0;
};

}  // namespace dbm
