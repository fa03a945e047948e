// The two small records that travel with DBMs: a clock constraint x_i - x_j bounded by a
// raw bound, and the relation code of two sets of clock valuations.
#pragma once

#include <compare>
#include <cstdint>

#include "zones/bound.h"

namespace dbm {

// x_i - x_j bounded by value. Sets of constraints order by i, then j (unsigned), then
// value (signed), which is the field order.
struct clock_constraint_t
{
    uint32_t i;
    uint32_t j;
    raw_bound_t value;

    friend constexpr bool operator==(const clock_constraint_t&, const clock_constraint_t&) = default;
    friend constexpr auto operator<=>(const clock_constraint_t&, const clock_constraint_t&) = default;
};
static_assert(sizeof(clock_constraint_t) == 12, "three 32-bit fields");

// Relation of a first set of valuations to a second. Bit 0: the first includes the second;
// bit 1: the first is included in the second.
using relation_t = uint32_t;
inline constexpr relation_t relation_different = 0;
inline constexpr relation_t relation_superset = 1;
inline constexpr relation_t relation_subset = 2;
inline constexpr relation_t relation_equal = 3;

// Two entries that showed a pair of DBMs incomparable: entry `above` larger in the first,
// `below` smaller. A store relates one new zone to many stored ones and most of them differ
// from it in the same places, so the entries that told the last pair apart often tell the
// next one apart too. Any values are valid (an index out of the matrix is not tried).
struct relation_witness_t
{
    uint32_t above = 0;
    uint32_t below = 0;
};

}  // namespace dbm
