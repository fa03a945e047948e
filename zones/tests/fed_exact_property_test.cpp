// Property checks of the exact federation operations on random federations of one to three
// clocks against brute force over grid points: union by appending and merging, intersection,
// subtraction, the difference of two zones, exact inclusion and relation, merging at every
// level, and safe predecessors (with and without an invariant).
//
// Grids have scale n (the dimension) and reach (n - 1) * (maxConst + 1): every non-empty
// zone with integer constants up to maxConst has a valuation whose coordinates are
// multiples of 1 / n within that range, so a non-empty difference always shows on the grid
// and the inclusion tests are compared exactly.
#include <gtest/gtest.h>

#include <functional>

#include "zones/tests/fed_grid_testing.h"

namespace {

using namespace dbm;
using namespace dbm::testing;

struct Setting
{
    uint32_t n;
    int32_t maxConst;
    int rounds;
};

void PrintTo(const Setting& s, std::ostream* out)
{
    *out << "dimension " << s.n;
}

class ExactOperations : public ::testing::TestWithParam<Setting>
{
protected:
    Grid grid() const
    {
        const Setting& s = GetParam();
        return Grid{s.n, static_cast<int32_t>(s.n), static_cast<int32_t>(s.n - 1) * (s.maxConst + 1)};
    }

    // Random members; now and then a copy of an earlier one, so that equal and shared
    // members occur.
    std::vector<Dbm> members(int count)
    {
        const Setting& s = GetParam();
        std::vector<Dbm> out;
        for (int k = 0; k < count; ++k) {
            if (!out.empty() && random.chance(0.15)) {
                out.push_back(out[static_cast<size_t>(random.uniform(0, static_cast<int32_t>(out.size()) - 1))]);
            } else {
                out.push_back(random.closedZone(s.n, s.maxConst, 2 + random.uniform(0, 4)));
            }
        }
        return out;
    }

    // The federation denotes exactly the points of expected and keeps its invariants.
    void expectDenotes(const fed_t& f, const std::function<bool(const Point&)>& expected, const std::string& what)
    {
        ASSERT_EQ(brokenInvariant(f), "") << what;
        const Grid g = grid();
        const std::vector<Dbm> held = membersOf(f);
        const auto diff = firstDisagreement(
            g, [&](const Point& p) { return inAny(held, p, g.scale); }, expected);
        ASSERT_FALSE(diff) << what << " " << *diff;
    }

    bool subsetOnGrid(const std::vector<Dbm>& a, const std::vector<Dbm>& b)
    {
        const Grid g = grid();
        return !anyPoint(g, [&](const Point& p) { return inAny(a, p, g.scale) && !inAny(b, p, g.scale); });
    }

    RandomZones random{31337};
};

TEST_P(ExactOperations, UnionIntersectionAndSubtraction)
{
    const int32_t scale = grid().scale;
    for (int round = 0; round < GetParam().rounds; ++round) {
        const std::vector<Dbm> a = members(1 + random.uniform(0, 3));
        const std::vector<Dbm> b = members(1 + random.uniform(0, 2));
        const std::string at = "round " + std::to_string(round);
        auto inA = [&](const Point& p) { return inAny(a, p, scale); };
        auto inB = [&](const Point& p) { return inAny(b, p, scale); };

        fed_t u = fedOf(a);
        fed_t other = fedOf(b);
        u.appendAndMerge(other);
        expectDenotes(
            u, [&](const Point& p) { return inA(p) || inB(p); }, at + " union");

        fed_t i = fedOf(a);
        i.intersectFed(fedOf(b));
        expectDenotes(
            i, [&](const Point& p) { return inA(p) && inB(p); }, at + " intersection");

        fed_t d = fedOf(a);
        d.subtractFed(fedOf(b));
        expectDenotes(
            d, [&](const Point& p) { return inA(p) && !inB(p); }, at + " subtraction");

        // B holding one of A's own blocks: shared blocks count as equal zones.
        const fed_t fa = fedOf(a);
        fed_t withShared = fedOf(b);
        withShared.addZone(*fa.begin());
        const std::vector<Dbm> bShared = membersOf(withShared);
        fed_t ds = fa;
        ds.subtractFed(withShared);
        expectDenotes(
            ds, [&](const Point& p) { return inA(p) && !inAny(bShared, p, scale); },
            at + " subtraction with a shared block");
        fed_t is = fa;
        is.intersectFed(withShared);
        expectDenotes(
            is, [&](const Point& p) { return inA(p) && inAny(bShared, p, scale); },
            at + " intersection with a shared block");

        fed_t dz = fedOf(a);
        dz.subtractZone(zoneOf(b.front()));
        expectDenotes(
            dz, [&](const Point& p) { return inA(p) && !contains(b.front(), p, scale); }, at + " zone subtraction");

        const fed_t diff = fed_t::fromDifference(zoneOf(a.front()), zoneOf(b.front()));
        expectDenotes(
            diff, [&](const Point& p) { return contains(a.front(), p, scale) && !contains(b.front(), p, scale); },
            at + " difference of zones");
        // The pieces of one difference are pairwise disjoint.
        const std::vector<Dbm> pieces = membersOf(diff);
        for (size_t x = 0; x < pieces.size(); ++x) {
            for (size_t y = x + 1; y < pieces.size(); ++y) {
                EXPECT_FALSE(dbm_have_intersection(pieces[x].data(), pieces[y].data(), pieces[x].n)) << at;
            }
        }
    }
}

TEST_P(ExactOperations, InclusionAndRelation)
{
    for (int round = 0; round < GetParam().rounds; ++round) {
        std::vector<Dbm> a = members(1 + random.uniform(0, 2));
        std::vector<Dbm> b = members(1 + random.uniform(0, 3));
        // Make inclusion likely: b also holds a cover of some of a's members.
        if (random.chance(0.5)) {
            b.push_back(a.front());
        }
        if (random.chance(0.3)) {
            const fed_t rest = fed_t::fromDifference(zoneOf(a.back()), zoneOf(b.front()));
            std::vector<Dbm> split = membersOf(rest);
            b.insert(b.end(), split.begin(), split.end());
        }
        const fed_t fa = fedOf(a);
        const fed_t fb = fedOf(b);
        const bool aInB = subsetOnGrid(a, b);
        const bool bInA = subsetOnGrid(b, a);
        EXPECT_EQ(fa.isSubsetOf(fb), aInB) << "round " << round;
        EXPECT_EQ(fb.isSubsetOf(fa), bInA) << "round " << round;
        EXPECT_EQ(fa.exactRelation(fb), (aInB ? relation_subset : 0u) | (bInA ? relation_superset : 0u))
            << "round " << round;
        EXPECT_EQ(fed_t::zoneIncludedIn(zoneOf(a.front()), fb), subsetOnGrid({a.front()}, b)) << "round " << round;
        // The member-wise relation never claims more than the exact one.
        const relation_t memberWise = fa.relation(fb);
        EXPECT_EQ(memberWise & fa.exactRelation(fb), memberWise) << "round " << round;
    }
}

TEST_P(ExactOperations, MergingKeepsThePointSet)
{
    const int32_t scale = grid().scale;
    for (int round = 0; round < GetParam().rounds; ++round) {
        const std::vector<Dbm> a = members(2 + random.uniform(0, 4));
        for (int level = 0; level <= 2; ++level) {
            fed_t f = fedOf(a);
            const uint64_t start = static_cast<uint64_t>(random.uniform(0, static_cast<int32_t>(a.size())));
            f.makeUnique()->mergeByHull(GetParam().n, start, level);
            EXPECT_LE(f.size(), a.size());
            expectDenotes(
                f, [&](const Point& p) { return inAny(a, p, scale); },
                "round " + std::to_string(round) + " level " + std::to_string(level));
        }
    }
}

TEST_P(ExactOperations, SafePredecessorAgreesWithDelays)
{
    const Setting& s = GetParam();
    const int32_t scale = grid().scale;
    for (int round = 0; round < s.rounds; ++round) {
        const std::vector<Dbm> good = members(1 + random.uniform(0, 2));
        const std::vector<Dbm> bad = members(random.uniform(0, 3));
        fed_t g = fedOf(good);
        g.safePredecessor(bad.empty() ? fed_t(s.n) : fedOf(bad));
        expectDenotes(
            g, [&](const Point& p) { return safeByBruteForce(good, bad, p, scale, s.maxConst); },
            "round " + std::to_string(round));
    }
}

TEST_P(ExactOperations, SafePredecessorWithinAnInvariant)
{
    // The invariant is closed under the past and the goal lies inside it, as in the game
    // solver; then the result is the plain one within the invariant.
    const Setting& s = GetParam();
    const int32_t scale = grid().scale;
    for (int round = 0; round < s.rounds; ++round) {
        zone_t invariantZone = zoneOf(random.closedZone(s.n, s.maxConst, 3, false));
        invariantZone.past();
        const Dbm invariant = boundsOf(invariantZone);
        fed_t g = fedOf(members(1 + random.uniform(0, 2)));
        g.intersectRaw(invariant.data());
        if (g.isEmpty()) {
            continue;
        }
        const std::vector<Dbm> good = membersOf(g);
        const std::vector<Dbm> bad = members(1 + random.uniform(0, 2));
        if (bad.size() == 1) {
            g.safePredecessorZone(zoneOf(bad.front()), invariant.data());
        } else {
            g.safePredecessor(fedOf(bad), invariant.data());
        }
        expectDenotes(
            g,
            [&](const Point& p) {
                return contains(invariant, p, scale) && safeByBruteForce(good, bad, p, scale, s.maxConst);
            },
            "round " + std::to_string(round));
    }
}

INSTANTIATE_TEST_SUITE_P(Dimensions, ExactOperations,
                         ::testing::Values(Setting{2, 4, 60}, Setting{3, 4, 60}, Setting{4, 2, 6}));

}  // namespace
