// The time lower bound cost.
#include "pipeline/cost.h"

#include "model/symbolic_state.h"
#include "model/system.h"
#include "zones/fed.h"

#include <algorithm>
#include <cassert>

namespace pipeline {

int32_t timeLowerBound(const dbm::fed_t& zone, uint32_t clock)
{
    assert(clock < zone.getDimension());
    int32_t least = INFINITE_COST;
    for (const dbm::zone_t& z : zone) {
        // Row 0 bounds 0 - x <= -lower; the raw bound is never infinite there.
        least = std::min(least, -(z(0, clock) >> 1));
    }
    return least;
}

int32_t timeLowerBound(const SymbolicState& state)
{
    return timeLowerBound(state.zone, static_cast<uint32_t>(state.system->layout().timeClock));
}

}  // namespace pipeline
