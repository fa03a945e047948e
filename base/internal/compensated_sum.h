// CompensatedSum: Kahan summation carried in long double, for the sums over samples of the
// statistics and the histograms, so that long runs of small values next to large ones are not
// lost before the final rounding to double.
#pragma once

#include <cmath>

namespace base::internal {

class CompensatedSum
{
public:
    void add(long double x)
    {
        const long double y = x - compensation_;
        const long double t = sum_ + y;
        // Once the sum is infinite or NaN the compensation would turn into NaN and hide an
        // infinite total; the plain sum is then the answer.
        compensation_ = std::isfinite(t) ? (t - sum_) - y : 0.0L;
        sum_ = t;
    }
    double value() const { return static_cast<double>(sum_); }

private:
    long double sum_ = 0.0L;
    long double compensation_ = 0.0L;
};

}  // namespace base::internal
