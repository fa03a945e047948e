// The extrapolations, which re-close only the rows they changed, against the scalar reference
// that re-closes every row, bit for bit: random closed zones under random constant arrays of
// every kind the checker passes (one global maximal constant per clock, location maxima with
// inactive clocks, lower/upper pairs, lower and upper equal, negative constants), at both
// vector widths and at dimensions beyond one word of the row set.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "zones/extrapolation.h"
#include "zones/tests/dbm_testing.h"
#include "zones/tests/lane_width.h"
#include "zones/tests/reference_extrapolation.h"

namespace {

using namespace dbm;
using namespace dbm::testing;

constexpr int32_t kMinus = kConstantMinusInfinity;
constexpr int32_t kPlus = 0x3fffffff;
constexpr int32_t kZoneConstant = 24;

// A constant for one clock: mostly within the zone's constants, so that bounds fall on
// either side of it; sometimes inactive, +infinity, or negative.
int32_t randomConstant(RandomZones& random)
{
    const int32_t kind = random.uniform(0, 19);
    if (kind < 3) return kMinus;
    if (kind == 3) return kPlus;
    if (kind == 4) return random.uniform(-3, -1);
    return random.uniform(0, kZoneConstant);
}

// The arrays of one extrapolation kind; entry 0, the reference clock, is 0 as the checker
// passes it.
struct Constants
{
    std::vector<int32_t> lower;
    std::vector<int32_t> upper;
};

Constants randomConstants(RandomZones& random, uint32_t n, bool lowerUpper)
{
    Constants c{std::vector<int32_t>(n), std::vector<int32_t>(n)};
    for (uint32_t i = 1; i < n; ++i) {
        c.upper[i] = randomConstant(random);
        // Lower/upper pairs: independent, or equal (lower/upper switched off), or with one of
        // the two missing, as a location that compares a clock one way only gives them.
        const int32_t shape = random.uniform(0, 3);
        c.lower[i] = !lowerUpper || shape == 0 ? c.upper[i] : shape == 1 ? kMinus : randomConstant(random);
    }
    return c;
}

enum class Kind { max, diagonalMax, diagonalLowerUpper };

class ExtrapolationProperty : public ::testing::TestWithParam<std::tuple<Kind, bool>>
{};

TEST_P(ExtrapolationProperty, MatchesTheFullClosureOfTheReference)
{
    const auto [kind, wide] = GetParam();
    if (wide && !processorHasAvx2()) {
        GTEST_SKIP() << "no AVX2";
    }
    const LaneWidth lanes(wide);
    RandomZones random(7 + static_cast<uint32_t>(kind) * 2 + (wide ? 1 : 0));
    int widened = 0;
    int cases = 0;
    for (uint32_t n : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 12u, 17u, 33u, 40u}) {
        const int rounds = n > 20 ? 40 : 400;
        for (int round = 0; round < rounds; ++round) {
            const Dbm zone = random.closedZone(n, kZoneConstant, random.uniform(0, 3 * static_cast<int32_t>(n)));
            const Constants c = randomConstants(random, n, kind == Kind::diagonalLowerUpper);
            Dbm kernel = zone;
            Dbm reference = zone;
            switch (kind) {
            case Kind::max:
                dbm_extrapolate_max(kernel.data(), n, c.upper.data());
                reference::extrapolateMax(reference.data(), n, c.upper.data());
                break;
            case Kind::diagonalMax:
                dbm_extrapolate_diag_max(kernel.data(), n, c.upper.data());
                reference::extrapolateDiagMax(reference.data(), n, c.upper.data());
                break;
            case Kind::diagonalLowerUpper:
                dbm_extrapolate_diag_lu(kernel.data(), n, c.lower.data(), c.upper.data());
                reference::extrapolateDiagLU(reference.data(), n, c.lower.data(), c.upper.data());
                break;
            }
            ASSERT_EQ(kernel, reference) << "n " << n << " round " << round << "\nzone\n"
                                         << text(zone) << "kernel\n"
                                         << text(kernel) << "reference\n"
                                         << text(reference);
            ++cases;
            widened += reference == zone ? 0 : 1;
        }
    }
    // The zones must straddle the constants: most cases change something.
    EXPECT_GT(widened, cases / 2);
}

// Constants read off the zone itself: each clock's lower constant at (or one from) the
// constant of a bound in its row, its upper constant at (or one from) its own lower bound,
// so that bounds fall exactly on the thresholds, strict and non-strict alike; sometimes
// inactive or +infinity. Many such zones come out unchanged, which the branch-free row pass
// must leave untouched bit for bit.
Constants constantsAtTheBounds(RandomZones& random, const Dbm& zone, uint32_t n)
{
    Constants c{std::vector<int32_t>(n), std::vector<int32_t>(n)};
    for (uint32_t i = 1; i < n; ++i) {
        const raw_bound_t own = zone(i, static_cast<uint32_t>(random.uniform(0, static_cast<int32_t>(n) - 1)));
        const raw_bound_t lowerBound = zone(0, i);
        const int32_t shift = random.uniform(-1, 1);
        const int32_t kind = random.uniform(0, 9);
        c.lower[i] = kind == 0 ? kMinus : kind == 1 ? kPlus : isFinite(own) ? constantOf(own) + shift : kZoneConstant;
        c.upper[i] = kind == 2 ? kMinus : kind == 3 ? kPlus : -constantOf(lowerBound) + random.uniform(-1, 1);
    }
    return c;
}

// The kernel's diagonal lower/upper extrapolation of zone (into kernel) against the
// reference's, bit for bit; a failure shows the zone and both results.
::testing::AssertionResult lowerUpperMatches(const Dbm& zone, uint32_t n, const Constants& c, Dbm& kernel)
{
    kernel = zone;
    Dbm reference = zone;
    dbm_extrapolate_diag_lu(kernel.data(), n, c.lower.data(), c.upper.data());
    reference::extrapolateDiagLU(reference.data(), n, c.lower.data(), c.upper.data());
    if (kernel == reference) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "n " << n << "\nzone\n"
                                         << text(zone) << "kernel\n"
                                         << text(kernel) << "reference\n"
                                         << text(reference);
}

// The diagonal lower/upper extrapolation takes a pass with one word per set of clocks up to
// 64 clocks, a branch-free pass with row and column masks up to 128 and an entry-by-entry
// loop beyond; each against the reference, on constants at the zone's bounds, on both sides
// of each limit.
TEST(ExtrapolationAtTheBounds, LowerUpperMatchesTheReferenceOnEveryPass)
{
    RandomZones random(41);
    int unchanged = 0;
    int cases = 0;
    for (uint32_t n : {2u, 3u, 6u, 11u, 31u, 63u, 64u, 65u, 90u, 128u, 129u}) {
        const int rounds = n > 100 ? 2 : n > 64 ? 30 : 500;
        for (int round = 0; round < rounds; ++round) {
            const Dbm zone = random.closedZone(n, kZoneConstant, random.uniform(0, 3 * static_cast<int32_t>(n)));
            const Constants c = constantsAtTheBounds(random, zone, n);
            Dbm kernel(n);
            ASSERT_TRUE(lowerUpperMatches(zone, n, c, kernel)) << "round " << round;
            ++cases;
            unchanged += kernel == zone ? 1 : 0;
        }
    }
    // Both outcomes must be common for the thresholds to be tested from both sides.
    EXPECT_GT(unchanged, cases / 20);
    EXPECT_LT(unchanged, cases - cases / 20);
}

// Models whose clocks are mostly inactive (a train far from the bridge bounds no clock) free
// most rows, which the kernel clears row by row up to 16 clocks and in runs of consecutive
// rows as one block above: runs of every length, at the ends of the matrix and between active
// clocks, at every dimension up to 20 (the vector tails, and both ways of clearing) and at one
// word's limit, at both vector widths.
TEST(ExtrapolationAtTheBounds, LowerUpperWithMostClocksInactiveMatchesTheReference)
{
    for (const bool wide : {false, true}) {
        if (wide && !processorHasAvx2()) {
            continue;
        }
        const LaneWidth lanes(wide);
        RandomZones random(wide ? 53 : 59);
        std::vector<uint32_t> dimensions;
        for (uint32_t n = 1; n <= 20; ++n) {
            dimensions.push_back(n);
        }
        dimensions.insert(dimensions.end(), {31u, 63u, 64u});
        for (const uint32_t n : dimensions) {
            for (int round = 0; round < 300; ++round) {
                const Dbm zone = random.closedZone(n, kZoneConstant, random.uniform(0, 3 * static_cast<int32_t>(n)));
                Constants c = randomConstants(random, n, true);
                // Inactive with probability 1/4 to 15/16 per zone: from scattered single rows
                // to nearly the whole matrix.
                const int32_t active = random.uniform(1, 12);
                for (uint32_t i = 1; i < n; ++i) {
                    if (random.uniform(0, 15) >= active) {
                        c.lower[i] = kMinus;
                        c.upper[i] = random.uniform(0, 3) == 0 ? randomConstant(random) : kMinus;
                    }
                }
                Dbm kernel(n);
                ASSERT_TRUE(lowerUpperMatches(zone, n, c, kernel)) << "round " << round << " wide " << wide;
            }
        }
    }
}

// The checker extrapolates every successor, and most successors of an extrapolated zone keep
// the columns it freed (clocks above their upper constants, inactive clocks) in their final
// form: the row pass writes those columns' final values itself and leaves the closure out when
// no row lost a bound of its own, which must give the reference's result bit for bit, the
// zone itself where extrapolating again changes nothing. Zones extrapolated once, then
// extrapolated again after a step (nothing, a delay, a reset or a new upper bound), with the
// same constants or those of another location, at both vector widths.
TEST(ExtrapolationAtTheBounds, LowerUpperAgainMatchesTheReference)
{
    RandomZones random(150);
    int unchanged = 0;
    int changed = 0;
    for (int round = 0; round < 6000; ++round) {
        const LaneWidth lanes(round % 2 == 0 && processorHasAvx2());
        const uint32_t n = static_cast<uint32_t>(round % 250 == 125 ? random.uniform(65, 80)
                                                 : round % 50 == 0  ? random.uniform(20, 40)
                                                                    : random.uniform(2, 13));
        Dbm zone = random.closedZone(n, kZoneConstant, random.uniform(0, 3 * static_cast<int32_t>(n)));
        const Constants first = randomConstants(random, n, true);
        reference::extrapolateDiagLU(zone.data(), n, first.lower.data(), first.upper.data());
        const uint32_t k = static_cast<uint32_t>(random.uniform(1, static_cast<int32_t>(n) - 1));
        switch (random.uniform(0, 3)) {
        case 0: break;
        case 1:
            for (uint32_t i = 1; i < n; ++i) {
                zone(i, 0) = kInfinity;
            }
            reference::closeAll(zone.data(), n);
            break;
        case 2:
            // x_k := 0 on a closed zone: its row and column copy those of the reference clock.
            for (uint32_t j = 0; j < n; ++j) {
                zone(k, j) = zone(0, j);
                zone(j, k) = zone(j, 0);
            }
            zone(k, k) = le(0);
            break;
        default:
            if (zone(k, 0) > le(kZoneConstant) && !contradicts(le(kZoneConstant), zone(0, k))) {
                zone(k, 0) = le(kZoneConstant);
                reference::closeAll(zone.data(), n);
            }
            break;
        }
        const Constants again = random.chance(0.5) ? first : randomConstants(random, n, true);
        Dbm kernel = zone;
        Dbm expected = zone;
        dbm_extrapolate_diag_lu(kernel.data(), n, again.lower.data(), again.upper.data());
        reference::extrapolateDiagLU(expected.data(), n, again.lower.data(), again.upper.data());
        ASSERT_EQ(kernel, expected) << "n " << n << " round " << round << "\nzone\n"
                                    << text(zone) << "kernel\n"
                                    << text(kernel) << "reference\n"
                                    << text(expected);
        unchanged += kernel == zone ? 1 : 0;
        changed += kernel == zone ? 0 : 1;
    }
    EXPECT_GT(unchanged, 1000);
    EXPECT_GT(changed, 1000);
}

// Constants at the ends of what the checker may pass (-infinity and anything below it, +/-2^30,
// +infinity) and around each clock's own lower bound, so that exactly one clock or none lies
// beyond its constant: the lower bounds are classified four clocks at a time by c < -k, which
// must decide as the 64-bit test of the reference at every magnitude.
TEST(ExtrapolationAtTheBounds, LowerUpperMatchesTheReferenceAtExtremeConstants)
{
    RandomZones random(77);
    const int32_t extremes[] = {INT32_MIN, INT32_MIN + 1, -(int32_t{1} << 30), kMinus, kMinus + 1, -1, 0, kPlus};
    int oneBeyond = 0;
    for (int round = 0; round < 4000; ++round) {
        const auto n = static_cast<uint32_t>(random.uniform(2, 13));
        const Dbm zone = random.closedZone(n, kZoneConstant, random.uniform(0, 3 * static_cast<int32_t>(n)));
        Constants c{std::vector<int32_t>(n), std::vector<int32_t>(n)};
        // Every clock within its constants but perhaps one, which lies just beyond.
        const auto beyond = static_cast<uint32_t>(random.uniform(0, static_cast<int32_t>(n) - 1));
        for (uint32_t i = 1; i < n; ++i) {
            const int32_t own = -constantOf(zone(0, i));
            const bool extreme = random.chance(0.3);
            const int32_t pick = extremes[random.uniform(0, 7)];
            c.upper[i] = extreme ? pick : i == beyond ? own - 1 : own + random.uniform(0, 2);
            c.lower[i] = random.chance(0.3) ? extremes[random.uniform(0, 7)] : i == beyond ? own - 1 : c.upper[i];
        }
        oneBeyond += beyond != 0 ? 1 : 0;
        Dbm kernel(n);
        ASSERT_TRUE(lowerUpperMatches(zone, n, c, kernel)) << "round " << round;
    }
    EXPECT_GT(oneBeyond, 2000);
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<Kind, bool>>& info)
{
    static const char* const kinds[] = {"Max", "DiagonalMax", "DiagonalLowerUpper"};
    return std::string(kinds[static_cast<int>(std::get<0>(info.param))]) +
           (std::get<1>(info.param) ? "Wide" : "Narrow");
}

INSTANTIATE_TEST_SUITE_P(Kinds, ExtrapolationProperty,
                         ::testing::Combine(::testing::Values(Kind::max, Kind::diagonalMax, Kind::diagonalLowerUpper),
                                            ::testing::Bool()),
                         caseName);

}  // namespace
