// The vectorised closures against the scalar reference, bit for bit: single rows with
// values at the 32-bit limits, and closures of random DBMs of every tail length.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "zones/dbm.h"
#include "zones/extrapolation.h"
#include "zones/internal/relax.h"
#include "zones/tests/dbm_testing.h"
#include "zones/tests/lane_width.h"
#include "zones/tests/reference_kernel.h"

namespace {

using namespace dbm;
using namespace dbm::testing;

// Runs the kernel's row relaxation and its closures beside the scalar reference on identical
// random inputs and requires equal results. Row tests call the four- or eight-lane template
// directly, while closure tests select the width through LaneWidth and go through the public dbm
// functions. Each comparison starts from two copies of one input, since both sides work in place.
// Eight-lane cases are skipped on processors without AVX2. This generator supplies the bounds for
// the row and full-closure tests, mixing values at the 32-bit limits, arbitrary integers and small
// ordinary values.
raw_bound_t extremeBound(RandomZones& random)
{
    static const raw_bound_t special[] = {
        INT32_MIN,  INT32_MIN + 1, INT32_MIN + 2, -0x7ffffffd, -1,         0,          1,         2,
        0x3fffffff, 0x40000000,    0x40000001,    0x7ffffffb,  0x7ffffffc, 0x7ffffffd, kInfinity, 0x7fffffff};
    switch (random.uniform(0, 3)) {
    case 0: return special[random.uniform(0, 15)];
    case 1: return random.uniform(INT32_MIN, INT32_MAX);
    default: return random.uniform(-40, 40);
    }
}

// AVX2 is enabled for this function alone, so the rest of the test can still run on a processor
// without it. Call it only after processorHasAvx2() has returned true.
[[gnu::target("avx2")]] void relaxRowWide(raw_bound_t* row, const raw_bound_t* pivot, raw_bound_t m, uint32_t n)
{
    internal::relaxRow<8>(row, pivot, m, n);
}

// The parameter chooses the width: true for eight lanes, false for four. The full-closure test at
// the end of the file shares this suite.
class RelaxRow : public ::testing::TestWithParam<bool>
{};

TEST_P(RelaxRow, MatchesScalarReferenceAtTheLimits)
{
    const bool wide = GetParam();
    if (wide && !processorHasAvx2()) {
        GTEST_SKIP() << "no AVX2";
    }
    RandomZones random(11);
    for (int round = 0; round < 20000; ++round) {
        // Lengths 0 to 35 cover the empty row, rows shorter than one vector, and every remainder
        // after full vectors at both widths.
        const uint32_t n = static_cast<uint32_t>(random.uniform(0, 35));
        std::vector<raw_bound_t> row(n), pivot(n);
        for (uint32_t c = 0; c < n; ++c) {
            row[c] = extremeBound(random);
            pivot[c] = extremeBound(random);
        }
        raw_bound_t m;
        // relaxRow requires a finite m, so infinite draws are repeated; the entries of row and
        // pivot may be infinite.
        do {
            m = extremeBound(random);
        } while (isInfinite(m));
        std::vector<raw_bound_t> expected = row;
        reference::relaxRow(expected.data(), pivot.data(), m, n);
        if (wide) {
            relaxRowWide(row.data(), pivot.data(), m, n);
        } else {
            internal::relaxRow<4>(row.data(), pivot.data(), m, n);
        }
        ASSERT_EQ(row, expected) << "round " << round << " m " << m;
    }
}

INSTANTIATE_TEST_SUITE_P(Lanes, RelaxRow, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Eight" : "Four"; });

TEST(Relax, EntryOverflowSaturates)
{
    // Upward overflow never improves an entry; downward overflow gives INT32_MIN; a sum at
    // infinity is infinite.
    EXPECT_EQ(internal::relaxEntry(5, 0x7ffffffd, 0x7ffffffd), 5);
    // Two raw bounds add up minus 1 if either is odd: 0x3fffffff + 0x40000000 - 1 is 0x7ffffffe,
    // which is already infinity, so the entry stays.
    EXPECT_EQ(internal::relaxEntry(0x7fffffff, 0x3fffffff, 0x40000000), 0x7fffffff);
    // One less in the second operand gives 0x7ffffffd, the largest finite bound, which does
    // improve the entry.
    EXPECT_EQ(internal::relaxEntry(0x7fffffff, 0x3fffffff, 0x3fffffff), 0x7ffffffd);
    EXPECT_EQ(internal::relaxEntry(5, INT32_MIN + 1, INT32_MIN + 1), INT32_MIN);
    EXPECT_EQ(internal::relaxEntry(5, 3, kInfinity), 5);
    // A weak bound plus a strict one is strict: <= 2 and < 3 give < 5.
    EXPECT_EQ(internal::relaxEntry(kInfinity, boundLE(2), boundLS(3)), boundLS(5));
}

// Random closed DBMs of dimensions 1 .. 40 (every tail length), tightened in one or
// several entries, closed by the kernel and by the reference.
class RelaxClosure : public ::testing::TestWithParam<std::tuple<uint32_t, bool>>
{};

TEST_P(RelaxClosure, KernelClosuresMatchScalarReference)
{
    const auto [n, wide] = GetParam();
    if (wide && !processorHasAvx2()) {
        GTEST_SKIP() << "no AVX2";
    }
    const LaneWidth lanes(wide);
    // The seed depends on the dimension but not on the width, so both widths are tested on the
    // same sequence of zones.
    RandomZones random(1000 + n);
    for (int round = 0; round < 40; ++round) {
        // The large constant makes sums of two bounds leave the 32-bit range, which exercises
        // saturation inside whole closures.
        const int32_t maxConst = random.chance(0.3) ? 0x3ffffff0 : 50;
        const Dbm zone = random.closedZone(n, maxConst, static_cast<int>(2 * n), true);
        ASSERT_TRUE(maxConst > 50 || isClosed(zone));

        // Several tightenings, then dbm_close_touched; empty results must agree too.
        {
            Dbm kernel = zone;
            Dbm scalar = zone;
            uint32_t touched[kMaxTouchedWords] = {};
            const int count = random.uniform(1, 4);
            // Dimension 1 has no pair of distinct clocks to constrain, so the closure is then
            // called with an empty touched set.
            for (int t = 0; t < count && n > 1; ++t) {
                const clock_constraint_t c = random.constraint(n, maxConst);
                // Compared with the current matrix, not the original zone, so a later constraint
                // on the same pair cannot loosen an earlier one.
                if (c.value < kernel(c.i, c.j)) {
                    kernel(c.i, c.j) = c.value;
                    scalar(c.i, c.j) = c.value;
                    // Both ends are marked because a path using the new entry may need either
                    // clock as its pivot.
                    touchClock(touched, c.i);
                    touchClock(touched, c.j);
                }
            }
            const bool kernelResult = dbm_close_touched(kernel.data(), n, touched);
            const bool scalarResult = n < 2 || reference::closeTouched(scalar.data(), n, touched);
            ASSERT_EQ(kernelResult, scalarResult) << text(zone);
            // The matrices must agree even when the zone is empty. The reference returns at the
            // first row whose diagonal drops below <= 0, so the kernel has to stop after the same
            // work and leave the same partly closed matrix.
            ASSERT_EQ(kernel, scalar) << text(zone);
        }

        // One tightening that keeps the zone non-empty, then the pair closure.
        if (n > 2) {
            // Dimension 2 has no third clock through which a tightened pair could improve another
            // entry.
            const clock_constraint_t c = random.constraint(n, maxConst);
            // The pair closure returns no emptiness result, so a bound that contradicts the
            // opposite entry must be ruled out beforehand.
            if (c.value < zone(c.i, c.j) && !contradicts(c.value, zone(c.j, c.i))) {
                Dbm kernel = zone;
                Dbm scalar = zone;
                // The new bound is written before the call, because the closure reads it from
                // entry (i, j) rather than taking it as an argument.
                kernel(c.i, c.j) = c.value;
                scalar(c.i, c.j) = c.value;
                dbm_close_pair(kernel.data(), n, c.i, c.j);
                reference::closePair(scalar.data(), n, c.i, c.j);
                ASSERT_EQ(kernel, scalar) << text(zone);
                // Sums that saturate are no longer exact, so closedness holds for moderate
                // constants only.
                ASSERT_TRUE(maxConst > 50 || isClosed(kernel)) << text(zone) << "\n"
                                                               << c.i << "," << c.j << " " << boundText(c.value) << "\n"
                                                               << text(kernel);
            }
        }

        // Closure over the active clocks after clearing some bounds.
        {
            std::vector<int32_t> active(n, 0);
            for (uint32_t k = 0; k < n; ++k) {
                // Clock 0 can be inactive here as well. One array serves as both lower and upper
                // constants, so a clock is skipped as pivot exactly when its entry is minus
                // infinity.
                active[k] = random.chance(0.25) ? kConstantMinusInfinity : 1;
            }
            Dbm kernel = zone;
            for (uint32_t i = 1; i < n; ++i) {
                if (random.chance(0.3)) {
                    // Removing upper bounds leaves the matrix unclosed, so an active pivot k can
                    // restore entry (i, 0) from (i, k) and (k, 0).
                    kernel(i, 0) = kInfinity;
                }
            }
            Dbm scalar = kernel;
            dbm_close_active(kernel.data(), n, active.data(), active.data());
            reference::closeActive(scalar.data(), n, active.data(), active.data());
            ASSERT_EQ(kernel, scalar);
        }
    }
}

// Range excludes its end, so the dimensions run from 1 to 40, each at both widths.
INSTANTIATE_TEST_SUITE_P(Dimensions, RelaxClosure, ::testing::Combine(::testing::Range(1u, 41u), ::testing::Bool()),
                         [](const auto& info) {
                             return "Dim" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "Eight" : "Four");
                         });

TEST_P(RelaxRow, FullClosureOfRandomMatricesMatchesReference)
{
    const bool wide = GetParam();
    if (wide && !processorHasAvx2()) {
        GTEST_SKIP() << "no AVX2";
    }
    // dbm_close_touched takes no width argument, so the width is set here instead of through a
    // template parameter as in the row test.
    const LaneWidth lanes(wide);
    // Arbitrary (non-closed, possibly empty) matrices closed through every clock.
    RandomZones random(77);
    for (int round = 0; round < 400; ++round) {
        const uint32_t n = static_cast<uint32_t>(random.uniform(2, 27));
        Dbm kernel(n);
        for (uint32_t i = 0; i < n; ++i) {
            for (uint32_t j = 0; j < n; ++j) {
                if (i != j && random.chance(0.5)) {
                    // Extreme draws can include 0x7fffffff, one above kInfinity, which both sides
                    // must also treat as infinite. Negative entries can form negative cycles,
                    // which makes some of the matrices empty.
                    kernel(i, j) = random.chance(0.1) ? extremeBound(random) : random.uniform(-20, 60);
                }
            }
        }
        Dbm scalar = kernel;
        uint32_t all[kMaxTouchedWords];
        // This also sets bits beyond clock n - 1 in the last word; the closure must ignore them.
        std::fill(all, all + touchedWords(n), ~0u);
        const bool kernelResult = dbm_close_touched(kernel.data(), n, all);
        const bool scalarResult = reference::closeTouched(scalar.data(), n, all);
        ASSERT_EQ(kernelResult, scalarResult);
        ASSERT_EQ(kernel, scalar) << "round " << round;
    }
}

}  // namespace
