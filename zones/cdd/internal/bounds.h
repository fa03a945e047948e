// Negation of raw bounds as the diagrams use it: the lower limit of the interval that
// follows an entry is the complement 1 - bound of the entry's bound.
#pragma once

#include <cstdint>

#include "zones/bound.h"
#include "zones/cdd/node.h"

namespace cdd::internal {

// 1 - b: the bound on x_j - x_i that excludes what b on x_i - x_j admits. Infinity has no
// complement and gives cdd_no_lower_limit; results stay below infinity.
inline dbm::raw_bound_t negateBound(dbm::raw_bound_t b)
{
    if (dbm::isInfinite(b)) {
        return cdd_no_lower_limit;
    }
    const int64_t r = 1 - int64_t{b};
    return static_cast<dbm::raw_bound_t>(r >= dbm::kInfinity ? dbm::kInfinity - 1 : r);
}

}  // namespace cdd::internal
