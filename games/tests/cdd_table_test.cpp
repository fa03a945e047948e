// The action table of decision-diagram strategies: growth, copy on write, reduction by the
// union (permissive or not), 64-bit keys, and federations that come back as they went in.
#include "games/cdd_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "zones/cdd/store.h"

namespace cdd_table_test {
namespace {

constexpr uint32_t DIM = 3;  // reference clock, x, y

// x in [xLow, xHigh], y in [yLow, yHigh].
dbm::fed_t box(int32_t xLow, int32_t xHigh, int32_t yLow = 0, int32_t yHigh = 9)
{
    dbm::fed_t fed(DIM);
    fed.setInit();
    fed.constrain(0, 1, dbm::boundLE(-xLow));
    fed.constrain(1, 0, dbm::boundLE(xHigh));
    fed.constrain(0, 2, dbm::boundLE(-yLow));
    fed.constrain(2, 0, dbm::boundLE(yHigh));
    return fed;
}

bool same(const dbm::fed_t& a, const dbm::fed_t& b)
{
    return a.exactRelation(b) == dbm::relation_equal;
}

dbm::fed_t federation(const zarn::CDDTableHandle& map, uint64_t key)
{
    return zarn::cddToFederation(map.get(key), DIM);
}

class CDDTableTest : public ::testing::Test
{
protected:
    void SetUp() override { zarn::ensureCddPackage(DIM); }

    static void add(zarn::CDDTableHandle& map, uint64_t key, dbm::fed_t fed)
    {
        map.addFederation(key, fed);
        EXPECT_TRUE(fed.isEmpty());
    }
};

TEST_F(CDDTableTest, PackageKnowsAtLeastTheClocksAsked)
{
    EXPECT_TRUE(cdd_is_running());
    const uint32_t before = cdd_clock_count();
    zarn::ensureCddPackage(1);
    EXPECT_EQ(before, cdd_clock_count());
    zarn::ensureCddPackage(before + 2);
    EXPECT_EQ(before + 2, cdd_clock_count());
}

TEST_F(CDDTableTest, GrowsAtTheSecondAndFourthKey)
{
    zarn::CDDTableHandle map(DIM, true);
    EXPECT_TRUE(map.isTagged());
    EXPECT_TRUE(map.get(1).isFalse());
    const uint32_t masks[] = {1, 3, 3, 7, 7, 7, 15};
    for (uint64_t key = 1; key <= 7; ++key) {
        add(map, key, box(0, static_cast<int32_t>(key)));
        ASSERT_NE(nullptr, map.getData());
        EXPECT_EQ(masks[key - 1], map.getData()->entries.capacity() - 1) << key;
        EXPECT_EQ(key, map.getData()->size());
    }
    // Every entry is still found after the moves.
    for (uint64_t key = 1; key <= 7; ++key) {
        EXPECT_TRUE(same(box(0, static_cast<int32_t>(key)), federation(map, key))) << key;
    }
    EXPECT_TRUE(same(box(0, 7), zarn::cddToFederation(map.getAll(), DIM)));
}

TEST_F(CDDTableTest, WritingToASharedTableCopiesIt)
{
    zarn::CDDTableHandle first(DIM, false);
    add(first, 5, box(0, 2));
    zarn::CDDTableHandle second = first;
    EXPECT_EQ(first.getData(), second.getData());
    EXPECT_EQ(2, first.getData()->owners);

    add(second, 6, box(4, 6));
    add(second, 5, box(0, 3));
    ASSERT_NE(first.getData(), second.getData());
    EXPECT_EQ(1, first.getData()->owners);
    EXPECT_EQ(1, second.getData()->owners);
    EXPECT_EQ(1u, first.getData()->size());
    EXPECT_TRUE(first.get(6).isFalse());
    EXPECT_TRUE(same(box(0, 2), federation(first, 5)));
    EXPECT_TRUE(same(box(0, 3), federation(second, 5)));
    EXPECT_TRUE(same(box(4, 6), federation(second, 6)));

    // The last owner's release frees the table and leaves the absent tag with its flags.
    second.release();
    EXPECT_TRUE(second.isTagged());
    EXPECT_EQ(DIM, second.getDimension());
    EXPECT_FALSE(second.isPermissive());
}

dbm::fed_t minus(dbm::fed_t a, const dbm::fed_t& b)
{
    a.subtractFed(b);
    return a;
}

TEST_F(CDDTableTest, OverlapsByPermissiveness)
{
    for (bool permissive : {false, true}) {
        zarn::CDDTableHandle map(DIM, permissive);
        add(map, 7, box(0, 5));
        // Within the first action: dropped unless permissive.
        add(map, 8, box(1, 3));
        add(map, 9, box(3, 8));
        // Waiting is always reduced by what the actions cover.
        add(map, 0, box(0, 10));
        EXPECT_EQ(permissive ? 4u : 3u, map.getData()->size()) << permissive;
        EXPECT_TRUE(same(permissive ? box(1, 3) : dbm::fed_t(DIM), federation(map, 8))) << permissive;
        EXPECT_TRUE(same(permissive ? box(3, 8) : minus(box(3, 8), box(0, 5)), federation(map, 9))) << permissive;
        EXPECT_TRUE(same(minus(box(0, 10), box(0, 8)), federation(map, 0))) << permissive;
        EXPECT_TRUE(same(box(0, 10), zarn::cddToFederation(map.getAll(), DIM)));
        // Nothing new for waiting: nothing stored, nothing changed.
        const zarn::CDDTable* before = map.getData();
        add(map, 0, box(2, 4));
        EXPECT_EQ(before, map.getData());
        EXPECT_TRUE(same(minus(box(0, 10), box(0, 8)), federation(map, 0)));
    }
}

TEST_F(CDDTableTest, KeysKeepAllSixtyFourBits)
{
    // Action keys are addresses >> 2: keys equal in their low 32 bits are different moves.
    const uint64_t low = 0x12345678;
    const uint64_t high = (uint64_t{0x5555} << 32) | low;
    zarn::CDDTableHandle map(DIM, true);
    add(map, low, box(0, 1));
    add(map, high, box(2, 3));
    EXPECT_EQ(2u, map.getData()->size());
    EXPECT_TRUE(same(box(0, 1), federation(map, low)));
    EXPECT_TRUE(same(box(2, 3), federation(map, high)));
    int seen = 0;
    map.forEachEntry([&](uint64_t key, const dbm::fed_t& fed) {
        EXPECT_TRUE(key == low || key == high);
        EXPECT_TRUE(same(key == low ? box(0, 1) : box(2, 3), fed));
        ++seen;
    });
    EXPECT_EQ(2, seen);
}

TEST_F(CDDTableTest, FederationsComeBackAsTheyWentIn)
{
    std::mt19937 random(85);
    std::uniform_int_distribution<int32_t> value(0, 8);
    for (int round = 0; round < 200; ++round) {
        dbm::fed_t fed(DIM);
        const int members = round % 4;
        for (int m = 0; m < members; ++m) {
            const int32_t xLow = value(random);
            const int32_t yLow = value(random);
            dbm::fed_t zone = box(xLow, xLow + value(random), yLow, yLow + value(random));
            // A strict bound and a diagonal now and then.
            if (value(random) < 3) zone.constrain(1, 0, dbm::boundLS(xLow + 1));
            if (value(random) < 3) zone.constrain(1, 2, dbm::boundLE(value(random) - 4));
            fed.addFed(zone);
        }
        const dbm::fed_t back = zarn::cddToFederation(zarn::cddFromFederation(fed), DIM);
        EXPECT_EQ(DIM, back.getDimension());
        EXPECT_TRUE(same(fed, back)) << round;
    }
}

}  // namespace
}  // namespace cdd_table_test
