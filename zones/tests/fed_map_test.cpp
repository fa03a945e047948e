// The federation map: insertion with subtraction of the union, keepOverlap, bucket placement
// and growth, copy on write, release to the tagged form, and random insertions against a
// std::map of the same contents checked point by point.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "zones/fed_map.h"
#include "zones/tests/fed_grid_testing.h"

namespace fed_map_test {
namespace {

using namespace dbm;
using namespace dbm::testing;

const NamedClocks clocks({"t(0)", "x", "y", "z"});

Constraints interval(int32_t lo, int32_t hi)
{
    return {leq(0, 1, -lo), leq(1, 0, hi)};
}

// The key held in each bucket, -1 for a null bucket.
std::vector<int64_t> bucketKeys(const fed_map_t& m)
{
    std::vector<int64_t> out;
    const fed_map_data_t* data = m.getData();
    for (uint64_t b = 0; b < data->bucketCount(); ++b) {
        out.push_back(data->buckets()[b] == nullptr ? -1 : static_cast<int64_t>(data->buckets()[b]->key));
    }
    return out;
}

TEST(FedMap, StartsTaggedAndOwnsNothing)
{
    const fed_map_t m(4, true);
    EXPECT_TRUE(m.isTagged());
    EXPECT_EQ(m.getWord(), 19u);
    EXPECT_EQ(m.getData(), nullptr);
    EXPECT_EQ(m.size(), 0u);
    EXPECT_EQ(m.getDimension(), 4u);
    EXPECT_TRUE(m.getAll().isEmpty());
    EXPECT_EQ(m.find(0), nullptr);
}

TEST(FedMap, ReleaseOfTheLastHandleGivesTheTaggedForm)
{
    fed_map_t m(4, true);
    fed_t f = fedOf(4, {{leq(1, 0, 3)}});
    m.add(1, f);
    EXPECT_FALSE(m.isTagged());
    m.release();
    EXPECT_EQ(m.getWord(), (4u << 2) | 2u | 1u);
}

TEST(FedMap, InsertionEmptiesTheArgumentAndFillsTheUnion)
{
    fed_map_t m(2);
    fed_t f = fedOf(2, {interval(0, 3)});
    m.add(5, f);
    EXPECT_TRUE(f.isEmpty());
    EXPECT_EQ(f.getDimension(), 2u);
    ASSERT_NE(m.find(5), nullptr);
    EXPECT_EQ(m.find(5)->toString(clocks), "(x<=3)");
    EXPECT_EQ(m.getAll().toString(clocks), "(x<=3)");

    fed_t more = fedOf(2, {interval(2, 6)});
    m.add(5, more);
    EXPECT_EQ(m.find(5)->toString(clocks), "(x<=6)");
    EXPECT_EQ(m.getAll().toString(clocks), "(x<=6)");
    EXPECT_EQ(m.size(), 1u);
}

TEST(FedMap, CoveredInsertionMakesNoEntryUnlessKeepOverlap)
{
    fed_map_t plain(2);
    fed_t first = fedOf(2, {interval(0, 5)});
    plain.add(5, first);
    fed_t inside = fedOf(2, {interval(1, 2)});
    plain.add(7, inside);
    EXPECT_TRUE(inside.isEmpty());
    EXPECT_EQ(plain.find(7), nullptr);
    EXPECT_EQ(plain.size(), 1u);

    fed_map_t keep(2, true);
    fed_t again = fedOf(2, {interval(0, 5)});
    keep.add(5, again);
    fed_t inside2 = fedOf(2, {interval(1, 2)});
    keep.add(7, inside2);
    ASSERT_NE(keep.find(7), nullptr);
    EXPECT_EQ(keep.find(7)->toString(clocks), "(1<=x && x<=2)");
    EXPECT_EQ(keep.size(), 2u);
    EXPECT_EQ(keep.getAll().toString(clocks), "(x<=5)");
}

TEST(FedMap, KeyZeroAlwaysSubtractsTheUnion)
{
    fed_map_t keep(2, true);
    fed_t first = fedOf(2, {interval(0, 5)});
    keep.add(3, first);
    fed_t wait = fedOf(2, {interval(4, 8)});
    keep.add(0, wait);
    ASSERT_NE(keep.find(0), nullptr);
    EXPECT_EQ(keep.find(0)->toString(clocks), "(5<x && x<=8)");
}

TEST(FedMap, GrowsAtTheSecondAndFourthKey)
{
    fed_map_t m(2, true);
    std::vector<uint64_t> bucketCounts;
    for (uint64_t key = 1; key <= 4; ++key) {
        fed_t f = fedOf(2, {interval(static_cast<int32_t>(key), static_cast<int32_t>(key))});
        m.add(key, f);
        bucketCounts.push_back(m.getData()->bucketCount());
    }
    EXPECT_EQ(bucketCounts, (std::vector<uint64_t>{2, 4, 4, 8}));
    EXPECT_EQ(m.size(), 4u);
}

TEST(FedMap, ProbingWrapsAndGrowthReinsertsInBucketOrder)
{
    fed_map_t m(2, true);
    fed_t one = fedOf(2, {interval(1, 1)});
    fed_t three = fedOf(2, {interval(3, 3)});
    m.add(1, one);
    EXPECT_EQ(bucketKeys(m), (std::vector<int64_t>{-1, 1}));
    m.add(3, three);
    EXPECT_EQ(bucketKeys(m), (std::vector<int64_t>{-1, 1, -1, 3}));
}

TEST(FedMap, KeysThatCollideAfterGrowthProbeOnward)
{
    fed_map_t m(2, true);
    std::vector<std::vector<int64_t>> states;
    for (uint64_t key : {0u, 4u, 8u, 12u}) {
        fed_t f = fedOf(2, {interval(static_cast<int32_t>(key), static_cast<int32_t>(key))});
        m.add(key, f);
        states.push_back(bucketKeys(m));
    }
    // All four keys start at bucket 0. The growth after the second key re-inserts 0 and
    // then 4 (probing to 1); the one after the fourth re-inserts 0, 4, 8, 12 into eight
    // buckets, where 8 and 12 probe past 0 and 4.
    EXPECT_EQ(states[0], (std::vector<int64_t>{0, -1}));
    EXPECT_EQ(states[1], (std::vector<int64_t>{0, 4, -1, -1}));
    EXPECT_EQ(states[2], (std::vector<int64_t>{0, 4, 8, -1}));
    EXPECT_EQ(states[3], (std::vector<int64_t>{0, 8, -1, -1, 4, 12, -1, -1}));
    EXPECT_EQ(m.find(8)->toString(clocks), "(x==8)");
    EXPECT_EQ(m.find(16), nullptr);
}

TEST(FedMap, AddingToASharedRecordLeavesTheOtherHandleAlone)
{
    fed_map_t m(2);
    fed_t f = fedOf(2, {interval(0, 2)});
    m.add(1, f);
    const fed_map_t other = m;
    EXPECT_EQ(other.getData(), m.getData());
    fed_t g = fedOf(2, {interval(5, 6)});
    m.add(1, g);
    fed_t h = fedOf(2, {interval(8, 9)});
    m.add(2, h);
    EXPECT_NE(other.getData(), m.getData());
    EXPECT_EQ(other.getData()->refCount, 1);
    EXPECT_EQ(other.size(), 1u);
    EXPECT_EQ(other.find(1)->toString(clocks), "(x<=2)");
    EXPECT_EQ(other.find(2), nullptr);
    EXPECT_EQ(other.getAll().toString(clocks), "(x<=2)");
    EXPECT_EQ(m.find(1)->toString(clocks), "(x<=2) || (5<=x && x<=6)");
    EXPECT_EQ(m.size(), 2u);
}

TEST(FedMap, CopiesShareAndAssignmentReleases)
{
    fed_map_t a(2);
    fed_t f = fedOf(2, {interval(0, 2)});
    a.add(1, f);
    {
        fed_map_t b(3, true);
        b = a;
        EXPECT_EQ(b.getData(), a.getData());
        EXPECT_EQ(a.getData()->refCount, 2);
        fed_map_t c = b;
        EXPECT_EQ(a.getData()->refCount, 3);
        c = fed_map_t(2);
        EXPECT_TRUE(c.isTagged());
    }
    EXPECT_EQ(a.getData()->refCount, 1);
}

TEST(FedMap, InsertingTheUnionItselfWithKeepOverlap)
{
    fed_map_t m(2, true);
    fed_t f = fedOf(2, {interval(0, 2), interval(4, 6)});
    m.add(1, f);
    fed_t all = m.getAll();
    m.add(2, all);
    EXPECT_TRUE(all.isEmpty());
    EXPECT_EQ(m.find(2)->exactRelation(*m.find(1)), relation_equal);
    EXPECT_EQ(m.getAll().size(), 2u);
}

TEST(FedMap, MembersAreInterned)
{
    fed_map_t m(2, true);
    fed_t f = fedOf(2, {interval(0, 2)});
    fed_t g = fedOf(2, {interval(0, 2)});
    m.add(1, f);
    m.add(2, g);
    EXPECT_TRUE(m.find(1)->begin()->getData()->isInterned());
    EXPECT_TRUE(m.find(1)->begin()->sameAs(*m.find(2)->begin()));
}

// Random insertions against a std::map of member lists: every entry holds exactly the
// points inserted under its key that the union did not hold before (or all of them with
// keepOverlap, key 0 aside), and the union holds every point inserted.
TEST(FedMap, AgreesWithAStdMapOfTheSameInsertions)
{
    RandomZones random(4242);
    for (int round = 0; round < 12; ++round) {
        const uint32_t n = round % 2 == 0 ? 2 : 3;
        const bool keepOverlap = round % 3 == 0;
        // Scale n and range (n - 1) * (4 + 1): every non-empty zone with constants up to 4
        // has a point on the grid.
        const Grid grid{n, static_cast<int32_t>(n), static_cast<int32_t>(n - 1) * 5};
        fed_map_t m(n, keepOverlap);
        // Per key: the grid points it must hold, computed as insertions happen.
        std::map<uint64_t, std::vector<bool>> expectedPoints;
        std::vector<Point> points;
        forEachPoint(grid, [&](const Point& p) { points.push_back(p); });
        std::vector<bool> inUnion(points.size(), false);
        for (int step = 0; step < 10; ++step) {
            const uint64_t key = static_cast<uint64_t>(random.uniform(0, 5)) * (random.chance(0.3) ? 9 : 1);
            const std::vector<Dbm> members = randomMembers(random, n, 1 + step % 3, 4, 3);
            fed_t f = fedOf(members);
            m.add(key, f);
            EXPECT_TRUE(f.isEmpty());
            // The grid is fine enough that a non-empty rest has a point on it: an entry
            // exists once some insertion under its key left a point.
            const bool subtracts = !keepOverlap || key == 0;
            for (size_t k = 0; k < points.size(); ++k) {
                if (inAny(members, points[k], grid.scale) && (!subtracts || !inUnion[k])) {
                    std::vector<bool>& mine = expectedPoints[key];
                    mine.resize(points.size(), false);
                    mine[k] = true;
                }
            }
            for (size_t k = 0; k < points.size(); ++k) {
                inUnion[k] = inUnion[k] || inAny(members, points[k], grid.scale);
            }
        }
        // Same keys; each entry and the union hold the expected points.
        std::vector<uint64_t> keys;
        m.forEachEntry([&](uint64_t key, const fed_t& fed) {
            keys.push_back(key);
            EXPECT_EQ(brokenInvariant(fed), "");
            const std::vector<Dbm> held = membersOf(fed);
            const auto expected = expectedPoints.find(key);
            if (expected == expectedPoints.end()) {
                ADD_FAILURE() << "round " << round << ": unexpected key " << key;
                return;
            }
            const std::vector<bool>& mine = expected->second;
            for (size_t k = 0; k < points.size(); ++k) {
                ASSERT_EQ(inAny(held, points[k], grid.scale), static_cast<bool>(mine[k]))
                    << "round " << round << " key " << key << " at " << pointText(points[k], grid.scale);
            }
        });
        std::sort(keys.begin(), keys.end());
        std::vector<uint64_t> expectedKeys;
        for (const auto& [key, mine] : expectedPoints) {
            expectedKeys.push_back(key);
        }
        EXPECT_EQ(keys, expectedKeys) << "round " << round;
        EXPECT_EQ(m.size(), keys.size());
        const std::vector<Dbm> all = membersOf(m.getAll());
        for (size_t k = 0; k < points.size(); ++k) {
            ASSERT_EQ(inAny(all, points[k], grid.scale), static_cast<bool>(inUnion[k])) << "round " << round;
        }
        EXPECT_LE(m.size() * 4, uint64_t{m.getData()->mask} * 3 + 3);
    }
}

}  // namespace
}  // namespace fed_map_test
