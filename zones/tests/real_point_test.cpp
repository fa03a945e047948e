// Real-valued clock points against zones: membership with its tolerance, the delay until a
// point enters a zone, and representative valuations.
#include "zones/real_point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <utility>

#include "zones/tests/zone_testing.h"

namespace {

using namespace dbm;
using namespace dbm::testing;

// Points given as doubles are checked against zones in three ways: whether a zone contains them,
// how long they must wait to enter it, and which point a zone offers as its representative. Index
// 0 of a point belongs to the reference clock, so real clocks start at 1. Tables of hand-computed
// cases drive the delay and valuation tests, while seeded random zones compare membership with a
// grid oracle. The last test joins the three: a computed valuation must lie inside its zone and
// need no delay.
constexpr double kInf = std::numeric_limits<double>::infinity();

// The cases bracket the tolerance between 1e-15 and 1e-13. Doubles near 3 are about 4.4e-16 apart,
// so 3 + 1e-15 is really stored as a value above 3 and tests the tolerance, not rounding in the
// literal. For a strict bound the tolerance works the other way: points just below it are already
// outside.
TEST(RealPoint, MembershipTolerance)
{
    const Dbm upTo3 = closedFrom(2, {{1, 0, le(3)}});
    const Dbm below3 = closedFrom(2, {{1, 0, lt(3)}});
    struct Case
    {
        const char* what;
        // A reference, so the zones must outlive the table; both are declared before it.
        const Dbm& zone;
        double x;
        bool inside;
    };
    const std::vector<Case> cases = {
        {"just beyond a non-strict bound", upTo3, 3 + 1e-15, true},
        {"clearly beyond a non-strict bound", upTo3, 3 + 1e-13, false},
        {"on a non-strict bound", upTo3, 3, true},
        {"too close below a strict bound", below3, 3 - 1e-15, false},
        {"on a strict bound", below3, 3, false},
        {"clearly below a strict bound", below3, 3 - 1e-13, true},
        {"negative values violate the lower bound", upTo3, -1e-13, false},
    };
    for (const Case& c : cases) {
        const double p[] = {0, c.x};
        EXPECT_EQ(dbm_contains_real_point(p, c.zone.data(), 2), c.inside) << c.what;
        EXPECT_EQ(zoneOf(c.zone).containsRealPoint(p, 2), c.inside) << c.what;
    }
    // The point would satisfy the ordinary bounds of a clock, but a zone_t built from a dimension
    // alone is empty and contains nothing.
    const double p[] = {0, 1};
    EXPECT_FALSE(zone_t(2).containsRealPoint(p, 2));
}

// A zone split at a bound, x_i - x_j <= c on one side and x_i - x_j > c on the other (or < c
// and >= c), as federations cut from decision diagrams are: every point lies on exactly one
// side. Measured each against its own sum (c + x_j against x_i, -c + x_i against x_j) the two
// tolerances could disagree by a rounding, and a point 1e-14 off the seam fell out of both
// (g0 = 1.8229035092637429, x0 = 6.8229035092637327 against g0 - x0 <= -5 and x0 - g0 < 5: a
// strategy's winning region with a hole where a run had to move).
TEST(RealPoint, TheTwoSidesOfABoundSplitEveryPoint)
{
    std::mt19937_64 random(20261217);
    std::uniform_real_distribution<double> value(7, 20);  // x1 = x2 + c stays positive
    std::uniform_int_distribution<int> constant(-6, 6);
    // Offsets reach 3e-14 to either side, which keeps the points close to the seam, where rounding
    // could make the two sides disagree.
    std::uniform_real_distribution<double> offset(-3e-14, 3e-14);
    const auto sides = [](const double* p, int c, bool strictBelow) {
        // x1 - x2 <= c (or < c), and x2 - x1 < -c (or <= -c).
        const Dbm below = closedFrom(3, {{1, 2, strictBelow ? lt(c) : le(c)}});
        // Negating a bound swaps the clocks, negates the constant and flips the strictness: for c
        // = 5, x1 - x2 < 5 faces x2 - x1 <= -5. If both were strict or both non-strict, points on
        // the seam would belong to neither side or to both.
        const Dbm above = closedFrom(3, {{2, 1, strictBelow ? le(-c) : lt(-c)}});
        return std::make_pair(dbm_contains_real_point(p, below.data(), 3), dbm_contains_real_point(p, above.data(), 3));
    };
    const double found[] = {0, 6.8229035092637327, 1.8229035092637429};
    const auto [foundBelow, foundAbove] = sides(found, 5, true);
    // Inequality of the two answers means exactly one side holds the point; both a gap and an
    // overlap fail.
    EXPECT_NE(foundBelow, foundAbove) << "the point a run met";
    for (int round = 0; round < 200000; ++round) {
        const int c = constant(random);
        const double x2 = value(random);
        // x2 is at least 7 and c at least -6, so x1 stays near 1 or above. A negative clock would
        // lie outside both zones and break the split for a reason unrelated to the seam.
        const double p[] = {0, (x2 + c) + offset(random), x2};
        for (const bool strictBelow : {false, true}) {
            const auto [below, above] = sides(p, c, strictBelow);
            ASSERT_NE(below, above) << "x1 = " << p[1] << ", x2 = " << p[2] << ", c = " << c
                                    << (strictBelow ? ", strict below" : ", strict above");
        }
    }
}

TEST(RealPoint, MembershipAgreesWithTheGridOracle)
{
    RandomZones random(11);
    // Grid coordinates count half units, so a coordinate of 7 means 3.5. Halves are exact in a
    // double and the bounds are integers, so the tolerance cannot influence this comparison.
    const Grid grid{3, 2, 7};
    for (int round = 0; round < 100; ++round) {
        const Dbm d = random.closedZone(3, 6, 5);
        const zone_t z = zoneOf(d);
        auto actual = [&](const Point& p) {
            const double q[] = {0, p[1] / 2.0, p[2] / 2.0};
            return z.containsRealPoint(q, 3);
        };
        auto expected = [&](const Point& p) { return contains(d, p, grid.scale); };
        const auto diff = firstDisagreement(grid, actual, expected);
        EXPECT_FALSE(diff) << text(d) << ": " << diff.value_or("");
    }
}

// One row of the delay table. The fields delay, bound and strict are the expected outputs; bound
// and strict are compared only when the delay is finite, so their values in unreachable rows carry
// no meaning.
struct DelayCase
{
    const char* what;
    uint32_t n;
    std::vector<clock_constraint_t> zone;
    std::vector<double> point;
    bool stopX2;
    bool enters;
    double delay;
    double bound;
    bool strict;
};

// GoogleTest finds this by argument-dependent lookup and prints the description instead of the raw
// bytes of the parameter.
void PrintTo(const DelayCase& c, std::ostream* out)
{
    *out << c.what;
}

class DelayToEnter : public ::testing::TestWithParam<DelayCase>
{};

TEST_P(DelayToEnter, Cases)
{
    const DelayCase& c = GetParam();
    const zone_t z = zoneOf(c.n, c.zone);
    // Stopped clocks are passed as a bit set: 4 is bit 2, which stands for clock 2. Rows without a
    // stopped clock pass a null pointer instead.
    uint32_t stopped[1] = {c.stopX2 ? 4u : 0u};
    // The -1 is no valid result, so an output left unwritten fails the comparison.
    double delay = -1;
    double bound = -1;
    bool strict = false;
    EXPECT_EQ(z.delayToEnter(c.point.data(), c.n, &delay, &bound, &strict, c.stopX2 ? stopped : nullptr), c.enters);
    if (std::isinf(c.delay)) {
        EXPECT_EQ(delay, kInf);
    } else {
        // Together with the next check this leaves a narrow window: the delay may exceed the
        // expected value by at most 1e-9 and may not fall below it. For (3,5] from 1 the bound is
        // 2, but the delay must be 2.000002, because at exactly 2 the clock is still on the
        // excluded border.
        EXPECT_NEAR(delay, c.delay, 1e-9);
        EXPECT_GE(delay, c.delay) << "a strict bound is entered after it is reached";
        EXPECT_EQ(bound, c.bound);
        EXPECT_EQ(strict, c.strict);
    }
    // Without the optional outputs the delay is the same.
    double plain = -1;
    EXPECT_EQ(z.delayToEnter(c.point.data(), c.n, &plain, nullptr, nullptr, c.stopX2 ? stopped : nullptr), c.enters);
    EXPECT_EQ(plain, delay);
}

// Delay moves all running clocks by the same amount. From x1 = 1, x2 = 0, reaching x1 >= 3 takes
// 2, but x2 <= 1 allows only 1, so the zone is missed unless clock 2 is stopped. With two lower
// bounds the larger wait wins: max(3 - 1, 4 - 1) = 3. A difference between running clocks never
// changes, so x1 - x2 <= 0 stays violated at 1; against a stopped x2 = 1, x1 must climb to 1 + 3 =
// 4.
INSTANTIATE_TEST_SUITE_P(
    Zones, DelayToEnter,
    ::testing::Values(
        DelayCase{"into [3,5]", 2, {{0, 1, le(-3)}, {1, 0, le(5)}}, {0, 1}, false, true, 2, 2, false},
        DelayCase{"into (3,5]", 2, {{0, 1, lt(-3)}, {1, 0, le(5)}}, {0, 1}, false, true, 2.000002, 2, true},
        DelayCase{"already inside", 2, {{0, 1, le(-3)}, {1, 0, le(5)}}, {0, 4}, false, true, 0, 0, false},
        DelayCase{"past the zone", 2, {{0, 1, le(-3)}, {1, 0, le(5)}}, {0, 6}, false, false, kInf, 0, false},
        DelayCase{
            "another clock leaves first", 3, {{0, 1, le(-3)}, {2, 0, le(1)}}, {0, 1, 0}, false, false, kInf, 0, false},
        DelayCase{"the other clock stopped", 3, {{0, 1, le(-3)}, {2, 0, le(1)}}, {0, 1, 0}, true, true, 2, 2, false},
        DelayCase{"the later of two lower bounds decides",
                  3,
                  {{0, 1, le(-3)}, {0, 2, le(-4)}},
                  {0, 1, 1},
                  false,
                  true,
                  3,
                  3,
                  false},
        DelayCase{"a difference constraint blocks",
                  3,
                  {{0, 1, le(-3)}, {1, 2, le(0)}},
                  {0, 1, 0},
                  false,
                  false,
                  kInf,
                  0,
                  false},
        DelayCase{"a difference to a stopped clock decides", 3, {{2, 1, le(-3)}}, {0, 0, 1}, true, true, 4, 4, false},
        DelayCase{"a strict difference to a stopped clock",
                  3,
                  {{2, 1, lt(-3)}, {1, 0, le(9)}},
                  {0, 0, 1},
                  true,
                  true,
                  4.000002,
                  4,
                  true},
        DelayCase{"a single clock zone of dimension 1 is entered at once", 1, {}, {0}, false, true, 0, 0, false}));

TEST(DelayToEnterEmpty, EmptyZoneIsNeverEntered)
{
    const double p[] = {0, 1};
    // The outputs start at values that differ from the expected ones, so the call has to set all
    // three even though it returns false.
    double delay = 0;
    double bound = 0;
    bool strict = false;
    EXPECT_FALSE(zone_t(2).delayToEnter(p, 2, &delay, &bound, &strict));
    EXPECT_EQ(delay, kInf);
    EXPECT_EQ(bound, kInf);
    EXPECT_TRUE(strict);
}

// One row of the valuation table. Entry 0 of given is not read; the other entries are either fixed
// inputs or NaN for a clock the call has to choose.
struct ValuationCase
{
    const char* what;
    uint32_t n;
    std::vector<clock_constraint_t> zone;
    std::vector<double> given;  // NaN: free
    std::vector<double> expected;
};

void PrintTo(const ValuationCase& c, std::ostream* out)
{
    *out << c.what;
}

class GetValuation : public ::testing::TestWithParam<ValuationCase>
{};

TEST_P(GetValuation, Cases)
{
    const ValuationCase& c = GetParam();
    const zone_t z = zoneOf(c.n, c.zone);
    std::vector<double> p(c.n, 0);
    std::vector<uint8_t> free(c.n, 0);
    // Without any given clock the call gets a null pointer instead of flags, and all clocks are
    // computed.
    bool anyGiven = false;
    for (uint32_t i = 1; i < c.n; ++i) {
        if (std::isnan(c.given[i])) {
            free[i] = 1;
        } else {
            p[i] = c.given[i];
            anyGiven = true;
        }
    }
    z.getValuation(p.data(), c.n, anyGiven ? free.data() : nullptr);
    // Exact equality works here because the expected values are integers or halves, which doubles
    // represent exactly.
    EXPECT_EQ(p, c.expected);
    EXPECT_TRUE(z.containsRealPoint(p.data(), c.n));
    // Flags are checked only if they were passed; otherwise the local array still holds the ones
    // set above.
    for (uint32_t i = 1; i < c.n && anyGiven; ++i) {
        EXPECT_EQ(free[i], 0) << "clock " << i << " is fixed afterwards";
    }
}

// NaN compares unequal even to itself, so free entries have to be detected with std::isnan.
constexpr double kFree = std::numeric_limits<double>::quiet_NaN();

// With x1 = 0.5, the bounds x1 - x2 <= -1 and x2 - x1 <= 4 leave x2 in [1.5, 4.5], and the integer
// 2 is expected rather than the end 1.5. A fixed difference leaves one value, 1.5 + 3 = 4.5,
// integer or not. In the last row x1 becomes 2 first; then x2 - x1 < -1 gives x2 < 1, and with x2
// > 0 the midpoint 0.5 remains.
INSTANTIATE_TEST_SUITE_P(
    Zones, GetValuation,
    ::testing::Values(
        ValuationCase{"(2,3] gives the integer upper bound", 2, {{0, 1, lt(-2)}, {1, 0, le(3)}}, {0, kFree}, {0, 3}},
        ValuationCase{"(2,3) gives the midpoint", 2, {{0, 1, lt(-2)}, {1, 0, lt(3)}}, {0, kFree}, {0, 2.5}},
        ValuationCase{"[2,5] gives the lower bound", 2, {{0, 1, le(-2)}, {1, 0, le(5)}}, {0, kFree}, {0, 2}},
        ValuationCase{"(2,inf) gives 3", 2, {{0, 1, lt(-2)}}, {0, kFree}, {0, 3}},
        ValuationCase{"a given clock bounds the free one",
                      3,
                      {{1, 0, le(10)}, {2, 1, le(4)}, {1, 2, le(-1)}},
                      {0, 0.5, kFree},
                      {0, 0.5, 2}},
        ValuationCase{
            "a fixed difference", 3, {{1, 0, le(10)}, {2, 1, le(3)}, {1, 2, le(-3)}}, {0, 1.5, kFree}, {0, 1.5, 4.5}},
        ValuationCase{"clocks computed earlier bound later ones",
                      3,
                      {{0, 1, le(-2)}, {2, 1, lt(-1)}, {0, 2, lt(0)}},
                      {0, kFree, kFree},
                      {0, 2, 0.5}}));

TEST(GetValuationErrors, EmptyZoneThrows)
{
    double p[] = {0, 0};
    // The explicit try block, unlike EXPECT_THROW alone, lets the test compare the message too;
    // FAIL is reached only when the call returns normally.
    try {
        zone_t(2).getValuation(p, 2);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "No clock valuation for empty DBMs");
    }
}

TEST(GetValuationErrors, GivenValueOutsideTheZoneThrows)
{
    // x_1 is given as 7 but the zone bounds it by 5: the computed point is not in the zone.
    const zone_t z = zoneOf(3, {{1, 0, le(5)}});
    double p[] = {0, 7, 0};
    // Only clock 2 is free, so the call may not repair clock 1, and no choice of x2 can bring the
    // point into the zone.
    uint8_t free[] = {0, 0, 1};
    try {
        z.getValuation(p, 3, free);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Clock valuation");
    }
}

TEST(GetValuationProperty, RandomZonesGiveAPointInside)
{
    RandomZones random(5);
    for (int round = 0; round < 300; ++round) {
        // Dimensions cycle through 2 to 5, giving 75 zones of each.
        const uint32_t n = 2 + static_cast<uint32_t>(round % 4);
        const zone_t z = zoneOf(random.closedZone(n, 8, 6));
        // Clocks cannot be negative, so a clock the call forgets to set keeps -1 and fails the
        // membership check.
        std::vector<double> p(n, -1);
        ASSERT_NO_THROW(z.getValuation(p.data(), n)) << text(boundsOf(z));
        EXPECT_TRUE(z.containsRealPoint(p.data(), n)) << text(boundsOf(z));
        double delay = -1;
        // A point already inside must report entry with a delay of exactly 0, which ties the delay
        // computation to the membership test on the same point.
        EXPECT_TRUE(z.delayToEnter(p.data(), n, &delay));
        EXPECT_EQ(delay, 0);
    }
}

}  // namespace
