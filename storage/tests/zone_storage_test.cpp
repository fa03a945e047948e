// The zone storages of every kind: the dimension-1 zone, sharing and reference counts,
// table growth, the restore cache, and relations, restores and unions checked against the
// zone kernel on the original matrices.
#include "storage/dbm_storage.h"
#include "storage/zone_hash.h"
#include "storage/zone_storage.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "base/data_allocator.h"
#include "zones/dbm.h"
#include "zones/intern_table.h"
#include "zones/tests/zone_testing.h"

namespace {

using dbm::relation_t;
using dbm::zone_t;
using dbm::testing::Dbm;
using dbm::testing::le;
using dbm::testing::zoneOf;

uint32_t hashOf(const zone_t& zone)
{
    return dbm_intern_hash(zone.getRaws(), zone.getDimension());
}

// x1 <= c in dimension 2: distinct zones for distinct c.
zone_t upTo(int32_t c)
{
    return zoneOf(2, {{1, 0, le(c)}});
}

class ZoneStorageTest : public ::testing::TestWithParam<int>
{
protected:
    std::shared_ptr<base::DataAllocator> allocator = std::make_shared<base::DataAllocator>();
    std::shared_ptr<storage::ZoneStorage> storage =
        storage::createZoneStorage(allocator, 0, static_cast<storage::ZoneStorageKind>(GetParam()));
    storage::DBMStorage& table() { return static_cast<storage::DBMStorage&>(*storage); }

    const void* store(const zone_t& zone) { return storage->store(zone, hashOf(zone)); }
    // count distinct zones of dimension 3, stored, appended with their handles.
    void storeDistinct(int count, std::vector<zone_t>& zones, std::vector<const void*>& handles)
    {
        for (int c = 0; c < count; ++c) {
            zones.push_back(zoneOf(3, {{1, 0, le(c)}, {2, 0, le(c % 7)}}));
            handles.push_back(store(zones.back()));
        }
    }
    // Each zone against its own stored copy, `times` over: equal, which the minimal forms
    // decode to tell.
    void compareWithStored(const std::vector<zone_t>& zones, const std::vector<const void*>& handles, int times)
    {
        for (int t = 0; t < times; ++t) {
            for (size_t i = 0; i < zones.size(); ++i) {
                ASSERT_EQ(storage->relation(zones[i], handles[i]), dbm::relation_equal) << i;
            }
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Kinds, ZoneStorageTest, ::testing::Values(0, 1, 2, 3),
                         [](const auto& info) { return "Kind" + std::to_string(info.param); });

TEST(ZoneStorageNames, EveryKindHasItsNameAndOthersAreUnsupported)
{
    const std::map<int, std::string> names = {
        {0, "DBM copy without diagonal"},      {1, "DBM copy on int16 without diagonal"},
        {2, "DBM minimal graph reduction"},    {3, "DBM minimal graph reduction on int16"},
        {4, "Unsupported ZoneStorage chosen"}, {-1, "Unsupported ZoneStorage chosen"}};
    for (const auto& [kind, name] : names) {
        EXPECT_EQ(storage::zoneStorageName(static_cast<storage::ZoneStorageKind>(kind)), name) << kind;
    }
}

TEST(ZoneStorageKinds, UnknownKindsAreMadeAsTheFullCopyOnInt16)
{
    auto allocator = std::make_shared<base::DataAllocator>();
    for (int kind : {4, 17}) {
        auto made = storage::createZoneStorage(allocator, 0, static_cast<storage::ZoneStorageKind>(kind));
        EXPECT_NE(dynamic_cast<storage::DBMStorage*>(made.get()), nullptr);
        EXPECT_EQ(dynamic_cast<storage::MinDBMStorage*>(made.get()), nullptr);
        EXPECT_EQ(made->weak_from_this().lock(), made);
    }
    EXPECT_NE(dynamic_cast<storage::MinDBMStorage*>(
                  storage::createZoneStorage(allocator, 0, storage::ZoneStorageKind::minimalGraphInt16).get()),
              nullptr);
}

TEST_P(ZoneStorageTest, TheDimensionOneZoneIsNullAndNeverStored)
{
    zone_t unit(1);
    unit.setZero();
    EXPECT_EQ(storage->store(unit, 0), nullptr);
    EXPECT_EQ(table().size(), 0u);

    zone_t restored = zoneOf(3, {});
    EXPECT_EQ(storage->restore(restored, nullptr), 1u);
    ASSERT_FALSE(restored.isEmpty());
    ASSERT_EQ(restored.getDimension(), 1u);
    EXPECT_EQ(restored.getRaws()[0], 1);
    EXPECT_EQ(storage->dimension(nullptr), 1u);

    const zone_t z = zoneOf(3, {{1, 0, le(4)}});
    const void* a = store(z);
    const void* b = store(zoneOf(3, {{2, 0, le(4)}}));
    EXPECT_EQ(storage->relation(z, nullptr), dbm::relation_equal);
    EXPECT_EQ(storage->relationStored(nullptr, nullptr), dbm::relation_equal);
    EXPECT_EQ(storage->relationStored(nullptr, b), dbm::relation_subset);
    EXPECT_EQ(storage->relationStored(a, nullptr), dbm::relation_superset);
    storage->release(nullptr);
    zone_t unchanged = z;
    storage->convexUnion(unchanged, nullptr);
    EXPECT_TRUE(unchanged.sameAs(z));
}

TEST_P(ZoneStorageTest, EqualZonesShareOneStoredZoneUntilTheLastRelease)
{
    const zone_t z = zoneOf(4, {{1, 0, le(3)}, {2, 1, le(-1)}, {3, 0, le(40000)}});
    const zone_t copy(z.getRaws(), z.getDimension());
    const void* h = store(z);
    EXPECT_EQ(store(copy), h);
    EXPECT_EQ(table().size(), 1u);
    EXPECT_EQ(storage::AbstractZoneStorage::referenceCount(h), 2u);
    // The hash chooses the bucket: under another hash the zone is stored again.
    const void* other = storage->store(z, hashOf(z) ^ 0x10001u);
    EXPECT_NE(other, h);
    EXPECT_EQ(table().size(), 2u);
    storage->release(other);
    storage->release(h);
    EXPECT_EQ(table().size(), 1u);
    EXPECT_EQ(storage->dimension(h), 4u);
    storage->release(h);
    EXPECT_EQ(table().size(), 0u);
    EXPECT_EQ(table().cached(h), nullptr);
}

TEST_P(ZoneStorageTest, AReferenceCountOf65535SticksAndTheZoneStays)
{
    const zone_t z = upTo(7);
    const void* h = store(z);
    for (int i = 1; i < 65534; ++i) {
        ASSERT_EQ(store(z), h);
    }
    EXPECT_EQ(storage::AbstractZoneStorage::referenceCount(h), 65534u);
    store(z);
    EXPECT_EQ(storage::AbstractZoneStorage::referenceCount(h), 65535u);
    store(z);
    EXPECT_EQ(storage::AbstractZoneStorage::referenceCount(h), 65535u);
    for (int i = 0; i < 70000; ++i) {
        storage->release(h);
    }
    EXPECT_EQ(table().size(), 1u);
    EXPECT_EQ(storage::AbstractZoneStorage::referenceCount(h), 65535u);
    zone_t restored;
    storage->restore(restored, h);
    EXPECT_EQ(dbm_relation(restored.getRaws(), z.getRaws(), 2), dbm::relation_equal);
}

TEST_P(ZoneStorageTest, The65536thZoneDoublesTheTableAndEveryZoneIsFoundAgain)
{
    std::vector<const void*> handles;
    for (int32_t c = 0; c < 65535; ++c) {
        handles.push_back(store(upTo(c)));
    }
    EXPECT_EQ(table().bucketCount(), 65536u);
    handles.push_back(store(upTo(65535)));
    EXPECT_EQ(table().bucketCount(), 131072u);
    EXPECT_EQ(table().size(), 65536u);
    for (int32_t c = 0; c <= 65535; ++c) {
        ASSERT_EQ(store(upTo(c)), handles[static_cast<size_t>(c)]) << c;
    }
    EXPECT_EQ(table().size(), 65536u);
    for (const void* h : handles) {
        storage->release(h);
        storage->release(h);
    }
    EXPECT_EQ(table().size(), 0u);
}

// Hashes alike in their low 16 bits leave the first 1,024 buckets only by the bits that
// info keeps; hashes alike but for bits 10-15 share a bucket at every size.
TEST_P(ZoneStorageTest, TheTableStartsWith1024BucketsAndDoublesFindingEveryZone)
{
    EXPECT_EQ(table().bucketCount(), 1024u);
    const auto hashOfC = [](int32_t c) {
        const auto u = static_cast<uint32_t>(c);
        return c % 2 == 0 ? (u << 16) | 0x3a5u : ((u & 0x3f) << 10) | 0x2c0000u;
    };
    std::vector<const void*> handles;
    for (int32_t c = 0; c < 5000; ++c) {
        handles.push_back(storage->store(upTo(c), hashOfC(c)));
        // The table doubles when it holds as many zones as buckets.
        size_t expectedBuckets = 1024;
        while (expectedBuckets <= handles.size()) {
            expectedBuckets *= 2;
        }
        ASSERT_EQ(table().bucketCount(), expectedBuckets) << c;
        if (c == 1024 || c == 2048 || c == 4096) {
            for (int32_t k = 0; k <= c; ++k) {
                ASSERT_EQ(storage->store(upTo(k), hashOfC(k)), handles[static_cast<size_t>(k)]) << c << " " << k;
                storage->release(handles[static_cast<size_t>(k)]);
            }
        }
    }
    EXPECT_EQ(table().size(), 5000u);
    for (int32_t c = 0; c < 5000; ++c) {
        ASSERT_EQ(storage->store(upTo(c), hashOfC(c)), handles[static_cast<size_t>(c)]) << c;
        storage->release(handles[static_cast<size_t>(c)]);
        storage->release(handles[static_cast<size_t>(c)]);
    }
    EXPECT_EQ(table().size(), 0u);
}

// One more zone than a cache set has slots, all in one set: storing the last evicts the
// first (none used since); using zones marks them, so that the zone entering next takes the
// slot of one not used. No answer depends on what is cached.
TEST_P(ZoneStorageTest, HandlesInOneCacheSetEvictEachOtherWithoutChangingAnswers)
{
    constexpr size_t ways = storage::DBMStorage::cacheWays;
    auto zoneOfC = [](int32_t c) { return zoneOf(3, {{1, 0, le(c)}, {2, 1, le(c / 2)}}); };
    std::map<size_t, std::vector<std::pair<const void*, int32_t>>> bySet;
    std::vector<std::pair<const void*, int32_t>> group;
    for (int32_t c = 0; group.empty(); ++c) {
        const void* h = store(zoneOfC(c));
        auto& members = bySet[table().cacheSetOf(h)];
        members.emplace_back(h, c);
        if (members.size() == ways + 1) {
            group = members;
        }
    }
    auto cachedCount = [&] {
        size_t cached = 0;
        for (const auto& [h, c] : group) {
            cached += table().cached(h) != nullptr ? 1 : 0;
        }
        return cached;
    };
    auto answersAgree = [&] {
        for (const auto& [ha, ca] : group) {
            const zone_t za = zoneOfC(ca);
            zone_t restored;
            storage->restore(restored, ha);
            EXPECT_EQ(dbm::testing::boundsOf(restored), dbm::testing::boundsOf(za));
            for (const auto& [hb, cb] : group) {
                const zone_t zb = zoneOfC(cb);
                const relation_t expected = dbm_relation(za.getRaws(), zb.getRaws(), 3);
                EXPECT_EQ(storage->relation(za, hb), expected);
                EXPECT_EQ(storage->relationStored(ha, hb), expected);
            }
        }
    };
    // The first store of the group lost its slot to the last; the others keep theirs.
    EXPECT_EQ(table().cached(group.front().first), nullptr);
    EXPECT_EQ(cachedCount(), ways);
    // Used again, the first comes back in place of one not used since.
    zone_t restored;
    storage->restore(restored, group[0].first);
    EXPECT_NE(table().cached(group[0].first), nullptr);
    EXPECT_EQ(cachedCount(), ways);
    for (int round = 0; round < 3; ++round) {
        answersAgree();
        EXPECT_EQ(cachedCount(), ways);
    }
    // A freed zone leaves its slot empty for the next zone of the set.
    const void* freed = group[1].first;
    const bool wasCached = table().cached(freed) != nullptr;
    storage->release(freed);
    group.erase(group.begin() + 1);
    EXPECT_EQ(cachedCount(), wasCached ? ways - 1 : ways);
    answersAgree();
    EXPECT_EQ(cachedCount(), ways);
}

// Random zones, some with bounds beyond 16 bits, stored and compared in every cache
// state: more zones than cache slots, relations asked in both orders. The larger count stores
// more zones than the large cache has slots, so that the cache is replaced midway.
TEST_P(ZoneStorageTest, RelationsRestoresAndUnionsAgreeWithTheKernel)
{
    dbm::testing::RandomZones random(static_cast<uint32_t>(17 + GetParam()));
    for (const auto& [n, count] : {std::pair{3u, 900}, std::pair{5u, 5600}}) {
        std::vector<Dbm> zones;
        std::vector<const void*> handles;
        for (int i = 0; i < count; ++i) {
            zones.push_back(random.closedZone(n, i % 3 == 0 ? 70000 : 6, i % 7));
            handles.push_back(store(zoneOf(zones.back())));
        }
        if (count > 900) {
            ASSERT_GT(table().size(), storage::DBMStorage::largeCacheSlots);
        }
        for (int k = 0; k < 3000; ++k) {
            const size_t i = static_cast<size_t>(random.uniform(0, count - 1));
            const size_t j = static_cast<size_t>(random.uniform(0, count - 1));
            const relation_t expected = dbm_relation(zones[i].data(), zones[j].data(), n);
            switch (k % 4) {
            case 0: ASSERT_EQ(storage->relationStored(handles[i], handles[j]), expected) << i << " " << j; break;
            case 1: ASSERT_EQ(storage->relation(zoneOf(zones[i]), handles[j]), expected) << i << " " << j; break;
            case 2: {
                zone_t restored = zoneOf(zones[j]);  // a private block of the dimension, reused
                ASSERT_EQ(storage->restore(restored, handles[i]), n);
                ASSERT_EQ(dbm::testing::boundsOf(restored), zones[i]);
                break;
            }
            default: {
                zone_t joined = zoneOf(zones[i]);
                const zone_t shared = joined;  // the union must not write a shared block
                storage->convexUnion(joined, handles[j]);
                Dbm expectedUnion = zones[i];
                dbm_convex_union(expectedUnion.data(), zones[j].data(), n);
                ASSERT_EQ(dbm::testing::boundsOf(joined), expectedUnion);
                ASSERT_EQ(dbm::testing::boundsOf(shared), zones[i]);
                break;
            }
            }
        }
        for (const void* h : handles) {
            storage->release(h);
        }
        EXPECT_EQ(table().size(), 0u);
    }
}

// A store without a hash (storeAgain) over random stores, releases and restores of a few zones
// of dimensions 3 and 4, whose addresses come back after a release: it finds a zone or
// nothing, and what it finds is what the hashed store finds, with the same reference counts.
// The few zones make most of its answers hits; many zones at once replace the cache midway.
TEST_P(ZoneStorageTest, AZoneStoredAgainWithoutAHashIsTheOneTheTableFinds)
{
    dbm::testing::RandomZones random(static_cast<uint32_t>(41 + GetParam()));
    for (const size_t kinds : {size_t{6}, size_t{700}}) {
        std::vector<Dbm> zones;
        for (size_t i = 0; i < kinds; ++i) {
            const uint32_t n = i % 2 == 0 ? 3u : 4u;
            zones.push_back(random.closedZone(n, i % 5 == 0 ? 70000 : 4, static_cast<int>(i % 4)));
        }
        std::vector<std::pair<size_t, const void*>> held;  // (zone, handle) per reference
        std::map<const void*, uint32_t> references;
        size_t hits = 0;
        for (int step = 0; step < 6000; ++step) {
            const int what = random.uniform(0, 9);
            if (what < 5 || held.empty()) {
                const size_t i = static_cast<size_t>(random.uniform(0, static_cast<int>(kinds) - 1));
                const zone_t zone = zoneOf(zones[i]);
                const void* again = storage->storeAgain(zone);
                const void* h = again != nullptr ? again : store(zone);
                ASSERT_NE(h, nullptr);
                if (again != nullptr) {
                    ++hits;
                    // The hashed store finds the same zone.
                    ASSERT_EQ(store(zone), again) << step;
                    storage->release(again);
                }
                held.emplace_back(i, h);
                ++references[h];
            } else if (what < 8) {
                const size_t k = static_cast<size_t>(random.uniform(0, static_cast<int>(held.size()) - 1));
                const void* h = held[k].second;
                held.erase(held.begin() + static_cast<std::ptrdiff_t>(k));
                storage->release(h);
                if (--references[h] == 0) {
                    references.erase(h);
                }
            } else {
                const auto& [i, h] = held[static_cast<size_t>(random.uniform(0, static_cast<int>(held.size()) - 1))];
                zone_t restored;
                storage->restore(restored, h);
                ASSERT_EQ(dbm::testing::boundsOf(restored), zones[i]) << step;
            }
            if (step % 97 == 0) {
                for (const auto& [i, h] : held) {
                    ASSERT_EQ(storage::AbstractZoneStorage::referenceCount(h), references[h]);
                    zone_t restored;
                    storage->restore(restored, h);
                    ASSERT_EQ(dbm::testing::boundsOf(restored), zones[i]);
                }
                ASSERT_EQ(table().size(), references.size());
            }
        }
        EXPECT_GT(hits, kinds == 6 ? 1000u : 10u);
        for (const auto& [i, h] : held) {
            storage->release(h);
        }
        EXPECT_EQ(table().size(), 0u);
    }
}

// The restore cache grows from 512 slots to 4,096 once more zones than it holds are stored
// and relation tests have decoded twice as many zones as are stored (and more than were
// stored meanwhile), and to 16,384 only
// when, since then, they have decoded as many again and met 256 new zones per stored zone.
// Full copies never decode and keep 512 slots.
// Every answer stays the kernel's throughout.
TEST_P(ZoneStorageTest, TheCacheGrowsTwiceOnlyForZonesComparedAgainAndAgain)
{
    constexpr int count = 4200;
    std::vector<zone_t> zones;
    std::vector<const void*> handles;
    storeDistinct(count, zones, handles);
    ASSERT_GT(table().size(), storage::DBMStorage::largeCacheSlots);
    auto passes = [&](int times) { compareWithStored(zones, handles, times); };
    // The growth is weighed when a zone is stored.
    auto storeOneMore = [&] {
        zones.push_back(zoneOf(3, {{1, 0, le(count + static_cast<int32_t>(zones.size()))}}));
        handles.push_back(store(zones.back()));
    };
    const bool decodes = GetParam() >= 2;
    EXPECT_EQ(table().cacheSlotCount(), storage::DBMStorage::cacheSlots);
    passes(3);
    storeOneMore();
    EXPECT_EQ(table().cacheSlotCount(),
              decodes ? storage::DBMStorage::largeCacheSlots : storage::DBMStorage::cacheSlots);
    passes(20);
    storeOneMore();
    EXPECT_EQ(table().cacheSlotCount(),
              decodes ? storage::DBMStorage::largeCacheSlots : storage::DBMStorage::cacheSlots);
    passes(240);
    storeOneMore();
    EXPECT_EQ(table().cacheSlotCount(),
              decodes ? storage::DBMStorage::largestCacheSlots : storage::DBMStorage::cacheSlots);
    passes(1);
    for (size_t i = 0; i < zones.size(); ++i) {
        zone_t restored(3);
        ASSERT_EQ(storage->restore(restored, handles[i]), 3u);
        ASSERT_EQ(dbm::testing::boundsOf(restored), dbm::testing::boundsOf(zones[i])) << i;
        storage->release(handles[i]);
    }
    EXPECT_EQ(table().size(), 0u);
}

// The same relations, once the store has said that the relations of large parts go through
// its indexes: the cache keeps 512 slots, and the answers stay the kernel's.
TEST_P(ZoneStorageTest, TheCacheKeepsItsSizeOnceRelationsAreIndexed)
{
    constexpr int count = 4200;
    std::vector<zone_t> zones;
    std::vector<const void*> handles;
    storeDistinct(count, zones, handles);
    storage->relationsIndexed();
    compareWithStored(zones, handles, 3);
    zones.push_back(zoneOf(3, {{1, 0, le(2 * count)}}));
    handles.push_back(store(zones.back()));
    EXPECT_EQ(table().cacheSlotCount(), storage::DBMStorage::cacheSlots);
    for (const void* handle : handles) {
        storage->release(handle);
    }
    EXPECT_EQ(table().size(), 0u);
}

// Decodes that come with fewer comparisons than stores (every zone compared three times while
// it is stored or looked up four times) do not pay for a larger cache: it keeps 512 slots.
TEST_P(ZoneStorageTest, TheCacheDoesNotGrowForFewerDecodesThanStores)
{
    constexpr int count = 4200;
    std::vector<zone_t> zones;
    std::vector<const void*> handles;
    storeDistinct(count, zones, handles);
    for (int pass = 0; pass < 3; ++pass) {
        for (size_t i = 0; i < zones.size(); ++i) {
            ASSERT_EQ(storage->relation(zones[i], handles[i]), dbm::relation_equal) << i;
            // Found stored: the same handle, one more reference.
            ASSERT_EQ(store(zones[i]), handles[i]) << i;
        }
    }
    EXPECT_EQ(table().cacheSlotCount(), storage::DBMStorage::cacheSlots);
    for (size_t i = 0; i < zones.size(); ++i) {
        for (int reference = 0; reference < 4; ++reference) storage->release(handles[i]);
    }
    EXPECT_EQ(table().size(), 0u);
}

// Every zone stored under one hash, so that each lookup meets every stored zone: random
// zones, copies of them and near twins (one bound tighter, which meet the stored bounds of
// a minimal form with equality), stored forwards and then backwards. A map of the matrices
// says which handle each store must find.
TEST_P(ZoneStorageTest, ALookupFindsExactlyTheEqualZoneInEitherOrder)
{
    constexpr uint32_t oneHash = 0x5a5a1234u;
    dbm::testing::RandomZones random(static_cast<uint32_t>(41 + GetParam()));
    for (uint32_t n : {3u, 5u}) {
        std::vector<Dbm> zones;
        for (int i = 0; i < 120; ++i) {
            const Dbm base = random.closedZone(n, i % 4 == 0 ? 70000 : 5, 1 + i % 6);
            zones.push_back(base);
            zones.push_back(base);
            Dbm twin = base;
            const dbm::clock_constraint_t c = random.constraint(n, 5);
            if (c.value < twin(c.i, c.j)) {
                twin(c.i, c.j) = c.value;
                if (dbm::reference::closeAll(twin.data(), n) && !dbm::testing::isEmptyDbm(twin)) {
                    zones.push_back(twin);
                }
            }
        }
        std::map<std::vector<dbm::raw_bound_t>, const void*> expected;
        std::vector<const void*> handles;
        for (const Dbm& d : zones) {
            const void* h = storage->store(zoneOf(d), oneHash);
            handles.push_back(h);
            auto [at, fresh] = expected.try_emplace(d.b, h);
            ASSERT_EQ(at->second, h) << dbm::testing::text(d);
            ASSERT_EQ(table().size(), expected.size());
        }
        for (size_t k = zones.size(); k-- > 0;) {
            ASSERT_EQ(storage->store(zoneOf(zones[k]), oneHash), expected.at(zones[k].b)) << k;
            handles.push_back(expected.at(zones[k].b));
        }
        EXPECT_EQ(table().size(), expected.size());
        for (const auto& [bounds, h] : expected) {
            zone_t restored;
            ASSERT_EQ(storage->restore(restored, h), n);
            EXPECT_EQ(dbm::testing::boundsOf(restored).b, bounds);
        }
        for (const void* h : handles) {
            storage->release(h);
        }
        EXPECT_EQ(table().size(), 0u);
    }
}

// A lookup compares a cached zone bound for bound: zones of other dimensions met under the
// same hash, whose matrices agree wherever both have bounds, are other zones.
TEST_P(ZoneStorageTest, ZonesOfOtherDimensionsUnderOneHashStayApart)
{
    constexpr uint32_t oneHash = 0x00c0ffeeu;
    std::vector<zone_t> zones;
    for (uint32_t n = 2; n <= 6; ++n) {
        zones.push_back(zoneOf(n, {}));
        zones.push_back(zoneOf(n, {{1, 0, le(0)}}));
    }
    std::vector<const void*> handles;
    for (const zone_t& zone : zones) {
        handles.push_back(storage->store(zone, oneHash));
    }
    ASSERT_EQ(table().size(), zones.size());
    for (size_t k = zones.size(); k-- > 0;) {
        ASSERT_NE(table().cached(handles[k]), nullptr);
        EXPECT_EQ(storage->store(zones[k], oneHash), handles[k]) << k;
        handles.push_back(handles[k]);
    }
    EXPECT_EQ(table().size(), zones.size());
    for (const void* h : handles) {
        storage->release(h);
    }
    EXPECT_EQ(table().size(), 0u);
}

TEST_P(ZoneStorageTest, ConvexUnionIntoAnEmptyZoneGivesTheStoredZone)
{
    const zone_t z = zoneOf(3, {{1, 0, le(2)}, {2, 0, le(5)}});
    const void* h = store(z);
    zone_t empty(3);
    storage->convexUnion(empty, h);
    ASSERT_FALSE(empty.isEmpty());
    EXPECT_EQ(dbm::testing::boundsOf(empty), dbm::testing::boundsOf(z));
}

// The store keys zones by a hash that may run on wide vectors: the same value as the plain
// one for matrices short and long (the long hash starts above 240 bytes, dimension 8),
// whatever their bounds.
TEST(ZoneHash, IsThePlainInternHash)
{
    std::mt19937 random(3);
    for (uint32_t n = 1; n <= 40; ++n) {
        for (int trial = 0; trial < 20; ++trial) {
            std::vector<dbm::raw_bound_t> bounds(size_t{n} * n);
            for (dbm::raw_bound_t& bound : bounds) {
                bound = static_cast<dbm::raw_bound_t>(trial % 2 == 0 ? random() : random() % 64);
            }
            ASSERT_EQ(storage::zoneHash(bounds.data(), n), dbm_intern_hash(bounds.data(), n))
                << "dimension " << n << " trial " << trial;
        }
    }
}

}  // namespace
