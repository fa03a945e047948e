// The block pool: block sizes, free lists by dimension, the shared unit zone, and the
// release of blocks when their last holder goes.
#include "zones/zone_pool.h"

#include <gtest/gtest.h>

#include "zones/mingraph.h"
#include "zones/tests/zone_testing.h"

namespace {

using namespace dbm;
using namespace dbm::testing;

TEST(ZonePool, BlockSizesFollowTheDimension)
{
    EXPECT_EQ(zone_data_t::bytesFor(1), 40u);
    EXPECT_EQ(zone_data_t::bytesFor(3), 72u);      // 8 + 9 + 1 words
    EXPECT_EQ(zone_data_t::bytesFor(6), 46u * 4);  // 8 + 36 + 2 words
    EXPECT_EQ(zone_data_t::bytesFor(7), 59u * 4);  // 8 + 49 + 2 words
}

TEST(ZonePool, FreshBlockHasItsHeaderSet)
{
    zone_data_t* block = zone_data_t::make(5);
    EXPECT_EQ(block->info, 5u);
    EXPECT_EQ(block->dimension(), 5u);
    EXPECT_EQ(block->refCount, 1u);
    EXPECT_EQ(block->graphCount, -1);
    EXPECT_FALSE(block->isInterned());
    dbm_init(block->bounds(), 5);
    zone_t holder = zone_t::adopt(block);
    EXPECT_EQ(holder.getData(), block);
}

TEST(ZonePool, ReleasedBlocksAreReusedByDimension)
{
    zone_pool& pool = dbm_pool_get();
    // A dimension beyond the 16 initial lists makes the list array grow.
    for (uint32_t n : {2u, 3u, 40u}) {
        // Counted while the zone is held: earlier tests may have left blocks of this dimension
        // on the list, and making the zone may take one of them.
        size_t held = 0;
        zone_data_t* block = nullptr;
        {
            zone_t z = zoneOf(n, {});
            block = z.getData();
            held = pool.freeListLength(n);
        }
        EXPECT_EQ(pool.freeListHead(n), block) << "dimension " << n;
        EXPECT_EQ(pool.freeListLength(n), held + 1);
        EXPECT_EQ(dbm_block_alloc(n), block) << "the last released block is taken first";
        EXPECT_EQ(pool.freeListLength(n), held);
        block->info = n;
        dbm_block_recycle(block);
    }
}

TEST(ZonePool, SharedBlockIsReleasedWithItsLastHolder)
{
    zone_pool& pool = dbm_pool_get();
    zone_t a = zoneOf(3, {{1, 0, le(4)}});
    zone_data_t* block = a.getData();
    {
        zone_t b = a;
        EXPECT_EQ(refCountOf(a), 2u);
    }
    EXPECT_EQ(refCountOf(a), 1u);
    EXPECT_NE(pool.freeListHead(3), block);
    a = zone_t(3);
    EXPECT_EQ(pool.freeListHead(3), block);
}

TEST(ZonePool, UnitZoneIsTheInternedPointOfDimensionOne)
{
    const zone_t& unit = dbm_pool_get().unit;
    ASSERT_FALSE(unit.isEmpty());
    EXPECT_EQ(unit.getDimension(), 1u);
    EXPECT_EQ(unit(0, 0), kLeZero);
    EXPECT_TRUE(unit.getData()->isInterned());
    EXPECT_TRUE(inInternTable(unit.getData()));
}

TEST(ZonePool, MinimalGraphIsComputedOnceAndCached)
{
    zone_t z = zoneOf(3, {{1, 0, le(3)}, {2, 1, le(0)}, {1, 2, le(0)}});
    zone_data_t* block = z.getData();
    EXPECT_EQ(block->graphCount, -1);
    size_t count = 0;
    const uint32_t* graph = block->minimalGraph(count);
    std::vector<uint32_t> expected(graphWords(3));
    EXPECT_EQ(count, dbm_minimal_graph(z.getRaws(), 3, expected.data()));
    EXPECT_EQ(block->graphCount, static_cast<int64_t>(count));
    EXPECT_EQ(graph[0], expected[0]);
    // A second call does not recompute: a planted count comes back.
    block->graphCount = 77;
    block->minimalGraph(count);
    EXPECT_EQ(count, 77u);
    block->graphCount = -1;
}

}  // namespace
