// The constraint kernel on hand-made cases: initial DBMs, constraining, emptiness
// reporting, intersection, relation, union and the one-dimensional corner.
#include <gtest/gtest.h>

#include "zones/dbm.h"
#include "zones/tests/dbm_testing.h"

namespace {

using namespace dbm;
using namespace dbm::testing;

// A closed zone of dimension n from bounds given as (i, j, raw).
Dbm zone(uint32_t n, std::vector<clock_constraint_t> constraints)
{
    return closedFrom(n, constraints);
}

TEST(KernelCases, InitOfDimensionThree)
{
    Dbm d(3);
    d.b.assign(9, 12345);
    dbm_init(d.data(), 3);
    const std::vector<raw_bound_t> expected = {1, 1, 1, 0x7ffffffe, 1, 0x7ffffffe, 0x7ffffffe, 0x7ffffffe, 1};
    EXPECT_EQ(d.b, expected);
    EXPECT_TRUE(dbm_is_init(d.data(), 3));
    EXPECT_TRUE(dbm_has_zero(d.data(), 3));
    EXPECT_TRUE(dbm_is_unbounded(d.data(), 3));

    // Any single change is seen, in row 0, on the diagonal and between diagonals.
    for (size_t k = 0; k < 9; ++k) {
        Dbm changed = d;
        changed.b[k] = changed.b[k] == 1 ? -1 : 7;
        EXPECT_FALSE(dbm_is_init(changed.data(), 3)) << k;
    }
    Dbm one(1);
    EXPECT_EQ(one.b, std::vector<raw_bound_t>{1});
    EXPECT_TRUE(dbm_is_init(one.data(), 1));

    // Every dimension around the four-entry stores: row 0 and the diagonal <= 0, the rest
    // infinite, nothing written past the matrix.
    for (uint32_t n = 1; n <= 19; ++n) {
        std::vector<raw_bound_t> matrix(size_t{n} * n + 5, 12345);
        dbm_init(matrix.data(), n);
        for (uint32_t i = 0; i < n; ++i) {
            for (uint32_t j = 0; j < n; ++j) {
                EXPECT_EQ(matrix[size_t{i} * n + j], i == 0 || i == j ? 1 : 0x7ffffffe) << n << " " << i << " " << j;
            }
        }
        for (size_t k = size_t{n} * n; k < matrix.size(); ++k) {
            EXPECT_EQ(matrix[k], 12345) << n;
        }
        EXPECT_TRUE(dbm_is_init(matrix.data(), n)) << n;
    }
}

TEST(KernelCases, ZeroAndUpperBoundTests)
{
    const Dbm atLeastOne = zone(3, {{0, 1, le(-1)}});
    EXPECT_FALSE(dbm_has_zero(atLeastOne.data(), 3));
    EXPECT_TRUE(dbm_is_unbounded(atLeastOne.data(), 3));
    const Dbm strictPositive = zone(2, {{0, 1, lt(0)}});
    EXPECT_FALSE(dbm_has_zero(strictPositive.data(), 2));
    const Dbm bounded = zone(3, {{2, 0, le(4)}});
    EXPECT_TRUE(dbm_has_zero(bounded.data(), 3));
    EXPECT_FALSE(dbm_is_unbounded(bounded.data(), 3));
}

struct ConstrainCase
{
    const char* name;
    std::vector<clock_constraint_t> constraints;
    bool nonEmpty;
    std::vector<raw_bound_t> result;  // when non-empty, dimension 2
};

TEST(KernelCases, ConstrainNReportsEmptinessWithTheMarker)
{
    const std::vector<ConstrainCase> cases = {
        {"x1<=5 and x1>=6", {{1, 0, 11}, {0, 1, -11}}, false, {}},
        {"x1<=5 and x1>=5", {{1, 0, 11}, {0, 1, -9}}, true, {1, -9, 11, 1}},
        {"x1<5 and x1>=5", {{1, 0, 10}, {0, 1, -9}}, false, {}},
        {"x1>=5 and x1<5", {{0, 1, -9}, {1, 0, 10}}, false, {}},
        {"implied only", {{1, 0, kInfinity}, {0, 1, 1}}, true, {1, 1, kInfinity, 1}},
        {"no constraint", {}, true, {1, 1, kInfinity, 1}},
    };
    for (const auto& c : cases) {
        Dbm d(2);
        const bool result = dbm_constrain_n(d.data(), 2, c.constraints.data(), c.constraints.size());
        EXPECT_EQ(result, c.nonEmpty) << c.name;
        if (c.nonEmpty) {
            EXPECT_EQ(d.b, c.result) << c.name;
        } else {
            EXPECT_EQ(d(0, 0), -1) << c.name;
        }
    }
}

TEST(KernelCases, ConstrainNClosesOnceOverSeveralClocks)
{
    // x1 <= 3, x2 - x1 <= 1, x3 >= x2 + 2: derived x2 <= 4, x3 >= 2, x1 - x3 <= 1.
    Dbm d(4);
    const std::vector<clock_constraint_t> cs = {{1, 0, le(3)}, {2, 1, le(1)}, {2, 3, le(-2)}};
    ASSERT_TRUE(dbm_constrain_n(d.data(), 4, cs.data(), cs.size()));
    EXPECT_EQ(d, zone(4, cs));
    EXPECT_EQ(d(2, 0), le(4));
    EXPECT_EQ(d(0, 3), le(-2));
    EXPECT_EQ(d(1, 3), le(1));

    // A single tightening on a closed zone takes the pair closure.
    Dbm single = d;
    const clock_constraint_t c{3, 0, lt(5)};
    ASSERT_TRUE(dbm_constrain_n(single.data(), 4, &c, 1));
    auto withC = cs;
    withC.push_back(c);
    EXPECT_EQ(single, zone(4, withC));
}

TEST(KernelCases, EmptyClosureLeavesTheNegativeDiagonal)
{
    // x1 - x2 <= -1 and x2 - x1 <= 0 only contradict through the closure.
    Dbm d(3);
    uint32_t touched[kMaxTouchedWords] = {};
    ASSERT_TRUE(dbm_tighten_touch(d.data(), 3, 1, 2, le(-1), touched));
    ASSERT_TRUE(dbm_tighten_touch(d.data(), 3, 2, 1, le(3), touched));
    // A bound that contradicts at once: stored, false, nothing marked, no marker.
    Dbm probe = d;
    uint32_t probeTouched[kMaxTouchedWords] = {};
    EXPECT_FALSE(dbm_tighten_touch(probe.data(), 3, 2, 1, le(0), probeTouched));
    EXPECT_EQ(probe(2, 1), le(0));
    EXPECT_EQ(probeTouched[0], 0u);
    EXPECT_EQ(probe(0, 0), 1);
    // Not tighter: nothing happens.
    EXPECT_TRUE(dbm_tighten_touch(d.data(), 3, 2, 1, le(7), touched));
    EXPECT_EQ(d(2, 1), le(3));
    EXPECT_EQ(touched[0], 6u);
    ASSERT_TRUE(dbm_close_touched(d.data(), 3, touched));

    d(2, 1) = le(0);
    touchClock(touched, 0);
    EXPECT_FALSE(dbm_close_touched(d.data(), 3, touched));
    EXPECT_EQ(d(0, 0), 1);
    EXPECT_TRUE(d(1, 1) < 1 || d(2, 2) < 1);
}

TEST(KernelCases, CloseViaClockWritesTheMarker)
{
    // x2 <= 2 and x1 - x2 <= -1 (so x1 <= 1); x1 is then fixed at 1 by tightening both of
    // its bounds and closing through clock 0 and clock 1.
    Dbm d = zone(3, {{2, 0, le(2)}, {1, 2, le(-1)}});
    Dbm fixed = d;
    fixed(1, 0) = le(1);
    fixed(0, 1) = le(-1);
    ASSERT_TRUE(dbm_close_via_clock(fixed.data(), 3, 0));
    ASSERT_TRUE(dbm_close_via_clock(fixed.data(), 3, 1));
    EXPECT_EQ(fixed, zone(3, {{2, 0, le(2)}, {1, 2, le(-1)}, {1, 0, le(1)}, {0, 1, le(-1)}}));

    // x1 >= 3 contradicts x1 <= 1.
    Dbm broken = d;
    broken(0, 1) = le(-3);
    EXPECT_FALSE(dbm_close_via_clock(broken.data(), 3, 0) && dbm_close_via_clock(broken.data(), 3, 1));
    EXPECT_EQ(broken(0, 0), -1);
}

TEST(KernelCases, IntersectionAndItsTest)
{
    const Dbm upTo3 = zone(2, {{1, 0, le(3)}});
    const Dbm from3 = zone(2, {{0, 1, le(-3)}});
    const Dbm below3 = zone(2, {{1, 0, lt(3)}});
    EXPECT_TRUE(dbm_have_intersection(upTo3.data(), from3.data(), 2));
    EXPECT_FALSE(dbm_have_intersection(below3.data(), from3.data(), 2));
    EXPECT_FALSE(dbm_have_intersection(from3.data(), below3.data(), 2));

    // No bound of one contradicts the opposite bound of the other, yet x1 <= x2 <= x3 <= 1
    // and x1 >= 2 have no common valuation: the test must look at longer cycles.
    const Dbm chainUpTo1 = zone(4, {{1, 2, le(0)}, {3, 0, le(1)}});
    const Dbm chainFrom2 = zone(4, {{2, 3, le(0)}, {0, 1, le(-2)}});
    for (uint32_t i = 0; i < 4; ++i) {
        for (uint32_t j = 0; j < 4; ++j) {
            ASSERT_FALSE(isFinite(chainUpTo1(i, j)) && contradicts(chainUpTo1(i, j), chainFrom2(j, i)));
        }
    }
    EXPECT_FALSE(dbm_have_intersection(chainUpTo1.data(), chainFrom2.data(), 4));
    EXPECT_FALSE(dbm_have_intersection(chainFrom2.data(), chainUpTo1.data(), 4));
    Dbm chain = chainUpTo1;
    EXPECT_FALSE(dbm_intersect(chain.data(), chainFrom2.data(), 4));
    // A strict bound on the same cycle at weight zero empties it too.
    const Dbm chainBelow1 = zone(4, {{1, 2, le(0)}, {3, 0, lt(1)}});
    const Dbm chainFrom1 = zone(4, {{2, 3, le(0)}, {0, 1, le(-1)}});
    const Dbm chainUpTo1Again = zone(4, {{1, 2, le(0)}, {3, 0, le(1)}});
    EXPECT_FALSE(dbm_have_intersection(chainBelow1.data(), chainFrom1.data(), 4));
    EXPECT_TRUE(dbm_have_intersection(chainUpTo1Again.data(), chainFrom1.data(), 4));

    Dbm point = upTo3;
    ASSERT_TRUE(dbm_intersect(point.data(), from3.data(), 2));
    EXPECT_EQ(point.b, (std::vector<raw_bound_t>{1, le(-3), le(3), 1}));

    Dbm none = below3;
    EXPECT_FALSE(dbm_intersect(none.data(), from3.data(), 2));
    EXPECT_EQ(none(0, 0), -1);

    // Several clocks: the closure runs over the touched clocks.
    const Dbm a = zone(4, {{1, 0, le(5)}, {2, 1, le(0)}});
    const Dbm b = zone(4, {{3, 2, le(-1)}, {0, 1, le(-2)}});
    Dbm both = a;
    ASSERT_TRUE(dbm_intersect(both.data(), b.data(), 4));
    EXPECT_EQ(both, zone(4, {{1, 0, le(5)}, {2, 1, le(0)}, {3, 2, le(-1)}, {0, 1, le(-2)}}));
}

TEST(KernelCases, RelationOfSmallZones)
{
    const Dbm five = zone(2, {{1, 0, le(5)}});
    const Dbm three = zone(2, {{1, 0, le(3)}});
    const Dbm fiveCopy = five;
    EXPECT_EQ(dbm_relation(five.data(), fiveCopy.data(), 2), relation_equal);
    EXPECT_EQ(dbm_relation(five.data(), five.data(), 2), relation_equal);
    EXPECT_EQ(dbm_relation(five.data(), three.data(), 2), relation_superset);
    EXPECT_EQ(dbm_relation(three.data(), five.data(), 2), relation_subset);
    const Dbm a = zone(3, {{1, 0, le(5)}, {2, 0, le(1)}});
    const Dbm b = zone(3, {{1, 0, le(3)}, {2, 0, le(2)}});
    EXPECT_EQ(dbm_relation(a.data(), b.data(), 3), relation_different);
    EXPECT_TRUE(dbm_is_subset(three.data(), five.data(), 2));
    EXPECT_FALSE(dbm_is_subset(five.data(), three.data(), 2));
    EXPECT_FALSE(dbm_is_subset(a.data(), b.data(), 3));
}

TEST(KernelCases, ConvexUnionIsTheHull)
{
    Dbm low = zone(2, {{1, 0, le(1)}});
    const Dbm high = zone(2, {{1, 0, le(4)}, {0, 1, le(-3)}});
    dbm_convex_union(low.data(), high.data(), 2);
    EXPECT_EQ(low, zone(2, {{1, 0, le(4)}}));

    // The hull of two closed zones is closed.
    const Dbm p = zone(3, {{1, 0, le(1)}, {0, 1, le(-1)}, {2, 0, le(0)}});
    const Dbm q = zone(3, {{2, 0, le(2)}, {0, 2, le(-2)}, {1, 0, le(0)}});
    Dbm hull = p;
    dbm_convex_union(hull.data(), q.data(), 3);
    EXPECT_TRUE(isClosed(hull));
    EXPECT_EQ(hull(1, 2), le(1));
    EXPECT_EQ(hull(2, 1), le(2));
}

TEST(KernelCases, DimensionOne)
{
    Dbm d(1);
    const Dbm e(1);
    uint32_t touched[1] = {1};
    EXPECT_TRUE(dbm_close_touched(d.data(), 1, touched));
    EXPECT_TRUE(dbm_close_via_clock(d.data(), 1, 0));
    EXPECT_EQ(dbm_relation(d.data(), e.data(), 1), relation_equal);
    EXPECT_TRUE(dbm_has_zero(d.data(), 1));
    EXPECT_TRUE(dbm_have_intersection(d.data(), e.data(), 1));
    EXPECT_TRUE(dbm_intersect(d.data(), e.data(), 1));
    EXPECT_TRUE(dbm_is_subset(d.data(), e.data(), 1));
    EXPECT_TRUE(dbm_constrain_n(d.data(), 1, nullptr, 0));
    dbm_convex_union(d.data(), e.data(), 1);
    EXPECT_EQ(d(0, 0), 1);
}

TEST(KernelCases, ConstraintsAtTheLimitsOfTheEncoding)
{
    // Bounds far beyond the usual constants close without overflow: a lower bound near
    // -2^30 followed through a second difference saturates at the tightest raw value.
    Dbm d(3);
    const std::vector<clock_constraint_t> cs = {{0, 1, -0x7fffffef}, {1, 2, -0x7fffffef}};
    ASSERT_TRUE(dbm_constrain_n(d.data(), 3, cs.data(), cs.size()));
    EXPECT_EQ(d(0, 2), INT32_MIN);
    // An upper bound near 2^30 plus another does not wrap into a tight bound.
    Dbm u(3);
    const std::vector<clock_constraint_t> us = {{1, 0, 0x7ffffffd}, {2, 1, 0x7ffffffd}};
    ASSERT_TRUE(dbm_constrain_n(u.data(), 3, us.data(), us.size()));
    EXPECT_EQ(u(2, 0), kInfinity);
    // A bound at minus infinity contradicts even an unbounded opposite entry.
    Dbm m(2);
    const clock_constraint_t minusInfinity{0, 1, INT32_MIN + 1};
    EXPECT_FALSE(dbm_constrain_n(m.data(), 2, &minusInfinity, 1));
}

}  // namespace
