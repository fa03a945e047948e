// Range lists: intersection, difference (exact: its cuts leave open ends), clipping, the
// meeting test, insertion with open ends and the closing of open ends, on chosen cases and
// on random lists against the sets they stand for (which delays of a fine grid they hold)
// and against pairwise reference versions. Insertion of closed ranges is WindowSet's
// (window_set_test.cpp).
#include "concrete/delay_range.h"
#include "concrete/tests/open_ranges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

namespace delay_range_test {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// The neighbouring doubles, as the expected ranges name them.
double (*const next)(double) = stepAbove;

using concrete_testing::closedOpen;
using concrete_testing::openClosed;
using concrete_testing::openOpen;

// The definitions themselves: every pair of ranges.
DelayRanges pairwiseIntersection(const DelayRanges& a, const DelayRanges& b)
{
    DelayRanges out;
    for (const DelayRange& x : a) {
        for (const DelayRange& y : b) {
            const DelayRange r{std::max(x.start, y.start), std::min(x.finish, y.finish)};
            if (r.start <= r.finish) {
                out.push_back(r);
            }
        }
    }
    std::sort(out.begin(), out.end(), [](const DelayRange& x, const DelayRange& y) { return x.start < y.start; });
    return out;
}

// The set a list stands for: whether d lies in one of its ranges.
bool member(const DelayRanges& list, double d)
{
    return std::any_of(list.begin(), list.end(), [d](const DelayRange& r) { return holds(r, d); });
}

// Up to six ranges on a grid of halves in [0, 20], sometimes unbounded, merged by insertion;
// with openEnds each end is open or closed at random.
DelayRanges randomList(std::mt19937& rng, bool openEnds = false)
{
    std::uniform_int_distribution<int> count(0, 6);
    std::uniform_int_distribution<int> point(0, 40);
    std::uniform_int_distribution<int> length(0, 6);
    std::bernoulli_distribution open(openEnds ? 0.5 : 0.0);
    DelayRanges list;
    for (int n = count(rng); n > 0; --n) {
        const double start = point(rng) / 2.0;
        const int l = length(rng);
        DelayRange r{start, l == 6 ? inf : start + l / 2.0, open(rng), l != 6 && open(rng)};
        if (!isEmpty(r)) {
            insertRange(list, r);
        }
    }
    return list;
}

// The delays the random lists are compared on: every quarter from -1 to 25, so every end and
// a point inside every gap and every range.
std::vector<double> grid()
{
    std::vector<double> points;
    for (int k = -4; k <= 100; ++k) {
        points.push_back(k / 4.0);
    }
    points.push_back(inf);
    return points;
}

// Sorted, no range empty, and no two sharing a delay; merged lists also leave a gap between
// neighbours (they would have been one range).
void expectSortedAndDisjoint(const DelayRanges& list, bool merged = false)
{
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_FALSE(isEmpty(list[i])) << list[i];
        if (i > 0) {
            const DelayRange& a = list[i - 1];
            const DelayRange& b = list[i];
            const bool apart = a.finish < b.start || (a.finish == b.start && (a.finishOpen || b.startOpen));
            EXPECT_TRUE(apart) << a << " " << b;
            if (merged) {
                EXPECT_FALSE(a.finish == b.start && a.finishOpen != b.startOpen) << a << " touches " << b;
            }
        }
    }
}

TEST(DelayRanges, IntersectionKeepsSharedPartsAndSingleInstants)
{
    EXPECT_EQ(intersectRanges({{0, 2}, {3, 10}}, {{1, 4}}), (DelayRanges{{1, 2}, {3, 4}}));
    EXPECT_EQ(intersectRanges({{0, 5}}, {{5, 9}}), (DelayRanges{{5, 5}}));
    EXPECT_EQ(intersectRanges({{0, 5}}, {{next(5), 9}}), DelayRanges{});
    EXPECT_EQ(intersectRanges({{2, inf}}, {{0, 1}, {3, 4}, {6, inf}}), (DelayRanges{{3, 4}, {6, inf}}));
    EXPECT_EQ(intersectRanges({}, {{0, 1}}), DelayRanges{});
}

// Bounds that meet at one point are computed an ulp apart from rounded clock values: such ends
// are one end, open when either is; ends a billionth apart stay two.
DelayRange scaledFinish(DelayRange r, double scale)
{
    r.finishScale = scale;
    return r;
}

TEST(DelayRanges, IntersectionTakesEndsWithinRoundingForOne)
{
    const double f = 0.5000000039999998869;
    struct Case
    {
        const char* name;
        DelayRange a, b, expected;
    };
    const Case cases[] = {
        {"a closed finish an ulp before an open one", {0, f}, closedOpen(0, next(f)), closedOpen(0, f)},
        {"an open finish an ulp after a closed one", closedOpen(0, next(f)), {0, f}, closedOpen(0, f)},
        {"a closed start an ulp after an open one", openClosed(2, 9), {next(2), 9}, openClosed(next(2), 9)},
        {"two closed finishes an ulp apart", {0, f}, {0, next(f)}, {0, f}},
        {"ends a billionth apart", {0, 1}, closedOpen(0, 1 + 1e-9), {0, 1}},
        {"a large finish and an open one an ulp after it", {0, 1e6}, closedOpen(0, next(1e6)), closedOpen(0, 1e6)},
        // Near clock values of millions two bounds that meet at one point (x <= 2e6 and
        // y < 1e6 with x - y = 1e6) are computed a clock value's rounding apart: one end.
        {"bounds of large clocks a rounding apart", scaledFinish({0, 8e-3 - 1.2e-10}, 2e6),
         scaledFinish(closedOpen(0, 8e-3), 1e6), closedOpen(0, 8e-3 - 1.2e-10)},
        // Ends as far apart at small clock values are two.
        {"bounds of small clocks as far apart",
         scaledFinish({0, 8e-3 - 1.2e-10}, 2),
         scaledFinish(closedOpen(0, 8e-3), 1),
         {0, 8e-3 - 1.2e-10}},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(intersect(k.a, k.b), k.expected) << k.name;
        EXPECT_EQ(intersectRanges({k.a}, {k.b}), DelayRanges{k.expected}) << k.name;
    }
}

TEST(DelayRanges, DifferenceLeavesOpenCuts)
{
    struct Case
    {
        DelayRanges a;
        DelayRanges b;
        DelayRanges expected;
    };
    const Case cases[] = {
        {{{0, 10}}, {{2, 5}}, {closedOpen(0, 2), openClosed(5, 10)}},
        {{{3, 10}}, {{0, 5}}, {openClosed(5, 10)}},    // b starts first
        {{{3, 10}}, {{3, 3}}, {openClosed(3, 10)}},    // a point at a's start
        {{{3, 10}}, {{5, 10}}, {closedOpen(3, 5)}},    // b finishes with a
        {{{3, 10}}, {{0, 12}}, {}},                    // b covers a
        {{{3, inf}}, {{5, inf}}, {closedOpen(3, 5)}},  // unbounded b
        {{{3, inf}}, {{0, inf}}, {}},                  // unbounded b from before a
        {{{0, 10}}, {{1, 2}, {4, 5}}, {closedOpen(0, 1), openOpen(2, 4), openClosed(5, 10)}},
        {{{0, 2}, {4, 6}}, {{1, 5}}, {closedOpen(0, 1), openClosed(5, 6)}},  // b spans two ranges
        {{{0, 2}}, {{3, 4}}, {{0, 2}}},                                      // nothing in common
        // An open range of b leaves its ends: the complement of x > 2 holds x = 2.
        {{{0, 10}}, {openOpen(2, 5)}, {{0, 2}, {5, 10}}},
        {{{0, 10}}, {openClosed(0, 4)}, {{0, 0}, openClosed(4, 10)}},
        // Open ends of a stay open.
        {{openOpen(0, 10)}, {{2, 5}}, {openOpen(0, 2), openOpen(5, 10)}},
        {{closedOpen(0, 5)}, {closedOpen(5, 8)}, {closedOpen(0, 5)}},
        {{{0, 5}}, {openClosed(5, 8)}, {{0, 5}}},
        {{{0, 5}}, {{5, 8}}, {closedOpen(0, 5)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(subtractRanges(c.a, c.b), c.expected) << c.a.front() << " minus " << c.b.front();
    }
}

TEST(DelayRanges, OpenEndsMeetAndMergeOnlyWhereTheyShareADelay)
{
    EXPECT_EQ(intersectRanges({closedOpen(0, 5)}, {{5, 9}}), DelayRanges{});
    EXPECT_EQ(intersectRanges({{0, 5}}, {openClosed(5, 9)}), DelayRanges{});
    EXPECT_EQ(intersectRanges({{0, 5}}, {openOpen(2, 9)}), (DelayRanges{openClosed(2, 5)}));
    EXPECT_FALSE(rangesMeet({closedOpen(0, 5)}, {{5, 9}}));
    EXPECT_TRUE(rangesMeet({{0, 5}}, {{5, 9}}));

    DelayRanges list{closedOpen(0, 5)};
    insertRange(list, openClosed(5, 9));  // 5 itself is in neither
    EXPECT_EQ(list, (DelayRanges{closedOpen(0, 5), openClosed(5, 9)}));
    insertRange(list, {5, 5});
    EXPECT_EQ(list, (DelayRanges{{0, 9}}));
    // Closed ends one step apart touch; an open one does not.
    DelayRanges steps{{0, 1}};
    insertRange(steps, {next(1), 2});
    EXPECT_EQ(steps, (DelayRanges{{0, 2}}));
    DelayRanges gap{closedOpen(0, 1)};
    insertRange(gap, openClosed(next(1), 2));
    EXPECT_EQ(gap.size(), 2U);
}

TEST(DelayRanges, ClosingKeepsTheMarginInsideOpenEnds)
{
    struct Case
    {
        DelayRange range;
        DelayRanges expected;
    };
    const double m = STRICT_MARGIN;
    const Case cases[] = {
        {{0, 2}, {{0, 2}}},
        {closedOpen(0, 2), {{0, 2 - m}}},
        {openClosed(2, inf), {{2 + m, inf}}},
        {openOpen(2, 3), {{2 + m, 3 - m}}},
        // Too short even for the floors of the margin: only the delay 0 is kept; every other
        // delay of it lies within rounding of the strict bound.
        {closedOpen(0, CLOCK_SNAP), {{0, 0}}},
        {openClosed(1, 1 + CLOCK_SNAP), {}},
        {closedOpen(1, 1 + CLOCK_SNAP), {}},
        {openOpen(1, 1 + 3 * CLOCK_SNAP), {}},
        // Short, but not that short: an open start keeps its floor alone.
        {openClosed(1, 1 + m / 2), {{1 + 2 * CLOCK_SNAP, 1 + m / 2}}},
    };
    for (const Case& c : cases) {
        DelayRanges list{c.range};
        closeOpenEnds(list);
        EXPECT_EQ(list, c.expected) << c.range;
    }
    // Near large clock values the margin grows with them: 4e-9 per unit of clock value.
    DelayRanges late{closedOpen(0, 1000)};
    closeOpenEnds(late, 0, 1);
    EXPECT_EQ(late, (DelayRanges{{0, 1000 - 4e-6}}));
    DelayRanges large{openClosed(1, 2)};
    closeOpenEnds(large, 500, 0);
    EXPECT_EQ(large, (DelayRanges{{1 + 2e-6, 2}}));
    // An end that carries the size of the clocks its bound reads keeps clear of their rounding
    // alone, wherever the ranges lie.
    DelayRange own = openOpen(10, 11);
    own.startScale = 0.5;
    own.finishScale = 1000;
    DelayRanges scaled{own};
    closeOpenEnds(scaled);
    EXPECT_EQ(scaled, (DelayRanges{{10 + m * 2, 11 - m * 4000}}));
}

// A range shorter than its margins, as a state that landed at the finish of an offer sees
// the strict bound it was kept off, keeps a part: each open end clear of its bound by at least
// the floor of its margin (a sixteenth of it, and twice the snapping of clocks to whole
// numbers) and by no more than the margin.
TEST(DelayRanges, ARangeShorterThanItsMarginsKeepsClearByLess)
{
    const auto marginOf = [](double scale) { return STRICT_MARGIN * std::max(1.0, 4 * scale); };
    const auto floorOf = [&](double scale) { return std::max(marginOf(scale) / 16, 2 * CLOCK_SNAP); };
    const auto scaled = [](DelayRange r, double start, double finish) {
        r.startScale = start;
        r.finishScale = finish;
        return r;
    };
    const DelayRange cases[] = {
        closedOpen(0, STRICT_MARGIN / 2),    scaled(closedOpen(0, 8e-9), 0, 4),       scaled(openOpen(0, 16e-9), 0, 4),
        scaled(openOpen(0, 3e-9), 0, 1),     scaled(openOpen(2, 2 + 5e-9), 1, 1),     scaled(openOpen(0, 0.01), 0, 3e6),
        scaled(openOpen(0, 0.01), 3e6, 3e6), scaled(openClosed(1, 1 + 1e-3), 1e6, 0),
    };
    for (const DelayRange& range : cases) {
        DelayRanges list{range};
        closeOpenEnds(list);
        ASSERT_EQ(list.size(), 1U) << range;
        const DelayRange& kept = list.front();
        EXPECT_LE(kept.start, kept.finish) << range;
        const double startClear = kept.start - range.start;
        const double finishClear = range.finish - kept.finish;
        if (range.startOpen) {
            EXPECT_GE(startClear, floorOf(range.startScale)) << range;
            EXPECT_LE(startClear, marginOf(range.startScale)) << range;
        } else {
            EXPECT_EQ(startClear, 0) << range;
        }
        if (range.finishOpen) {
            EXPECT_GE(finishClear, floorOf(range.finishScale)) << range;
            EXPECT_LE(finishClear, marginOf(range.finishScale)) << range;
        } else {
            EXPECT_EQ(finishClear, 0) << range;
        }
    }
}

// A move that needs time (a strict lower bound just met: y > 0 after y = 0) under a strict
// upper bound, taken again and again at the finish of what is offered: every landing is
// nearer the bound, and still has room for the next move, for more moves than a walk of the
// laws chains (an exact oracle: each landing's distance to the bound is what the last finish
// left of it).
TEST(DelayRanges, FinishesTakenOneAfterAnotherLeaveRoomForTheNextMove)
{
    for (const double scale : {1.0, 3.0, 4e6}) {
        // The delay left before the bound.
        double room = 1;
        DelayRange first = openOpen(0, room);
        first.finishScale = scale;
        DelayRanges list{first};
        closeOpenEnds(list);
        ASSERT_EQ(list.size(), 1U) << scale;
        room -= list.front().finish;
        for (int step = 0; step < 8; ++step) {
            DelayRange near = openOpen(0, room);
            near.finishScale = scale;
            DelayRanges offered{near};
            closeOpenEnds(offered);
            ASSERT_EQ(offered.size(), 1U) << scale << " at step " << step << ", room " << room;
            ASSERT_GT(offered.front().finish, 0) << scale << " at step " << step;
            ASSERT_LT(offered.front().finish, room) << scale << " at step " << step;
            room -= offered.front().finish;
        }
    }
}

TEST(DelayRanges, ClippingKeepsWhatLiesInTheBounds)
{
    struct Case
    {
        DelayRanges list;
        double lower;
        double upper;
        DelayRanges expected;
    };
    const Case cases[] = {
        {{{0, 2}, {3, 10}}, 0, 3, {{0, 2}, {3, 3}}},
        {{{1, 2}, {5, inf}}, 0, 3, {{1, 2}}},
        {{{1, 2}, {5, inf}}, 1.5, inf, {{1.5, 2}, {5, inf}}},
        {{{4, 8}}, 0, 3, {}},
        {{{0, 8}}, 5, 4, {}},
        {{{0, 8}}, std::nan(""), 4, {}},
    };
    for (const Case& c : cases) {
        DelayRanges list = c.list;
        clipRanges(list, c.lower, c.upper);
        EXPECT_EQ(list, c.expected) << c.lower << " " << c.upper;
    }
}

TEST(DelayRanges, MeetingCountsTouchingEnds)
{
    EXPECT_TRUE(rangesMeet({{0, 5}}, {{5, 9}}));
    EXPECT_TRUE(rangesMeet({{0, 1}, {8, 9}}, {{2, 3}, {9, inf}}));
    EXPECT_FALSE(rangesMeet({{0, 1}, {4, 5}}, {{2, 3}, {6, inf}}));
    EXPECT_FALSE(rangesMeet({}, {{0, inf}}));
}

TEST(DelayRanges, MergedWalksAgreeWithThePairwiseDefinitions)
{
    std::mt19937 rng(65);
    for (int round = 0; round < 2000; ++round) {
        const DelayRanges a = randomList(rng);
        const DelayRanges b = randomList(rng);
        const DelayRanges both = intersectRanges(a, b);
        EXPECT_EQ(both, pairwiseIntersection(a, b));
        EXPECT_EQ(rangesMeet(a, b), !both.empty());
        if (HasFailure()) {
            break;
        }
    }
}

TEST(DelayRanges, OperationsAgreeWithTheSetsTheyStandFor)
{
    std::mt19937 rng(66);
    const std::vector<double> points = grid();
    for (int round = 0; round < 2000; ++round) {
        const DelayRanges a = randomList(rng, true);
        const DelayRanges b = randomList(rng, true);
        expectSortedAndDisjoint(a, true);
        const DelayRanges both = intersectRanges(a, b);
        const DelayRanges difference = subtractRanges(a, b);
        expectSortedAndDisjoint(both);
        expectSortedAndDisjoint(difference);
        bool shared = false;
        for (const double d : points) {
            EXPECT_EQ(member(both, d), member(a, d) && member(b, d)) << d;
            EXPECT_EQ(member(difference, d), member(a, d) && !member(b, d)) << d;
            shared = shared || (member(a, d) && member(b, d));
        }
        EXPECT_EQ(rangesMeet(a, b), shared);
        DelayRanges united = a;
        for (const DelayRange& r : b) {
            insertRange(united, r);
        }
        expectSortedAndDisjoint(united, true);
        DelayRanges clipped = a;
        clipRanges(clipped, 2.5, 12);
        const DelayRange window = b.empty() ? DelayRange{1.0, 0.0} : b.front();
        DelayRanges restricted = a;
        restrictRanges(restricted, window);
        expectSortedAndDisjoint(restricted);
        DelayRanges closed = a;
        closeOpenEnds(closed);
        expectSortedAndDisjoint(closed);
        for (const double d : points) {
            EXPECT_EQ(member(united, d), member(a, d) || member(b, d)) << d;
            EXPECT_EQ(member(clipped, d), member(a, d) && d >= 2.5 && d <= 12) << d;
            EXPECT_EQ(member(restricted, d), member(a, d) && holds(window, d)) << d << " in " << window;
            // Closing keeps inside: what it holds a held, and it holds every point of a at
            // least a margin inside a's open ends.
            if (member(closed, d)) {
                EXPECT_TRUE(member(a, d)) << d;
            }
            const bool deepInside =
                member(a, d - 2 * STRICT_MARGIN) && member(a, d) && member(a, d + 2 * STRICT_MARGIN);
            if (deepInside) {
                EXPECT_TRUE(member(closed, d)) << d;
            }
        }
        if (HasFailure()) {
            break;
        }
    }
}

}  // namespace
}  // namespace delay_range_test
