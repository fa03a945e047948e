// Hash-consing of DBM blocks: equal zones share one canonical block, distinct zones stay
// apart, release unlinks, and the table doubles at its load limit.
#include "zones/intern_table.h"

#include <gtest/gtest.h>

#include <map>

#include "zones/tests/zone_testing.h"

namespace {

using namespace dbm;
using namespace dbm::testing;

uint64_t internedCount()
{
    return dbm_intern_table_get().count;
}

TEST(InternTable, EqualZonesShareOneBlock)
{
    zone_t a = zoneOf(3, {{1, 0, le(5)}, {2, 1, lt(2)}});
    zone_t b = zoneOf(3, {{1, 0, le(5)}, {2, 1, lt(2)}});
    zone_data_t* second = b.getData();
    ASSERT_NE(a.getData(), second);
    const uint64_t before = internedCount();

    a.intern();
    EXPECT_EQ(internedCount(), before + 1);
    b.intern();
    EXPECT_EQ(internedCount(), before + 1);
    EXPECT_TRUE(a.sameAs(b));
    EXPECT_EQ(refCountOf(a), 2u);
    EXPECT_TRUE(a.getData()->isInterned());
    EXPECT_EQ(dbm_pool_get().freeListHead(3), second) << "the duplicate goes back to its free list";
}

TEST(InternTable, InterningAnInternedBlockChangesNothing)
{
    zone_t a = zoneOf(2, {{1, 0, le(9)}});
    a.intern();
    const uint64_t before = internedCount();
    a.intern();
    EXPECT_EQ(refCountOf(a), 1u);
    EXPECT_EQ(internedCount(), before);
}

TEST(InternTable, SharedDuplicateStaysWithItsOtherHolders)
{
    zone_t a = zoneOf(2, {{1, 0, le(6)}});
    a.intern();
    zone_t b = zoneOf(2, {{1, 0, le(6)}});
    zone_t bCopy = b;
    b.intern();
    EXPECT_TRUE(b.sameAs(a));
    EXPECT_EQ(refCountOf(a), 2u);
    EXPECT_EQ(refCountOf(bCopy), 1u);
    EXPECT_FALSE(bCopy.getData()->isInterned());
    EXPECT_EQ(boundsOf(bCopy), boundsOf(a));
}

TEST(InternTable, DistinctZonesInOneBucketStayApart)
{
    // Find two upper bounds x_1 <= c whose folded hashes fall into one bucket.
    dbm_intern_table_get();
    std::map<size_t, int32_t> seen;
    int32_t c1 = -1;
    int32_t c2 = -1;
    for (int32_t c = 1; c < 200000 && c1 < 0; ++c) {
        const Dbm d = closedFrom(2, {{1, 0, le(c)}});
        const size_t bucket = dbm_intern_bucket(dbm_intern_hash(d.data(), 2));
        auto [it, fresh] = seen.emplace(bucket, c);
        if (!fresh) {
            c1 = it->second;
            c2 = c;
        }
    }
    ASSERT_GT(c1, 0);
    const uint64_t before = internedCount();
    zone_t a = zoneOf(2, {{1, 0, le(c1)}});
    zone_t b = zoneOf(2, {{1, 0, le(c2)}});
    a.intern();
    b.intern();
    EXPECT_EQ(internedCount(), before + 2);
    EXPECT_FALSE(a.sameAs(b));
    EXPECT_EQ(a(1, 0), le(c1));
    EXPECT_EQ(b(1, 0), le(c2));
    EXPECT_TRUE(inInternTable(a.getData()));
    EXPECT_TRUE(inInternTable(b.getData()));
    // Unlinking the chain's head keeps the other reachable.
    b = zone_t(2);
    EXPECT_TRUE(inInternTable(a.getData()));
    EXPECT_EQ(internedCount(), before + 1);
}

TEST(InternTable, ReleasingTheLastReferenceUnlinks)
{
    zone_t a = zoneOf(3, {{2, 0, le(11)}});
    a.intern();
    zone_data_t* block = a.getData();
    const uint64_t before = internedCount();
    a = zone_t(3);
    EXPECT_EQ(internedCount(), before - 1);
    EXPECT_EQ(dbm_pool_get().freeListHead(3), block);
    // An equal zone interned afterwards becomes the canonical block itself.
    zone_t b = zoneOf(3, {{2, 0, le(11)}});
    zone_data_t* fresh = b.getData();
    b.intern();
    EXPECT_EQ(b.getData(), fresh);
}

TEST(InternTable, WritingLeavesTheTable)
{
    zone_t a = zoneOf(2, {{1, 0, le(8)}});
    a.intern();
    const uint64_t before = internedCount();
    a.mutableRaws()[2] = le(7);
    EXPECT_FALSE(a.getData()->isInterned());
    EXPECT_EQ(internedCount(), before - 1);
    EXPECT_EQ(a.getData()->graphCount, -1);
}

TEST(InternTable, CachedGraphMovesToTheCanonicalBlock)
{
    zone_t a = zoneOf(3, {{1, 0, le(2)}, {2, 0, le(5)}});
    a.intern();
    ASSERT_EQ(a.getData()->graphCount, -1);
    zone_t b = zoneOf(3, {{1, 0, le(2)}, {2, 0, le(5)}});
    size_t count = 0;
    b.getData()->minimalGraph(count);
    const uint32_t bits = b.getData()->graphBits()[0];
    b.intern();
    ASSERT_TRUE(a.sameAs(b));
    EXPECT_EQ(a.getData()->graphCount, static_cast<int64_t>(count));
    EXPECT_EQ(a.getData()->graphBits()[0], bits);
}

// Fills the table up to its load limit with distinct zones; one more doubles it, whatever
// its size when the test starts. Blocks of dimension 3 with x_1 <= c1, x_2 <= c2 are all
// distinct.
TEST(InternTable, GrowsWhenTheCountExceedsTheMask)
{
    const zone_intern_table& table = dbm_intern_table_get();
    std::vector<zone_t> held;
    int32_t next = 0;
    auto internOne = [&] {
        const int32_t c = next++;
        zone_t z = zoneOf(3, {{1, 0, le(c % 1000)}, {2, 0, le(1000 + c / 1000)}});
        z.intern();
        held.push_back(std::move(z));
    };
    // Two doublings at least, so that growth by the kept hash bits is exercised.
    const uint32_t first = table.mask;
    while (table.mask == first || table.count < table.mask) {
        internOne();
    }
    const uint32_t mask = table.mask;
    EXPECT_GE(mask, 2 * first + 1);
    internOne();
    EXPECT_EQ(table.count, uint64_t{mask} + 1);
    EXPECT_EQ(table.mask, 2 * mask + 1);
    for (const zone_t& z : held) {
        ASSERT_TRUE(inInternTable(z.getData()));
    }
    // Lookups after growth find the canonical blocks.
    zone_t again = zoneOf(3, {{1, 0, le(0)}, {2, 0, le(1000)}});
    again.intern();
    EXPECT_TRUE(again.sameAs(held.front()));
    const uint64_t before = table.count;
    held.clear();
    again = zone_t(3);
    EXPECT_EQ(table.count, before - static_cast<uint64_t>(next));
}

}  // namespace
