// Extrapolation by maximal constants on hand-made cases: classic, diagonal, lower/upper,
// inactive clocks and negative constants.
#include "zones/extrapolation.h"

#include <gtest/gtest.h>

#include "zones/tests/dbm_testing.h"

namespace extrapolation_test {
namespace {

using namespace dbm;
using namespace dbm::testing;

// A constraint {i, j, bound} limits xi - xj, with clock 0 as the constant zero, so {0, 1, le(-7)}
// reads x1 >= 7. Start and expected zones both go through here, so a test lists just the defining
// bounds and still compares whole matrices.
Dbm zone(uint32_t n, std::vector<clock_constraint_t> constraints)
{
    return closedFrom(n, constraints);
}

// Stands in a constant array for a clock that has no constant at all, which differs from a small
// or negative one: those are still compared with the bounds.
constexpr int32_t kInactive = kConstantMinusInfinity;

TEST(Extrapolation, MaxAboveTheConstant)
{
    // x1 lies in [7, 9], so both its bounds exceed the constant 5.
    Dbm d = zone(2, {{1, 0, le(9)}, {0, 1, le(-7)}});
    const int32_t max[] = {0, 5};
    dbm_extrapolate_max(d.data(), 2, max);
    // This is the raw encoded value of the strict bound lt(-5), so x1 >= 7 has loosened to x1 > 5.
    // The first row of the rule table states the same result symbolically.
    EXPECT_EQ(d(0, 1), -10);
    EXPECT_EQ(d(1, 0), kInfinity);
}

TEST(Extrapolation, MaxBelowTheConstantChangesNothing)
{
    // x1 lies in [2, 3]. Neither 3 nor 2 exceeds 5, so the whole matrix has to come back
    // identical.
    const Dbm before = zone(2, {{1, 0, le(3)}, {0, 1, le(-2)}});
    Dbm d = before;
    const int32_t max[] = {0, 5};
    dbm_extrapolate_max(d.data(), 2, max);
    EXPECT_EQ(d, before);
}

TEST(Extrapolation, InactiveClockIsFreed)
{
    Dbm d = zone(2, {{1, 0, le(3)}, {0, 1, le(-2)}});
    const int32_t max[] = {0, kInactive};
    dbm_extrapolate_max(d.data(), 2, max);
    // A freed clock falls back to x1 >= 0, not to an infinite entry: row 0 keeps clocks
    // non-negative.
    EXPECT_EQ(d(0, 1), le(0));
    EXPECT_EQ(d(1, 0), kInfinity);

    // With more clocks the freed clock's column follows column 0 and its row is cleared.
    Dbm wide = zone(3, {{1, 0, le(3)}, {0, 1, le(-2)}, {2, 0, le(4)}, {2, 1, le(1)}});
    const int32_t max3[] = {0, kInactive, 10};
    dbm_extrapolate_max(wide.data(), 3, max3);
    // The difference x2 - x1 <= 1 has to go too. Its entry takes the value of x2 <= 4, which is
    // what x2 <= 4 and x1 >= 0 imply, so the one constraint describes the full result.
    EXPECT_EQ(wide, zone(3, {{2, 0, le(4)}}));
}

TEST(Extrapolation, NegativeConstantDropsTheUpperBound)
{
    Dbm d = zone(2, {{1, 0, le(3)}});
    // The upper bound 3 exceeds -1 and is dropped, although the constant is finite and the clock
    // counts as active.
    const int32_t max[] = {0, -1};
    dbm_extrapolate_max(d.data(), 2, max);
    // Applying x1 > -1 literally would store lt(1) and admit negative values, so the entry has to
    // stop at le(0).
    EXPECT_EQ(d(0, 1), le(0));
    EXPECT_EQ(d(1, 0), kInfinity);
}

TEST(Extrapolation, DiagonalMax)
{
    // x1 = 7 above its constant 5, x2 = 2: result x1 > 5, x2 = 2, x1 - x2 > 3.
    Dbm d = zone(3, {{1, 0, le(7)}, {0, 1, le(-7)}, {2, 0, le(2)}, {0, 2, le(-2)}});
    const int32_t max[] = {0, 5, 10};
    dbm_extrapolate_diag_max(d.data(), 3, max);
    // The start zone implies x2 - x1 <= 2 - 7 = -5. Once x1 >= 7 has become x1 > 5, closure can
    // derive no more than x2 - x1 < 2 - 5 = -3, strict because one of the two summands is.
    EXPECT_EQ(d, zone(3, {{0, 1, lt(-5)}, {2, 0, le(2)}, {0, 2, le(-2)}, {2, 1, lt(-3)}}));
    EXPECT_EQ(d(1, 0), kInfinity);
    EXPECT_EQ(d(2, 1), lt(-3));
}

TEST(Extrapolation, DiagonalLowerUpper)
{
    // x1 lies in [3, 5]. Its lower bound 3 is above L = 2, so the upper bound goes, while 3 does
    // not exceed U = 10, so the lower bound stays exact.
    Dbm d = zone(2, {{1, 0, le(5)}, {0, 1, le(-3)}});
    const int32_t lower[] = {0, 2};
    const int32_t upper[] = {0, 10};
    dbm_extrapolate_diag_lu(d.data(), 2, lower, upper);
    EXPECT_EQ(d, zone(2, {{0, 1, le(-3)}}));
}

TEST(Extrapolation, DiagonalLowerUpperAboveTheUpperConstant)
{
    // x1 >= 12 is above its upper constant 10: lower bound becomes x1 > 10, and bounds of
    // other clocks against x1 go.
    Dbm d = zone(3, {{0, 1, le(-12)}, {1, 0, le(15)}, {2, 0, le(3)}, {2, 1, le(-9)}});
    const int32_t lower[] = {0, 20, 5};
    const int32_t upper[] = {0, 10, 5};
    dbm_extrapolate_diag_lu(d.data(), 3, lower, upper);
    EXPECT_EQ(d(0, 1), lt(-10));
    // The upper bound is measured against L, and 15 does not exceed 20, so it survives even though
    // x1 is above U.
    EXPECT_EQ(d(1, 0), le(15));
    EXPECT_EQ(d(2, 0), le(3));
    // Dropping x2 - x1 <= -9 leaves an entry that x2 <= 3 and x1 > 10 tighten again to < -7, so
    // the function has to close the matrix before returning.
    EXPECT_TRUE(isClosed(d));
}

// Exact results, one case per rule of each variant (hand-derived, closure included).
enum class Variant { max, diagonalMax, diagonalLu };

// One row of the rule table: a start zone, the constants and the exact result. Both constraint
// lists are closed by zone(), so they need not spell out implied bounds.
struct ExtrapolationCase
{
    const char* rule;
    Variant variant;
    uint32_t n;
    std::vector<clock_constraint_t> zone;
    // Needs n entries, the first for the reference clock, because the functions receive a bare
    // pointer without a length.
    std::vector<int32_t> lower;  // M for the one-array variants
    // Left empty for the one-array variants; just the lower/upper branch reads it.
    std::vector<int32_t> upper;
    std::vector<clock_constraint_t> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. It makes a failure show the rule text instead of raw bytes.
void PrintTo(const ExtrapolationCase& c, std::ostream* out)
{
    *out << c.rule;
}

class ExtrapolationRule : public ::testing::TestWithParam<ExtrapolationCase>
{};

TEST_P(ExtrapolationRule, GivesTheExactZone)
{
    const ExtrapolationCase& c = GetParam();
    Dbm d = zone(c.n, c.zone);
    switch (c.variant) {
    case Variant::max: dbm_extrapolate_max(d.data(), c.n, c.lower.data()); break;
    case Variant::diagonalMax: dbm_extrapolate_diag_max(d.data(), c.n, c.lower.data()); break;
    case Variant::diagonalLu: dbm_extrapolate_diag_lu(d.data(), c.n, c.lower.data(), c.upper.data()); break;
    }
    const Dbm expected = zone(c.n, c.expected);
    // Equality covers each matrix entry, so a result that denotes the right set but is not closed
    // fails as well.
    EXPECT_EQ(d, expected) << text(d) << " instead of " << text(expected);
}

// x1 in [0, 1], x2 in [5, 6], x2 - x1 >= 5: x2 lies above a constant of 2.
const std::vector<clock_constraint_t> kApart{{1, 0, le(1)}, {0, 2, le(-5)}, {2, 0, le(6)}, {1, 2, le(-5)}};
// x1 <= 3, x2 <= 10, x2 - x1 <= 8.
const std::vector<clock_constraint_t> kSpread{{1, 0, le(3)}, {2, 0, le(10)}, {2, 1, le(8)}};

// The two kApart rows show how the variants differ. M = 2 for x2 turns x2 >= 5 into x2 > 2 in
// both. Plain max also keeps x1 - x2 < -2, whereas diagonal max drops the difference and closure
// gives back just x1 - x2 < 1 - 2 = -1. In the kSpread rows, x2 - x1 <= 8 goes for a constant of 5
// but stays for L = 9, even with U = 5.
INSTANTIATE_TEST_SUITE_P(
    Rules, ExtrapolationRule,
    ::testing::Values(ExtrapolationCase{"max: a lower bound above M becomes x > M",
                                        Variant::max,
                                        2,
                                        {{1, 0, le(9)}, {0, 1, le(-7)}},
                                        {0, 5},
                                        {},
                                        {{0, 1, lt(-5)}}},
                      ExtrapolationCase{"max: an upper bound above M goes",
                                        Variant::max,
                                        2,
                                        {{1, 0, le(8)}, {0, 1, le(-2)}},
                                        {0, 5},
                                        {},
                                        {{0, 1, le(-2)}}},
                      ExtrapolationCase{"max: a difference above M of the row clock goes",
                                        Variant::max,
                                        3,
                                        kSpread,
                                        {0, 5, 5},
                                        {},
                                        {{1, 0, le(3)}}},
                      ExtrapolationCase{"max: a difference below -M of the column clock becomes < -M",
                                        Variant::max,
                                        3,
                                        kApart,
                                        {0, 10, 2},
                                        {},
                                        {{1, 0, le(1)}, {0, 2, lt(-2)}, {1, 2, lt(-2)}}},
                      ExtrapolationCase{"max: an inactive column copies column 0",
                                        Variant::max,
                                        3,
                                        {{1, 0, le(3)}, {0, 1, le(-2)}, {2, 0, le(4)}, {2, 1, le(1)}},
                                        {0, kInactive, 10},
                                        {},
                                        {{2, 0, le(4)}}},
                      ExtrapolationCase{"diagonal max: a clock above M keeps only x > M",
                                        Variant::diagonalMax,
                                        3,
                                        kApart,
                                        {0, 10, 2},
                                        {},
                                        {{1, 0, le(1)}, {0, 2, lt(-2)}}},
                      ExtrapolationCase{"diagonal max: bounds above M of the row clock go",
                                        Variant::diagonalMax,
                                        3,
                                        kSpread,
                                        {0, 5, 5},
                                        {},
                                        {{1, 0, le(3)}}},
                      ExtrapolationCase{"lower/upper: a clock above L loses its row, without closure",
                                        Variant::diagonalLu,
                                        3,
                                        {{0, 1, le(-3)}, {1, 0, le(5)}, {2, 0, le(1)}},
                                        {0, 2, 10},
                                        {0, 10, 10},
                                        {{0, 1, le(-3)}, {2, 0, le(1)}, {2, 1, le(-2)}}},
                      ExtrapolationCase{"lower/upper: bounds above L of the row clock go, U does not count",
                                        Variant::diagonalLu,
                                        3,
                                        kSpread,
                                        {0, 5, 9},
                                        {0, 5, 5},
                                        {{1, 0, le(3)}, {2, 1, le(8)}}},
                      ExtrapolationCase{"lower/upper: a clock above U loses its column, its lower bound becomes x > U",
                                        Variant::diagonalLu,
                                        3,
                                        {{0, 1, le(-12)}, {1, 0, le(15)}, {2, 0, le(3)}, {2, 1, le(-9)}},
                                        {0, 20, 5},
                                        {0, 10, 5},
                                        {{0, 1, lt(-10)}, {1, 0, le(15)}, {2, 0, le(3)}}}));

TEST(Extrapolation, ConstantsAtTheLimitsDoNotOverflow)
{
    // +infinity never widens; constants near INT32_MIN/MAX are compared without overflow.
    const Dbm before = zone(3, {{1, 0, le(1000)}, {0, 2, le(-2000)}, {2, 1, lt(4000)}});
    for (const int32_t c : {kConstantInfinity, INT32_MAX}) {
        // One matrix passes through all three functions in turn, which works because each of them
        // must leave it unchanged.
        Dbm d = before;
        const int32_t max[] = {0, c, c};
        dbm_extrapolate_max(d.data(), 3, max);
        EXPECT_EQ(d, before);
        dbm_extrapolate_diag_max(d.data(), 3, max);
        EXPECT_EQ(d, before);
        dbm_extrapolate_diag_lu(d.data(), 3, max, max);
        EXPECT_EQ(d, before);
    }
    Dbm d = before;
    // INT32_MIN has no positive counterpart in 32 bits, so a plain negation of the constant would
    // overflow. The expected outcome is that each bound goes, x2 >= 2000 included, leaving the
    // unconstrained zone.
    const int32_t lowest[] = {0, INT32_MIN, INT32_MIN};
    dbm_extrapolate_max(d.data(), 3, lowest);
    EXPECT_TRUE(dbm_is_init(d.data(), 3));
}

TEST(Extrapolation, CloseActiveSkipsInactivePivots)
{
    // Only a pivot through clock 1 derives x2 <= 3 from x2 - x1 <= 1 and x1 <= 2.
    Dbm d(3);
    // The entries are written directly, without closing, so the implied bound on x2 is still
    // absent and a pivot through clock 1 has something to find.
    d(2, 1) = le(1);
    d(1, 0) = le(2);
    const Dbm before = d;
    const int32_t onlyTwo[] = {kInactive, kInactive, 0};
    dbm_close_active(d.data(), 3, onlyTwo, onlyTwo);
    EXPECT_EQ(d, before);
    // A clock is active when either of its constants is.
    const int32_t lower[] = {kInactive, kInactive, kInactive};
    // Clock 1 has an upper constant but no lower one, which is enough to make it a pivot: x2 <= 1
    // + 2 = 3 now appears.
    const int32_t upper[] = {kInactive, 4, kInactive};
    dbm_close_active(d.data(), 3, lower, upper);
    EXPECT_EQ(d(2, 0), le(3));
}

}  // namespace
}  // namespace extrapolation_test
