// Federation set operations against brute force over grid points: random federations of
// one to three clocks, and for every operation the point set that it must denote (union as
// the or of memberships, intersection as the and, subtraction as and-not), the member-wise
// relations against inclusion seen on the grid, and copy on write (a handle that shared the
// body before the operation keeps its members).
//
// For one and two clocks the grid has a point in every region of the constants (steps of
// 1/6 and 1/3, far enough out), so tests of existence and inclusion are exact there; with
// three clocks only the point-set equalities are checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "zones/dbm.h"
#include "zones/fed.h"
#include "zones/mingraph.h"
#include "zones/tests/fed_grid_testing.h"

namespace {

using namespace dbm;
using namespace dbm::testing;

constexpr int32_t kMaxConst = 5;

bool zoneInZone(const Grid& grid, const Dbm& a, const Dbm& b)
{
    return !anyPoint(grid, [&](const Point& p) { return contains(a, p, grid.scale) && !contains(b, p, grid.scale); });
}

bool zonesMeet(const Grid& grid, const Dbm& a, const Dbm& b)
{
    return anyPoint(grid, [&](const Point& p) { return contains(a, p, grid.scale) && contains(b, p, grid.scale); });
}

class FedSetProperty : public ::testing::TestWithParam<uint32_t>
{
protected:
    const uint32_t n = GetParam();
    const Grid grid = propertyGrid(n, kMaxConst);
    const bool exact = n <= 3;
    RandomZones random{7700 + GetParam()};

    std::vector<Dbm> members(int lo = 0, int hi = 3)
    {
        return randomMembers(random, n, random.uniform(lo, hi), kMaxConst, 4);
    }
    Dbm zone() { return random.closedZone(n, kMaxConst, 4); }
    // The federation of the members, of this dimension also when there are none.
    fed_t fed(const std::vector<Dbm>& ms) const { return ms.empty() ? fed_t(n) : fedOf(ms); }

    // The federation denotes exactly the points that expected accepts, keeps its invariants,
    // and the snapshot taken before the operation still holds its old members.
    template <class Expected>
    void expectSet(const fed_t& result, Expected&& expected, const fed_t& snapshot, const std::vector<Dbm>& before,
                   const std::string& what)
    {
        EXPECT_EQ(brokenInvariant(result), "") << what;
        const std::vector<Dbm> got = membersOf(result);
        const auto bad = firstDisagreement(
            grid, [&](const Point& p) { return inAny(got, p, grid.scale); }, expected);
        EXPECT_FALSE(bad.has_value()) << what << ": " << bad.value_or("");
        EXPECT_EQ(membersOf(snapshot), before) << what << ": a handle sharing the old body changed";
    }
};

TEST_P(FedSetProperty, UnionsDenoteTheOrOfMemberships)
{
    for (int trial = 0; trial < 40; ++trial) {
        const std::vector<Dbm> fm = members();
        const std::vector<Dbm> gm = members();
        const Dbm z = zone();
        auto either = [&](const Point& p) { return inAny(fm, p, grid.scale) || inAny(gm, p, grid.scale); };
        {
            fed_t f = fed(fm);
            const fed_t snapshot = f;
            f.addZone(zoneOf(z));
            expectSet(
                f, [&](const Point& p) { return inAny(fm, p, grid.scale) || contains(z, p, grid.scale); }, snapshot, fm,
                "addZone");
        }
        {
            fed_t f = fed(fm);
            const fed_t snapshot = f;
            const fed_t g = fed(gm);
            f.addFed(g);
            expectSet(f, either, snapshot, fm, "addFed");
            EXPECT_EQ(membersOf(g), gm);
        }
        for (int variant = 0; variant < 3; ++variant) {
            fed_t f = fed(fm);
            fed_t g = fed(gm);
            const fed_t snapshot = f;
            const fed_t gSnapshot = g;
            const char* name[] = {"moveUnion", "moveAppend", "moveAppendAfter"};
            if (variant == 0) {
                f.moveUnion(g);
            } else if (variant == 1) {
                f.moveAppend(g);
                EXPECT_EQ(f.size(), fm.size() + gm.size());
            } else {
                f.moveAppendAfter(g);
                EXPECT_EQ(f.size(), fm.size() + gm.size());
                if (!fm.empty() && !gm.empty()) {
                    std::vector<Dbm> joined = fm;
                    std::reverse(joined.begin(), joined.end());  // the copy on write
                    std::vector<Dbm> other = gm;
                    std::reverse(other.begin(), other.end());
                    joined.insert(joined.end(), other.begin(), other.end());
                    EXPECT_EQ(membersOf(f), joined);
                }
            }
            expectSet(f, either, snapshot, fm, name[variant]);
            EXPECT_TRUE(g.isEmpty()) << name[variant];
            EXPECT_EQ(membersOf(gSnapshot), gm) << name[variant];
        }
    }
}

TEST_P(FedSetProperty, InclusionReductionLeavesNoMemberInsideAnother)
{
    for (int trial = 0; trial < 40; ++trial) {
        const std::vector<Dbm> fm = members(1, 3);
        const std::vector<Dbm> gm = members(1, 3);
        fed_t f(n);
        for (const Dbm& d : fm) {
            f.addZone(zoneOf(d));
        }
        fed_t g(n);
        for (const Dbm& d : gm) {
            g.addZone(zoneOf(d));
        }
        f.moveUnion(g);
        const std::vector<Dbm> got = membersOf(f);
        for (size_t a = 0; a < got.size(); ++a) {
            for (size_t b = 0; b < got.size(); ++b) {
                if (a != b) {
                    EXPECT_FALSE(dbm_is_subset(got[a].data(), got[b].data(), n) && !(got[a] == got[b]))
                        << "member " << a << " strictly inside member " << b;
                }
            }
        }
    }
}

TEST_P(FedSetProperty, IntersectionsDenoteTheAndOfMemberships)
{
    for (int trial = 0; trial < 40; ++trial) {
        const std::vector<Dbm> fm = members();
        const Dbm c = zone();
        auto both = [&](const Point& p) { return inAny(fm, p, grid.scale) && contains(c, p, grid.scale); };
        for (const bool shareBlocks : {false, true}) {
            // A snapshot makes the body and, after the copy, every block shared.
            fed_t f = fed(fm);
            const fed_t snapshot = shareBlocks ? f : fed_t(n);
            f.makeUnique()->intersectRaw(c.data(), n);
            expectSet(f, both, snapshot, shareBlocks ? fm : std::vector<Dbm>{}, "intersectRaw");
        }
        {
            fed_t f = fed(fm);
            const fed_t snapshot = f;
            const zone_t z = zoneOf(c);
            f.makeUnique()->intersectZone(z, n);
            expectSet(f, both, snapshot, fm, "intersectZone");
        }
    }
}

TEST_P(FedSetProperty, SubtractingFromANodeGivesDisjointPiecesOfTheDifference)
{
    std::vector<uint32_t> graph(graphWords(n));
    for (int trial = 0; trial < 60; ++trial) {
        const Dbm zd = zone();
        const Dbm c = zone();
        const size_t graphCount = dbm_minimal_graph(c.data(), n, graph.data());
        if (graphCount == 0) {
            continue;  // C is the whole space
        }
        const zone_t z = zoneOf(zd);
        const zone_t keep = z;  // shared: the subtraction must not write it
        fed_node_t* node = fed_t::allocNode(nullptr);
        node->zone = z;
        fed_node_t* pieces = nullptr;
        const uint64_t count = fed_t::subtractFromNode(node, c.data(), n, graph.data(), graphCount, pieces);
        const fed_t result = fed_t::adopt(fed_data_t::create(n, count, pieces));
        EXPECT_EQ(boundsOf(keep), zd);
        expectSet(
            result, [&](const Point& p) { return contains(zd, p, grid.scale) && !contains(c, p, grid.scale); }, result,
            membersOf(result), "subtractFromNode");
        const std::vector<Dbm> got = membersOf(result);
        for (size_t a = 0; a < got.size(); ++a) {
            for (size_t b = a + 1; b < got.size(); ++b) {
                EXPECT_FALSE(dbm_have_intersection(got[a].data(), got[b].data(), n))
                    << "pieces " << a << " and " << b << " overlap: " << text(got[a]) << " | " << text(got[b]);
            }
        }
    }
}

TEST_P(FedSetProperty, ConvexHullContainsEveryMember)
{
    for (int trial = 0; trial < 40; ++trial) {
        const std::vector<Dbm> fm = members(2, 3);
        fed_t f = fed(fm);
        const fed_t snapshot = f;
        f.convexHull();
        ASSERT_EQ(f.size(), 1u);
        Dbm hull = fm[0];
        for (const Dbm& d : fm) {
            dbm_convex_union(hull.data(), d.data(), n);
        }
        EXPECT_EQ(membersOf(f)[0], hull);
        EXPECT_EQ(membersOf(snapshot), fm);
    }
}

TEST_P(FedSetProperty, TestsAgreeWithInclusionOnTheGrid)
{
    for (int trial = 0; trial < 40; ++trial) {
        const std::vector<Dbm> fm = members();
        const std::vector<Dbm> gm = members();
        const fed_t f = fed(fm);
        const fed_t g = fed(gm);
        const Dbm c = zone();

        // Member-wise relation: each member inside a single member of the other.
        auto eachInSome = [&](const std::vector<Dbm>& as, const std::vector<Dbm>& bs) {
            for (const Dbm& a : as) {
                bool inside = false;
                for (const Dbm& b : bs) {
                    inside = inside || zoneInZone(grid, a, b);
                }
                if (!inside) {
                    return false;
                }
            }
            return true;
        };
        const relation_t r = f.relation(g);
        const relation_t rc = f.relationRaw(c.data(), n);
        const bool subsetRaw = std::all_of(fm.begin(), fm.end(), [&](const Dbm& a) { return zoneInZone(grid, a, c); });
        const bool supersetRaw =
            std::any_of(fm.begin(), fm.end(), [&](const Dbm& a) { return zoneInZone(grid, c, a); });
        const bool meet = std::any_of(fm.begin(), fm.end(), [&](const Dbm& a) {
            return std::any_of(gm.begin(), gm.end(), [&](const Dbm& b) { return zonesMeet(grid, a, b); });
        });
        const bool inOne = std::any_of(fm.begin(), fm.end(), [&](const Dbm& a) { return zoneInZone(grid, c, a); });
        if (exact) {
            EXPECT_EQ((r & relation_subset) != 0, eachInSome(fm, gm));
            EXPECT_EQ((r & relation_superset) != 0, eachInSome(gm, fm));
            EXPECT_EQ((rc & relation_subset) != 0, subsetRaw);
            EXPECT_EQ((rc & relation_superset) != 0, supersetRaw && !fm.empty());
            EXPECT_EQ(f.intersects(g), meet);
            EXPECT_EQ(f.memberContains(zoneOf(c)), inOne);
        } else {
            // A coarse grid may miss points, never invent them.
            if ((r & relation_subset) != 0) {
                EXPECT_TRUE(eachInSome(fm, gm));
            }
            if (meet) {
                EXPECT_TRUE(f.intersects(g));
            }
        }

        // dropIncludedIn keeps exactly the members not inside C.
        fed_t d = f;
        const bool none = d.dropIncludedIn(c.data(), n);
        std::vector<Dbm> kept;
        bool strictly = false;
        for (auto it = fm.rbegin(); it != fm.rend(); ++it) {  // the copy on write reverses
            const relation_t m = dbm_relation(it->data(), c.data(), n);
            if ((m & relation_subset) == 0) {
                kept.push_back(*it);
            }
            strictly = strictly || m == relation_superset;
        }
        EXPECT_EQ(membersOf(d), kept);
        EXPECT_EQ(none, !strictly);
        EXPECT_EQ(membersOf(f), fm);
    }
}

INSTANTIATE_TEST_SUITE_P(Dimensions, FedSetProperty, ::testing::Values(2u, 3u, 4u));

}  // namespace
