// Floating-point steps; see float_step.h.
#include "base/float_step.h"

#include <cassert>
#include <cmath>

namespace base {

double stepUp(double b, double x)
{
    assert(x > 0);
    if (std::isinf(b) || std::isnan(b)) {
        return b;
    }
    double result = b + x;
    // Doubling a positive step reaches the spacing of b after a bounded number of
    // steps; a NaN or non-positive step would never show, so stop there.
    while (!(result > b) && x > 0 && std::isfinite(x)) {
        x *= 2;
        result = b + x;
    }
    return result;
}

double stepDown(double b, double x)
{
    assert(x > 0);
    if (std::isinf(b) || std::isnan(b)) {
        return b;
    }
    double result = b - x;
    while (!(result < b) && x > 0 && std::isfinite(x)) {
        x *= 2;
        result = b - x;
    }
    return result;
}

}  // namespace base
