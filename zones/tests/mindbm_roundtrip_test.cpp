// Encoding and reading back: every encoding of a random closed zone, in every format it
// fits, decodes to the same matrix; the convex-hull read agrees with the kernel's convex
// union; and no writer's choice ever takes more words than the full copy.
#include <gtest/gtest.h>

#include "base/data_allocator.h"
#include "zones/dbm.h"
#include "zones/mindbm.h"
#include "zones/mindbm_compare.h"
#include "zones/tests/mindbm_testing.h"

namespace {

using namespace dbm;
using namespace dbm::testing;

// Random closed zones go out through the library's writers and come back through its readers, and
// each result is compared with the zone it started from or with the kernel's own union. The
// parameterised tests run once per Shape; allEncodings or encodeWith makes the blocks, and the
// readers get a pointer to the header word, past any reserved words. The plain tests further down
// use fixed matrices and single header words to reach extreme raw bounds and dimensions 0 and 1.
// No state passes between tests, since each random one seeds its own generator.
class MinDbmRoundTrip : public ::testing::TestWithParam<Shape>
{};

TEST_P(MinDbmRoundTrip, EveryEncodingReadsBack)
{
    const Shape shape = GetParam();
    // The seed depends on the shape alone, so a failing shape draws the same zones again when run
    // by itself: unconstrained uses 1000, dense uses 1007.
    RandomZones random(1000 + static_cast<uint32_t>(shape));
    // Dimensions 1 and 2 reach only the dispatching writers and the full copies, because
    // allEncodings adds the matrix and pair formats from n = 3 on.
    for (uint32_t n = 1; n <= 20; ++n) {
        for (int round = 0; round < 6; ++round) {
            const Dbm d = shapedZone(random, n, shape);
            // Closedness is a precondition: a reader that rebuilds a zone from its graph yields a
            // closed matrix, which could never equal an unclosed d.
            ASSERT_TRUE(isClosed(d)) << text(d);
            for (const Encoded& e : allEncodings(d)) {
                SCOPED_TRACE(e.how + " of " + text(d));
                EXPECT_EQ(dbm_min_dimension(e.data()), n);
                // decode fills its matrix with the sentinel first, so an entry the reader leaves
                // unwritten shows up as a difference.
                const Dbm back = decode(e.data(), n);
                ASSERT_EQ(back, d) << "header " << std::hex << e.header() << ", read back " << text(back);
            }
        }
    }
}

TEST_P(MinDbmRoundTrip, ConvexHullWithAnEncoding)
{
    const Shape shape = GetParam();
    RandomZones random(2000 + static_cast<uint32_t>(shape));
    for (uint32_t n = 1; n <= 12; ++n) {
        for (int round = 0; round < 4; ++round) {
            const Dbm stored = shapedZone(random, n, shape);
            // With hugeConstants both operands have bounds near the limit; the other shapes meet a
            // target of small constants, with 2 * n tightenings (24 at n = 12).
            const Dbm target = shape == Shape::hugeConstants ? shapedZone(random, n, shape)
                                                             : random.closedZone(n, 40, 2 * static_cast<int>(n));
            Dbm expected = target;
            dbm_convex_union(expected.data(), stored.data(), n);
            for (const Encoded& e : allEncodings(stored)) {
                // The union is written into hull, so every encoding starts from a fresh target.
                // Reusing the previous result would hide a reader that fails to widen a bound.
                Dbm hull = target;
                Dbm scratch(n);
                dbm_min_read_union(hull.data(), n, e.data(), scratch.data());
                EXPECT_EQ(hull, expected) << e.how << " of " << text(stored) << " with " << text(target);
            }
        }
    }
}

TEST_P(MinDbmRoundTrip, NeverLargerThanTheFullCopy)
{
    const Shape shape = GetParam();
    RandomZones random(3000 + static_cast<uint32_t>(shape));
    for (uint32_t n = 1; n <= 16; ++n) {
        const Dbm d = shapedZone(random, n, shape);
        for (const bool try16 : {false, true}) {
            // With no reserved words, total is the size of the encoding itself. Both sides of the
            // comparison below share try16, so only the choice of a graph can make them differ.
            auto write = [&](bool useGraph) {
                return encodeWith("write", 0, [&](void* context, allocator_function_t allocate) {
                    return dbm_min_write(d.data(), n, useGraph, try16, 0, context, allocate);
                });
            };
            EXPECT_LE(write(true).total, write(false).total) << text(d);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, MinDbmRoundTrip, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                             std::string name = shapeName(info.param);
                             // Test names may not contain spaces or hyphens, so "near the 16-bit
                             // edge" becomes "nearthe16bitedge".
                             std::erase_if(name, [](char c) { return c == ' ' || c == '-'; });
                             return name;
                         });

// The stores' way: five reserved words, the pooled allocator, and release with the same
// total of reserved words and encoding size.
TEST(MinDbmRoundTripStore, ThroughTheDataAllocator)
{
    constexpr size_t reserved = 5;
    base::DataAllocator allocator;
    RandomZones random(99);
    std::vector<Dbm> zones;
    std::vector<uint32_t*> blocks;
    for (int k = 0; k < 300; ++k) {
        const auto n = static_cast<uint32_t>(random.uniform(2, 14));
        // The counter picks shape and flags together: k = 9 gives smallConstants, a full copy and
        // no 16-bit attempt.
        zones.push_back(shapedZone(random, n, kShapes[k % std::size(kShapes)]));
        blocks.push_back(dbm_min_write(zones.back().data(), n, k % 3 != 0, k % 2 == 0, reserved, &allocator,
                                       &base::DataAllocator::allocateWords));
    }
    // Reading starts only after all 300 blocks exist, so a write that spilled into a neighbouring
    // block can show up as a mismatch here.
    for (size_t k = 0; k < zones.size(); ++k) {
        const uint32_t* encoding = blocks[k] + reserved;
        EXPECT_EQ(decode(encoding, zones[k].n), zones[k]);
        EXPECT_TRUE(dbm_min_equals(zones[k].data(), zones[k].n, encoding));
        // The length is computed from the encoding, so it has to be read before the block is given
        // back.
        allocator.deallocate(blocks[k], reserved + dbm_min_size(encoding));
    }
}

// Full copies hold any matrix bit for bit, including the extreme raw values that saturated
// sums leave behind; comparing with them involves no arithmetic.
TEST(MinDbmRead, FullCopyKeepsExtremeRawValues)
{
    Dbm d(3);
    d(0, 1) = INT32_MIN;
    d(0, 2) = -kInfinity;
    d(1, 0) = kInfinity - 1;
    d(1, 2) = INT32_MIN + 1;
    d(2, 0) = kInfinity;
    d(2, 1) = 0x7fffffff;  // above infinity: still infinite for the kernel
    // This matrix is not closed, so the graph must stay off. The 16-bit attempt is on, yet these
    // bounds cannot fit, and the header must report the 32-bit full copy.
    const Encoded e = encodeWith("full", 0, [&](void* context, allocator_function_t allocate) {
        return dbm_min_write(d.data(), 3, false, true, 0, context, allocate);
    });
    EXPECT_EQ(mindbm::formatOf(e.header()), mindbm::kFull32);
    EXPECT_EQ(decode(e.data(), 3), d);
    Dbm buffer(3);
    EXPECT_EQ(dbm_min_relation(d.data(), 3, e.data(), buffer.data()), relation_equal);
    EXPECT_TRUE(dbm_min_equals(d.data(), 3, e.data()));
    Dbm looser = d;
    // One raw step up on a single bound is enough to turn equality into a strict superset.
    looser(0, 1) = INT32_MIN + 1;
    EXPECT_EQ(dbm_min_relation(looser.data(), 3, e.data(), buffer.data()), relation_superset);
}

TEST(MinDbmRead, HeaderOfDimensionZeroWritesNothing)
{
    const uint32_t encoding = 0;
    // The null destination makes any write fail at once.
    EXPECT_EQ(dbm_min_read(nullptr, &encoding), 0u);
}

TEST(MinDbmRead, HeaderOfDimensionOneIsTheOneBound)
{
    const uint32_t encoding = 1;
    // The preset value differs from the expected bound, so the test notices if nothing is written.
    raw_bound_t bound = 12345;
    EXPECT_EQ(dbm_min_read(&bound, &encoding), 1u);
    EXPECT_EQ(bound, kLeZero);
}

TEST(MinDbmRead, UnionWithTheUnconstrainedZoneIsUnconstrained)
{
    const Dbm d = closedFrom(5, {{1, 0, le(3)}, {0, 2, lt(-1)}, {3, 4, le(0)}, {4, 3, le(0)}});
    // The encoding is this one word with no bounds after it, so the reader must take everything
    // from the header.
    const uint32_t encoding = 5 | 0x60000;
    Dbm hull = d;
    Dbm scratch(5);
    dbm_min_read_union(hull.data(), 5, &encoding, scratch.data());
    EXPECT_EQ(hull, Dbm(5));
}

TEST(MinDbmRead, UnionOfDimensionOneDoesNothing)
{
    const uint32_t encoding = 1;
    raw_bound_t bound = kLeZero;
    // The 7 is a marker that shows whether the scratch space was touched.
    raw_bound_t scratch = 7;
    dbm_min_read_union(&bound, 1, &encoding, &scratch);
    EXPECT_EQ(bound, kLeZero);
    EXPECT_EQ(scratch, 7);
}

}  // namespace
