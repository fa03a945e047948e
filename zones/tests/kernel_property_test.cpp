// The kernel against brute force: random small DBMs, every operation's result compared
// point by point with the operation's meaning evaluated on a grid of clock valuations.
//
// With k clocks and integer constants up to C, a grid of step 1/(k+1) over [0, kC + 1]
// meets every region of a zone, so on it equal membership means equal zones and a missing
// witness means inclusion ("exact" grids). The four-clock grid (integers and half-integers
// only) is not exact: there only the point-by-point comparisons and the one-sided
// consequences are checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <tuple>

#include "zones/clock_ops.h"
#include "zones/dbm.h"
#include "zones/extrapolation.h"
#include "zones/internal/closure_contract.h"
#include "zones/tests/dbm_testing.h"
#include "zones/tests/lane_width.h"
#include "zones/zone.h"

namespace {

using namespace dbm;
using namespace dbm::testing;

struct GridSetup
{
    uint32_t n;        // dimension
    int32_t maxConst;  // constants in [-maxConst, maxConst]
    int32_t scale;
    int32_t range;
    bool exact;
    int cases;
};

void PrintTo(const GridSetup& s, std::ostream* out)
{
    *out << "dimension " << s.n;
}

class KernelProperty : public ::testing::TestWithParam<GridSetup>
{
protected:
    const GridSetup setup = GetParam();
    const Grid grid{setup.n, setup.scale, setup.range};
    RandomZones random{static_cast<uint32_t>(4242 + GetParam().n)};

    bool in(const Dbm& d, const Point& p) const { return contains(d, p, setup.scale); }

    Dbm zone() { return random.closedZone(setup.n, setup.maxConst, random.uniform(0, 2 * static_cast<int>(setup.n))); }
    uint32_t clock() { return static_cast<uint32_t>(random.uniform(1, static_cast<int32_t>(setup.n) - 1)); }

    // The result must equal the oracle on every grid point and be closed.
    template <class Oracle>
    void expectZone(const char* what, const Dbm& input, const Dbm& result, Oracle&& oracle, bool closed = true)
    {
        const auto mismatch = firstDisagreement(
            grid, [&](const Point& p) { return in(result, p); }, oracle);
        ASSERT_FALSE(mismatch.has_value())
            << what << " " << *mismatch << "\n input  " << text(input) << "\n result " << text(result);
        if (closed) {
            ASSERT_TRUE(isClosed(result))
                << what << " not closed\n input  " << text(input) << "\n result " << text(result);
        }
    }

    // The kernel's emptiness verdict against the grid.
    template <class Oracle>
    void expectVerdict(const char* what, bool nonEmpty, Oracle&& oracle, const std::string& context)
    {
        const bool gridHasPoint = anyPoint(grid, oracle);
        if (!nonEmpty) {
            ASSERT_FALSE(gridHasPoint) << what << " said empty\n" << context;
        } else if (setup.exact) {
            ASSERT_TRUE(gridHasPoint) << what << " said non-empty\n" << context;
        }
    }
};

TEST_P(KernelProperty, ConstrainAndClose)
{
    for (int round = 0; round < setup.cases; ++round) {
        const auto cs = random.constraints(setup.n, setup.maxConst, random.uniform(0, 5));
        const Dbm before = random.chance(0.5) ? Dbm(setup.n) : zone();
        Dbm d = before;
        const bool nonEmpty = dbm_constrain_n(d.data(), setup.n, cs.data(), cs.size());
        auto oracle = [&](const Point& p) { return in(before, p) && satisfiesAll(cs, p, setup.scale); };
        expectVerdict("constrain", nonEmpty, oracle, text(before));
        if (nonEmpty) {
            expectZone("constrain", before, d, oracle);
        } else {
            ASSERT_TRUE(d(0, 0) == -1 || isEmptyDbm(d));
        }
    }
}

TEST_P(KernelProperty, IntersectionRelationAndUnion)
{
    for (int round = 0; round < setup.cases; ++round) {
        const Dbm a = zone();
        // Half of the pairs are related by construction.
        Dbm b = zone();
        if (random.chance(0.3)) {
            b = a;
            const auto cs = random.constraints(setup.n, setup.maxConst, 1);
            if (!dbm_constrain_n(b.data(), setup.n, cs.data(), cs.size())) {
                b = a;
            }
        }
        const std::string context = " a " + text(a) + "\n b " + text(b);

        Dbm both = a;
        const bool nonEmpty = dbm_intersect(both.data(), b.data(), setup.n);
        auto inBoth = [&](const Point& p) { return in(a, p) && in(b, p); };
        expectVerdict("intersect", nonEmpty, inBoth, context);
        ASSERT_EQ(dbm_have_intersection(a.data(), b.data(), setup.n), nonEmpty) << context;
        if (nonEmpty) {
            expectZone("intersect", a, both, inBoth);
        }

        bool aInB = true;
        bool bInA = true;
        forEachPoint(grid, [&](const Point& p) {
            const bool pa = in(a, p);
            const bool pb = in(b, p);
            aInB = aInB && (!pa || pb);
            bInA = bInA && (!pb || pa);
        });
        const relation_t r = dbm_relation(a.data(), b.data(), setup.n);
        if (setup.exact) {
            ASSERT_EQ(r, (aInB ? relation_subset : 0u) | (bInA ? relation_superset : 0u)) << context;
        } else {
            ASSERT_TRUE(!(r & relation_subset) || aInB) << context;
            ASSERT_TRUE(!(r & relation_superset) || bInA) << context;
        }
        ASSERT_EQ(dbm_is_subset(a.data(), b.data(), setup.n), (r & relation_subset) != 0) << context;

        Dbm hull = a;
        dbm_convex_union(hull.data(), b.data(), setup.n);
        ASSERT_TRUE(isClosed(hull)) << context;
        const auto outside = firstDisagreement(
            grid, [&](const Point& p) { return in(hull, p) || !(in(a, p) || in(b, p)); },
            [](const Point&) { return true; });
        ASSERT_FALSE(outside.has_value()) << "hull misses " << *outside << "\n" << context;
    }
}

TEST_P(KernelProperty, DelayAndPast)
{
    for (int round = 0; round < setup.cases; ++round) {
        const Dbm a = zone();
        Dbm up = a;
        dbm_delay(up.data(), setup.n);
        expectZone("delay", a, up, [&](const Point& p) { return reachableByTime(a, p, -1, setup.scale); });

        Dbm down = a;
        dbm_past_from(down.data(), setup.n, 1);
        expectZone("past", a, down, [&](const Point& p) { return reachableByTime(a, p, +1, setup.scale); });

        // From a later clock only the lower bounds of clocks from there on change.
        const uint32_t first = static_cast<uint32_t>(random.uniform(1, static_cast<int32_t>(setup.n)));
        Dbm partial = a;
        dbm_past_from(partial.data(), setup.n, first);
        Dbm expected = a;
        for (uint32_t j = first; j < setup.n; ++j) {
            expected(0, j) = down(0, j);
        }
        ASSERT_EQ(partial, expected) << "first clock " << first << "\n" << text(a);
    }
}

// With stopped clocks the exact time successors are no zone in general (a running clock
// moves with a stopped one's distance to the running clocks' own lower bounds), so the
// kernel's results must contain every reachable valuation, and with no clock stopped they
// must be exact.
TEST_P(KernelProperty, StoppedClocks)
{
    for (int round = 0; round < setup.cases; ++round) {
        const Dbm a = zone();
        uint32_t stoppedSet[kMaxTouchedWords] = {};
        std::vector<bool> stopped(setup.n, false);
        const bool none = random.chance(0.2);
        for (uint32_t k = 1; k < setup.n; ++k) {
            if (!none && random.chance(0.4)) {
                stopped[k] = true;
                touchClock(stoppedSet, k);
            }
        }
        Dbm up = a;
        dbm_delay_stopped(up.data(), setup.n, stoppedSet);
        Dbm down = a;
        dbm_past_stopped(down.data(), setup.n, stoppedSet);
        auto successor = [&](const Point& p) { return reachableByTime(a, p, -1, setup.scale, stopped); };
        auto predecessor = [&](const Point& p) { return reachableByTime(a, p, +1, setup.scale, stopped); };
        if (none) {
            expectZone("delay with no stopped clock", a, up, successor);
            expectZone("past with no stopped clock", a, down, predecessor, false);
            continue;
        }
        for (const auto& [what, result, oracle] :
             {std::tuple{"delay with stopped clocks", &up, std::function<bool(const Point&)>(successor)},
              std::tuple{"past with stopped clocks", &down, std::function<bool(const Point&)>(predecessor)}}) {
            const auto missing = firstDisagreement(
                grid, [&, result = result, &oracle = oracle](const Point& p) { return !oracle(p) || in(*result, p); },
                [](const Point&) { return true; });
            ASSERT_FALSE(missing.has_value()) << what << " misses a valuation " << *missing << "\n input  " << text(a)
                                              << "\n result " << text(*result);
        }
        ASSERT_TRUE(isClosed(up)) << text(a) << "\n" << text(up);
    }
}

TEST_P(KernelProperty, ClockUpdates)
{
    for (int round = 0; round < setup.cases; ++round) {
        const Dbm a = zone();
        const uint32_t k = clock();
        const int32_t v = random.uniform(0, setup.maxConst + 1);
        const int64_t scaled = int64_t{v} * setup.scale;

        Dbm assigned = a;
        dbm_assign_value(assigned.data(), setup.n, k, v);
        expectZone("assign value", a, assigned,
                   [&](const Point& p) { return p[k] == scaled && someValueFor(a, p, k, setup.scale); });

        Dbm released = a;
        dbm_release_clock(released.data(), setup.n, k);
        expectZone("release", a, released, [&](const Point& p) { return someValueFor(a, p, k, setup.scale); });

        if (setup.n > 2) {
            uint32_t j = clock();
            while (j == k) {
                j = clock();
            }
            Dbm copied = a;
            dbm_assign_clock(copied.data(), setup.n, k, j);
            expectZone("assign clock", a, copied,
                       [&](const Point& p) { return p[k] == p[j] && someValueFor(a, p, k, setup.scale); });

            Dbm swapped = a;
            dbm_swap_clocks(swapped.data(), setup.n, k, j);
            expectZone("swap", a, swapped, [&](const Point& p) {
                Point q = p;
                std::swap(q[k], q[j]);
                return in(a, q);
            });
        }
    }
}

TEST_P(KernelProperty, LowerBoundShaping)
{
    for (int round = 0; round < setup.cases; ++round) {
        const Dbm a = zone();
        Dbm strict = a;
        const bool nonEmpty = dbm_strict_lower_bounds(strict.data(), setup.n);
        auto oracle = [&](const Point& p) {
            for (uint32_t j = 1; j < setup.n; ++j) {
                if (!satisfies(-p[j], a(0, j) & ~1, setup.scale)) {
                    return false;
                }
            }
            return in(a, p);
        };
        expectVerdict("strict lower bounds", nonEmpty, oracle, text(a));
        if (nonEmpty) {
            expectZone("strict lower bounds", a, strict, oracle);
        } else {
            ASSERT_TRUE(strict(0, 0) == -1 || isEmptyDbm(strict));
        }

        // Weakening keeps every constant, only drops strictness in column k, stays closed,
        // and only adds points.
        const uint32_t k = static_cast<uint32_t>(random.uniform(0, static_cast<int32_t>(setup.n) - 1));
        Dbm weak = a;
        dbm_weaken_lower(weak.data(), setup.n, k);
        for (uint32_t i = 0; i < setup.n; ++i) {
            for (uint32_t j = 0; j < setup.n; ++j) {
                ASSERT_EQ(weak(i, j), j == k ? (a(i, j) | (weak(i, j) & 1)) : a(i, j)) << text(a);
            }
        }
        ASSERT_TRUE(isClosed(weak)) << text(a) << "\n" << text(weak);
    }
}

TEST_P(KernelProperty, ExtrapolationsWidenAndStayClosed)
{
    for (int round = 0; round < setup.cases; ++round) {
        const Dbm a = zone();
        std::vector<int32_t> max(setup.n, 0), lower(setup.n, 0), upper(setup.n, 0);
        for (uint32_t k = 1; k < setup.n; ++k) {
            max[k] = random.chance(0.1) ? kConstantMinusInfinity : random.uniform(-1, setup.maxConst);
            lower[k] = random.chance(0.1) ? kConstantMinusInfinity : random.uniform(-1, setup.maxConst);
            upper[k] = lower[k] == kConstantMinusInfinity ? kConstantMinusInfinity : random.uniform(-1, setup.maxConst);
        }
        struct Variant
        {
            const char* name;
            Dbm result;
        };
        Variant variants[] = {{"max", a}, {"diagonal max", a}, {"diagonal lu", a}};
        dbm_extrapolate_max(variants[0].result.data(), setup.n, max.data());
        dbm_extrapolate_diag_max(variants[1].result.data(), setup.n, max.data());
        dbm_extrapolate_diag_lu(variants[2].result.data(), setup.n, lower.data(), upper.data());
        for (const Variant& v : variants) {
            ASSERT_TRUE(dbm_is_subset(a.data(), v.result.data(), setup.n)) << v.name << "\n" << text(a);
            ASSERT_TRUE(isClosed(v.result)) << v.name << "\n " << text(a) << "\n " << text(v.result);
        }
    }
}

// Intersection is constraining by every entry of the other DBM in row-major order: same
// verdict, same matrix (marker included), for every dimension and vector tail.
TEST(KernelEquivalence, IntersectIsConstrainingByEveryEntry)
{
    RandomZones random(99);
    for (int round = 0; round < 600; ++round) {
        const uint32_t n = static_cast<uint32_t>(random.uniform(1, 20));
        const Dbm a = random.closedZone(n, 8, random.uniform(0, 3 * static_cast<int>(n)));
        const Dbm b = random.closedZone(n, 8, random.uniform(0, 3 * static_cast<int>(n)));
        std::vector<clock_constraint_t> entries;
        for (uint32_t i = 0; i < n; ++i) {
            for (uint32_t j = 0; j < n; ++j) {
                entries.push_back({i, j, b(i, j)});
            }
        }
        Dbm intersected = a;
        Dbm constrained = a;
        const bool viaIntersect = dbm_intersect(intersected.data(), b.data(), n);
        const bool viaConstrain = n <= 1 || dbm_constrain_n(constrained.data(), n, entries.data(), entries.size());
        ASSERT_EQ(viaIntersect, viaConstrain) << text(a) << "\n" << text(b);
        ASSERT_EQ(intersected, constrained) << text(a) << "\n" << text(b);
        ASSERT_EQ(viaIntersect, dbm_have_intersection(a.data(), b.data(), n)) << text(a) << "\n" << text(b);
    }
}

// A closed zone for one round of a sweep over every dimension and vector tail: one round in
// ten beyond the vectors of eight.
Dbm sweptZone(RandomZones& random, int round)
{
    const uint32_t n = static_cast<uint32_t>(round % 10 == 0 ? random.uniform(20, 40) : random.uniform(1, 13));
    return random.closedZone(n, 8, random.uniform(0, 3 * static_cast<int>(n)));
}

// Tightenings that share a column (upper bounds, as the invariants of several processes) or
// a row (lower bounds) are closed by one pass through the shared clock: the result must be the
// reference's full closure of the tightened matrix, and the zone that closing after each
// tightening gives, on every dimension and vector tail, at both vector widths; through a
// shared zone handle too.
TEST(KernelEquivalence, ConstrainingOneColumnOrRowIsTheFullClosure)
{
    RandomZones random(150);
    int nonEmpty = 0;
    int empty = 0;
    for (int round = 0; round < 4000; ++round) {
        const LaneWidth lanes(round % 2 == 0 && processorHasAvx2());
        const Dbm before = sweptZone(random, round);
        const uint32_t n = before.n;
        // Shape 0 shares the column, 1 the row, 2 mixes both with a stray constraint.
        const int shape = random.uniform(0, 2);
        const uint32_t shared = static_cast<uint32_t>(random.uniform(0, static_cast<int32_t>(n) - 1));
        std::vector<clock_constraint_t> cs;
        const int count = random.uniform(1, std::min(6, static_cast<int>(n)));
        for (int k = 0; k < count && n > 1; ++k) {
            uint32_t other = static_cast<uint32_t>(random.uniform(0, static_cast<int32_t>(n) - 2));
            other += other >= shared ? 1 : 0;
            const bool column = shape == 0 || (shape == 2 && random.chance(0.8));
            const uint32_t i = column ? other : shared;
            const uint32_t j = column ? shared : other;
            int32_t c = random.uniform(-8, 8);
            c = i == 0 ? -std::abs(c) : j == 0 ? std::abs(c) : c;
            cs.push_back({i, j, random.chance(0.5) ? le(c) : lt(c)});
            if (random.chance(0.15)) {
                cs.push_back(cs.back());  // the same entry twice
            }
        }
        if (shape == 2 && n > 1) {
            cs.push_back(random.constraint(n, 8));
        }

        Dbm full = before;
        Dbm stepwise = before;
        bool fullNonEmpty = true;
        bool stepwiseNonEmpty = true;
        for (const clock_constraint_t& c : cs) {
            full(c.i, c.j) = std::min(full(c.i, c.j), c.value);
            if (stepwiseNonEmpty && c.value < stepwise(c.i, c.j)) {
                stepwise(c.i, c.j) = c.value;
                stepwiseNonEmpty = !contradicts(c.value, stepwise(c.j, c.i));
                if (stepwiseNonEmpty) {
                    reference::closePair(stepwise.data(), n, c.i, c.j);
                }
            }
        }
        fullNonEmpty = reference::closeAll(full.data(), n) && !isEmptyDbm(full);

        Dbm d = before;
        const bool result = dbm_constrain_n(d.data(), n, cs.data(), cs.size());
        ASSERT_EQ(result, fullNonEmpty) << text(before);
        ASSERT_EQ(result, stepwiseNonEmpty) << text(before);
        if (result) {
            ASSERT_EQ(d, full) << text(before);
            ASSERT_EQ(d, stepwise) << text(before);
        }
        nonEmpty += result ? 1 : 0;
        empty += result ? 0 : 1;

        if (n > 1) {
            const auto asDbm = [n](const zone_t& zone) {
                Dbm out(n);
                std::copy(zone.getRaws(), zone.getRaws() + size_t{n} * n, out.b.begin());
                return out;
            };
            zone_t z(before.data(), n);
            const zone_t held = z;
            ASSERT_EQ(z.constrainN(cs.data(), cs.size()), fullNonEmpty) << text(before);
            if (fullNonEmpty) {
                ASSERT_EQ(asDbm(z), full) << text(before);
            }
            ASSERT_EQ(asDbm(held), before);
        }
    }
    EXPECT_GT(nonEmpty, 1000);
    EXPECT_GT(empty, 100);
}

// Several bounds on one column (the upper bounds of a location's invariants after a delay)
// at both vector widths, at every magnitude of the constants: the 8-lane closure computes the
// column row by row while the entries stay within +-2^29 and passes per source beyond, the
// 4-lane one always per source, and both must agree bit for bit. Where no sum can leave the
// encoding, both are the full closure. Dimensions around one and two vectors of eight, and past
// the largest the row-by-row form takes.
TEST(KernelEquivalence, ConstrainingManyBoundsOfOneColumnAgreesAtBothWidths)
{
    if (!processorHasAvx2()) {
        GTEST_SKIP() << "no AVX2";
    }
    struct Magnitude
    {
        int32_t maxConst;
        bool exactSums;  // no sum of two entries reaches past the encoding
    };
    const Magnitude magnitudes[] = {
        {8, true},
        {(1 << 27) - 3, true},
        {(1 << 28) - 1, false},  // raw entries right at the 2^29 border
        {(1 << 28) + 1, false},
        {1 << 29, false},
        {kLargestClockValue - 1, false},
    };
    const auto agree = [](const Dbm& before, const std::vector<clock_constraint_t>& cs) {
        Dbm wide = before;
        Dbm narrow = before;
        bool wideNonEmpty = false;
        bool narrowNonEmpty = false;
        {
            const LaneWidth lanes(true);
            wideNonEmpty = dbm_constrain_n(wide.data(), wide.n, cs.data(), cs.size());
        }
        {
            const LaneWidth lanes(false);
            narrowNonEmpty = dbm_constrain_n(narrow.data(), narrow.n, cs.data(), cs.size());
        }
        EXPECT_EQ(wideNonEmpty, narrowNonEmpty) << text(before);
        if (wideNonEmpty && narrowNonEmpty) {
            EXPECT_EQ(wide, narrow) << text(before);
        }
        return std::make_tuple(wideNonEmpty, wide);
    };

    // A path whose first two entries add up past infinity, which the closure leaves open
    // (x3 - x1 unbounded), and a third entry that brings it back: the passes per source find
    // x3 - x4 through x2 and x1, one pass over the sources at once only the longer path
    // through x2. The new bounds lie within +-2^29 (raw), entries of the rows do not.
    {
        const int32_t x21 = (1 << 29) - (1 << 27);
        const int32_t x32 = (1 << 29) + (1 << 27) + 10;
        const int32_t c1 = 1 - (1 << 28);
        const int32_t c2 = (1 << 27) + 100;
        Dbm before(6);
        before(3, 2) = le(x32);
        before(2, 1) = le(x21);
        ASSERT_TRUE(reference::closeAll(before.data(), 6));
        ASSERT_EQ(before(3, 1), kInfinity);
        // x5, free of the others, makes three sources, enough for the row-by-row form.
        const auto [nonEmpty, after] = agree(before, {{1, 4, le(c1)}, {2, 4, le(c2)}, {5, 4, le(0)}});
        ASSERT_TRUE(nonEmpty);
        EXPECT_EQ(after(3, 4), le(x32 + x21 + c1));
    }

    const uint32_t dimensions[] = {2, 3, 7, 8, 9, 15, 16, 17, 33, 64, 65};
    RandomZones random(151);
    int rowWiseSized = 0;
    for (const Magnitude& magnitude : magnitudes) {
        for (const uint32_t n : dimensions) {
            for (int round = 0; round < 40; ++round) {
                const int32_t m = magnitude.maxConst;
                const Dbm before = random.closedZone(n, m, random.uniform(0, 3 * static_cast<int>(n)));
                const uint32_t j = random.chance(0.7) ? 0 : static_cast<uint32_t>(random.uniform(0, n - 1));
                std::vector<clock_constraint_t> cs;
                for (uint32_t i = 0; i < n; ++i) {
                    if (i == j || !random.chance(0.7)) {
                        continue;
                    }
                    // Near the entry or anywhere in range, so that some tighten and some do not.
                    int32_t c = random.chance(0.5) ? random.uniform(-m, m) : random.uniform(m / 2, m);
                    c = i == 0 ? -std::abs(c) : j == 0 ? std::abs(c) : c;
                    cs.push_back({i, j, random.chance(0.5) ? le(c) : lt(c)});
                }
                rowWiseSized += 2 * cs.size() > 5 * ((n + 7) / 8) && n <= 64 ? 1 : 0;
                const auto [wideNonEmpty, wide] = agree(before, cs);
                ASSERT_FALSE(HasFailure()) << "max " << m;
                if (magnitude.exactSums) {
                    Dbm full = before;
                    for (const clock_constraint_t& c : cs) {
                        full(c.i, c.j) = std::min(full(c.i, c.j), c.value);
                    }
                    const bool fullNonEmpty = reference::closeAll(full.data(), n) && !isEmptyDbm(full);
                    ASSERT_EQ(wideNonEmpty, fullNonEmpty) << text(before);
                    if (fullNonEmpty) {
                        ASSERT_EQ(wide, full) << text(before);
                    }
                }
            }
        }
    }
    EXPECT_GT(rowWiseSized, 1000);
}

// The delay within ceilings (the invariants' upper bounds, taken with the delay in one pass)
// against the delay followed by the reference's full closure of the tightened matrix, on
// every dimension and vector tail, at both vector widths: clocks unbounded, bounded once or
// twice, bounded below their lower bounds (empty), no ceiling at all, and (the last rounds)
// exactly one ceiling, which the kernel passes without its loop over ceilings. The zone
// handle leaves a shared block as it was and ends empty when nothing remains.
TEST(KernelEquivalence, DelayWithinCeilingsIsTheDelayThenTheFullClosure)
{
    RandomZones random(152);
    int nonEmpty = 0;
    int empty = 0;
    for (int round = 0; round < 6000; ++round) {
        const LaneWidth lanes(round % 2 == 0 && processorHasAvx2());
        const Dbm before = sweptZone(random, round);
        const uint32_t n = before.n;
        std::vector<clock_constraint_t> ceilings;
        const double bounded = random.chance(0.2) ? 1.0 : 0.4;
        for (uint32_t k = 1; k < n; ++k) {
            for (int twice = 0; twice < 2 && random.chance(twice == 0 ? bounded : 0.1); ++twice) {
                const int32_t c = random.uniform(0, 9);
                ceilings.push_back({k, 0, random.chance(0.5) ? le(c) : lt(c)});
            }
        }
        std::shuffle(ceilings.begin(), ceilings.end(), random.rng);
        if (round >= 4000 && n > 1) {
            const int32_t c = random.uniform(0, 9);
            ceilings.resize(1, {static_cast<uint32_t>(random.uniform(1, static_cast<int32_t>(n) - 1)), 0,
                                random.chance(0.5) ? le(c) : lt(c)});
        }

        Dbm full = before;
        dbm_delay(full.data(), n);
        for (const clock_constraint_t& c : ceilings) {
            full(c.i, 0) = std::min(full(c.i, 0), c.value);
        }
        const bool fullNonEmpty = reference::closeAll(full.data(), n) && !isEmptyDbm(full);

        Dbm d = before;
        const bool result = dbm_delay_within(d.data(), n, ceilings.data(), ceilings.size());
        ASSERT_EQ(result, fullNonEmpty) << text(before);
        ASSERT_EQ(result, dbm_ceilings_admit(before.data(), ceilings.data(), ceilings.size())) << text(before);
        ASSERT_EQ(d, result ? full : before) << text(before);
        nonEmpty += result ? 1 : 0;
        empty += result ? 0 : 1;

        if (n > 1) {
            zone_t z(before.data(), n);
            const zone_t held = z;
            ASSERT_EQ(z.delayWithin(ceilings.data(), ceilings.size()), fullNonEmpty) << text(before);
            ASSERT_EQ(z.isEmpty(), !fullNonEmpty);
            if (fullNonEmpty) {
                ASSERT_TRUE(std::equal(z.getRaws(), z.getRaws() + size_t{n} * n, full.b.begin())) << text(before);
            }
            ASSERT_TRUE(std::equal(held.getRaws(), held.getRaws() + size_t{n} * n, before.b.begin()));
        }
    }
    EXPECT_GT(nonEmpty, 1000);
    EXPECT_GT(empty, 100);
}

// Ceilings that all share one value (x <= K in every process) take the smallest bound of a
// row and one sum: against the delay and the reference's full closure on every dimension
// 1..24 at both widths, with every clock bounded, some bounded twice, a subset bounded, and
// values from negative (empty) up to the largest clock value. There sums clamp to infinity
// and a closure's result depends on the order of its sums, so the oracle is the general
// pass over ceilings, which a looser second ceiling on a bounded clock selects.
TEST(KernelEquivalence, DelayWithinOneSharedCeilingIsTheDelayThenTheFullClosure)
{
    RandomZones random(153);
    int nonEmpty = 0;
    int clamped = 0;
    for (uint32_t n = 1; n <= 24; ++n) {
        for (int round = 0; round < 120; ++round) {
            const LaneWidth lanes(round % 2 == 0 && processorHasAvx2());
            const Dbm before = random.closedZone(n, 8, random.uniform(0, 3 * static_cast<int>(n)));
            const bool huge = random.chance(0.1);
            const int32_t c = huge ? dbm::kLargestClockValue : random.uniform(-1, 9);
            const raw_bound_t value = random.chance(0.5) ? le(c) : lt(c);
            const double bounded = random.chance(0.5) ? 1.0 : 0.5;
            std::vector<clock_constraint_t> ceilings;
            for (uint32_t k = 1; k < n; ++k) {
                for (int twice = 0; twice < 2 && random.chance(twice == 0 ? bounded : 0.2); ++twice) {
                    ceilings.push_back({k, 0, value});
                }
            }
            std::shuffle(ceilings.begin(), ceilings.end(), random.rng);

            Dbm general = before;
            std::vector<clock_constraint_t> mixed = ceilings;
            if (!ceilings.empty()) {
                mixed.push_back({ceilings[0].i, 0, value + 2});
            }
            const bool generalResult = dbm_delay_within(general.data(), n, mixed.data(), mixed.size());
            Dbm d = before;
            const bool result = dbm_delay_within(d.data(), n, ceilings.data(), ceilings.size());
            ASSERT_EQ(result, generalResult) << text(before);
            ASSERT_EQ(d, general) << text(before);
            if (!huge) {
                Dbm full = before;
                dbm_delay(full.data(), n);
                for (const clock_constraint_t& ceiling : ceilings) {
                    full(ceiling.i, 0) = std::min(full(ceiling.i, 0), ceiling.value);
                }
                const bool fullNonEmpty = reference::closeAll(full.data(), n) && !isEmptyDbm(full);
                ASSERT_EQ(result, fullNonEmpty) << text(before);
                ASSERT_EQ(d, result ? full : before) << text(before);
            }
            nonEmpty += result ? 1 : 0;
            clamped += result && huge && ceilings.size() > 1 ? 1 : 0;
        }
    }
    EXPECT_GT(nonEmpty, 500);
    EXPECT_GT(clamped, 20);
}

// Resetting a clock to 0, the common update (copied from the reference clock's row and
// column), against freeing the clock and pinning it to 0 with the reference closure, on every
// dimension and vector tail; other values too.
TEST(KernelEquivalence, AssigningAValueIsFreeingAndPinning)
{
    RandomZones random(151);
    for (int round = 0; round < 2000; ++round) {
        const uint32_t n = static_cast<uint32_t>(random.uniform(2, 40));
        const Dbm zone = random.closedZone(n, 8, random.uniform(0, 3 * static_cast<int>(n)));
        const uint32_t k = static_cast<uint32_t>(random.uniform(1, static_cast<int32_t>(n) - 1));
        const int32_t v = random.chance(0.7) ? 0 : random.uniform(1, 9);
        Dbm assigned = zone;
        dbm_assign_value(assigned.data(), n, k, v);
        Dbm pinned = zone;
        dbm_release_clock(pinned.data(), n, k);
        pinned(k, 0) = std::min(pinned(k, 0), le(v));
        pinned(0, k) = std::min(pinned(0, k), le(-v));
        ASSERT_TRUE(reference::closeAll(pinned.data(), n));
        ASSERT_EQ(assigned, pinned) << "x" << k << " := " << v << "\n" << text(zone);
    }
}

// The intersection test against closing the entrywise minimum with the scalar reference,
// on zones where disjointness often shows only through cycles over several clocks.
TEST(KernelEquivalence, HaveIntersectionIsExact)
{
    RandomZones random(123);
    int disjoint = 0;
    int disjointWithoutContradictingPair = 0;
    for (int round = 0; round < 3000; ++round) {
        const uint32_t n = static_cast<uint32_t>(random.uniform(2, 9));
        Dbm a = random.closedZone(n, 4, random.uniform(0, 2 * static_cast<int>(n)), false);
        Dbm b = random.closedZone(n, 4, random.uniform(0, 2 * static_cast<int>(n)), false);
        if (n >= 4 && random.chance(0.5)) {
            // A cycle through four or more clocks whose bounds alternate between the zones,
            // with a total weight near zero.
            std::vector<uint32_t> clocks(n);
            std::iota(clocks.begin(), clocks.end(), 0u);
            std::shuffle(clocks.begin(), clocks.end(), random.rng);
            clocks.resize(static_cast<size_t>(random.uniform(2, static_cast<int32_t>(n) / 2)) * 2);
            int32_t total = 0;
            for (size_t k = 0; k < clocks.size(); ++k) {
                const uint32_t i = clocks[k];
                const uint32_t j = clocks[(k + 1) % clocks.size()];
                const int32_t c = k + 1 < clocks.size() ? random.uniform(-3, 3) : random.uniform(-1, 1) - total;
                total += c;
                const clock_constraint_t bound{i, j, random.chance(0.3) ? lt(c) : le(c)};
                Dbm& target = k % 2 == 0 ? a : b;
                Dbm next = target;
                if (dbm_constrain_n(next.data(), n, &bound, 1)) {
                    target = next;
                }
            }
        }
        Dbm both = a;
        for (size_t k = 0; k < both.b.size(); ++k) {
            both.b[k] = std::min(a.b[k], b.b[k]);
        }
        const bool expected = reference::closeAll(both.data(), n) && !isEmptyDbm(both);
        ASSERT_EQ(dbm_have_intersection(a.data(), b.data(), n), expected) << text(a) << "\n" << text(b);
        ASSERT_EQ(dbm_have_intersection(b.data(), a.data(), n), expected) << text(a) << "\n" << text(b);
        if (!expected) {
            ++disjoint;
            bool pair = false;
            for (uint32_t i = 0; i < n; ++i) {
                for (uint32_t j = 0; j < n; ++j) {
                    pair = pair || (isFinite(a(i, j)) && contradicts(a(i, j), b(j, i)));
                }
            }
            disjointWithoutContradictingPair += pair ? 0 : 1;
        }
    }
    // The sample must exercise both ways of being disjoint.
    EXPECT_GT(disjoint, 300);
    EXPECT_GT(disjointWithoutContradictingPair, 10);
}

// Above the dimension where the test intersects a copy, the search runs on the two
// matrices directly.
TEST(KernelEquivalence, HaveIntersectionIsExactInLargeDimensions)
{
    RandomZones random(321);
    auto build = [&](uint32_t n, int count) {
        Dbm d(n);
        for (int k = 0; k < count; ++k) {
            const clock_constraint_t c = random.constraint(n, 4);
            Dbm next = d;
            if (dbm_constrain_n(next.data(), n, &c, 1)) {
                d = next;
            }
        }
        return d;
    };
    int disjoint = 0;
    for (int round = 0; round < 24; ++round) {
        const uint32_t n = static_cast<uint32_t>(random.uniform(129, 140));
        Dbm a = build(n, 60);
        Dbm b = build(n, 60);
        // x_p <= x_q and x_r <= 1 in a, x_q <= x_r and x_p >= c in b: disjoint for c >= 2.
        const uint32_t p = static_cast<uint32_t>(random.uniform(1, 40));
        const uint32_t q = static_cast<uint32_t>(random.uniform(41, 80));
        const uint32_t r = static_cast<uint32_t>(random.uniform(81, 128));
        const int32_t c = random.uniform(0, 3);
        const clock_constraint_t inA[] = {{p, q, le(0)}, {r, 0, le(1)}};
        const clock_constraint_t inB[] = {{q, r, le(0)}, {0, p, le(-c)}};
        if (!dbm_constrain_n(a.data(), n, inA, 2) || !dbm_constrain_n(b.data(), n, inB, 2)) {
            continue;
        }
        Dbm both = a;
        for (size_t k = 0; k < both.b.size(); ++k) {
            both.b[k] = std::min(a.b[k], b.b[k]);
        }
        const bool expected = reference::closeAll(both.data(), n) && !isEmptyDbm(both);
        disjoint += expected ? 0 : 1;
        ASSERT_EQ(dbm_have_intersection(a.data(), b.data(), n), expected) << "round " << round;
        ASSERT_EQ(dbm_have_intersection(b.data(), a.data(), n), expected) << "round " << round;
    }
    EXPECT_GT(disjoint, 5);
}

// The closure check against the reference closure: a closed zone passes, and a zone with one
// entry changed passes exactly when the reference closure leaves it as it is and finds it
// non-empty. The contract's square check passes closed zones and refuses an entry looser
// than the path through the reference clock.
TEST(KernelEquivalence, ClosureCheckIsTheFixedPointOfTheReferenceClosure)
{
    RandomZones random(77);
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        const uint32_t n = static_cast<uint32_t>(random.uniform(1, 7));
        Dbm d = random.closedZone(n, 6, random.uniform(0, 3 * static_cast<int>(n)));
        ASSERT_TRUE(dbm_is_closed(d.data(), n)) << text(d);
        if (random.chance(0.8)) {
            const uint32_t i = static_cast<uint32_t>(random.uniform(0, static_cast<int32_t>(n) - 1));
            const uint32_t j = static_cast<uint32_t>(random.uniform(0, static_cast<int32_t>(n) - 1));
            const int32_t c = random.uniform(-6, 6);
            d(i, j) = random.chance(0.2) ? kInfinity : random.chance(0.5) ? le(c) : lt(c);
        }
        Dbm closed = d;
        const bool expected = reference::closeAll(closed.data(), n) && closed == d;
        refused += expected ? 0 : 1;
        ASSERT_EQ(dbm_is_closed(d.data(), n), expected) << text(d);
    }
    EXPECT_GT(refused, 500);

    int broken = 0;
    for (uint32_t n = 3; n < 40; n += 6) {
        Dbm d = random.closedZone(n, 6, 4 * static_cast<int>(n), false);
        ASSERT_TRUE(internal::meetsClosureContract(d.data(), n)) << text(d);
        for (uint32_t i = 1; i < n; ++i) {
            if (isFinite(d(i, 0))) {
                const uint32_t j = i == 1 ? 2 : 1;
                d(i, j) = kInfinity;
                ASSERT_FALSE(internal::meetsClosureContract(d.data(), n)) << text(d);
                ++broken;
                break;
            }
        }
    }
    EXPECT_GT(broken, 0);
}

INSTANTIATE_TEST_SUITE_P(Grids, KernelProperty,
                         ::testing::Values(GridSetup{2, 4, 2, 5, true, 300}, GridSetup{3, 3, 4, 7, true, 200},
                                           GridSetup{4, 2, 4, 7, true, 40}, GridSetup{5, 2, 2, 4, false, 25}),
                         [](const auto& info) { return "Dim" + std::to_string(info.param.n); });

}  // namespace
