// Merging federation members by convex hull: which pairs merge at each level, which member
// of an included or equal pair survives, the start position, and the intersections that end
// by merging.
#include <gtest/gtest.h>

#include "zones/tests/fed_grid_testing.h"

namespace {

using namespace dbm;
using namespace dbm::testing;

// Checks which federation members are replaced by their convex hull, mostly by comparing the
// printed member list, so the order of members counts as well as the set they cover. A table
// drives mergeByHull at level 0; further tests go through levels 0 to 2, reduce, appendAndMerge
// and the intersections, which merge their pieces afterwards. Constraints are written leq(i, j, c)
// or lss(i, j, c), clock i minus clock j at most or below c, with clock 0 as the reference: leq(0,
// 1, -4) is x >= 4. The dimension counts clock 0, so dimension 2 has x alone.
const NamedClocks clocks({"t(0)", "x", "y", "z"});

struct MergeCase
{
    const char* what;
    uint32_t n;
    // One constraint list per member, in list order. Bounds that are not given stay at clock >= 0
    // with no upper limit, so {leq(1, 0, 3)} is 0 <= x <= 3.
    std::vector<Constraints> members;
    // Index of the first member that is a merge candidate. Earlier members are only what
    // candidates are compared with, so two equal members that both lie before it stay.
    uint64_t start;
    // The exact text, members in list order: a correct set printed in another order fails the
    // case.
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MergeCase; failures then show the case's description instead of its raw bytes.
void PrintTo(const MergeCase& c, std::ostream* out)
{
    *out << c.what;
}

class MergeLevelZero : public ::testing::TestWithParam<MergeCase>
{};

TEST_P(MergeLevelZero, GivesMembers)
{
    const MergeCase& c = GetParam();
    fed_t f = fedOf(c.n, c.members);
    // The merge works on the body and edits it in place, so makeUnique comes first to get a body
    // that no other handle shares.
    f.makeUnique()->mergeByHull(c.n, c.start, 0);
    EXPECT_EQ(f.toString(clocks), c.expected);
    EXPECT_EQ(brokenInvariant(f), "");
}

// A pair merges at level 0 when its hull adds no point. x<=3 and 3<x<=5 give x<=5, but x<3 and
// 3<x<=5 stay apart because the hull would add 3. The unit square and the square [1,2] by [1,2]
// stay too: their hull holds (0.5, 1.5), which is in neither. In the last case [2,6] touches [0,2]
// at 2 and [6,8] at 6, so growing once makes it fit the other as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeLevelZero,
    ::testing::Values(
        MergeCase{"adjacent, one bound non-strict", 2, {{leq(1, 0, 3)}, {lss(0, 1, -3), leq(1, 0, 5)}}, 0, "(x<=5)"},
        MergeCase{"both bounds strict at 3: separated",
                  2,
                  {{lss(1, 0, 3)}, {lss(0, 1, -3), leq(1, 0, 5)}},
                  0,
                  "(x<3) || (3<x && x<=5)"},
        MergeCase{"overlapping intervals",
                  2,
                  {{leq(0, 1, -4), leq(1, 0, 8)}, {leq(0, 1, -1), leq(1, 0, 5)}},
                  0,
                  "(1<=x && x<=8)"},
        MergeCase{"the later member included in an earlier one goes",
                  2,
                  {{leq(1, 0, 9)}, {leq(0, 1, -20)}, {leq(0, 1, -2), leq(1, 0, 3)}},
                  0,
                  "(x<=9) || (20<=x)"},
        MergeCase{"an earlier member included in the later one goes",
                  2,
                  {{leq(0, 1, -2), leq(1, 0, 3)}, {leq(0, 1, -20)}, {leq(1, 0, 9)}},
                  0,
                  "(20<=x) || (x<=9)"},
        MergeCase{"two clocks agreeing on row y",
                  3,
                  {{leq(1, 0, 1), leq(2, 0, 1)}, {leq(0, 1, -1), leq(1, 0, 2), leq(2, 0, 1)}},
                  0,
                  "(x<=2 && y<=1)"},
        MergeCase{"two clocks: hull adds points",
                  3,
                  {{leq(1, 0, 1), leq(2, 0, 1)}, {leq(0, 1, -1), leq(1, 0, 2), leq(0, 2, -1), leq(2, 0, 2)}},
                  0,
                  "(x<=1 && y<=1) || (1<=x && 1<=y && x<=2 && y<=2)"},
        MergeCase{
            "start equal to the size changes nothing", 2, {{leq(1, 0, 3)}, {leq(1, 0, 3)}}, 2, "(x<=3) || (x<=3)"},
        MergeCase{"members before start are not candidates",
                  2,
                  {{leq(1, 0, 3)}, {leq(1, 0, 3)}, {leq(0, 1, -10)}},
                  2,
                  "(x<=3) || (x<=3) || (10<=x)"},
        MergeCase{"members before start are compared",
                  2,
                  {{leq(1, 0, 3)}, {leq(0, 1, -10)}, {leq(1, 0, 2)}},
                  2,
                  "(x<=3) || (10<=x)"},
        MergeCase{"a merged member grows and absorbs an earlier one",
                  2,
                  {{leq(0, 1, -6), leq(1, 0, 8)}, {leq(1, 0, 2)}, {leq(0, 1, -2), leq(1, 0, 6)}},
                  0,
                  "(x<=8)"}));

// The text of the result could not tell which of two equal members survived, so the nodes are
// linked by hand around two separately built zones and sameAs identifies the one that is left.
TEST(MergeByHull, OfTwoEqualMembersTheEarlierStays)
{
    const zone_t a = zoneOf(2, {leq(1, 0, 3)});
    const zone_t b = zoneOf(2, {leq(1, 0, 3)});
    fed_t f = fedOf(2, {});
    fed_data_t* data = f.makeUnique();
    // The body comes from an empty federation, so no earlier list is lost by overwriting head.
    // allocNode takes the node that is to follow, which makes this a list of two.
    data->head = fed_t::allocNode(fed_t::allocNode(nullptr));
    data->head->zone = a;
    data->head->next->zone = b;
    // Linking nodes by hand does not update the count, so it has to be set to the length of the
    // list before reduce runs.
    data->size = 2;
    // The argument is the dimension, not the number of members; both happen to be 2 here, while
    // the next test passes 1 for two members.
    data->reduce(2);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_TRUE(f.begin()->sameAs(a));
}

// With the reference clock alone there is a single possible valuation, so two non-empty zones are
// bound to be equal and one of them has to go.
TEST(MergeByHull, DimensionOneKeepsOneMember)
{
    zone_t unit(1);
    unit.setInit();
    fed_t f(unit);
    fed_t g(unit);
    // Appending makes no inclusion checks, which is how the duplicate gets in and why reduce is
    // needed to remove it.
    f.moveAppendAfter(g);
    ASSERT_EQ(f.size(), 2u);
    f.makeUnique()->reduce(1);
    EXPECT_EQ(f.size(), 1u);
}

// Members M1, M2 lie before the start; A and B touch at (1, 1). Their hull H adds the two
// triangles that M1 and M2 cover together with A. Level 0 merges B with M1 (their hull is
// their union) but can go no further; level 2 accepts H because the other members cover
// H minus the pair, and ends with H alone.
std::vector<Constraints> levelCase()
{
    // m1 is the triangle (1,0), (1,1), (2,1) and m2 its mirror image (0,1), (1,1), (1,2). The hull
    // of a and b is x<=2, y<=2 with x and y at most 1 apart, and these triangles are just what it
    // adds to the two squares.
    const Constraints m1{leq(0, 1, -1), leq(1, 0, 2), leq(2, 0, 1), leq(1, 2, 1)};
    const Constraints m2{leq(1, 0, 1), leq(0, 2, -1), leq(2, 0, 2), leq(2, 1, 1)};
    const Constraints a{leq(1, 0, 1), leq(2, 0, 1)};
    const Constraints b{leq(0, 1, -1), leq(1, 0, 2), leq(0, 2, -1), leq(2, 0, 2)};
    // The order is part of the case: the test starts at index 3, so b is the one candidate and the
    // other three are what it can merge with or be covered by.
    return {m1, m2, a, b};
}

TEST(MergeByHull, HigherLevelsMergeWhatOthersCover)
{
    const Grid grid{3, 4, 3};
    // The members before merging serve as the reference: a merge may change how the set is split,
    // but not which points belong to it.
    const std::vector<Dbm> before = membersOf(fedOf(3, levelCase()));
    std::vector<uint64_t> sizes;
    for (int level = 0; level <= 2; ++level) {
        // Built anew for each level, because the merge edits the federation and a later level
        // would otherwise start from the earlier result.
        fed_t f = fedOf(3, levelCase());
        f.makeUnique()->mergeByHull(3, 3, level);
        EXPECT_EQ(brokenInvariant(f), "");
        const std::vector<Dbm> after = membersOf(f);
        const auto diff = firstDisagreement(
            grid, [&](const Point& p) { return inAny(after, p, grid.scale); },
            [&](const Point& p) { return inAny(before, p, grid.scale); });
        // The streamed operands are evaluated only when the check fails, so diff is not
        // dereferenced when there is no disagreement.
        EXPECT_FALSE(diff) << "level " << level << " " << *diff;
        sizes.push_back(f.size());
    }
    EXPECT_EQ(sizes[0], 3u);
    // Level 1 is not pinned to a number; it just must not leave more members than level 0.
    EXPECT_LE(sizes[1], sizes[0]);
    EXPECT_EQ(sizes[2], 1u);
}

TEST(AppendAndMerge, MergesOnlyTheMovedMembers)
{
    // The two equal members come first and are never compared with each other.
    fed_t f = fedOf(2, {{leq(1, 0, 1)}, {leq(1, 0, 1)}});
    // [5,6] and [6,7] share the point 6, so they merge to [5,7] once moved. Neither touches [0,1],
    // which leaves f's own members as they were.
    fed_t g = fedOf(2, {{leq(0, 1, -5), leq(1, 0, 6)}, {leq(0, 1, -6), leq(1, 0, 7)}});
    f.appendAndMerge(g);
    EXPECT_EQ(f.toString(clocks), "(x<=1) || (x<=1) || (5<=x && x<=7)");
    EXPECT_TRUE(g.isEmpty());
}

TEST(IntersectFed, OrderAndMerging)
{
    // F = {x <= 2, 4 <= x <= 8}, G = {x <= 5, 6 <= x}: F n G = [0,2] u [4,5] u [6,8].
    fed_t f = fedOf(2, {{leq(1, 0, 2)}, {leq(0, 1, -4), leq(1, 0, 8)}});
    const fed_t g = fedOf(2, {{leq(1, 0, 5)}, {leq(0, 1, -6)}});
    f.intersectFed(g);
    // The piece cut by G's second member prints before the two cut by its first. x<=2 against 6<=x
    // is empty and yields no member, and [4,5] and [6,8] stay apart because their hull would add
    // the points between 5 and 6.
    EXPECT_EQ(f.toString(clocks), "(6<=x && x<=8) || (x<=2) || (4<=x && x<=5)");
    EXPECT_EQ(brokenInvariant(f), "");
}

TEST(IntersectFed, MergesPiecesBackTogether)
{
    // G's two members meet at 5, so the pieces of [4, 8] merge back.
    fed_t f = fedOf(2, {{leq(0, 1, -4), leq(1, 0, 8)}});
    const fed_t g = fedOf(2, {{leq(1, 0, 5)}, {leq(0, 1, -5)}});
    f.intersectFed(g);
    EXPECT_EQ(f.toString(clocks), "(4<=x && x<=8)");
}

TEST(IntersectFed, SpecialOperands)
{
    fed_t f = fedOf(2, {{leq(1, 0, 2)}});
    fed_t same = f;
    // Both handles share one body, and a set intersected with itself is unchanged; sameAs checks
    // that the body is still shared rather than rebuilt.
    f.intersectFed(same);
    EXPECT_TRUE(f.sameAs(same));

    f.intersectFed(fed_t(2));
    EXPECT_TRUE(f.isEmpty());
    // Emptying drops the members but keeps the dimension.
    EXPECT_EQ(f.getDimension(), 2u);

    fed_t empty(2);
    empty.intersectFed(fedOf(2, {{leq(1, 0, 2)}}));
    EXPECT_TRUE(empty.isEmpty());
}

TEST(IntersectZone, EmptyZoneEmptiesAndResultIsReduced)
{
    fed_t f = fedOf(2, {{leq(1, 0, 3)}, {leq(0, 1, -3), leq(1, 0, 9)}});
    fed_t kept = f;
    // The members become [2,3] and [3,5], which share the point 3 and so merge to [2,5].
    f.intersectZone(zoneOf(2, {leq(0, 1, -2), leq(1, 0, 5)}));
    EXPECT_EQ(f.toString(clocks), "(2<=x && x<=5)");
    // The second handle still sees both original members, so the intersection has to separate the
    // bodies before it writes.
    EXPECT_EQ(kept.size(), 2u);

    f.intersectZone(zone_t(2));
    EXPECT_TRUE(f.isEmpty());
}

TEST(IntersectRaw, IntersectsAndReduces)
{
    fed_t f = fedOf(2, {{leq(1, 0, 3)}, {leq(0, 1, -3), leq(1, 0, 9)}, {leq(0, 1, -12)}});
    // x<=10 cuts nothing from [0,3] and [3,9] and misses 12<=x. The last member goes, and the
    // other two meet at 3 and merge to x<=9.
    const Dbm c = closedFrom(2, {leq(1, 0, 10)});
    f.intersectRaw(c.data());
    EXPECT_EQ(f.toString(clocks), "(x<=9)");
}

}  // namespace
