// Federation set operations on fixed cases: adding with inclusion checks, moving unions,
// intersections with DBMs and zones, subtracting a DBM from one member, the convex hull and
// the member-wise relations.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "zones/dbm.h"
#include "zones/fed.h"
#include "zones/fed_pool.h"
#include "zones/mingraph.h"
#include "zones/tests/fed_grid_testing.h"

namespace fed_set_ops_test {
namespace {

using namespace dbm;
using namespace dbm::testing;

// Checks the set operations of federations against small hand-computed cases, mostly intervals of
// one clock. Printed text fixes the members and their order, while sameAs, node addresses and
// reference counts check what text cannot show: whether a block or body was shared, copied or
// reused. Many tests keep a second handle on a federation, which makes its blocks shared and shows
// that the operation leaves the other holder unchanged. Inclusion and relation look at members one
// by one, so a zone covered only by several members together does not count as included.
const NamedClocks clocks({"t(0)", "x", "y"});

// Subtracts C from a node holding z: the pieces as a federation, and the node handed back
// by the pool right afterwards (the given node, when it was returned to the pool).
struct Subtraction
{
    fed_t pieces;
    uint64_t count;
    // Kept for comparing addresses only: the node may have gone back to the pool by the time the
    // caller sees it, so it must not be dereferenced on its own account.
    const fed_node_t* given;
};

// Subtraction works on the facets of C, so its minimal graph is computed first. The node is
// consumed: it either returns to the pool or becomes one of the pieces, and must not be freed
// here.
Subtraction subtract(const zone_t& z, const Dbm& c)
{
    const uint32_t n = c.n;
    std::vector<uint32_t> graph(graphWords(n));
    const size_t graphCount = dbm_minimal_graph(c.data(), n, graph.data());
    fed_node_t* node = fed_t::allocNode(nullptr);
    // The node shares z's block with the caller, so a subtraction that has to change bounds must
    // copy the block first.
    node->zone = z;
    fed_node_t* pieces = nullptr;
    const uint64_t count = fed_t::subtractFromNode(node, c.data(), n, graph.data(), graphCount, pieces);
    // create is told the length of the list, so count has to match the number of nodes in pieces.
    // adopt then hands the body to the federation that is returned.
    return {fed_t::adopt(fed_data_t::create(n, count, pieces)), count, node};
}

TEST(FedSubtractFromNode, MemberInsideCLeavesNothingAndReturnsTheNode)
{
    Subtraction s = subtract(zoneOf(2, closedInterval(3, 4)), closedFrom(2, closedInterval(2, 5)));
    EXPECT_EQ(s.count, 0u);
    EXPECT_TRUE(s.pieces.isEmpty());
    // The pool hands out the node that was freed last. This has to be the first allocation after
    // the subtraction, or another caller would get the node instead.
    fed_node_t* next = fed_t::allocNode(nullptr);
    EXPECT_EQ(next, s.given) << "the consumed node is the last one given back";
    // This node belongs to no federation, so nothing else would give it back.
    fed_t::freeNode(next);
}

TEST(FedSubtractFromNode, DisjointMemberComesBackWholeInItsOwnNode)
{
    const zone_t z = zoneOf(2, closedInterval(0, 2));
    Subtraction s = subtract(z, closedFrom(2, closedInterval(3, 5)));
    ASSERT_EQ(s.count, 1u);
    // [0,2] and [3,5] have no common point, so the node itself becomes the single piece.
    EXPECT_EQ(s.pieces.getData()->head, s.given);
    EXPECT_TRUE(s.pieces.begin()->sameAs(z)) << "unchanged, so not copied";
}

// Costs are differences of encoded bounds, where a non-strict c is 2c + 1: 5 becomes 11, 10
// becomes 21, -3 becomes -5 and 0 becomes 1. The lowest cost is cut first.
TEST(FedSubtractFromNode, CutsTheCheaperFacetFirst)
{
    // x <= 5 (cost 11 - 21 = -10) before x >= 3 (cost -5 - 1 = -6): the given node keeps
    // the last piece, which comes first.
    Subtraction s = subtract(zoneOf(2, closedInterval(0, 10)), closedFrom(2, closedInterval(3, 5)));
    ASSERT_EQ(s.count, 2u);
    EXPECT_EQ(s.pieces.getData()->head, s.given);
    // Cutting at x<=5 splits off (5,10] and leaves [0,5]; cutting at x>=3 then splits off [0,3).
    // Pieces are put in front, so the last one cut prints first.
    EXPECT_EQ(s.pieces.toString(clocks), "(x<3) || (5<x && x<=10)");
}

TEST(FedSubtractFromNode, UnboundedSideIsCutFirst)
{
    // Z = x >= 0, y >= 0; C = 1 <= x <= 2 && 1 <= y <= 2. The first facet whose bound in Z
    // is infinite wins each pass: x <= 2, then y <= 2; the lower facets follow.
    const zone_t z = zoneOf(3, {});
    Subtraction s = subtract(z, closedFrom(3, {leq(0, 1, -1), leq(1, 0, 2), leq(0, 2, -1), leq(2, 0, 2)}));
    ASSERT_EQ(s.count, 4u);
    // Read from the end, this is the order of the cuts: 2<x, then 2<y, then x<1, then y<1. Each
    // later piece also carries the facets already cut, which keeps the four disjoint.
    EXPECT_EQ(s.pieces.toString(clocks), "(1<=x && x<=2 && y<1) || (x<1 && y<=2) || (2<y && x<=2) || (2<x)");
    EXPECT_EQ(refCountOf(z), 1u) << "the shared block was copied, not written";
    // z was shared with the given node, so cutting in place would have changed it here.
    EXPECT_TRUE(dbm_is_init(z.getRaws(), 3));
}

TEST(FedSubtractFromNode, CostsOfHugeConstantsWrapWithoutOverflow)
{
    // Z: x, y <= M; C: y - x >= M - 1. The cost of C's facet x - y <= -(M - 1) is
    // u - Z(x, y) = -4M + 2, beyond 32 bits: it wraps (and must, without undefined behaviour).
    constexpr int32_t M = (1 << 30) - 3;
    const uint32_t n = 3;
    const zone_t z = zoneOf(n, {leq(1, 0, M), leq(2, 0, M)});
    // In numbers, 4M is 2^32 - 12, so the cost -4M + 2 is -2^32 + 14 and wraps to 14 in 32 bits.
    const Dbm c = closedFrom(n, {leq(1, 2, -(M - 1))});
    Subtraction s = subtract(z, c);
    // The order of the cuts depends on the wrapped cost, so the pieces are checked by their
    // properties rather than as text: inside Z, apart from C, disjoint from each other, and
    // together all that is left.
    ASSERT_GE(s.count, 1u);
    EXPECT_EQ(brokenInvariant(s.pieces), "");
    const std::vector<Dbm> pieces = membersOf(s.pieces);
    for (size_t a = 0; a < pieces.size(); ++a) {
        EXPECT_TRUE(dbm_is_subset(pieces[a].data(), boundsOf(z).data(), n));
        EXPECT_FALSE(dbm_have_intersection(pieces[a].data(), c.data(), n));
        for (size_t b = a + 1; b < pieces.size(); ++b) {
            EXPECT_FALSE(dbm_have_intersection(pieces[a].data(), pieces[b].data(), n));
        }
    }
    // The points of Z outside C: y - x < M - 1, all of which the pieces must cover.
    EXPECT_EQ(s.pieces.relationRaw(closedFrom(n, {leq(1, 0, M), leq(2, 0, M), lss(2, 1, M - 1)}).data(), n),
              relation_equal);
}

TEST(FedAddZone, EqualMemberIsReplacedAndIncludedZoneIsIgnored)
{
    fed_t f = fedOf(2, {closedInterval(0, 2), closedInterval(5, 9)});
    const zone_t equal = zoneOf(2, closedInterval(5, 9));
    f.addZone(equal);
    ASSERT_EQ(f.size(), 2u);
    // The old member and the new zone have equal bounds and print alike; only the identity of the
    // block shows that the old one was replaced.
    EXPECT_TRUE(f.begin()->sameAs(equal)) << "the new node goes in front";
    EXPECT_EQ(f.toString(clocks), "(5<=x && x<=9) || (x<=2)");

    // [6,7] lies inside [5,9], so nothing is added and the order stays as it was.
    f.addZone(zoneOf(2, closedInterval(6, 7)));
    EXPECT_EQ(f.toString(clocks), "(5<=x && x<=9) || (x<=2)");

    // A zone including several members replaces them all.
    f.addZone(zoneOf(2, closedInterval(0, 10)));
    EXPECT_EQ(f.toString(clocks), "(x<=10)");

    // An empty zone adds no points and must not become a member.
    f.addZone(zone_t(2));
    EXPECT_EQ(f.size(), 1u);
}

TEST(FedAddZone, EmptyFederationTakesTheZoneAndItsDimension)
{
    // The dimension differs from the zone's on purpose: a federation without members has nothing
    // to keep it at 1, so it takes over 3.
    fed_t f(1);
    const zone_t z = zoneOf(3, {leq(1, 2, 0)});
    f.addZone(z);
    EXPECT_EQ(f.getDimension(), 3u);
    EXPECT_TRUE(f.begin()->sameAs(z));
}

TEST(FedAddZone, AddingItsOwnMemberKeepsItAlive)
{
    fed_t f = fedOf(2, {closedInterval(0, 2), closedInterval(5, 9)});
    // The argument is the zone held by f's second node, and the call itself drops that node. The
    // block has to outlive it so that the zone can be added again in front.
    f.addZone(*++f.begin());  // drops that member, then adds the zone again
    EXPECT_EQ(f.toString(clocks), "(5<=x && x<=9) || (x<=2)");
    EXPECT_EQ(brokenInvariant(f), "");
}

TEST(FedDropIncludedIn, ReportsAStrictlyIncludingMemberAndDropsIncludedOnes)
{
    // [0,2] and [1,2] lie inside [0,3] and are dropped. [0,10] strictly includes it, which makes
    // the result false, yet the member after it is still dropped.
    fed_t f = fedOf(2, {closedInterval(0, 2), closedInterval(0, 10), closedInterval(1, 2)});
    const Dbm c = closedFrom(2, closedInterval(0, 3));
    EXPECT_FALSE(f.dropIncludedIn(c.data(), 2));
    EXPECT_EQ(f.toString(clocks), "(x<=10)") << "every member is visited";
    // An equal member counts as included: it is dropped and the result is true, because no member
    // strictly includes the DBM.
    EXPECT_TRUE(f.dropIncludedIn(closedFrom(2, closedInterval(0, 10)).data(), 2));
    EXPECT_TRUE(f.isEmpty());
}

TEST(FedAddFed, OffersEveryMemberInOrderAndSharesWhenEmpty)
{
    const fed_t g = fedOf(2, {closedInterval(1, 3), closedInterval(0, 4), closedInterval(8, 9)});
    fed_t e(2);
    e.addFed(g);
    // An empty federation takes over the other's body as it is, so nothing is copied.
    EXPECT_TRUE(e.sameAs(g));

    fed_t f = fedOf(2, {closedInterval(2, 3), closedInterval(9, 12)});
    f.addFed(g);
    // [1,3] drops [2,3]; [0,4] drops [1,3]; [8,9] is kept beside [9,12].
    EXPECT_EQ(f.toString(clocks), "(8<=x && x<=9) || (x<=4) || (9<=x && x<=12)");
    // The source is only read; all three members are still there, including those that f
    // discarded.
    EXPECT_EQ(g.size(), 3u);

    // Both handles share one body here, so adding it to itself has nothing to change.
    fed_t same = g;
    same.addFed(g);
    EXPECT_TRUE(same.sameAs(g));
}

TEST(FedMoveUnion, ShorterListFirstAfterMutualReduction)
{
    fed_t f = fedOf(2, {closedInterval(0, 1), closedInterval(2, 3), closedInterval(4, 5)});
    fed_t g = fedOf(2, {closedInterval(2, 3), closedInterval(0, 9)});
    // g's [0,9] removes all of f, and of equal members the one in g stays.
    f.moveUnion(g);
    // [2,3] stays beside [0,9], which includes it: members are compared across the two
    // federations, not within one, and both come from g.
    EXPECT_EQ(f.toString(clocks), "(2<=x && x<=3) || (x<=9)");
    EXPECT_TRUE(g.isEmpty());

    fed_t one = fedOf(2, {closedInterval(20, 21)});
    fed_t three = fedOf(2, {closedInterval(0, 1), closedInterval(2, 3), closedInterval(4, 5)});
    // The argument has the shorter list, one member against three, so its member comes first
    // although three is the object.
    three.moveUnion(one);
    EXPECT_EQ(three.toString(clocks), "(20<=x && x<=21) || (x<=1) || (2<=x && x<=3) || (4<=x && x<=5)");
    EXPECT_EQ(three.size(), 4u);
}

TEST(FedMoveUnion, StrictlyIncludedMembersOfTheOtherGo)
{
    fed_t f = fedOf(2, {closedInterval(0, 5)});
    fed_t g = fedOf(2, {closedInterval(1, 2), closedInterval(7, 8)});
    f.moveUnion(g);
    // [1,2] lies strictly inside [0,5] and goes, while [7,8] is joined on.
    EXPECT_EQ(f.toString(clocks), "(x<=5) || (7<=x && x<=8)");
}

TEST(FedMoveAppend, JoinsWithoutChecksAndEmptiesTheOther)
{
    fed_t f = fedOf(2, {closedInterval(0, 1), closedInterval(2, 3)});
    fed_t g = fedOf(2, {closedInterval(0, 1)});
    // The second handle makes g's body shared. Relinking its nodes into f directly would take them
    // away from this handle too.
    fed_t shared = g;
    f.moveAppend(g);
    // The equal intervals both stay because nothing is compared, and the moved member goes in
    // front. moveAppendAfter below puts its members at the end instead.
    EXPECT_EQ(f.toString(clocks), "(x<=1) || (x<=1) || (2<=x && x<=3)");
    EXPECT_TRUE(g.isEmpty());
    EXPECT_EQ(shared.size(), 1u) << "a shared body is copied, not emptied";

    fed_t h = fedOf(2, {closedInterval(5, 6)});
    f.moveAppendAfter(h);
    EXPECT_EQ(f.toString(clocks), "(x<=1) || (x<=1) || (2<=x && x<=3) || (5<=x && x<=6)");
    EXPECT_TRUE(h.isEmpty());
    // h was emptied by the previous call, so this checks that appending nothing changes nothing.
    f.moveAppendAfter(h);
    EXPECT_EQ(f.size(), 4u);
}

TEST(FedIntersectRaw, SharedMembersIncludingTheDbmHoldItOnce)
{
    const Dbm c = closedFrom(2, closedInterval(3, 4));
    fed_t f = fedOf(2, {closedInterval(0, 5), closedInterval(2, 9), closedInterval(0, 1), closedInterval(4, 6)});
    const fed_t before = f;  // makes every block shared once the bodies separate
    // Separating the bodies copies the nodes but not the zones, so each block now has a holder in
    // f and one in before and may not be written in place.
    fed_data_t* data = f.makeUnique();
    // Reversed now: [4,6], [0,1], [2,9], [0,5].
    data->intersectRaw(c.data(), 2);
    // [4,6] is cut to the point 4 and [0,1] becomes empty and is dropped. [2,9] and [0,5] both
    // include [3,4] and would both turn into it, so it is held once.
    EXPECT_EQ(f.toString(clocks), "(x==4) || (3<=x && x<=4)");
    EXPECT_EQ(brokenInvariant(f), "");
    EXPECT_EQ(before.size(), 4u);
    EXPECT_EQ(refCountOf(*++f.begin()), 1u) << "a new block holding the DBM";

    // Private blocks are intersected in place.
    fed_t g = fedOf(2, {closedInterval(0, 5)});
    // Noted before the call so that the address can show whether the block was reused or replaced.
    const zone_data_t* block = g.begin()->getData();
    // g is the only holder of this body, so it can be edited without makeUnique.
    g.getData()->intersectRaw(c.data(), 2);
    EXPECT_EQ(g.begin()->getData(), block);
    EXPECT_EQ(g.toString(clocks), "(3<=x && x<=4)");
}

TEST(FedIntersectZone, TakesTheZonesOwnBlockForIncludingSharedMembers)
{
    const zone_t z = zoneOf(2, closedInterval(3, 4));
    fed_t f = fedOf(2, {closedInterval(0, 5), closedInterval(2, 9), closedInterval(6, 7)});
    const fed_t before = f;
    f.makeUnique()->intersectZone(z, 2);
    ASSERT_EQ(f.size(), 1u);
    // [0,5] and [2,9] both include z and would give it twice; one member remains, and it shares
    // z's block instead of holding a copy. [6,7] misses z and is dropped.
    EXPECT_TRUE(f.begin()->sameAs(z));
}

TEST(FedIntersects, PairsOfMembers)
{
    const fed_t f = fedOf(2, {closedInterval(0, 1), closedInterval(5, 6)});
    const fed_t g = fedOf(2, {closedInterval(2, 3), closedInterval(6, 8)});
    const fed_t h = fedOf(2, {closedInterval(2, 3), {lss(0, 1, -6)}});
    // One touching pair is enough: [5,6] and [6,8] share the point 6.
    EXPECT_TRUE(f.intersects(g));
    EXPECT_FALSE(f.intersects(fedOf(2, {closedInterval(2, 4)})));
    EXPECT_FALSE(f.intersects(h)) << "x > 6 misses [5,6] by a strict bound";
    EXPECT_FALSE(f.intersects(fed_t(2)));
    const fed_t empty(2);
    // Intersecting a federation with itself is true only if it has a member, so the same body on
    // both sides does not settle the answer.
    EXPECT_FALSE(empty.intersects(empty));
    EXPECT_TRUE(f.intersects(f));
}

TEST(FedConvexHull, ManyMembersBecomeTheirHull)
{
    fed_t f = fedOf(3, {{leq(1, 0, 1), leq(2, 0, 1)}, {leq(0, 1, -4), leq(1, 0, 5), leq(2, 0, 2)}});
    const fed_t before = f;
    f.convexHull();
    ASSERT_EQ(f.size(), 1u);
    // The hull takes the looser of the two bounds for each pair of clocks: 5 for x, 2 for y, and
    // for y-x the 1 of the first member against 2 - 4 = -2 of the second. The gap between x = 1
    // and x = 4 is filled in.
    EXPECT_EQ(f.toString(clocks), "(x<=5 && y<=2 && y-x<=1)");
    EXPECT_EQ(before.size(), 2u);
    fed_t one = fedOf(2, {closedInterval(1, 2)});
    const fed_t oneBefore = one;
    one.convexHull();
    EXPECT_TRUE(one.sameAs(oneBefore)) << "nothing to do for one member";
}

TEST(FedMemberContains, SingleMemberInclusionOnly)
{
    const fed_t f = fedOf(2, {closedInterval(0, 3), {lss(0, 1, -3), leq(1, 0, 6)}});
    EXPECT_TRUE(f.memberContains(zoneOf(2, closedInterval(1, 2))));
    // [0,3] and (3,6] cover [2,5] between them, but neither does so alone.
    EXPECT_FALSE(f.memberContains(zoneOf(2, closedInterval(2, 5)))) << "covered by two members together";
    EXPECT_TRUE(f.memberContains(zone_t(2)));
    EXPECT_FALSE(fed_t(2).memberContains(zoneOf(2, closedInterval(1, 2))));
    // The empty zone is included in anything, even in a federation without members.
    EXPECT_TRUE(fed_t(2).memberContains(zone_t(2)));
}

TEST(FedLargeFederations, ScratchArraysSizedByMembersLeaveTheStack)
{
    // 1.5 million members: arrays of one pointer or flag word per member would take more
    // than the whole stack.
    constexpr uint64_t kMembers = 1500000;
    // All nodes share this one block, so the list costs a node per member and not a matrix per
    // member.
    const zone_t shared = zoneOf(2, closedInterval(4, 6));
    fed_node_t* list = nullptr;
    for (uint64_t k = 0; k < kMembers; ++k) {
        list = fed_t::allocNode(list);
        list->zone = shared;
    }
    // The count has to equal the number of nodes linked above, and adopt makes the federation
    // responsible for freeing them.
    const fed_t many = fed_t::adopt(fed_data_t::create(2, kMembers, list));
    const fed_t one = fedOf(2, {closedInterval(0, 5)});
    EXPECT_TRUE(one.intersects(many));
    // [0,3] misses [4,6], so no early hit can end the search and the whole list is gone through.
    EXPECT_FALSE(fedOf(2, {closedInterval(0, 3)}).intersects(many));
    // [0,5] and [4,6] overlap but neither includes the other, so no member on either side settles
    // an inclusion.
    EXPECT_EQ(one.relation(many), relation_different);
    EXPECT_EQ(fedOf(2, {closedInterval(4, 6)}).relation(many), relation_equal);
}

struct RelationCase
{
    const char* name;
    std::vector<Constraints> f;
    std::vector<Constraints> g;
    // Seen from f: subset means that the members of f lie in members of g. The test derives the
    // opposite direction from it.
    relation_t expected;
};

class FedRelationTable : public ::testing::TestWithParam<RelationCase>
{};

TEST_P(FedRelationTable, MemberWise)
{
    const RelationCase& c = GetParam();
    const fed_t f = fedOf(2, c.f);
    const fed_t g = fedOf(2, c.g);
    EXPECT_EQ(f.relation(g), c.expected) << c.name;
    // The relation seen from the other side swaps the bits.
    const relation_t swapped = ((c.expected & 1) << 1) | (c.expected >> 1);
    // Bits 0 and 1 trade places, so 1 and 2 swap while 0 and 3 stay. Different and equal therefore
    // read the same from both sides.
    EXPECT_EQ(g.relation(f), swapped) << c.name;
}

// Inclusion is decided member by member. [0,2] and [2,5] together are all of [0,5], yet the result
// is subset and not equal, because no single member of f includes [0,5]. In the equal case [1,2]
// makes no difference, since it lies inside [0,2].
INSTANTIATE_TEST_SUITE_P(
    Cases, FedRelationTable,
    ::testing::Values(RelationCase{"both empty", {}, {}, relation_equal},
                      RelationCase{"empty in non-empty", {}, {closedInterval(0, 1)}, relation_subset},
                      RelationCase{"pieces in their hull",
                                   {closedInterval(0, 2), closedInterval(2, 5)},
                                   {closedInterval(0, 5)},
                                   relation_subset},
                      RelationCase{"union equal to one member is not seen",
                                   {closedInterval(0, 2), closedInterval(2, 5)},
                                   {closedInterval(0, 5), closedInterval(7, 8)},
                                   relation_subset},
                      RelationCase{"each member in the other",
                                   {closedInterval(0, 2), closedInterval(5, 6)},
                                   {closedInterval(5, 6), closedInterval(0, 2), closedInterval(1, 2)},
                                   relation_equal},
                      RelationCase{"overlap only",
                                   {closedInterval(0, 2)},
                                   {closedInterval(1, 3), closedInterval(7, 9)},
                                   relation_different},
                      RelationCase{"superset",
                                   {closedInterval(0, 9), closedInterval(20, 21)},
                                   {closedInterval(1, 2), closedInterval(3, 4)},
                                   relation_superset}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so other
        // characters are replaced. Descriptions must still differ after that, as test names have
        // to be unique.
        std::string name = info.param.name;
        for (char& ch : name) {
            // isalnum is undefined for negative values, which a plain char can hold, hence the
            // cast.
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        return name;
    });

TEST(FedRelation, SameBodyAndDimensions)
{
    const fed_t empty(2);
    EXPECT_EQ(empty.relation(empty), relation_equal);
    // Both are empty, but federations of different dimensions are not comparable, so they are not
    // reported as equal.
    EXPECT_EQ(fed_t(2).relation(fed_t(3)), relation_different);
    const fed_t f = fedOf(2, {closedInterval(0, 2)});
    const fed_t g = f;
    EXPECT_EQ(f.relation(g), relation_equal);
}

TEST(FedRelationRaw, SubsetNeedsEveryMemberSupersetAnyMember)
{
    const Dbm c = closedFrom(2, closedInterval(0, 4));
    // No member lies outside the DBM, which makes the subset hold, and no member is there to
    // include it, so the superset does not.
    EXPECT_EQ(fed_t(2).relationRaw(c.data(), 2), relation_subset);
    EXPECT_EQ(fedOf(2, {closedInterval(0, 4)}).relationRaw(c.data(), 2), relation_equal);
    EXPECT_EQ(fedOf(2, {closedInterval(0, 1), closedInterval(2, 4)}).relationRaw(c.data(), 2), relation_subset);
    // [0,5] alone gives the superset. That [0,1] is included does not help the subset, which fails
    // on [0,5].
    EXPECT_EQ(fedOf(2, {closedInterval(0, 1), closedInterval(0, 5)}).relationRaw(c.data(), 2), relation_superset);
    EXPECT_EQ(fedOf(2, {closedInterval(0, 4), closedInterval(2, 5)}).relationRaw(c.data(), 2), relation_superset)
        << "an equal member gives the superset bit, the other takes the subset bit";
    EXPECT_EQ(fedOf(2, {closedInterval(3, 5), closedInterval(7, 9)}).relationRaw(c.data(), 2), relation_different);
}

}  // namespace
}  // namespace fed_set_ops_test
