// Tests of the floating-point steps stepUp and stepDown.
#include "base/float_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

TEST(FloatStepTest, SmallStepIsAddedAsIs)
{
    // Near 1.0 doubles lie about 2.2e-16 apart, so a step of 1e-6 shows without any doubling and
    // the result must equal the plain sum to the last bit.
    EXPECT_EQ(base::stepUp(1.0, 1e-6), 1.0 + 1e-6);
    EXPECT_DOUBLE_EQ(base::stepUp(1.0, 1e-6), 1.000001);
    EXPECT_EQ(base::stepDown(1.0, 1e-6), 1.0 - 1e-6);
    EXPECT_EQ(base::stepUp(0.0, 2e-12), 2e-12);
}

TEST(FloatStepTest, StepIsDoubledUntilItShows)
{
    // The premise: doubles near 1e12 lie 2^-13, about 1.22e-4, apart, so 1e-6 is rounded away. Six
    // doublings give 6.4e-5, just over half that spacing, and the sum then rounds to the next
    // double.
    ASSERT_EQ(1e12 + 1e-6, 1e12);
    const double up = base::stepUp(1e12, 1e-6);
    EXPECT_GT(up, 1e12);
    // The smallest doubling that shows: half of it would not have.
    EXPECT_EQ(up, std::nextafter(1e12, inf));

    const double down = base::stepDown(1e12, 1e-6);
    EXPECT_LT(down, 1e12);
    EXPECT_EQ(down, std::nextafter(1e12, 0.0));

    // Against a brute-force oracle over several magnitudes.
    for (double b : {-5e15, -3.0, 0.5, 7e9, 1e16, 4.5e300}) {
        double x = 2e-6;
        while (!(b + x > b)) {
            x *= 2;
        }
        EXPECT_EQ(base::stepUp(b, 2e-6), b + x) << b;
    }
}

TEST(FloatStepTest, InfinitiesAndNaNAreReturnedUnchanged)
{
    // No doubled step makes an infinity or NaN compare as moved, so these inputs must end the
    // search by themselves.
    EXPECT_EQ(base::stepUp(inf, 1e-6), inf);
    EXPECT_EQ(base::stepUp(-inf, 1e-6), -inf);
    EXPECT_EQ(base::stepDown(inf, 1e-6), inf);
    EXPECT_EQ(base::stepDown(-inf, 1e-6), -inf);
    EXPECT_TRUE(std::isnan(base::stepUp(std::nan(""), 1e-6)));
    EXPECT_TRUE(std::isnan(base::stepDown(std::nan(""), 1e-6)));
}

TEST(FloatStepTest, LargestFiniteValueStepsToInfinityUpAndBelowDown)
{
    const double max = std::numeric_limits<double>::max();
    // Once the doubled step reaches half the spacing at max, the sum rounds to infinity.
    EXPECT_EQ(base::stepUp(max, 1e-6), inf);
    EXPECT_LT(base::stepDown(max, 1e-6), max);
}

}  // namespace
