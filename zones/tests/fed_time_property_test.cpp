// Federation clock and time operations against brute force over grid points: for random
// federations of one to three clocks, every point of the result must be the image of a point
// of some member (time successors and predecessors, with or without stopped clocks, resets,
// copies, releases, swaps, constraints), and a handle that shared the body before the
// operation keeps its members. The queries are checked against the grid where it is exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "zones/dbm.h"
#include "zones/fed.h"
#include "zones/tests/fed_grid_testing.h"

namespace fed_time_property_test {
namespace {

using namespace dbm;
using namespace dbm::testing;

constexpr int32_t kMaxConst = 5;

// Runs once per dimension n, where index 0 is the reference clock, so n = 4 means three real
// clocks. gtest builds a new fixture for each test, so every test restarts the random sequence
// from the seed of its dimension.
class FedTimeProperty : public ::testing::TestWithParam<uint32_t>
{
protected:
    const uint32_t n = GetParam();
    const Grid grid = propertyGrid(n, kMaxConst);
    // Limits checks that ask whether some point exists: if the grid misses the only solutions, it
    // answers no where the federation rightly answers yes.
    const bool exact = n <= 3;
    RandomZones random{9100 + GetParam()};

    // An empty member list carries no dimension, so that case is built from n directly.
    fed_t fed(const std::vector<Dbm>& ms) const { return ms.empty() ? fed_t(n) : fedOf(ms); }
    // Never picks the reference clock 0. In dimension 2 the range is 1 to 1, so the result is
    // clock 1 each time.
    uint32_t clock() { return static_cast<uint32_t>(random.uniform(1, static_cast<int32_t>(n) - 1)); }

    // Applies op to a federation of the members while a second handle shares its body, and
    // compares the result with the points that some member maps to according to oracle.
    // With overApproximation the result need only contain the oracle's points (time with
    // stopped clocks does not keep zones convex in the difference constraints, so the
    // kernel widens).
    template <class Op, class Oracle>
    void check(const std::vector<Dbm>& members, Op&& op, Oracle&& oracle, const std::string& what,
               bool overApproximation = false)
    {
        fed_t f = fed(members);
        // The snapshot must be taken before op runs: it makes the body shared, so op has to leave
        // that body alone and write to its own copy.
        const fed_t snapshot = f;
        op(f);
        EXPECT_EQ(membersOf(snapshot), members) << what << ": a handle sharing the old body changed";
        EXPECT_EQ(f.getDimension(), n) << what;
        EXPECT_EQ(brokenInvariant(f), "") << what;
        const std::vector<Dbm> got = membersOf(f);
        // A point is expected as soon as one member yields it, because these operations act on a
        // union member by member.
        auto expected = [&](const Point& p) {
            return std::any_of(members.begin(), members.end(), [&](const Dbm& m) { return oracle(m, p); });
        };
        auto actual = [&](const Point& p) { return inAny(got, p, grid.scale); };
        // The widening case tests an implication against constant true: an expected point missing
        // from the result is a disagreement, while an extra point in the result passes. The exact
        // case reports both kinds.
        const auto bad = overApproximation ? firstDisagreement(
                                                 grid, [&](const Point& p) { return !expected(p) || actual(p); },
                                                 [](const Point&) { return true; })
                                           : firstDisagreement(grid, actual, expected);
        EXPECT_FALSE(bad.has_value()) << what << ": " << bad.value_or("");
    }
};

TEST_P(FedTimeProperty, TimeSuccessorsAndPredecessors)
{
    for (int trial = 0; trial < 25; ++trial) {
        const std::vector<Dbm> ms = randomMembers(random, n, random.uniform(0, 3), kMaxConst, 4);
        const int32_t s = grid.scale;
        // The oracle starts from the result point and walks against the operation: p is in the
        // delay if going back in time from p lands in m. With m being x1 = 2, the point 4
        // qualifies by going back 2. For past the direction is +1.
        check(
            ms, [](fed_t& f) { f.delay(); }, [&](const Dbm& m, const Point& p) { return reachableByTime(m, p, -1, s); },
            "delay");
        check(
            ms, [](fed_t& f) { f.past(); }, [&](const Dbm& m, const Point& p) { return reachableByTime(m, p, +1, s); },
            "past");

        // The same set in two forms, a vector for the oracle and a bit set for the federation.
        // Stopping clocks 1 and 3 gives bits[0] = 2 + 8 = 10. One word is enough only while n
        // stays at 32 or below.
        std::vector<bool> stopped(n, false);
        uint32_t bits[1] = {0};
        for (uint32_t c = 1; c < n; ++c) {
            if (random.chance(0.4)) {
                stopped[c] = true;
                bits[0] |= 1u << c;
            }
        }
        check(
            ms, [&](fed_t& f) { f.delayStopped(bits); },
            [&](const Dbm& m, const Point& p) { return reachableByTime(m, p, -1, s, stopped); }, "delayStopped", true);
        check(
            ms, [&](fed_t& f) { f.pastStopped(bits); },
            [&](const Dbm& m, const Point& p) { return reachableByTime(m, p, +1, s, stopped); }, "pastStopped", true);
        if (std::none_of(stopped.begin(), stopped.end(), [](bool b) { return b; })) {
            // Nothing stopped: exact, and as without the set.
            check(
                ms, [&](fed_t& f) { f.pastStopped(bits); },
                [&](const Dbm& m, const Point& p) { return reachableByTime(m, p, +1, s); }, "pastStopped, none");
        }
    }
}

TEST_P(FedTimeProperty, ClockUpdates)
{
    for (int trial = 0; trial < 25; ++trial) {
        const std::vector<Dbm> ms = randomMembers(random, n, random.uniform(0, 3), kMaxConst, 4);
        const int32_t s = grid.scale;
        const uint32_t k = clock();
        // May equal k, and must in dimension 2, so assigning a clock to itself and swapping it
        // with itself are covered too.
        const uint32_t j = clock();
        const int32_t v = random.uniform(0, kMaxConst);
        check(
            ms, [&](fed_t& f) { f.releaseClock(k); },
            [&](const Dbm& m, const Point& p) { return someValueFor(m, p, k, s); }, "releaseClock");
        // The old value of x_k is lost, so p qualifies if it holds the new value and some other
        // value of x_k would put it in m. Grid coordinates are clock values times the scale, hence
        // v * s.
        check(
            ms, [&](fed_t& f) { f.assignValue(k, v); },
            [&](const Dbm& m, const Point& p) { return p[k] == int64_t{v} * s && someValueFor(m, p, k, s); },
            "assignValue");
        check(
            ms, [&](fed_t& f) { f.assignClock(k, j); },
            [&](const Dbm& m, const Point& p) {
                // Self-assignment must keep the zone as it is, so p itself has to be in m. Asking
                // only for some value would wrongly accept x1 = 4 for a member x1 <= 2.
                return p[k] == p[j] && (k == j ? contains(m, p, s) : someValueFor(m, p, k, s));
            },
            "assignClock");
        check(
            ms, [&](fed_t& f) { f.swapClocks(k, j); },
            [&](const Dbm& m, const Point& p) {
                // A swap is its own inverse, so swapping the coordinates of p gives the point it
                // came from.
                Point q = p;
                std::swap(q[k], q[j]);
                return contains(m, q, s);
            },
            "swapClocks");
    }
}

TEST_P(FedTimeProperty, ConstraintsKeepTheMeetingPoints)
{
    for (int trial = 0; trial < 25; ++trial) {
        const std::vector<Dbm> ms = randomMembers(random, n, random.uniform(0, 3), kMaxConst, 4);
        const int32_t s = grid.scale;
        // At least one constraint is drawn, which makes cs[0] below valid.
        const std::vector<clock_constraint_t> cs = random.constraints(n, kMaxConst, random.uniform(1, 3));
        const clock_constraint_t c = cs[0];
        bool kept = false;
        check(
            ms, [&](fed_t& f) { kept = f.constrain(c.i, c.j, c.value); },
            [&](const Dbm& m, const Point& p) { return contains(m, p, s) && satisfiesAll({c}, p, s); }, "constrain");
        {
            // The overload taking a whole constraint must agree with the three-argument one on
            // whether anything is left.
            fed_t f = fed(ms);
            f.constrain(c);
            EXPECT_EQ(kept, !f.isEmpty());
        }
        check(
            ms, [&](fed_t& f) { f.constrainN(cs.data(), cs.size()); },
            [&](const Dbm& m, const Point& p) { return contains(m, p, s) && satisfiesAll(cs, p, s); }, "constrainN");
        const uint32_t k = clock();
        const int32_t v = random.uniform(0, kMaxConst);
        check(
            ms, [&](fed_t& f) { f.constrainToValue(k, v); },
            [&](const Dbm& m, const Point& p) { return contains(m, p, s) && p[k] == int64_t{v} * s; },
            "constrainToValue");
        // The call also cuts the federation down to the axis of x_k, which the oracle checks. The
        // start value -1 can never match the expected maximum, which is at least 0.
        int32_t largest = -1;
        check(
            ms, [&](fed_t& f) { largest = f.maxOnClockAxis(k); },
            [&](const Dbm& m, const Point& p) {
                for (uint32_t c2 = 1; c2 < n; ++c2) {
                    if (c2 != k && p[c2] != 0) {
                        return false;
                    }
                }
                return contains(m, p, s);
            },
            "maxOnClockAxis");
        // The largest upper bound of x_k among the members that meet the axis.
        int32_t expected = 0;
        for (const Dbm& m : ms) {
            Dbm axis = m;
            for (uint32_t c2 = 1; c2 < n; ++c2) {
                if (c2 != k) {
                    // Capping every other clock at 0 can tighten x_k through differences, so the
                    // matrix is closed again before its bound is read. For x1 <= 5 and x1 - x2 <=
                    // 2, the cap x2 <= 0 gives x1 <= 2, so the member counts 2 and not 5. A member
                    // that needs x2 >= 1 becomes empty and is skipped.
                    axis(c2, 0) = std::min(axis(c2, 0), le(0));
                }
            }
            if (reference::closeAll(axis.data(), n) && !isEmptyDbm(axis)) {
                expected = std::max(expected, constantOf(axis(k, 0)));
            }
        }
        EXPECT_EQ(largest, expected);
    }
}

TEST_P(FedTimeProperty, ExtrapolationOnlyWidens)
{
    for (int trial = 0; trial < 25; ++trial) {
        const std::vector<Dbm> ms = randomMembers(random, n, random.uniform(0, 3), kMaxConst, 4);
        std::vector<int32_t> lower(n, 0);
        std::vector<int32_t> upper(n, 0);
        for (uint32_t c = 1; c < n; ++c) {
            lower[c] = random.uniform(-1, kMaxConst);
            upper[c] = random.uniform(-1, kMaxConst);
        }
        std::vector<int32_t> max(n, 0);
        for (uint32_t c = 1; c < n; ++c) {
            // The single-bound variant gets the larger of the two bounds per clock, so both
            // variants run on the same draw.
            max[c] = std::max(lower[c], upper[c]);
        }
        for (const bool lu : {false, true}) {
            fed_t f = fed(ms);
            const fed_t snapshot = f;
            if (lu) {
                f.extrapolateDiagLU(lower.data(), upper.data());
            } else {
                f.extrapolateDiagMax(max.data());
            }
            EXPECT_EQ(membersOf(snapshot), ms);
            EXPECT_EQ(brokenInvariant(f), "");
            // Stops the test before the indexing below could run out of range, and demands that
            // extrapolation neither drops nor merges members.
            ASSERT_EQ(f.size(), ms.size());
            // Member k of the result widens member size-1-k (the copy reversed them).
            const std::vector<Dbm> got = membersOf(f);
            for (size_t k = 0; k < ms.size(); ++k) {
                // With three members, got[0] is compared with ms[2]. The original goes first, as
                // it must be contained in the widened zone.
                EXPECT_TRUE(dbm_is_subset(ms[ms.size() - 1 - k].data(), got[k].data(), n));
            }
        }
    }
}

TEST_P(FedTimeProperty, QueriesAgreeWithTheGrid)
{
    for (int trial = 0; trial < 40; ++trial) {
        const std::vector<Dbm> ms = randomMembers(random, n, random.uniform(0, 3), kMaxConst, 4);
        const fed_t f = fed(ms);
        const int32_t s = grid.scale;
        auto inF = [&](const Point& p) { return inAny(ms, p, s); };

        const Point zero(n, 0);
        EXPECT_EQ(f.hasZero(), inF(zero));
        const clock_constraint_t c = random.constraint(n, kMaxConst);
        // Only this query asks for the existence of a point, so only it depends on the grid being
        // exact. The others compare single points or matrix entries.
        if (exact) {
            EXPECT_EQ(f.satisfies(c.i, c.j, c.value),
                      anyPoint(grid, [&](const Point& p) { return inF(p) && satisfiesAll({c}, p, s); }));
        }
        // Membership of real points: the grid points themselves, in clock units.
        std::vector<double> real(n);
        forEachPoint(grid, [&](const Point& p) {
            for (uint32_t k = 0; k < n; ++k) {
                real[k] = static_cast<double>(p[k]) / s;
            }
            // ASSERT returns from the lambda alone, so the remaining points are still visited
            // after a failure.
            ASSERT_EQ(f.containsRealPoint(real.data(), n), inF(p)) << pointText(p, s);
        });
        for (uint32_t k = 1; k < n; ++k) {
            // INT32_MIN is the neutral start for a maximum and also the answer demanded of a
            // federation without members.
            raw_bound_t up = INT32_MIN;
            raw_bound_t low = INT32_MIN;
            for (const Dbm& m : ms) {
                up = std::max(up, m(k, 0));
                // Entry (0, k) bounds -x_k, so the largest raw value is the weakest lower bound:
                // x_k >= 1 is stored as -1 and x_k >= 3 as -5, and the maximum is -1.
                low = std::max(low, m(0, k));
            }
            EXPECT_EQ(f.maxUpperRaw(k), up);
            EXPECT_EQ(f.maxLowerRaw(k), low);
        }
        // One single member must leave all its clocks without an upper bound. Members x1 <= 3 and
        // x2 <= 3 together do not count, and neither does an empty federation.
        const bool unbounded = std::any_of(ms.begin(), ms.end(), [&](const Dbm& m) {
            for (uint32_t k = 1; k < n; ++k) {
                if (isFinite(m(k, 0))) {
                    return false;
                }
            }
            return true;
        });
        EXPECT_EQ(f.isUnbounded(), unbounded);
    }
}

INSTANTIATE_TEST_SUITE_P(Dimensions, FedTimeProperty, ::testing::Values(2u, 3u, 4u));

}  // namespace
}  // namespace fed_time_property_test
