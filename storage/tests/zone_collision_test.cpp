// Zones stored under one hash: every store first compares the new zone with each zone
// already in the chain, and the minimal-graph storages trim the new zone's graph for each
// comparison. What is written afterwards must still be the zone itself (checked against
// the kernel after the restore cache has been emptied).
#include "storage/dbm_storage.h"
#include "storage/zone_storage.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/data_allocator.h"
#include "zones/dbm.h"
#include "zones/tests/zone_testing.h"

namespace {

using dbm::testing::Dbm;
using dbm::testing::le;
using dbm::testing::zoneOf;

class ZoneCollisionTest : public ::testing::TestWithParam<int>
{
protected:
    std::shared_ptr<base::DataAllocator> allocator = std::make_shared<base::DataAllocator>();
    std::shared_ptr<storage::ZoneStorage> storage =
        storage::createZoneStorage(allocator, 0, static_cast<storage::ZoneStorageKind>(GetParam()));
    storage::DBMStorage& table() { return static_cast<storage::DBMStorage&>(*storage); }
};

INSTANTIATE_TEST_SUITE_P(Kinds, ZoneCollisionTest, ::testing::Values(0, 1, 2, 3),
                         [](const auto& info) { return "Kind" + std::to_string(info.param); });

TEST_P(ZoneCollisionTest, ZonesStoredAfterAComparisonUnderTheSameHashComeBackWhole)
{
    constexpr uint32_t sameHash = 0x5eed0000u;
    std::vector<Dbm> zones;
    // Zones whose minimal graphs hold the trivial lower bounds x >= 0 that the writer trims:
    // the unconstrained zone (all of its graph is trimmed), clocks equal among themselves,
    // and a clock bounded above beside free ones.
    const uint32_t n = 5;
    zones.push_back(dbm::testing::boundsOf(zoneOf(n, {})));
    zones.push_back(dbm::testing::boundsOf(zoneOf(n, {{1, 2, le(0)}, {2, 1, le(0)}})));
    zones.push_back(dbm::testing::boundsOf(zoneOf(n, {{1, 2, le(0)}, {2, 1, le(0)}, {3, 4, le(0)}, {4, 3, le(0)}})));
    zones.push_back(dbm::testing::boundsOf(zoneOf(n, {{1, 0, le(7)}})));
    zones.push_back(dbm::testing::boundsOf(zoneOf(n, {{1, 0, le(40000)}, {2, 3, le(-2)}})));
    dbm::testing::RandomZones random(static_cast<uint32_t>(31 + GetParam()));
    for (int i = 0; i < 60; ++i) {
        zones.push_back(random.closedZone(n, i % 4 == 0 ? 70000 : 9, i % 6));
    }

    std::vector<const void*> handles;
    for (const Dbm& d : zones) {
        handles.push_back(storage->store(zoneOf(d), sameHash));
    }
    // Evict every restore-cache entry of the handles: fillers stored under other hashes
    // take the slots until none of the handles is cached.
    std::vector<const void*> fillers;
    for (int32_t c = 0; c < 20000; ++c) {
        bool anyCached = false;
        for (const void* h : handles) {
            anyCached = anyCached || table().cached(h) != nullptr;
        }
        if (!anyCached) {
            break;
        }
        const dbm::zone_t filler = zoneOf(2, {{1, 0, le(c)}});
        fillers.push_back(storage->store(filler, static_cast<uint32_t>(c) * 2654435761u));
    }
    for (const void* h : handles) {
        ASSERT_EQ(table().cached(h), nullptr);
    }
    for (size_t i = 0; i < zones.size(); ++i) {
        dbm::zone_t restored;
        ASSERT_EQ(storage->restore(restored, handles[i]), n);
        EXPECT_EQ(dbm::testing::boundsOf(restored), zones[i]) << "zone " << i;
    }
    for (const void* h : fillers) {
        storage->release(h);
    }
    for (const void* h : handles) {
        storage->release(h);
    }
    EXPECT_EQ(table().size(), 0u);
}

}  // namespace
