// Federations to diagrams and back: round trips that keep the set exactly, the member order
// of the federation a diagram comes apart into, and the special operands.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "zones/cdd/cdd.h"
#include "zones/cdd/fed_conversion.h"
#include "zones/cdd/tests/cdd_testing.h"
#include "zones/tests/fed_grid_testing.h"

using namespace cdd_testing;
using dbm::fed_t;
using dbm::zone_t;
using dbm::testing::fedOf;
using dbm::testing::leq;
using dbm::testing::membersOf;

// Each random union goes from zones to a federation, to a diagram and back to a federation. The
// set is checked at both ends, exactly by diagram differences and exactRelation, and once more on
// grid points, which do not depend on either of those.
TEST(CddFedConversion, RoundTripKeepsTheSet)
{
    dbm::testing::RandomZones random(515);
    for (uint32_t n = 2; n <= 4; ++n) {
        useClocks(n);
        const Grid grid{n, 2, 5};
        for (int round = 0; round < 20; ++round) {
            const std::vector<Dbm> source = randomUnion(random, n, 1 + round % 4, 4);
            const fed_t fed = fedOf(source);
            const cdd_handle diagram = cdd_from_fed(fed);
            ASSERT_FALSE(diagram.isNull());
            // The same diagram as the union of the DBMs.
            EXPECT_TRUE((diagram - diagramOf(source, n)).reduced().isFalse());
            // Both directions are needed: one empty difference shows inclusion, two show equality.
            EXPECT_TRUE((diagramOf(source, n) - diagram).reduced().isFalse());

            bool ok = false;
            const fed_t back = cdd_to_fed(diagram, n, &ok);
            ASSERT_TRUE(ok);
            EXPECT_EQ(dbm::testing::brokenInvariant(back), "");
            EXPECT_EQ(back.getDimension(), n);
            // Compares sets, not member lists: the source zones may overlap, while the members of
            // back come from taking the diagram apart, so their number and shape can differ.
            EXPECT_EQ(back.exactRelation(fed), dbm::relation_equal) << "round " << round;
            const std::vector<Dbm> members = membersOf(back);
            const auto diff = dbm::testing::firstDisagreement(
                grid, [&](const Point& p) { return memberOfAny(members, p, grid.scale); },
                [&](const Point& p) { return memberOfAny(source, p, grid.scale); });
            EXPECT_FALSE(diff) << *diff;
        }
    }
}

TEST(CddFedConversion, LargeUnionsComeApartIntoDisjointZonesOfTheSameSet)
{
    // Ten zones over six clocks make diagrams of about a thousand paths: the walk gives
    // each zone once (no two members meet) and nothing else.
    dbm::testing::RandomZones random(919);
    // The dimension counts the reference clock x_0, so 7 stands for six real clocks.
    const uint32_t n = 7;
    useClocks(n);
    for (int round = 0; round < 3; ++round) {
        const std::vector<Dbm> source = randomUnion(random, n, 10, 20);
        bool ok = false;
        const fed_t back = cdd_to_fed(diagramOf(source, n), n, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(back.exactRelation(fedOf(source)), dbm::relation_equal) << "round " << round;
        const std::vector<Dbm> members = membersOf(back);
        // Disjointness is checked for each unordered pair, since a set comparison alone would not
        // notice a zone that was given twice or overlaps another.
        for (size_t a = 0; a < members.size(); ++a) {
            for (size_t b = a + 1; b < members.size(); ++b) {
                ASSERT_FALSE(dbm_have_intersection(members[a].data(), members[b].data(), n)) << a << ", " << b;
            }
        }
    }
}

TEST(CddFedConversion, MembersListTheExtractionsInReverse)
{
    dbm::testing::RandomZones random(77);
    const uint32_t n = 3;
    useClocks(n);
    for (int round = 0; round < 10; ++round) {
        const cdd_handle diagram = diagramOf(randomUnion(random, n, 3, 4), n);
        std::vector<dbm::raw_bound_t> flat;
        // Both conversions start from the same diagram, so they must walk its paths in the same
        // order for the comparison below to hold.
        const size_t count = cdd_to_dbms(diagram, n, flat);
        const fed_t fed = cdd_to_fed(diagram, n);
        // Has to stop the test on a mismatch: with more members than matrices, the unsigned k
        // below would wrap around and index far outside flat.
        ASSERT_EQ(fed.size(), count);
        // Counts down while the members are walked forwards. With three matrices of dimension 3,
        // the first member is compared with the block at offset 18, the next at 9 and the last at
        // 0.
        size_t k = count;
        for (const zone_t& z : fed) {
            --k;
            EXPECT_TRUE(
                std::equal(z.getRaws(), z.getRaws() + n * n, flat.begin() + static_cast<std::ptrdiff_t>(k * n * n)));
        }
    }
}

TEST(CddFedConversion, SpecialOperands)
{
    useClocks(3);
    EXPECT_TRUE(cdd_from_fed(fed_t(3)).isFalse());
    EXPECT_TRUE(cdd_from_zone(zone_t(3)).isFalse());

    const zone_t z = dbm::testing::zoneOf(3, {leq(1, 0, 4), leq(1, 2, 1)});
    // Handles compare by the diagram they hold, so the three ways of building it must arrive at
    // the same value.
    EXPECT_EQ(cdd_from_zone(z), cdd_handle::fromDbm(z.getRaws(), 3));
    EXPECT_EQ(cdd_from_fed(fed_t(z)), cdd_from_zone(z));

    bool ok = false;
    // An empty set is a proper result: ok becomes true, and the empty federation keeps the
    // dimension it was asked for.
    const fed_t none = cdd_to_fed(cdd_handle::makeFalse(), 3, &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(none.getDimension(), 3u);

    // A failed conversion also returns an empty federation, so ok is what tells it from an empty
    // set. It is preset to true to show that the call clears it.
    ok = true;
    const fed_t failed = cdd_to_fed(cdd_handle(), 3, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(failed.isEmpty());

    // cdd_true covers negative valuations too: the federation is its non-negative part.
    const fed_t everything = cdd_to_fed(cdd_handle::makeTrue(), 3, &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(everything.size(), 1u);
    EXPECT_TRUE(dbm_is_init(everything.begin()->getRaws(), 3));
}
