// Whether pow of a negative base has a real result for this exponent: shared by the
// run-time check and the compile-time folding.
#pragma once

#include <cmath>

namespace vm_internal {

// Infinities and every magnitude from 2^52 up are whole; NaN is not.
inline bool isWholeExponent(double t) noexcept
{
    return std::isinf(t) || std::fabs(t) >= 4503599627370496.0 || (t == t && std::trunc(t) == t);
}

}  // namespace vm_internal
