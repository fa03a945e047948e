// Federation queries that look across the members: the zero point, unboundedness, a
// constraint met by some member, and the weakest upper and lower bounds of a clock.
#include <algorithm>
#include <climits>

#include "zones/dbm.h"
#include "zones/fed.h"

namespace dbm {

bool fed_t::hasZero() const
{
    return std::any_of(begin(), end(), [](const zone_t& z) { return z.hasZero(); });
}

bool fed_t::isUnbounded() const
{
    const uint32_t n = body->dim;
    return std::any_of(begin(), end(), [n](const zone_t& z) { return dbm_is_unbounded(z.getRaws(), n); });
}

bool fed_t::satisfies(uint32_t i, uint32_t j, raw_bound_t c) const
{
    const uint32_t n = body->dim;
    return std::any_of(begin(), end(), [=](const zone_t& z) { return meets(z.getRaws(), n, i, j, c); });
}

raw_bound_t fed_t::maxUpperRaw(uint32_t k) const
{
    const uint32_t n = body->dim;
    raw_bound_t largest = INT32_MIN;
    for (const zone_t& z : *this) {
        largest = std::max(largest, z.getRaws()[size_t{k} * n]);
    }
    return largest;
}

raw_bound_t fed_t::maxLowerRaw(uint32_t k) const
{
    raw_bound_t largest = INT32_MIN;
    for (const zone_t& z : *this) {
        largest = std::max(largest, z.getRaws()[k]);
    }
    return largest;
}

}  // namespace dbm
