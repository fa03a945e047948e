// The cut of the time-optimal games: a zone keeps the valuations in which the time clock
// (measured from the reference clock) is at most bound - cost. The difference is taken in
// 64 bits, so a large bound or a negative cost cannot wrap into a cut of everything; a
// difference at or beyond what a zone can bound cuts nothing.
#pragma once

#include <cstdint>

#include "zones/bound.h"
#include "zones/fed.h"

namespace zarn::internal {

// False when nothing of the zone is left.
inline bool cutToTimeBound(dbm::fed_t& zone, uint32_t clock, int32_t bound, int32_t cost)
{
    const dbm::raw_bound_t limit = dbm::boundLE(int64_t{bound} - int64_t{cost});
    if (dbm::isInfinite(limit)) return !zone.isEmpty();
    return zone.constrain(clock, 0, limit);
}

}  // namespace zarn::internal
