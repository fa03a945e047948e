// Process exit with zones still alive: handles released after the pool's and the intern
// table's exit handlers have run (as a static object of another subsystem destroyed late
// would) must neither touch freed memory nor leak. Under AddressSanitizer a use after free
// or a leak makes the child exit with a non-zero status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "zones/tests/zone_testing.h"

namespace {

using namespace dbm;
using namespace dbm::testing;

// Zones that stay alive until after the zone library's exit handlers. The release is
// registered before any default-priority static initialiser runs, so it runs after the
// handlers that the zone library registers at static initialisation.
std::vector<zone_t>* lateZones = nullptr;

void releaseLateZones()
{
    if (lateZones == nullptr) {
        return;
    }
    // The pool and the table are closed now; the handles still work. A failed check ends
    // the child with status 4.
    bool ok = dbm_pool_get().isClosed() && dbm_intern_table_get().closed;
    {
        std::vector<zone_t>& zones = *lateZones;
        zone_t copy = zones[0];
        ok = ok && copy.constrain(1, 0, le(1));  // copy on write takes a new block
        copy.intern();                           // does nothing any more
        ok = ok && !copy.getData()->isInterned() && zones[0](1, 0) == le(4);
        zone_t unit(1);
        unit.setZero();  // the pool's unit zone is gone; a fresh block stands in
        ok = ok && !unit.isEmpty() && unit(0, 0) == kLeZero;
    }
    delete lateZones;
    lateZones = nullptr;
    if (!ok) {
        std::_Exit(4);
    }
}

__attribute__((constructor(101))) void registerLateRelease()
{
    std::atexit(releaseLateZones);
}

void exitWithLiveZones()
{
    lateZones = new std::vector<zone_t>;
    {
        zone_t a = zoneOf(3, {{1, 0, le(4)}});
        a.intern();
        zone_t b = zoneOf(3, {{1, 0, le(4)}});
        b.intern();  // shares a's block
        zone_t c = zoneOf(3, {{2, 0, le(7)}});
        c.intern();  // another interned block
        zone_t unit(1);
        unit.setZero();  // holds the pool's unit zone
        lateZones->push_back(a);
        lateZones->push_back(b);
        lateZones->push_back(c);
        lateZones->push_back(unit);
        lateZones->push_back(zoneOf(5, {}));
        lateZones->push_back(zone_t(4));
        // Blocks waiting on free lists are freed by the pool's exit handler.
        zone_t waiting = zoneOf(6, {});
    }
    std::exit(0);
}

TEST(ZoneExitDeathTest, HandlesReleasedAfterExitHandlingAreSafe)
{
    EXPECT_EXIT(exitWithLiveZones(), ::testing::ExitedWithCode(0), "");
}

TEST(ZoneExitDeathTest, ExitHandlersAreIdempotentAndLeaveClosedGlobals)
{
    // In a child, run the handlers by hand twice, then keep working with zones.
    EXPECT_EXIT(
        {
            zone_t held = zoneOf(2, {{1, 0, le(3)}});
            held.intern();
            zone_t other(2);
            dbm_pool_get().destroy();
            dbm_intern_table_destroy();
            dbm_pool_get().destroy();
            dbm_intern_table_destroy();
            const bool closed = dbm_pool_get().isClosed() && dbm_intern_table_get().closed &&
                                !held.getData()->isInterned() && dbm_intern_table_get().count == 0;
            other = held;
            other.constrain(1, 0, le(1));
            held = zone_t(2);
            const bool ok = closed && other(1, 0) == le(1);
            other = zone_t(2);
            std::exit(ok ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
