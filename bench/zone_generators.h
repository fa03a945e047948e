// Random zones for the zone benchmarks: dense zones as a model produces them, every clock
// in an interval, most differences bounded, constants up to a few hundred.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "zones/bound.h"
#include "zones/constraint.h"
#include "zones/dbm.h"
#include "zones/fed.h"
#include "zones/zone.h"

namespace bench {

// `rounds` random constraints on a closed zone of dimension n; those that would empty it
// are skipped.
inline std::vector<dbm::raw_bound_t> randomClosedZone(uint32_t n, std::mt19937& random, uint32_t rounds)
{
    std::vector<dbm::raw_bound_t> d(size_t{n} * n);
    dbm_init(d.data(), n);
    for (uint32_t round = 0; round < rounds; ++round) {
        const uint32_t i = random() % n;
        const uint32_t j = random() % n;
        if (i == j) {
            continue;
        }
        int32_t c = static_cast<int32_t>(random() % 400);
        if (i == 0) {
            c = -(c / 4);
        }
        const dbm::clock_constraint_t constraint{i, j, dbm::boundLE(c)};
        std::vector<dbm::raw_bound_t> next = d;
        if (dbm_constrain_n(next.data(), n, &constraint, 1)) {
            d = next;
        }
    }
    return d;
}

// A federation of k random dense zones of dimension n, in the order drawn.
inline dbm::fed_t randomFed(uint32_t k, uint32_t n, std::mt19937& random)
{
    dbm::fed_t f(n);
    for (uint32_t m = 0; m < k; ++m) {
        const std::vector<dbm::raw_bound_t> d = randomClosedZone(n, random, 3 * n);
        dbm::fed_t member(dbm::zone_t(d.data(), n));
        f.moveAppendAfter(member);
    }
    return f;
}

}  // namespace bench
