// Extrapolation by maximal constants on hand-made cases: classic, diagonal, lower/upper,
// inactive clocks and negative constants.
#include "zones/extrapolation.h"

#include <gtest/gtest.h>

#include "zones/tests/dbm_testing.h"

namespace {

using namespace dbm;
using namespace dbm::testing;

Dbm zone(uint32_t n, std::vector<clock_constraint_t> constraints) { return closedFrom(n, constraints); }

constexpr int32_t kInactive = kConstantMinusInfinity;

TEST(Extrapolation, MaxAboveTheConstant)
{
    Dbm d = zone(2, {{1, 0, le(9)}, {0, 1, le(-7)}});
    const int32_t max[] = {0, 5};
    dbm_extrapolate_max(d.data(), 2, max);
    EXPECT_EQ(d(0, 1), -10);
    EXPECT_EQ(d(1, 0), kInfinity);
}

TEST(Extrapolation, MaxBelowTheConstantChangesNothing)
{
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
    EXPECT_EQ(d(0, 1), le(0));
    EXPECT_EQ(d(1, 0), kInfinity);

    // With more clocks the freed clock's column follows column 0 and its row is cleared.
    Dbm wide = zone(3, {{1, 0, le(3)}, {0, 1, le(-2)}, {2, 0, le(4)}, {2, 1, le(1)}});
    const int32_t max3[] = {0, kInactive, 10};
    dbm_extrapolate_max(wide.data(), 3, max3);
    EXPECT_EQ(wide, zone(3, {{2, 0, le(4)}}));
}

TEST(Extrapolation, NegativeConstantDropsTheUpperBound)
{
    Dbm d = zone(2, {{1, 0, le(3)}});
    const int32_t max[] = {0, -1};
    dbm_extrapolate_max(d.data(), 2, max);
    EXPECT_EQ(d(0, 1), le(0));
    EXPECT_EQ(d(1, 0), kInfinity);
}

TEST(Extrapolation, DiagonalMax)
{
    // x1 = 7 above its constant 5, x2 = 2: result x1 > 5, x2 = 2, x1 - x2 > 3.
    Dbm d = zone(3, {{1, 0, le(7)}, {0, 1, le(-7)}, {2, 0, le(2)}, {0, 2, le(-2)}});
    const int32_t max[] = {0, 5, 10};
    dbm_extrapolate_diag_max(d.data(), 3, max);
    EXPECT_EQ(d, zone(3, {{0, 1, lt(-5)}, {2, 0, le(2)}, {0, 2, le(-2)}, {2, 1, lt(-3)}}));
    EXPECT_EQ(d(1, 0), kInfinity);
    EXPECT_EQ(d(2, 1), lt(-3));
}

TEST(Extrapolation, DiagonalLowerUpper)
{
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
    EXPECT_EQ(d(1, 0), le(15));
    EXPECT_EQ(d(2, 0), le(3));
    EXPECT_TRUE(isClosed(d));
}

TEST(Extrapolation, ConstantsAtTheLimitsDoNotOverflow)
{
    // +infinity never widens; constants near INT32_MIN/MAX are compared without overflow.
    const Dbm before = zone(3, {{1, 0, le(1000)}, {0, 2, le(-2000)}, {2, 1, lt(4000)}});
    for (const int32_t c : {kConstantInfinity, INT32_MAX}) {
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
    const int32_t lowest[] = {0, INT32_MIN, INT32_MIN};
    dbm_extrapolate_max(d.data(), 3, lowest);
    EXPECT_TRUE(dbm_is_init(d.data(), 3));
}

TEST(Extrapolation, CloseActiveSkipsInactivePivots)
{
    // Only a pivot through clock 1 derives x2 <= 3 from x2 - x1 <= 1 and x1 <= 2.
    Dbm d(3);
    d(2, 1) = le(1);
    d(1, 0) = le(2);
    const Dbm before = d;
    const int32_t onlyTwo[] = {kInactive, kInactive, 0};
    dbm_close_active(d.data(), 3, onlyTwo, onlyTwo);
    EXPECT_EQ(d, before);
    // A clock is active when either of its constants is.
    const int32_t lower[] = {kInactive, kInactive, kInactive};
    const int32_t upper[] = {kInactive, 4, kInactive};
    dbm_close_active(d.data(), 3, lower, upper);
    EXPECT_EQ(d(2, 0), le(3));
}

}  // namespace
