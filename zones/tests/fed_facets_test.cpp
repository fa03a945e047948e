// Lower facets of federations and the split extrapolation that keeps members on their side
// of diagonal constraints, against point-wise oracles on a grid.
#include <gtest/gtest.h>

#include <array>

#include "zones/extrapolation.h"
#include "zones/tests/fed_grid_testing.h"

namespace fed_facets_test {
namespace {

using namespace dbm;
using namespace dbm::testing;

const NamedClocks clocks({"t(0)", "x", "y", "z"});

TEST(LowerFacets, OneClock)
{
    EXPECT_EQ(fedOf(2, {{leq(0, 1, -2), leq(1, 0, 4)}}).lowerFacets().toString(clocks), "(x==2)");
    EXPECT_EQ(fedOf(2, {{lss(0, 1, -2), leq(1, 0, 4)}}).lowerFacets().toString(clocks), "false");
    // Two members: the face x = 3 of the second lies inside the first, whose lower bound
    // made strict still contains it.
    EXPECT_EQ(fedOf(2, {{leq(0, 1, -2), leq(1, 0, 4)}, {leq(0, 1, -3), leq(1, 0, 6)}}).lowerFacets().toString(clocks),
              "(x==2)");
}

TEST(LowerFacets, SpecialOperandsShareTheBody)
{
    const fed_t empty(3);
    EXPECT_TRUE(empty.lowerFacets().sameAs(empty));
    zone_t unit(1);
    unit.setInit();
    const fed_t one(unit);
    EXPECT_TRUE(one.lowerFacets().sameAs(one));
}

// p lies on a face of some member where a clock other than ignored equals its non-strict
// lower bound, and (with several members) inside no member whose lower bounds, but those of
// ignored, are all made strict.
bool onLowerFacet(const std::vector<Dbm>& members, const Point& p, int32_t scale, uint32_t ignored = 0)
{
    bool onFace = false;
    for (const Dbm& m : members) {
        if (!contains(m, p, scale)) {
            continue;
        }
        for (uint32_t i = 1; i < m.n; ++i) {
            onFace = onFace || (i != ignored && !isStrict(m(0, i)) && p[i] == -int64_t{constantOf(m(0, i))} * scale);
        }
    }
    if (!onFace || members.size() < 2) {
        return onFace;
    }
    for (Dbm m : members) {
        for (uint32_t i = 1; i < m.n; ++i) {
            if (i != ignored) m(0, i) &= ~1;
        }
        if (contains(m, p, scale)) {
            return false;
        }
    }
    return true;
}

TEST(LowerFacets, AgreesWithFacesOnRandomFederations)
{
    RandomZones random(20240611);
    for (int round = 0; round < 60; ++round) {
        const uint32_t n = round % 2 == 0 ? 2 : 3;
        const Grid grid{n, static_cast<int32_t>(n), 8};
        const std::vector<Dbm> members = randomMembers(random, n, 1 + round % 3, 4, 4);
        // Every other round leaves the last clock's faces out.
        const uint32_t ignored = round % 4 < 2 ? 0 : n - 1;
        const fed_t facets = fedOf(members).lowerFacets(ignored);
        EXPECT_EQ(brokenInvariant(facets), "");
        const std::vector<Dbm> result = membersOf(facets);
        const auto diff = firstDisagreement(
            grid, [&](const Point& p) { return inAny(result, p, grid.scale); },
            [&](const Point& p) { return onLowerFacet(members, p, grid.scale, ignored); });
        ASSERT_FALSE(diff) << "round " << round << " ignoring " << ignored << " " << *diff;
    }
}

// Every non-empty combination of sides of the constraints within a member, extrapolated and
// cut back to those sides.
std::vector<Dbm> splitOracle(const std::vector<Dbm>& members, const std::vector<clock_constraint_t>& constraints,
                             const int32_t* max)
{
    std::vector<Dbm> out;
    for (const Dbm& m : members) {
        for (uint32_t mask = 0; mask < (1u << constraints.size()); ++mask) {
            Constraints sides;
            for (size_t k = 0; k < constraints.size(); ++k) {
                const clock_constraint_t& c = constraints[k];
                sides.push_back((mask >> k) & 1 ? c : clock_constraint_t{c.j, c.i, 1 - c.value});
            }
            Dbm piece = m;
            for (const clock_constraint_t& s : sides) {
                piece(s.i, s.j) = std::min(piece(s.i, s.j), s.value);
            }
            if (!reference::closeAll(piece.data(), piece.n) || isEmptyDbm(piece)) {
                continue;
            }
            dbm_extrapolate_max(piece.data(), piece.n, max);
            for (const clock_constraint_t& s : sides) {
                piece(s.i, s.j) = std::min(piece(s.i, s.j), s.value);
            }
            if (reference::closeAll(piece.data(), piece.n) && !isEmptyDbm(piece)) {
                out.push_back(piece);
            }
        }
    }
    return out;
}

TEST(SplitExtrapolateMax, DiagonalSideSurvivesExtrapolation)
{
    // x, y in [0,4] with x - y < 1. Extrapolation by constants 0 drops every bound, the
    // diagonal one too; the zone's side of the constraint is restored afterwards.
    fed_t f = fedOf(3, {{leq(1, 0, 4), leq(2, 0, 4), lss(1, 2, 1)}});
    const std::array<clock_constraint_t, 1> diagonals{lss(1, 2, 1)};
    const std::array<int32_t, 3> max{0, 0, 0};
    f.splitExtrapolateMax(diagonals, max.data());
    EXPECT_EQ(f.toString(clocks), "(x-y<1)");

    fed_t plain = fedOf(3, {{leq(1, 0, 4), leq(2, 0, 4), lss(1, 2, 1)}});
    plain.splitExtrapolateMax({}, max.data());
    EXPECT_EQ(plain.toString(clocks), "true");
}

TEST(SplitExtrapolateMax, SplitsAZoneOnBothSides)
{
    // The square [0,4]^2 meets both sides of x - y < 1: the halves are extrapolated apart.
    fed_t f = fedOf(3, {{leq(1, 0, 4), leq(2, 0, 4)}});
    const std::array<clock_constraint_t, 1> diagonals{lss(1, 2, 1)};
    const std::array<int32_t, 3> max{0, 3, 3};
    f.splitExtrapolateMax(diagonals, max.data());
    EXPECT_EQ(brokenInvariant(f), "");
    const std::vector<Dbm> expected =
        splitOracle({closedFrom(3, {leq(1, 0, 4), leq(2, 0, 4)})}, {diagonals[0]}, max.data());
    ASSERT_EQ(expected.size(), 2u);
    const Grid grid{3, 2, 8};
    const std::vector<Dbm> result = membersOf(f);
    const auto diff = firstDisagreement(
        grid, [&](const Point& p) { return inAny(result, p, grid.scale); },
        [&](const Point& p) { return inAny(expected, p, grid.scale); });
    EXPECT_FALSE(diff) << *diff;
}

TEST(SplitExtrapolateMax, EmptyFederationStaysEmpty)
{
    fed_t f(3);
    const std::array<clock_constraint_t, 1> diagonals{lss(1, 2, 1)};
    const std::array<int32_t, 3> max{0, 2, 2};
    f.splitExtrapolateMax(diagonals, max.data());
    EXPECT_TRUE(f.isEmpty());
}

TEST(SplitExtrapolateMax, AgreesWithSplittingEverySideCombination)
{
    RandomZones random(77);
    for (int round = 0; round < 40; ++round) {
        const uint32_t n = 3 + round % 2;
        const Grid grid{n, 2, 7};
        const std::vector<Dbm> members = randomMembers(random, n, 1 + round % 3, 5, 5);
        std::vector<clock_constraint_t> diagonals;
        for (int k = 0; k < 1 + round % 2; ++k) {
            const uint32_t i = 1 + static_cast<uint32_t>(random.uniform(0, static_cast<int32_t>(n) - 2));
            const uint32_t j = 1 + (i % (n - 1));
            const int32_t c = random.uniform(-2, 2);
            diagonals.push_back(random.chance(0.5) ? leq(i, j, c) : lss(i, j, c));
        }
        std::vector<int32_t> max(n, 0);
        for (uint32_t k = 1; k < n; ++k) {
            max[k] = random.uniform(0, 4);
        }
        fed_t f = fedOf(members);
        f.splitExtrapolateMax(diagonals, max.data());
        EXPECT_EQ(brokenInvariant(f), "");
        const std::vector<Dbm> expected = splitOracle(members, diagonals, max.data());
        const std::vector<Dbm> result = membersOf(f);
        const auto diff = firstDisagreement(
            grid, [&](const Point& p) { return inAny(result, p, grid.scale); },
            [&](const Point& p) { return inAny(expected, p, grid.scale); });
        ASSERT_FALSE(diff) << "round " << round << " " << *diff;
    }
}

}  // namespace
}  // namespace fed_facets_test
