// Moving a real value strictly up or down by a small step that is certain to show:
// the step is doubled until the sum differs from the value.
#pragma once

namespace base {

// b + x * 2^k for the smallest k >= 0 that makes the sum greater than b; infinities
// and NaN come back unchanged. x must be positive.
double stepUp(double b, double x);

// b - x * 2^k for the smallest k >= 0 that makes the difference smaller than b;
// infinities and NaN come back unchanged. x must be positive.
double stepDown(double b, double x);

}  // namespace base
