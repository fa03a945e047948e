// How a delay moves a clock value, and the whole number it may be snapped onto: shared by
// the generator's delay and the snap keeper that undoes a snapping.
#pragma once

#include <cmath>

namespace concrete_internal {

constexpr double twoTo52 = 4503599627370496.0;
// Below this distance a value that a delay of more than this moved lands on the integer.
constexpr double snapDistance = 2e-9;

// std::nearbyint in the default rounding mode (to nearest, ties to even), without its
// library call: below 2^52 adding and taking off 2^52 leaves the nearest integer, at and above
// it every double is one already (NaN and the infinities stay themselves).
inline double nearestInteger(double v)
{
    const double a = std::fabs(v);
    if (!(a < twoTo52)) {
        return v;
    }
    return std::copysign((a + twoTo52) - twoTo52, v);
}

// The clock value v after a delay d at rate: at rate 1 the fused product is d itself, and
// the sum is what fma gives, without its library call.
inline double moved(double v, double d, double rate)
{
    return rate == 1.0 ? v + d : std::fma(d, rate, v);
}

}  // namespace concrete_internal
