// Range lists: intersection, difference (cut points one representable step outward), clipping
// and the meeting test, on chosen cases and against pairwise reference versions on random
// lists. Insertion is WindowSet's (window_set_test.cpp).
#include "concrete/delay_range.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// The neighbouring doubles, as the expected ranges name them.
double (*const next)(double) = stepAbove;
double (*const prev)(double) = stepBelow;

}  // namespace

std::ostream& operator<<(std::ostream& os, const DelayRange& r)
{
    return os << "[" << r.start << ", " << r.finish << "]";
}

namespace {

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

// Each range of a cut by each overlapping range of b in turn.
DelayRanges pairwiseDifference(const DelayRanges& a, const DelayRanges& b)
{
    DelayRanges out;
    for (const DelayRange& x : a) {
        DelayRanges pieces{x};
        for (const DelayRange& y : b) {
            DelayRanges cut;
            for (const DelayRange& p : pieces) {
                if (y.finish < p.start || y.start > p.finish) {
                    cut.push_back(p);
                    continue;
                }
                if (y.start > p.start) {
                    cut.push_back({p.start, prev(y.start)});
                    if (y.finish < p.finish) {
                        cut.push_back({next(y.finish), p.finish});
                    }
                } else if (y.finish != inf && next(y.finish) <= p.finish) {
                    cut.push_back({next(y.finish), p.finish});
                }
            }
            pieces = cut;
        }
        out.insert(out.end(), pieces.begin(), pieces.end());
    }
    return out;
}

// Up to six ranges on a grid of halves in [0, 20], sometimes unbounded, merged by insertion.
DelayRanges randomList(std::mt19937& rng)
{
    std::uniform_int_distribution<int> count(0, 6);
    std::uniform_int_distribution<int> point(0, 40);
    std::uniform_int_distribution<int> length(0, 6);
    DelayRanges list;
    for (int n = count(rng); n > 0; --n) {
        const double start = point(rng) / 2.0;
        const int l = length(rng);
        insertRange(list, {start, l == 6 ? inf : start + l / 2.0});
    }
    return list;
}

void expectSortedAndDisjoint(const DelayRanges& list)
{
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_LE(list[i].start, list[i].finish) << list[i];
        if (i > 0) {
            EXPECT_LT(list[i - 1].finish, list[i].start) << list[i - 1] << " " << list[i];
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

TEST(DelayRanges, DifferenceMovesItsCutsOneStepOutward)
{
    struct Case {
        DelayRanges a;
        DelayRanges b;
        DelayRanges expected;
    };
    const Case cases[] = {
        {{{0, 10}}, {{2, 5}}, {{0, prev(2)}, {next(5), 10}}},
        {{{3, 10}}, {{0, 5}}, {{next(5), 10}}},                 // b starts first
        {{{3, 10}}, {{3, 3}}, {{next(3), 10}}},                 // a point at a's start
        {{{3, 10}}, {{5, 10}}, {{3, prev(5)}}},                 // b finishes with a
        {{{3, 10}}, {{0, 12}}, {}},                             // b covers a
        {{{3, inf}}, {{5, inf}}, {{3, prev(5)}}},               // unbounded b
        {{{3, inf}}, {{0, inf}}, {}},                           // unbounded b from before a
        {{{0, 10}}, {{1, 2}, {4, 5}}, {{0, prev(1)}, {next(2), prev(4)}, {next(5), 10}}},
        {{{0, 2}, {4, 6}}, {{1, 5}}, {{0, prev(1)}, {next(5), 6}}},  // b spans two ranges
        {{{0, 2}}, {{3, 4}}, {{0, 2}}},                         // nothing in common
    };
    for (const Case& c : cases) {
        EXPECT_EQ(subtractRanges(c.a, c.b), c.expected) << c.a.front();
    }
}

TEST(DelayRanges, ClippingKeepsWhatLiesInTheBounds)
{
    struct Case {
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
        const DelayRanges difference = subtractRanges(a, b);
        EXPECT_EQ(difference, pairwiseDifference(a, b));
        expectSortedAndDisjoint(difference);
        EXPECT_FALSE(rangesMeet(difference, b));
        if (HasFailure()) {
            break;
        }
    }
}

}  // namespace
