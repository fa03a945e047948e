// Taking diagrams apart into zones: single extractions, the whole loop against the set it
// came from (on grid points and exactly, by diagram differences), and the refusals.
#include <gtest/gtest.h>

#include <vector>

#include "zones/cdd/cdd.h"
#include "zones/cdd/tests/cdd_testing.h"
#include "zones/tests/fed_grid_testing.h"

using namespace cdd_testing;
using dbm::testing::fedOf;
using dbm::testing::le;
using dbm::testing::lt;

namespace {

// Cuts a flat array of matrices, stored one after the other, into zones of n * n bounds. With n =
// 3 and 18 bounds the blocks start at 0 and 9. The length must be a multiple of n * n, or the last
// copy would read past the end; an empty array gives no zones.
std::vector<Dbm> zonesOf(const std::vector<dbm::raw_bound_t>& flat, uint32_t n)
{
    std::vector<Dbm> zones;
    for (size_t at = 0; at < flat.size(); at += size_t{n} * n) {
        Dbm z(n);
        std::copy(flat.begin() + static_cast<std::ptrdiff_t>(at),
                  flat.begin() + static_cast<std::ptrdiff_t>(at + size_t{n} * n), z.b.begin());
        zones.push_back(z);
    }
    return zones;
}

}  // namespace

// A closed zone has a single matrix form, so the extracted matrix can be compared bound by bound
// with the source. One extraction must use up the whole diagram, dimension 1 included, where the
// diagram has no node at all.
TEST(CddExtract, ZoneComesBackFromItsDiagram)
{
    dbm::testing::RandomZones random(31);
    for (uint32_t n = 1; n <= 4; ++n) {
        useClocks(n);
        for (int round = 0; round < 40; ++round) {
            const Dbm zone = random.closedZone(n, 5, 1 + round % 6);
            const cdd_handle d = cdd_handle::fromDbm(zone.data(), n);
            Dbm out(n);
            const cdd_value rest = cdd_extract_dbm(d.value(), out.data(), n);
            EXPECT_EQ(out, zone) << dbm::testing::text(out) << " vs " << dbm::testing::text(zone);
            EXPECT_EQ(rest, cdd_false);
        }
    }
}

TEST(CddExtract, ExtractedZonesMakeUpTheSameSet)
{
    dbm::testing::RandomZones random(37);
    for (uint32_t n = 2; n <= 5; ++n) {
        useClocks(n);
        const Grid grid{n, 2, 5};
        for (int round = 0; round < 25; ++round) {
            // The number of zones grows with the dimension: 1 to 4 for n = 2, and 1 to 7 for n =
            // 5.
            const std::vector<Dbm> source = randomUnion(random, n, 1 + round % (n + 2), 4);
            const cdd_handle u = diagramOf(source, n);
            std::vector<dbm::raw_bound_t> flat;
            bool ok = false;
            const size_t count = cdd_to_dbms(u, n, flat, &ok);
            ASSERT_TRUE(ok);
            const std::vector<Dbm> zones = zonesOf(flat, n);
            ASSERT_EQ(zones.size(), count);
            // The plain loop of single extractions, each followed by a reduction of the
            // remainder: the same set, and the same first zone.
            std::vector<Dbm> plain;
            // Ends when the remainder is cdd_false. Assigning to rest drops the reference to the
            // previous diagram, so the raw remainder is put into a handle before that happens.
            for (cdd_handle rest = u; !rest.isFalse();) {
                Dbm out(n);
                const cdd_handle remainder = cdd_handle::fromNode(cdd_extract_dbm(rest.value(), out.data(), n));
                ASSERT_FALSE(remainder.isNull());
                plain.push_back(out);
                // Reduction removes paths whose bounds contradict each other. Left in, such paths
                // could keep the remainder from ever becoming cdd_false, although no valuation is
                // left in it.
                rest = remainder.reduced();
            }
            ASSERT_FALSE(zones.empty());
            EXPECT_EQ(plain.front(), zones.front());
            // The two loops may cut the set differently after the first zone, so the unions are
            // compared, not the lists.
            EXPECT_EQ(fedOf(zones).exactRelation(fedOf(plain)), dbm::relation_equal) << "round " << round;
            for (size_t a = 0; a < zones.size(); ++a) {
                ASSERT_TRUE(dbm::testing::isClosed(zones[a])) << dbm::testing::text(zones[a]);
                ASSERT_FALSE(dbm::testing::isEmptyDbm(zones[a]));
                // Starting at a + 1 visits each unordered pair once and never compares a zone with
                // itself.
                for (size_t b = a + 1; b < zones.size(); ++b) {
                    EXPECT_FALSE(dbm_have_intersection(zones[a].data(), zones[b].data(), n)) << "zones overlap";
                }
            }
            const auto diff = dbm::testing::firstDisagreement(
                grid, [&](const Point& p) { return memberOfAny(zones, p, grid.scale); },
                [&](const Point& p) { return memberOfAny(source, p, grid.scale); });
            ASSERT_FALSE(diff) << *diff;
            // Exactly the same set: both differences reduce to cdd_false.
            const cdd_handle back = diagramOf(zones, n);
            // A difference can be empty as a set and still have nodes, since bounds on different
            // clock pairs may contradict each other along a path. Hence isFalse is asked after
            // reduced().
            EXPECT_TRUE((back - u).reduced().isFalse());
            EXPECT_TRUE((u - back).reduced().isFalse());
        }
    }
}

TEST(CddExtract, UnionOfTwoZonesComesApartAndEndsWithFalse)
{
    useClocks(3);
    // The first zone is the square from 0 to 2 in both clocks. The second is the diagonal x_1 =
    // x_2 from 1 up to, but not including, 5. They share the diagonal from 1 to 2.
    const std::vector<Dbm> source = {
        dbm::testing::closedFrom(3, {{1, 0, le(2)}, {2, 0, le(2)}}),
        dbm::testing::closedFrom(3, {{1, 0, lt(5)}, {0, 1, le(-1)}, {2, 1, le(0)}, {1, 2, le(0)}}),
    };
    cdd_handle u = diagramOf(source, 3);
    int steps = 0;
    std::vector<Dbm> zones;
    while (!u.isFalse()) {
        // Allows at most nine extractions, so a remainder that never becomes false fails the test
        // instead of looping forever.
        ASSERT_LT(++steps, 10);
        Dbm out(3);
        const cdd_handle rest = cdd_handle::fromNode(cdd_extract_dbm(u.value(), out.data(), 3));
        ASSERT_FALSE(rest.isNull());
        zones.push_back(out);
        u = rest.reduced();
    }
    // One zone cannot be enough, because zones are convex and this union is not: (0, 2) and (4, 4)
    // belong to it, their midpoint (2, 3) does not.
    EXPECT_GE(zones.size(), 2u);
    const Grid grid{3, 2, 6};
    EXPECT_FALSE(dbm::testing::firstDisagreement(
        grid, [&](const Point& p) { return memberOfAny(zones, p, 2); },
        [&](const Point& p) { return memberOfAny(source, p, 2); }));
}

TEST(CddExtract, NegativeValuationsAreLeftOutOfTheZones)
{
    // cdd_true and complements also hold valuations with negative clocks; the zones of a
    // diagram cover its non-negative part.
    useClocks(3);
    std::vector<dbm::raw_bound_t> flat;
    bool ok = false;
    EXPECT_EQ(cdd_to_dbms(cdd_handle::makeTrue(), 3, flat, &ok), 1u);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(dbm_is_init(flat.data(), 3));

    const Dbm zone = dbm::testing::closedFrom(3, {{1, 0, le(3)}});
    const cdd_handle outside = !cdd_handle::fromDbm(zone.data(), 3);
    // The expected matrix is compared with the start of flat, so the zone from the first call has
    // to go.
    flat.clear();
    const size_t count = cdd_to_dbms(outside, 3, flat, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(count, 1u);
    // The complement also holds points with x_1 < 0 or x_2 < 0. What remains in the non-negative
    // part is x_1 > 3, written as x_0 - x_1 < -3.
    const Dbm expected = dbm::testing::closedFrom(3, {{0, 1, lt(-3)}});
    EXPECT_TRUE(std::equal(expected.b.begin(), expected.b.end(), flat.begin()));
}

TEST(CddExtract, RefusalsMarkTheDbmEmpty)
{
    useClocks(3);
    Dbm out(3);
    // Extracting from cdd_false is not an error: it returns cdd_false, and the -1 on the diagonal
    // marks the matrix as empty.
    EXPECT_EQ(cdd_extract_dbm(cdd_false, out.data(), 3), cdd_false);
    EXPECT_EQ(out(0, 0), -1);

    // A path without non-negative valuations: the first path of the complement of the
    // unconstrained zone has x_1 < 0.
    const Dbm all(3);
    const cdd_handle negative = (!cdd_handle::fromDbm(all.data(), 3)).reduced();
    ASSERT_FALSE(negative.isFalse());
    // One capture spans both refusals below, so the expected text fixes their order as well: -8
    // for the negative path, then -3 for the dimension.
    testing::internal::CaptureStderr();
    Dbm bad(3);
    EXPECT_EQ(cdd_extract_dbm(negative.value(), bad.data(), 3), cdd_null);
    EXPECT_EQ(bad(0, 0), -1);

    // A diagram over three clocks read with dimension 2.
    const Dbm diagonal = dbm::testing::closedFrom(3, {{2, 1, le(1)}, {1, 2, le(1)}, {2, 0, le(4)}});
    const cdd_handle d = cdd_handle::fromDbm(diagonal.data(), 3);
    Dbm small(2);
    EXPECT_EQ(cdd_extract_dbm(d.value(), small.data(), 2), cdd_null);
    EXPECT_EQ(small(0, 0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CDD Error: -8\nCDD Error: -3\n");

    std::vector<dbm::raw_bound_t> flat;
    // Starts as true, so that finding false later proves the call wrote it.
    bool ok = true;
    EXPECT_EQ(cdd_to_dbms(cdd_handle(), 3, flat, &ok), 0u);
    EXPECT_FALSE(ok);

    // The whole diagram read with a dimension too small for its levels.
    testing::internal::CaptureStderr();
    EXPECT_EQ(cdd_to_dbms(d, 2, flat, &ok), 0u);
    EXPECT_FALSE(ok);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CDD Error: -3\n");
}

TEST(CddExtract, UnionOfRawDbms)
{
    useClocks(2);
    const std::vector<Dbm> zones = {dbm::testing::closedFrom(2, {{1, 0, le(1)}}),
                                    dbm::testing::closedFrom(2, {{0, 1, le(-1)}, {1, 0, le(2)}})};
    // The intervals touch at 1. The neighbouring entries then lead to the same child and merge,
    // which gives the node of [0, 2] without a call to reduced().
    const cdd_handle u = diagramOf(zones, 2);
    const Dbm merged = dbm::testing::closedFrom(2, {{1, 0, le(2)}});
    EXPECT_EQ(u.value(), cdd_from_dbm_raw(merged.data(), 2)) << "[0,1] and [1,2] reduce to [0,2]";
    // With a count of zero the pointer may be null, and the union of no zones is cdd_false.
    EXPECT_TRUE(cdd_from_dbms(nullptr, 0, 2).isFalse());
}
