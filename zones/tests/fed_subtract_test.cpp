// Exact subtraction: the pieces and their order, the special operands (same body, empty
// operands, dimension 1), and the difference of two zones.
#include <gtest/gtest.h>

#include "zones/tests/fed_grid_testing.h"

namespace fed_subtract_test {
namespace {

using namespace dbm;
using namespace dbm::testing;

// Each test builds a small federation by hand, subtracts from it and mostly compares the printed
// text, so the order of the members counts as well as the set. A bound is written leq(i, j, c) for
// clock i minus clock j at most c, with index 0 as the zero reference, so leq(0, 1, -3) reads x >=
// 3. Where nothing is to be removed, sameAs is used instead of text, because an equal copy would
// not be enough there.
const NamedClocks clocks({"t(0)", "x", "y", "z"});

TEST(SubtractZone, IntervalMinusInnerInterval)
{
    fed_t f = fedOf(2, {{leq(1, 0, 10)}});
    // The hole is 3<=x<=5 with both ends closed, so the pieces get strict bounds there: x<3 below
    // and 5<x above. The upper end x<=10 comes from the member itself.
    f.subtractZone(zoneOf(2, {leq(0, 1, -3), leq(1, 0, 5)}));
    EXPECT_EQ(f.toString(clocks), "(x<3) || (5<x && x<=10)");
    EXPECT_EQ(brokenInvariant(f), "");
}

TEST(SubtractZone, KeepsDisjointMembersAndReducesPieces)
{
    // x >= 20 does not meet the subtracted zone and is put in front of the result; the
    // pieces of [0,10] follow it.
    fed_t f = fedOf(2, {{leq(0, 1, -20)}, {leq(1, 0, 10)}});
    f.subtractZone(zoneOf(2, {leq(0, 1, -3), leq(1, 0, 5)}));
    EXPECT_EQ(f.toString(clocks), "(20<=x) || (x<3) || (5<x && x<=10)");
}

TEST(SubtractZone, PiecesIncludedInEarlierResultsGo)
{
    // [0,2] does not meet the subtracted zone and goes to the result whole; the pieces of
    // [0,10] that follow are reduced against it, and x < 3 includes it.
    fed_t f = fedOf(2, {{leq(1, 0, 2)}, {leq(1, 0, 10)}});
    f.subtractZone(zoneOf(2, {leq(0, 1, -3), leq(1, 0, 5)}));
    EXPECT_EQ(f.toString(clocks), "(x<3) || (5<x && x<=10)");
}

TEST(SubtractZone, TwoClocksGivesDisjointPiecesOfTheDifference)
{
    const Grid grid{3, 3, 8};
    const Constraints box{leq(1, 0, 6), leq(2, 0, 6)};
    // The hole is 2<=x<=4, 1<=y<=3 cut by the strict diagonal x-y<2. The point x=4, y=2 lies
    // within both intervals, but its difference is exactly 2, so it must stay in the result.
    const Constraints hole{leq(0, 1, -2), leq(1, 0, 4), leq(0, 2, -1), leq(2, 0, 3), lss(1, 2, 2)};
    fed_t f = fedOf(3, {box});
    const zone_t z = zoneOf(3, hole);
    f.subtractZone(z);
    EXPECT_EQ(brokenInvariant(f), "");
    const std::vector<Dbm> pieces = membersOf(f);
    const Dbm boxDbm = closedFrom(3, box);
    const Dbm holeDbm = closedFrom(3, hole);
    forEachPoint(grid, [&](const Point& p) {
        // Pieces are counted rather than or-ed together: a point covered by two overlapping pieces
        // gives 2 and fails, though the union would still be right.
        int in = 0;
        for (const Dbm& d : pieces) {
            in += contains(d, p, grid.scale) ? 1 : 0;
        }
        const bool expected = contains(boxDbm, p, grid.scale) && !contains(holeDbm, p, grid.scale);
        ASSERT_EQ(in, expected ? 1 : 0) << pointText(p, grid.scale);
    });
}

TEST(SubtractZone, SpecialOperands)
{
    fed_t f = fedOf(2, {{leq(1, 0, 10)}});
    const fed_t before = f;
    f.subtractZone(zone_t(2));
    EXPECT_TRUE(f.sameAs(before));

    fed_t empty(2);
    empty.subtractZone(zoneOf(2, {leq(1, 0, 1)}));
    EXPECT_TRUE(empty.isEmpty());

    // Dimension 1 has only the reference clock, so no bound of a real clock can be negated into a
    // piece. The result is all or nothing, and the empty one must still know its dimension.
    zone_t unit(1);
    unit.setInit();
    fed_t one(unit);
    one.subtractZone(unit);
    EXPECT_TRUE(one.isEmpty());
    EXPECT_EQ(one.getDimension(), 1u);
}

TEST(SubtractZone, ZoneHeldByAMemberOfTheSameFederation)
{
    fed_t f = fedOf(2, {{leq(1, 0, 4)}, {leq(0, 1, -2), leq(1, 0, 9)}});
    // The operand is a zone that f itself holds, and it must stay readable while its member is
    // taken out. [0,4] vanishes, and [2,9] leaves 4<x<=9.
    f.subtractZone(*f.begin());
    EXPECT_EQ(f.toString(clocks), "(4<x && x<=9)");
}

TEST(SubtractFed, SameBodyEmptiesAndEmptyOperandsChangeNothing)
{
    fed_t f = fedOf(2, {{leq(1, 0, 10)}, {leq(0, 1, -20)}});
    fed_t same = f;
    // Both handles share one body here. Only f may become empty; the other handle keeps its two
    // members.
    f.subtractFed(same);
    EXPECT_TRUE(f.isEmpty());
    EXPECT_EQ(same.size(), 2u);

    fed_t g = fedOf(2, {{leq(1, 0, 10)}, {leq(0, 1, -20)}});
    const fed_t kept = g;
    g.subtractFed(fed_t(2));
    EXPECT_TRUE(g.sameAs(kept));
}

TEST(SubtractFed, SeveralMembers)
{
    fed_t f = fedOf(2, {{leq(1, 0, 10)}});
    const fed_t g = fedOf(2, {{leq(1, 0, 1)}, {leq(0, 1, -3), leq(1, 0, 5)}, {leq(0, 1, -9)}});
    // Taking away [0,1], [3,5] and x>=9 from [0,10] leaves (1,3) and (5,9); the last bound is
    // strict because 9 itself is removed.
    f.subtractFed(g);
    EXPECT_EQ(f.toString(clocks), "(1<x && x<3) || (5<x && x<9)");
}

TEST(SubtractFed, OneMemberIsSubtractZone)
{
    fed_t a = fedOf(2, {{leq(1, 0, 10)}});
    fed_t b = a;
    const zone_t hole = zoneOf(2, {leq(0, 1, -3), leq(1, 0, 5)});
    a.subtractFed(fed_t(hole));
    b.subtractZone(hole);
    EXPECT_EQ(a.toString(clocks), b.toString(clocks));
}

TEST(FromDifference, Pieces)
{
    const zone_t z = zoneOf(2, {leq(1, 0, 10)});
    const fed_t d = fed_t::fromDifference(z, zoneOf(2, {leq(0, 1, -3), leq(1, 0, 5)}));
    EXPECT_EQ(d.toString(clocks), "(x<3) || (5<x && x<=10)");
    EXPECT_EQ(brokenInvariant(d), "");
}

TEST(FromDifference, SpecialOperands)
{
    const zone_t z = zoneOf(2, {leq(1, 0, 10)});
    // Disjoint: z itself, sharing its block.
    const fed_t disjoint = fed_t::fromDifference(z, zoneOf(2, {leq(0, 1, -11)}));
    ASSERT_EQ(disjoint.size(), 1u);
    EXPECT_TRUE(disjoint.begin()->sameAs(z));
    // Same block, inside, and an empty minuend.
    EXPECT_TRUE(fed_t::fromDifference(z, z).isEmpty());
    EXPECT_TRUE(fed_t::fromDifference(z, zoneOf(2, {leq(1, 0, 12)})).isEmpty());
    // The minuend has no member to read a dimension from, so the result has to take it from the
    // zone handle, here 3.
    const fed_t fromEmpty = fed_t::fromDifference(zone_t(3), zoneOf(3, {}));
    EXPECT_TRUE(fromEmpty.isEmpty());
    EXPECT_EQ(fromEmpty.getDimension(), 3u);
    // Minus the empty zone: z.
    const fed_t whole = fed_t::fromDifference(z, zone_t(2));
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_TRUE(whole.begin()->sameAs(z));
}

TEST(FromDifference, DimensionOneMinusTheEmptySetIsTheZone)
{
    zone_t unit(1);
    unit.setInit();
    const fed_t whole = fed_t::fromDifference(unit, zone_t(1));
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_TRUE(whole.begin()->sameAs(unit));
    // This zone is initialised on its own rather than copied from unit, so the empty result is
    // expected from equal contents and not only from passing the same handle twice.
    zone_t other(1);
    other.setInit();
    EXPECT_TRUE(fed_t::fromDifference(unit, other).isEmpty());
}

}  // namespace
}  // namespace fed_subtract_test
