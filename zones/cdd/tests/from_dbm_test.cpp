// Diagrams of single zones: membership against the DBM on a grid, canonical form, and
// identity of the values of equal zones.
#include <gtest/gtest.h>

#include <vector>

#include "zones/cdd/cdd.h"
#include "zones/cdd/tests/cdd_testing.h"

using namespace cdd_testing;
using dbm::testing::le;
using dbm::testing::lt;

// Checks the diagram of one zone in two independent ways: its structure by canonicalViolation, its
// meaning by walking it for each grid point. Dimension 1 is included, where there is no clock
// difference to branch on and the diagram is a terminal.
TEST(CddFromDbm, DiagramHoldsExactlyThePointsOfTheZone)
{
    dbm::testing::RandomZones random(7);
    for (uint32_t n = 1; n <= 4; ++n) {
        useClocks(n);
        const Grid grid{n, 2, 5};
        for (int round = 0; round < 60; ++round) {
            const Dbm zone = random.closedZone(n, 4, 1 + round % 6);
            // The handle keeps the nodes referenced during the many walks below.
            const cdd_handle d = cdd_handle::fromDbm(zone.data(), n);
            ASSERT_FALSE(d.isNull());
            ASSERT_EQ(canonicalViolation(d.value()), "") << dbm::testing::text(zone);
            const auto diff = dbm::testing::firstDisagreement(
                grid, [&](const Point& p) { return member(d.value(), p, grid.scale); },
                [&](const Point& p) { return dbm::testing::contains(zone, p, grid.scale); });
            ASSERT_FALSE(diff) << *diff << " for " << dbm::testing::text(zone);
        }
    }
}

TEST(CddFromDbm, EqualZonesGiveEqualValuesAndOthersDiffer)
{
    useClocks(3);
    dbm::testing::RandomZones random(11);
    std::vector<Dbm> zones;
    // The handles stay alive to the end of the test. A value identifies a diagram just as long as
    // its nodes exist, so comparing values of dropped diagrams would prove nothing.
    std::vector<cdd_handle> diagrams;
    for (int k = 0; k < 80; ++k) {
        zones.push_back(random.closedZone(3, 3, 1 + k % 5));
        diagrams.push_back(cdd_handle::fromDbm(zones.back().data(), 3));
    }
    for (size_t a = 0; a < zones.size(); ++a) {
        // A copy at another address, made again later, is the same diagram.
        const Dbm copy = zones[a];
        EXPECT_EQ(cdd_from_dbm_raw(copy.data(), 3), diagrams[a].value());
        for (size_t b = a + 1; b < zones.size(); ++b) {
            // Works in both directions: equal zones must share one value, and different zones must
            // not. Small constants in three dimensions let the random zones repeat.
            EXPECT_EQ(zones[a] == zones[b], diagrams[a] == diagrams[b]) << a << " " << b;
        }
    }
}

TEST(CddFromDbm, IntervalOfOneClockIsOneNode)
{
    useClocks(2);
    // The zone is 2 <= x_1 <= 3, which splits the line into three parts: below 2 is outside, 2 to
    // 3 is inside, above 3 is outside.
    const Dbm zone = dbm::testing::closedFrom(2, {{1, 0, le(3)}, {0, 1, le(-2)}});
    const cdd_value v = cdd_from_dbm_raw(zone.data(), 2);
    ASSERT_EQ(cdd_node_level(v), cdd_clock_level(1, 0));
    ASSERT_EQ(cdd_node_entry_count(v), 3u);
    EXPECT_EQ(cdd_node_entry(v, 0).child, cdd_false);
    // An entry holds the upper bound of its interval. The lower bound x_1 >= 2 therefore appears
    // as the strict bound < 2 that ends the interval before it.
    EXPECT_EQ(cdd_node_entry(v, 0).bound, lt(2));
    EXPECT_EQ(cdd_node_entry(v, 1).child, cdd_true);
    EXPECT_EQ(cdd_node_entry(v, 1).bound, le(3));
    EXPECT_EQ(cdd_node_entry(v, 2).child, cdd_false);
    EXPECT_EQ(cdd_node_entry(v, 2).bound, dbm::kInfinity);
    EXPECT_EQ(cdd_node_refcount(v), 0u) << "results carry no reference";
}

TEST(CddFromDbm, UpperBoundOnlyIsStoredComplemented)
{
    // x_2 - x_1 <= 2 alone on its level: the node below is cdd_true, so the entries would
    // start with a marked child; the node is kept complemented and the value marked.
    useClocks(3);
    const Dbm zone = dbm::testing::closedFrom(3, {{2, 1, le(2)}});
    const cdd_value v = cdd_from_dbm_raw(zone.data(), 3);
    ASSERT_EQ(canonicalViolation(v), "");
    bool sawMarkedReference = cdd_is_marked(v);
    // Follows one path down to a terminal, taking the first child that is not cdd_false and
    // otherwise the second. Reading two entries is valid because a canonical node has at least
    // two, and the walk ends because children lie on greater levels.
    for (cdd_value walk = v; !cdd_is_terminal(walk);) {
        const cdd_entry first = cdd_node_entry(walk, 0);
        const cdd_entry second = cdd_node_entry(walk, 1);
        // The mark on walk complements everything below it, so it is applied to the child before
        // the comparison with cdd_false and again to the child that is chosen.
        const cdd_value next = ((first.child ^ (walk & 1u)) != cdd_false ? first.child : second.child) ^ (walk & 1u);
        // Looks at the children as stored, before the mark of walk is applied, since the question
        // is which references carry a mark in the nodes.
        sawMarkedReference = sawMarkedReference || (cdd_is_marked(first.child) || cdd_is_marked(second.child));
        walk = next;
    }
    EXPECT_TRUE(sawMarkedReference);
    const Grid grid{3, 2, 5};
    const auto diff = dbm::testing::firstDisagreement(
        grid, [&](const Point& p) { return member(v, p, 2); },
        [&](const Point& p) { return dbm::testing::contains(zone, p, 2); });
    EXPECT_FALSE(diff) << *diff;
}

TEST(CddFromDbm, EdgeZones)
{
    useClocks(3);
    Dbm one(1);
    EXPECT_EQ(cdd_from_dbm_raw(one.data(), 1), cdd_true) << "only the reference clock";

    Dbm empty = dbm::testing::closedFrom(3, {{1, 0, le(2)}});
    // A negative diagonal entry marks a matrix as empty. It is placed at (2, 2), not at (0, 0), so
    // the conversion has to notice it there too.
    empty(2, 2) = -1;
    EXPECT_EQ(cdd_from_dbm_raw(empty.data(), 3), cdd_false);

    const Dbm all(3);
    const cdd_value unconstrained = cdd_from_dbm_raw(all.data(), 3);
    EXPECT_NE(unconstrained, cdd_true) << "clocks are bounded below by 0";
    // With scale 1 the coordinates are whole units, so this point has x_1 = -1 and the next one
    // x_1 = 100.
    EXPECT_FALSE(member(unconstrained, Point{0, -1, 0}, 1));
    EXPECT_TRUE(member(unconstrained, Point{0, 100, 0}, 1));
}

TEST(CddFromDbm, DimensionsThePackageCannotServeAreRefused)
{
    useClocks(3);
    testing::internal::CaptureStderr();
    // Sized for one clock more than the package knows. dbm_init then makes it a well-formed
    // matrix, which leaves the dimension as the sole reason for the refusal.
    std::vector<dbm::raw_bound_t> big(size_t{cdd_clock_count() + 1} * (cdd_clock_count() + 1));
    dbm_init(big.data(), cdd_clock_count() + 1);
    EXPECT_EQ(cdd_from_dbm_raw(big.data(), cdd_clock_count() + 1), cdd_null);
    EXPECT_EQ(cdd_from_dbm_raw(big.data(), 0), cdd_null);
    EXPECT_TRUE(cdd_handle::fromDbm(big.data(), 0).isNull());
    // One line for each of the three calls: too large, zero, and zero again through the handle.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CDD Error: -3\nCDD Error: -3\nCDD Error: -3\n");
}
