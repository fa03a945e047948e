// Range sets: insertion, union and intersection against a std::set oracle.
#include "model/index_ranges.h"
#include "model/system.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <set>

namespace {

using Set = IndexRanges;

// Checks range sets by holding the same values one at a time in a std::set and comparing after
// each operation. Random sets are built by insertion. wellFormed then checks their form, and
// values lists their contents for the comparison. Fixed cases cover what random draws near zero
// cannot reach: the ends of the int32 range, long lists, empty operands and merges across two
// lists.
std::set<int32_t> values(const Set& s)
{
    std::set<int32_t> out;
    s.forEach([&](int32_t v) { out.insert(v); });
    return out;
}

// Sorted, disjoint and never touching.
bool wellFormed(const Set& s)
{
    for (size_t i = 0; i < s.ranges.size(); ++i) {
        if (s.ranges[i].low > s.ranges[i].high) {
            return false;
        }
        // The sum is taken in 64 bits because high may be INT_MAX. Using >= also rejects
        // neighbours that touch: {1, 3} before {4, 5} gives 4 >= 4 and fails, since the two should
        // have been one range.
        if (i > 0 && static_cast<int64_t>(s.ranges[i - 1].high) + 1 >= s.ranges[i].low) {
            return false;
        }
    }
    return true;
}

TEST(IndexRangeTest, InsertionCases)
{
    struct Case
    {
        Set before;
        int32_t low;
        int32_t high;
        Set after;
    };
    // The last row has one range ending at INT_MAX and inserts INT_MIN, so a neighbour test
    // computed in 32 bits could wrap and wrongly join the two.
    const std::vector<Case> cases = {
        {{}, 3, 4, {{3, 4}}},
        {{{1, 3}}, 4, 5, {{1, 5}}},  // touching ranges merge
        {{{1, 3}}, 5, 4, {{1, 3}}},  // an empty range changes nothing
        {{{1, 5}}, 7, 7, {{1, 5}, {7, 7}}},
        {{{5, 6}}, 1, 2, {{1, 2}, {5, 6}}},
        {{{1, 2}, {4, 5}, {9, 9}}, 3, 8, {{1, 9}}},  // absorbs every following range
        {{{1, 2}, {8, 9}}, 4, 5, {{1, 2}, {4, 5}, {8, 9}}},
        {{{INT_MAX - 1, INT_MAX}}, INT_MIN, INT_MIN, {{INT_MIN, INT_MIN}, {INT_MAX - 1, INT_MAX}}},
    };
    for (const Case& c : cases) {
        // Insertion changes its argument, so each case works on a copy.
        Set s = c.before;
        System::insertIndexRange(s, c.low, c.high);
        EXPECT_EQ(s, c.after) << "[" << c.low << ", " << c.high << "]";
    }
}

TEST(IndexRangeTest, UnionAndIntersectionMatchAnOracle)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> value(-20, 20);
    for (int round = 0; round < 500; ++round) {
        Set a;
        Set b;
        for (int k = 0; k < 4; ++k) {
            const int32_t x = value(random);
            // The remainder keeps the sign of its dividend, so the upper end lies from x - 3 to x
            // + 3. An upper end below x gives an empty range, which must leave the set unchanged.
            System::insertIndexRange(a, x, x + value(random) % 4);
            const int32_t y = value(random);
            System::insertIndexRange(b, y, y + value(random) % 4);
        }
        ASSERT_TRUE(wellFormed(a) && wellFormed(b));
        const std::set<int32_t> inA = values(a);
        const std::set<int32_t> inB = values(b);
        std::set<int32_t> expectedUnion = inA;
        expectedUnion.insert(inB.begin(), inB.end());
        std::set<int32_t> expectedMeet;
        for (int32_t v : inA) {
            if (inB.count(v) != 0) {
                expectedMeet.insert(v);
            }
        }

        const Set joined = unitedRanges(a, b);
        // uniteRanges writes into its first argument. The copy keeps a intact for the intersection
        // below and lets both forms of union be compared.
        Set inPlace = a;
        uniteRanges(inPlace, b);
        const Set meet = intersection(a, b);
        EXPECT_TRUE(wellFormed(joined) && wellFormed(meet));
        EXPECT_EQ(values(joined), expectedUnion);
        EXPECT_EQ(inPlace, joined);
        EXPECT_EQ(values(meet), expectedMeet);
        EXPECT_EQ(rangesIntersect(a, b), !expectedMeet.empty());
        EXPECT_EQ(rangesIntersect(b, a), !expectedMeet.empty());
        // size counts values, not ranges: {1, 3} alone counts as 3.
        EXPECT_EQ(joined.size(), expectedUnion.size());
        // Inserted values lie between -20 and 23, so this span also asks about values outside the
        // set on both sides.
        for (int32_t v = -25; v <= 25; ++v) {
            EXPECT_EQ(joined.contains(v), expectedUnion.count(v) != 0);
        }
    }
}

// addRange against the same oracle, on sets built up one range at a time.
TEST(IndexRangeTest, AddRangeMatchesAnOracle)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int32_t> value(-30, 30);
    for (int round = 0; round < 300; ++round) {
        Set s;
        std::set<int32_t> expected;
        for (int k = 0; k < 8; ++k) {
            const int32_t low = value(random);
            const int32_t high = low + value(random) % 5;
            addRange(s, {low, high});
            // When high is below low this loop does not run, so the oracle ignores an empty range
            // just as addRange must.
            for (int32_t v = low; v <= high; ++v) {
                expected.insert(v);
            }
            // Checking after each addition stops at the first one that breaks the set, before
            // later additions can hide it.
            ASSERT_TRUE(wellFormed(s));
            ASSERT_EQ(values(s), expected);
        }
    }
}

// dropFrom keeps exactly the values below its bound, whatever range the bound falls in.
TEST(IndexRangeTest, DropFromMatchesAnOracle)
{
    std::mt19937 random(5);
    std::uniform_int_distribution<int32_t> value(-30, 30);
    for (int round = 0; round < 300; ++round) {
        Set s;
        for (int k = 0; k < 5; ++k) {
            const int32_t low = value(random);
            addRange(s, {low, low + value(random) % 5});
        }
        const int32_t first = value(random);
        std::set<int32_t> expected;
        // The expected values must be taken before dropFrom changes s.
        for (int32_t v : values(s)) {
            if (v < first) {
                expected.insert(v);
            }
        }
        dropFrom(s, first);
        ASSERT_TRUE(wellFormed(s));
        ASSERT_EQ(values(s), expected) << first;
    }
    // No int32 lies below INT_MIN, so nothing may remain, and a bound of first - 1 would overflow
    // here.
    Set all{{INT_MIN, INT_MAX}};
    dropFrom(all, INT_MIN);
    EXPECT_TRUE(all.empty());
}

TEST(IndexRangeTest, UnionMergesAcrossBothLists)
{
    Set a{{1, 3}, {10, 12}};
    const Set b{{4, 5}, {13, 20}};
    EXPECT_EQ(&uniteRanges(a, b), &a);
    EXPECT_EQ(a, (Set{{1, 5}, {10, 20}}));

    Set c{{1, 3}, {10, 12}};
    // The range 4 to 9 touches both neighbours, so three ranges become one.
    addRange(c, {4, 9});
    EXPECT_EQ(c, (Set{{1, 12}}));
    addRange(c, {5, 4});
    EXPECT_EQ(c, (Set{{1, 12}}));
    // Touching at the ends of the int32 range does not overflow.
    Set ends{{INT_MIN, INT_MIN + 1}};
    // INT_MAX must stay apart from the range starting at INT_MIN. The next addition touches only
    // that first range and extends it by one.
    addRange(ends, {INT_MAX, INT_MAX});
    addRange(ends, {INT_MIN + 2, INT_MIN + 2});
    EXPECT_EQ(ends, (Set{{INT_MIN, INT_MIN + 2}, {INT_MAX, INT_MAX}}));
}

TEST(IndexRangeTest, IntersectionTestSkipsOverLongLists)
{
    Set many;
    for (int32_t k = 0; k < 1000; ++k) {
        // Range k covers 3k and 3k + 1 and leaves 3k + 2 out, so none of them merge. The last one
        // is 2997 to 2998.
        addRange(many, {3 * k, 3 * k + 1});
    }
    struct Case
    {
        Set a;
        Set b;
        bool meet;
    };
    const std::vector<Case> cases = {
        {{{1, 3}, {10, 12}}, {{4, 9}}, false},
        {{{1, 3}, {10, 12}}, {{12, 20}}, true},
        {{}, {{1, 3}}, false},
        {{{1, 3}}, {}, false},
        {{}, {}, false},
        {many, {{2000, 2000}}, false},  // 2000 = 3 * 666 + 2 lies in a gap
        {many, {{2001, 2001}}, true},
        {many, {{-5, -1}, {2, 2}, {5, 5}, {2998, 2998}}, true},  // only the last one meets
        {many, {{-5, -1}, {2, 2}, {5, 5}, {3002, 3005}}, false},
        {{{INT_MIN, INT_MIN}}, {{INT_MAX, INT_MAX}}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rangesIntersect(c.a, c.b), c.meet) << values(c.a).size() << " against " << values(c.b).size();
        // The answer must not depend on which side holds the long list.
        EXPECT_EQ(rangesIntersect(c.b, c.a), c.meet);
    }
}

TEST(IndexRangeTest, UnionWithEmptySides)
{
    Set target;
    const Set source{{1, 3}};
    uniteRanges(target, source);
    EXPECT_EQ(target, source);
    uniteRanges(target, Set{});
    EXPECT_EQ(target, source);
    // The full range holds 2^32 values, one more than a 32-bit count can express.
    EXPECT_EQ((Set{{INT_MIN, INT_MAX}}).size(), 4294967296ull);
}

}  // namespace
