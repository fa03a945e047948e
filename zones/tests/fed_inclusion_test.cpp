// Exact inclusion and relation of federations: where the member-wise answer is enough, and
// where only the subtraction decides.
#include <gtest/gtest.h>

#include "zones/tests/fed_grid_testing.h"

namespace {

using namespace dbm;
using namespace dbm::testing;

// {A, B} with A = [0,3] and B = [2,6] against their union [0,6] in one member.
TEST(ExactRelation, UnionOfMembersEqualsItsHull)
{
    const fed_t pair = fedOf(2, {{leq(1, 0, 3)}, {leq(0, 1, -2), leq(1, 0, 6)}});
    const fed_t hull = fedOf(2, {{leq(1, 0, 6)}});
    EXPECT_EQ(pair.relation(hull), relation_subset);
    EXPECT_EQ(pair.exactRelation(hull), relation_equal);
    EXPECT_EQ(hull.exactRelation(pair), relation_equal);
}

TEST(ExactRelation, ReachesSubtractionOnlyWhenNeeded)
{
    // Two clocks: the square [0,2]^2 split along x = y, against the square itself.
    const Constraints square{leq(1, 0, 2), leq(2, 0, 2)};
    Constraints lower = square;
    lower.push_back(leq(2, 1, 0));
    Constraints upper = square;
    upper.push_back(leq(1, 2, 0));
    const fed_t halves = fedOf(3, {lower, upper});
    const fed_t whole = fedOf(3, {square});
    EXPECT_EQ(halves.exactRelation(whole), relation_equal);

    // Take a corner away from one half: now a strict subset.
    Constraints clipped = upper;
    clipped.push_back(lss(2, 0, 2));
    const fed_t smaller = fedOf(3, {lower, clipped});
    EXPECT_EQ(smaller.exactRelation(whole), relation_subset);
    EXPECT_EQ(whole.exactRelation(smaller), relation_superset);

    const fed_t apart = fedOf(3, {{leq(0, 1, -5)}});
    EXPECT_EQ(whole.exactRelation(apart), relation_different);
}

TEST(ExactRelation, SpecialOperands)
{
    const fed_t f = fedOf(2, {{leq(1, 0, 3)}});
    const fed_t same = f;
    EXPECT_EQ(f.exactRelation(same), relation_equal);
    EXPECT_EQ(f.exactRelation(fedOf(3, {{leq(1, 0, 3)}})), relation_different);
    EXPECT_EQ(fed_t(2).exactRelation(fed_t(2)), relation_equal);
    EXPECT_EQ(fed_t(2).exactRelation(f), relation_subset);
    EXPECT_EQ(f.exactRelation(fed_t(2)), relation_superset);
}

TEST(IsSubsetOf, Paths)
{
    const fed_t cover = fedOf(2, {{leq(1, 0, 4)}, {leq(0, 1, -3), leq(1, 0, 9)}});
    // One member, covered only by both members of cover together.
    EXPECT_TRUE(fedOf(2, {{leq(0, 1, -2), leq(1, 0, 8)}}).isSubsetOf(cover));
    EXPECT_FALSE(fedOf(2, {{leq(0, 1, -2), leq(1, 0, 10)}}).isSubsetOf(cover));
    // Several members, all inside cover's first member.
    EXPECT_TRUE(fedOf(2, {{leq(1, 0, 1)}, {leq(0, 1, -2), leq(1, 0, 4)}}).isSubsetOf(cover));
    // Several members that need the subtraction.
    EXPECT_TRUE(fedOf(2, {{leq(1, 0, 1)}, {leq(0, 1, -2), leq(1, 0, 7)}}).isSubsetOf(cover));
    EXPECT_FALSE(fedOf(2, {{leq(1, 0, 1)}, {leq(0, 1, -8), leq(1, 0, 10)}}).isSubsetOf(cover));
    // One member in the other: the member-wise test is the answer.
    const fed_t single = fedOf(2, {{leq(1, 0, 4)}});
    EXPECT_FALSE(fedOf(2, {{leq(1, 0, 1)}, {leq(0, 1, -2), leq(1, 0, 5)}}).isSubsetOf(single));
    // Empty operands.
    EXPECT_TRUE(fed_t(2).isSubsetOf(cover));
    EXPECT_FALSE(cover.isSubsetOf(fed_t(2)));
}

TEST(ZoneIncludedIn, Paths)
{
    const fed_t cover = fedOf(2, {{leq(1, 0, 4)}, {leq(0, 1, -3), leq(1, 0, 9)}});
    EXPECT_TRUE(fed_t::zoneIncludedIn(zone_t(2), cover));
    EXPECT_TRUE(fed_t::zoneIncludedIn(zone_t(2), fed_t(2)));
    EXPECT_FALSE(fed_t::zoneIncludedIn(zoneOf(2, {leq(1, 0, 1)}), fed_t(2)));
    EXPECT_TRUE(fed_t::zoneIncludedIn(zoneOf(2, {leq(1, 0, 1)}), cover));
    EXPECT_TRUE(fed_t::zoneIncludedIn(zoneOf(2, {leq(1, 0, 9)}), cover));
    EXPECT_FALSE(fed_t::zoneIncludedIn(zoneOf(2, {lss(0, 1, -9)}), cover));
    EXPECT_FALSE(fed_t::zoneIncludedIn(zoneOf(2, {leq(1, 0, 5)}), fedOf(2, {{leq(1, 0, 4)}})));
}

}  // namespace
