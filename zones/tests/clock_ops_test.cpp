// Time, clock and bound-shaping operations on hand-made cases, and values at the limits of
// the encoding.
#include "zones/clock_ops.h"

#include <gtest/gtest.h>

#include <random>

#include "zones/tests/dbm_testing.h"

namespace clock_ops_test {
namespace {

using namespace dbm;
using namespace dbm::testing;

Dbm zone(uint32_t n, std::vector<clock_constraint_t> constraints)
{
    return closedFrom(n, constraints);
}

TEST(ClockOps, DelayOfAPoint)
{
    Dbm d = zone(2, {{1, 0, le(2)}, {0, 1, le(-2)}});
    dbm_delay(d.data(), 2);
    EXPECT_EQ(d(1, 0), kInfinity);
    EXPECT_EQ(d(0, 1), le(-2));
}

TEST(ClockOps, DelayWithAStoppedClock)
{
    Dbm d = zone(3, {{1, 0, le(1)}, {0, 1, le(-1)}, {2, 0, le(1)}, {0, 2, le(-1)}});
    uint32_t stopped[1] = {1u << 2};
    dbm_delay_stopped(d.data(), 3, stopped);
    EXPECT_EQ(d(1, 0), kInfinity);
    EXPECT_EQ(d(1, 2), kInfinity);
    EXPECT_EQ(d(2, 0), le(1));
    EXPECT_EQ(d(2, 1), le(0));
    EXPECT_EQ(d(0, 1), le(-1));
    EXPECT_EQ(d(0, 2), le(-1));
}

TEST(ClockOps, PastKeepsDifferences)
{
    // x1 in [3, 5], x2 = x1 + 1.
    Dbm d = zone(3, {{1, 0, le(5)}, {0, 1, le(-3)}, {2, 1, le(1)}, {1, 2, le(-1)}});
    dbm_past_from(d.data(), 3, 1);
    EXPECT_EQ(d(1, 0), le(5));
    EXPECT_EQ(d(2, 0), le(6));
    EXPECT_EQ(d(2, 1), le(1));
    EXPECT_EQ(d(1, 2), le(-1));
    EXPECT_EQ(d(0, 1), le(0));
    EXPECT_EQ(d(0, 2), le(-1));

    Dbm untouched = zone(3, {{0, 1, le(-3)}});
    const Dbm before = untouched;
    dbm_past_from(untouched.data(), 3, 3);
    EXPECT_EQ(untouched, before);
}

TEST(ClockOps, PastWithAStoppedClock)
{
    // x1 in [2, 3] running, x2 = 4 stopped: going back x1 reaches 0 while x2 stays 4.
    Dbm d = zone(3, {{1, 0, le(3)}, {0, 1, le(-2)}, {2, 0, le(4)}, {0, 2, le(-4)}});
    uint32_t stopped[1] = {1u << 2};
    dbm_past_stopped(d.data(), 3, stopped);
    EXPECT_EQ(d(0, 1), le(0));
    EXPECT_EQ(d(1, 0), le(3));
    EXPECT_EQ(d(0, 2), le(-4));
    EXPECT_EQ(d(2, 0), le(4));
    EXPECT_EQ(d(2, 1), le(4));  // x2 - x1 <= 4 - 0
}

TEST(ClockOps, AssignValue)
{
    RandomZones random(5);
    for (int round = 0; round < 50; ++round) {
        const Dbm before = random.closedZone(4, 6, 6);
        Dbm d = before;
        dbm_assign_value(d.data(), 4, 1, 3);
        EXPECT_EQ(d(1, 0), 7);
        EXPECT_EQ(d(0, 1), -5);
        for (uint32_t j = 2; j < 4; ++j) {
            // x1 - x_j = 3 - x_j: bounded by 3 plus the lower bound of x_j, and the reverse.
            EXPECT_EQ(d(1, j), addBounds(before(0, j), le(3)));
            EXPECT_EQ(d(j, 1), addBounds(before(j, 0), le(-3)));
        }
        EXPECT_TRUE(isClosed(d));
    }
}

TEST(ClockOps, AssignValueBeyondTheEncodingStaysFinite)
{
    // 2v + 1 and 1 - 2v leave 32 bits for |v| >= 2^30: the value is taken at the largest
    // constant a bound holds, and the zone stays a closed, non-empty zone.
    for (const int32_t v : {0x3ffffffe, 0x3fffffff, 0x40000000, INT32_MAX}) {
        Dbm d = zone(3, {{2, 0, le(4)}});
        dbm_assign_value(d.data(), 3, 1, v);
        EXPECT_EQ(d(1, 0), 0x7ffffffd) << v;
        EXPECT_EQ(d(0, 1), -0x7ffffffb) << v;
        EXPECT_EQ(d(1, 1), 1) << v;
        EXPECT_TRUE(isClosed(d)) << v;
        EXPECT_FALSE(isEmptyDbm(d)) << v;
    }
    Dbm d(3);
    dbm_assign_value(d.data(), 3, 2, INT32_MIN);
    EXPECT_EQ(d(2, 2), 1);
    EXPECT_TRUE(isClosed(d));
}

TEST(ClockOps, AssignClockAndRelease)
{
    const Dbm before = zone(3, {{1, 0, le(5)}, {0, 2, le(-2)}, {2, 1, lt(3)}});
    Dbm same = before;
    dbm_assign_clock(same.data(), 3, 2, 2);
    EXPECT_EQ(same, before);

    Dbm copied = before;
    dbm_assign_clock(copied.data(), 3, 2, 1);
    EXPECT_EQ(copied(1, 2), le(0));
    EXPECT_EQ(copied(2, 1), le(0));
    EXPECT_EQ(copied(2, 0), before(1, 0));

    Dbm released = before;
    dbm_release_clock(released.data(), 3, 2);
    EXPECT_EQ(released, zone(3, {{1, 0, le(5)}}));
}

TEST(ClockOps, StrictLowerBounds)
{
    Dbm zero = zone(2, {{1, 0, le(0)}});
    EXPECT_FALSE(dbm_strict_lower_bounds(zero.data(), 2));
    EXPECT_EQ(zero(0, 0), -1);

    // One change re-closes with the pair closure, several with the touched closure.
    Dbm one = zone(3, {{0, 1, le(-2)}, {0, 2, lt(0)}, {2, 1, le(0)}});
    ASSERT_TRUE(dbm_strict_lower_bounds(one.data(), 3));
    EXPECT_EQ(one, zone(3, {{0, 1, lt(-2)}, {0, 2, lt(0)}, {2, 1, le(0)}}));

    Dbm several = zone(4, {{0, 1, le(-1)}, {0, 3, le(-2)}, {1, 0, le(4)}});
    ASSERT_TRUE(dbm_strict_lower_bounds(several.data(), 4));
    EXPECT_EQ(several, zone(4, {{0, 1, lt(-1)}, {0, 2, lt(0)}, {0, 3, lt(-2)}, {1, 0, le(4)}}));
}

TEST(ClockOps, WeakenLower)
{
    // x1 > 2 stays strict in column 1? No other bound explains it, so it becomes x1 >= 2.
    Dbm alone = zone(2, {{0, 1, lt(-2)}});
    dbm_weaken_lower(alone.data(), 2, 1);
    EXPECT_EQ(alone(0, 1), le(-2));

    // x2 > 3 because x2 - x1 > 1 and x1 >= 2: the strictness of (0, 2) comes from (1, 2)
    // through (0, 1), and the weakened (0, 2) is derived strict again only when the path's
    // first step is strict. Here the first step (0, 1) is non-strict, so it weakens too.
    Dbm derived = zone(3, {{0, 1, le(-2)}, {1, 2, lt(-1)}});
    ASSERT_EQ(derived(0, 2), lt(-3));
    dbm_weaken_lower(derived.data(), 3, 2);
    EXPECT_EQ(derived(0, 2), le(-3));
    EXPECT_EQ(derived(1, 2), le(-1));

    // x1 > 2 and x2 - x1 >= 1: (0, 2) is < -3 because of the strict (0, 1) in its row.
    Dbm kept = zone(3, {{0, 1, lt(-2)}, {1, 2, le(-1)}});
    ASSERT_EQ(kept(0, 2), lt(-3));
    dbm_weaken_lower(kept.data(), 3, 2);
    EXPECT_EQ(kept(0, 2), lt(-3));
}

TEST(ClockOps, SwapTwiceIsIdentity)
{
    RandomZones random(9);
    for (int round = 0; round < 30; ++round) {
        const Dbm before = random.closedZone(5, 5, 8);
        Dbm d = before;
        dbm_swap_clocks(d.data(), 5, 1, 3);
        EXPECT_EQ(d(1, 0), before(3, 0));
        EXPECT_EQ(d(3, 1), before(1, 3));
        dbm_swap_clocks(d.data(), 5, 3, 1);
        EXPECT_EQ(d, before);
    }
}

TEST(ClockOps, BoundMagnitudeBits)
{
    const std::vector<raw_bound_t> d = {1, -5, 11, 1};
    EXPECT_EQ(dbm_bound_magnitude_bits(d.data(), 2), 15u);
    // Infinity is left out; the odd last entry is not visited.
    const std::vector<raw_bound_t> e = {1, 1, 1, kInfinity, 1, 64, kInfinity, kInfinity, 1};
    EXPECT_EQ(dbm_bound_magnitude_bits(e.data(), 3), 65u);
}

// Against the definition entry by entry, on matrices of any raw values: the extremes of the
// encoding, both infinite values, and odd and even sizes from 0 up past a few vectors.
TEST(ClockOps, BoundMagnitudeBitsMatchesTheDefinition)
{
    std::mt19937 random(77);
    const raw_bound_t extremes[] = {INT32_MIN, INT32_MIN + 1, -2, -1, 0, 1, kInfinity - 1, kInfinity, INT32_MAX};
    for (uint32_t n = 0; n <= 13; ++n) {
        for (int round = 0; round < 200; ++round) {
            std::vector<raw_bound_t> d(size_t{n} * n);
            for (raw_bound_t& v : d) {
                const uint32_t kind = random() % 4;
                v = kind == 0   ? extremes[random() % std::size(extremes)]
                    : kind == 1 ? kInfinity
                                : static_cast<raw_bound_t>(static_cast<int32_t>(random() % 2001) - 1000);
            }
            // The last entry of an odd-sized matrix is a diagonal entry and is left out.
            const size_t visited = d.size() % 2 == 0 ? d.size() : d.size() - 1;
            uint32_t expected = 0;
            for (size_t k = 0; k < visited; ++k) {
                const int64_t v = d[k];
                if (v < kInfinity) {
                    expected |= static_cast<uint32_t>(v < 0 ? -v - 1 : v);
                }
            }
            ASSERT_EQ(dbm_bound_magnitude_bits(d.data(), n), expected) << "n " << n << " round " << round;
        }
    }
}

}  // namespace
}  // namespace clock_ops_test
