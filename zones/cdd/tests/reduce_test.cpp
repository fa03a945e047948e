// Reduction: the set stays, every path to cdd_true becomes satisfiable, and empty sets
// become cdd_false.
#include <gtest/gtest.h>

#include <vector>

#include "zones/cdd/cdd.h"
#include "zones/cdd/tests/cdd_testing.h"

using namespace cdd_testing;
using dbm::testing::le;
using dbm::testing::lt;

TEST(CddReduce, KeepsTheSetAndLeavesOnlySatisfiablePaths)
{
    dbm::testing::RandomZones random(21);
    for (uint32_t n = 2; n <= 4; ++n) {
        useClocks(n);
        const Grid grid{n, 2, 5};
        for (int round = 0; round < 30; ++round) {
            // The third argument runs through 1, 2, 3 here and 1, 2 for b, so the 30 rounds meet
            // each of the six pairings five times.
            const cdd_handle a = diagramOf(randomUnion(random, n, 1 + round % 3, 4), n);
            const cdd_handle b = diagramOf(randomUnion(random, n, 1 + round % 2, 4), n);
            // The last diagram is empty whatever a and b are, so every round also takes reduction
            // through an empty set.
            for (const cdd_handle& u : {a & b, a - b, b - a, a & !b & !a}) {
                const cdd_handle r = u.reduced();
                ASSERT_FALSE(r.isNull());
                ASSERT_EQ(canonicalViolation(r.value()), "");
                // Membership is compared at grid points only; the path checks below cover what a
                // grid can miss, such as an empty path between its points.
                const auto diff = dbm::testing::firstDisagreement(
                    grid, [&](const Point& p) { return member(r.value(), p, grid.scale); },
                    [&](const Point& p) { return member(u.value(), p, grid.scale); });
                ASSERT_FALSE(diff) << *diff;
                std::vector<PathBound> path;
                int paths = 0;
                forEachTruePath(r.value(), path, [&](const std::vector<PathBound>& bounds) {
                    ++paths;
                    EXPECT_TRUE(satisfiableOverReals(bounds, n));
                });
                // With no path left to cdd_true, the result has to be the false terminal itself
                // and not a larger diagram that happens to be empty.
                EXPECT_EQ(paths == 0, r.isFalse());
                EXPECT_EQ(r.reduced().value(), r.value()) << "reduction is idempotent";
            }
        }
    }
}

TEST(CddReduce, ConjunctionOfDisjointZonesBecomesFalse)
{
    // x_1 <= 2 and x_2 <= 2 imply x_1 - x_2 <= 2 only through x_2 >= 0, so the conjunction
    // with x_1 - x_2 >= 3 has paths that only reduction recognises as empty.
    useClocks(3);
    const Dbm low = dbm::testing::closedFrom(3, {{1, 0, le(2)}, {2, 0, le(2)}});
    // Entry (2, 1) bounds x_2 - x_1, so le(-3) says x_1 - x_2 >= 3.
    const Dbm apart = dbm::testing::closedFrom(3, {{2, 1, le(-3)}});
    const cdd_handle both = cdd_handle::fromDbm(low.data(), 3) & cdd_handle::fromDbm(apart.data(), 3);
    // Guards the point of the test: if the conjunction were already false, the next check would
    // say nothing about reduction.
    ASSERT_FALSE(both.isFalse());
    EXPECT_TRUE(both.reduced().isFalse());
}

TEST(CddReduce, SatisfiableDiagramsStayAsTheyAre)
{
    useClocks(3);
    const Dbm zone = dbm::testing::closedFrom(3, {{1, 0, lt(4)}, {2, 1, le(1)}, {0, 2, le(-1)}});
    const cdd_handle z = cdd_handle::fromDbm(zone.data(), 3);
    // Equal values mean the very same node, which is stronger than denoting the same set.
    EXPECT_EQ(z.reduced().value(), z.value());
    EXPECT_EQ(cdd_reduce(cdd_true), cdd_true);
    EXPECT_EQ(cdd_reduce(cdd_false), cdd_false);
    EXPECT_EQ(cdd_reduce(cdd_null), cdd_null);
}

TEST(CddReduce, StrictBoundsThatMeetAreEmpty)
{
    // x_1 < 3 and x_1 - x_2 > 3 with x_2 >= 0: empty only because of strictness.
    useClocks(3);
    const Dbm below = dbm::testing::closedFrom(3, {{1, 0, lt(3)}});
    const Dbm apart = dbm::testing::closedFrom(3, {{2, 1, lt(-3)}});
    const cdd_handle both = cdd_handle::fromDbm(below.data(), 3) & cdd_handle::fromDbm(apart.data(), 3);
    // Around the cycle 1, 0, 2, 1 the bounds sum to 3 + 0 - 3 = 0, and a zero sum is empty as soon
    // as one bound on it is strict.
    EXPECT_TRUE(both.reduced().isFalse());
    // With x_1 <= 3 and x_1 - x_2 >= 3 the point (3, 0) remains.
    const Dbm closedBelow = dbm::testing::closedFrom(3, {{1, 0, le(3)}});
    const Dbm closedApart = dbm::testing::closedFrom(3, {{2, 1, le(-3)}});
    const cdd_handle meet =
        (cdd_handle::fromDbm(closedBelow.data(), 3) & cdd_handle::fromDbm(closedApart.data(), 3)).reduced();
    EXPECT_FALSE(meet.isFalse());
    // Index 0 is the reference clock, so the point has x_1 = 3 and x_2 = 0 and meets both bounds
    // with equality.
    EXPECT_TRUE(member(meet.value(), Point{0, 3, 0}, 1));
}
