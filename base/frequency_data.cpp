// The histogram record: the choice of buckets, the counting, and the plots' comment text.
//
// Reals become counts by truncation towards zero into 64 bits; a count that does not fit, or
// that no vector can hold, fails with the vector's own length error rather than wrap.
#include "base/frequency_data.h"

#include "base/internal/compensated_sum.h"
#include "base/statistics.h"

#include <algorithm>
#include <cmath>
#include <ios>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace {

constexpr const char* tooManyBuckets = "cannot create std::vector larger than max_size()";
// The nudge that makes the last bucket reach past a maximum that is not whole.
constexpr double epsilon = std::numeric_limits<double>::epsilon();
constexpr double twoTo52 = 4503599627370496.0;
constexpr double twoTo64 = 18446744073709551616.0;

// Magnitudes of 2^52 and more hold no fraction.
bool isWhole(double x)
{
    return x == std::floor(x) || std::fabs(x) >= twoTo52;
}

// x truncated towards zero; x must be 0 or more.
uint64_t toCount(double x)
{
    if (!(x < twoTo64)) {
        throw std::length_error(tooManyBuckets);
    }
    return static_cast<uint64_t>(x);
}

uint64_t oneMore(uint64_t count)
{
    if (count == std::numeric_limits<uint64_t>::max()) {
        throw std::length_error(tooManyBuckets);
    }
    return count + 1;
}

struct Buckets
{
    uint64_t count;
    double width;
};

// Whole-number samples over range, split into about `parts` buckets: whole widths, at least 1.
Buckets wholeBuckets(double range, uint64_t parts)
{
    const double w = std::round(range / static_cast<double>(parts));
    if (w < 1) {
        return {toCount(range + 1), 1};
    }
    return {toCount(range / w + 1), w};
}

// Real samples over range in `parts` buckets of width range / parts, one more when the
// maximum is whole (so that it starts a bucket of its own), else the width nudged up.
Buckets realBuckets(double range, uint64_t parts, bool wholeMax)
{
    const double width = range / static_cast<double>(parts);
    if (wholeMax) {
        return {oneMore(parts), width};
    }
    return {parts, width + width * epsilon};
}

Buckets chooseBuckets(bool continuous, uint64_t requestedCount, double requestedWidth, double range, double max,
                      uint64_t n)
{
    const bool wholeMax = isWhole(max);
    const auto automatic = static_cast<uint64_t>(std::ceil(std::sqrt(static_cast<double>(n))));
    if (continuous) {
        if (requestedWidth > 0) {
            const uint64_t c = toCount(range / requestedWidth);
            return c == 0 ? Buckets{1, requestedWidth} : realBuckets(range, c, wholeMax);
        }
        if (requestedCount > 0) {
            // A whole maximum starts the last bucket. A single bucket has no room for that:
            // it spans the range, and the maximum counts in it as in the last bucket.
            const uint64_t parts = wholeMax && requestedCount > 1 ? requestedCount - 1 : requestedCount;
            const double width = range / static_cast<double>(parts);
            if (width == 0) {
                return {1, epsilon};
            }
            return {requestedCount, wholeMax ? width : width + width * epsilon};
        }
        if (range / static_cast<double>(automatic) == 0) {
            return {1, epsilon};
        }
        return realBuckets(range, automatic, wholeMax);
    }
    if (requestedWidth > 0) {
        const uint64_t c = toCount(range / requestedWidth);
        return c == 0 ? Buckets{1, 1} : wholeBuckets(range, c);
    }
    const uint64_t c = requestedCount > 0 ? requestedCount : automatic;
    if (range / static_cast<double>(c) == 0) {
        return {1, 1};
    }
    return wholeBuckets(range, c);
}

// Writes with the given precision in general notation and restores the stream's own.
class PrecisionScope
{
public:
    PrecisionScope(std::ostream& out, std::streamsize precision)
        : out(out), precision(out.precision(precision)), flags(out.flags())
    {
        out.unsetf(std::ios_base::floatfield);
    }
    ~PrecisionScope()
    {
        out.precision(precision);
        out.flags(flags);
    }
    PrecisionScope(const PrecisionScope&) = delete;
    PrecisionScope& operator=(const PrecisionScope&) = delete;

private:
    std::ostream& out;
    std::streamsize precision;
    std::ios_base::fmtflags flags;
};

// The digits that show the mean m to about three places below its half-width h; 15 when
// the logarithms are not finite numbers.
std::streamsize meanPrecision(double m, double h)
{
    double p = 15;
    if (m > 0 && h > 0) {
        p = std::round(std::log10(m) - std::log10(h)) + 3;
    } else if (m == 0 && h > 0) {
        p = std::round(-std::log10(h)) + 3;
    }
    return std::isfinite(p) ? static_cast<std::streamsize>(p) : 15;
}

}  // namespace

void FrequencyData::build(bool isContinuous, uint64_t requestedCount, const SampleStore& sample, uint64_t runs,
                          const std::string& name, double requestedWidth)
{
    if (sample.empty()) {
        return;
    }
    const uint64_t n = sample.size();
    total = runs;
    remaining = runs >= n ? runs - n : 0;
    values = sample.kept();
    valueCount = n;
    variance = n >= 2 ? sample.meanVariance().second : 0;
    continuous = isContinuous;
    label = name;

    min = sample.minimum();
    max = sample.maximum();
    mean = sample.mean();

    counts.clear();
    maxCount = 0;
    bucketCount = 0;
    bucketWidth = 0;
    // A sample with an infinite or undefined value has no range to split.
    if (!sample.finite()) {
        return;
    }
    const Buckets chosen = chooseBuckets(continuous, requestedCount, requestedWidth, max - min, max, n);
    if (chosen.count > counts.max_size()) {
        throw std::length_error(tooManyBuckets);
    }
    counts.assign(chosen.count, 0.0);
    bucketCount = chosen.count;
    bucketWidth = chosen.width;

    sample.countInto(counts, min, bucketWidth);
    uint64_t largest = 0;
    for (uint64_t i = 1; i < bucketCount; ++i) {
        if (counts[i] > counts[largest]) {
            largest = i;
        }
    }
    maxCount = static_cast<uint64_t>(counts[largest]);
}

std::string FrequencyData::describe(double alpha, double epsilon) const
{
    std::ostringstream out;
    {
        const PrecisionScope scope(out, 5);
        if (alpha > 0) {
            out << "Parameters: \u03b1=" << alpha << ", \u03b5=" << epsilon << ", bucket width=" << bucketWidth
                << ", bucket count=" << bucketCount << "\n";
        }
        const double left = static_cast<double>(remaining) / static_cast<double>(total) * 100;
        out << "Runs: " << total << " in total, " << total - remaining << " (" << 100 - left << "%) displayed, "
            << remaining << " (" << left << "%) remaining\n";
    }

    // Beyond the option's range the t quantile has no value (alpha 0 overflows it): then no
    // interval and no estimate.
    const bool estimated = alpha > 0 && alpha <= 1 && valueCount > 0;
    ConfidenceInterval interval;
    if (estimated) {
        interval = valueCount == 1 ? ConfidenceInterval(mean, mean, mean, 1.0)
                                   : studentTInterval(valueCount, {mean, variance}, alpha);
    }
    const double halfWidth = estimated ? (interval.upper - interval.lower) / 2 : 0;
    const double m = valueCount == 0 ? 0 : std::fabs(mean);
    out.precision(meanPrecision(m, halfWidth));

    if (valueCount > 5) {
        out << "Span of displayed sample: [" << min << ", " << max << "]\n";
    } else {
        out << "Displayed sample set: { ";
        for (size_t i = 0; i < values.size(); ++i) {
            out << (i > 0 ? ", " : "") << values[i];
        }
        out << " }\n";
    }
    if (total - remaining >= 2 && estimated) {
        out << "Mean estimate of displayed sample: ";
        printEstimate(out, interval);
    }
    return out.str();
}
