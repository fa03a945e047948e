// The zone of a region of games/tests/region_game.h, for the tests that hold the game
// engines' zones against the oracle's regions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "games/tests/region_game.h"
#include "zones/bound.h"
#include "zones/fed.h"

namespace games_testing {

// The zone of a region (its canonical point): each clock at its integer, inside the unit
// interval above it, or beyond TOP, and, with both clocks inside their intervals, the order
// of their fractional parts. Clocks x and y follow the reference clock and #time.
inline dbm::fed_t regionZone(const RegionGame::Region& r, int clocks, uint32_t dimension)
{
    constexpr int U = RegionGame::UNIT;
    dbm::fed_t zone(dimension);
    zone.setInit();
    auto inInterval = [&r](size_t c) { return r.point[c] <= RegionGame::TOP * U && r.point[c] % U != 0; };
    for (size_t c = 0; c < static_cast<size_t>(clocks); ++c) {
        const uint32_t i = 2 + static_cast<uint32_t>(c);
        const int whole = r.point[c] / U;
        if (r.point[c] > RegionGame::TOP * U) {
            zone.constrain(0, i, dbm::boundLS(-RegionGame::TOP));
        } else if (!inInterval(c)) {
            zone.constrain(0, i, dbm::boundLE(-whole));
            zone.constrain(i, 0, dbm::boundLE(whole));
        } else {
            zone.constrain(0, i, dbm::boundLS(-whole));
            zone.constrain(i, 0, dbm::boundLS(whole + 1));
        }
    }
    if (clocks == 2 && inInterval(0) && inInterval(1)) {
        // x - y lies at d, in (d - 1, d) or in (d, d + 1) as the fractional parts compare.
        const int d = r.point[0] / U - r.point[1] / U;
        const int fx = r.point[0] % U;
        const int fy = r.point[1] % U;
        zone.constrain(2, 3, fx == fy ? dbm::boundLE(d) : dbm::boundLS(fx < fy ? d : d + 1));
        zone.constrain(3, 2, fx == fy ? dbm::boundLE(-d) : dbm::boundLS(fx < fy ? 1 - d : -d));
    }
    return zone;
}

}  // namespace games_testing
