// Interval estimates and tests of sampled results: the Clopper-Pearson interval of a
// success count, the Student t interval of a sample mean, the binomial and t tests of
// expected results, and the texts in which intervals and estimates are written.
// Distribution errors (a probability outside [0, 1], no degrees of freedom, a NaN
// statistic) are Boost.Math's own exceptions and reach the caller unchanged.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

class SampleStore;

// An interval estimate: the interval [lower, upper] holds the true value with
// confidence 1 - alpha; estimate is the point estimate (a success fraction or a mean).
struct ConfidenceInterval
{
    double lower = 0.0;
    double upper = 1.0;
    double estimate = 0.5;
    double alpha = 0.05;

    // The estimate before any run: all of [0, 1] around 0.5.
    ConfidenceInterval() = default;
    ConfidenceInterval(double lower, double upper, double estimate, double alpha)
        : lower(lower), upper(upper), estimate(estimate), alpha(alpha)
    {
    }
    // The Clopper-Pearson interval of `successes` out of `trials`; see clopperPearson.
    ConfidenceInterval(uint64_t trials, uint64_t successes, double alpha);
};

// Fills all four fields with the exact (Clopper-Pearson) interval of `successes` out of
// `trials` at confidence 1 - alpha. Zero trials give {0, 1, 0.5, 1}. Throws
// std::logic_error when successes exceed trials.
void clopperPearson(ConfidenceInterval& interval, uint64_t trials, uint64_t successes, double alpha);

// The exact one-sided limits of a success fraction, each at probability a (alpha / 2 for the
// two-sided interval at confidence 1 - alpha), as Boost.Math's Clopper-Pearson bounds: no
// successes give the lower limit 0, successes equal to the trials the upper limit 1.
// Negative counts, more successes than trials or a outside [0, 1] fail with Boost.Math's
// domain error.
double clopperPearsonLower(double trials, double successes, double a);
double clopperPearsonUpper(double trials, double successes, double a);

// Whether the Clopper-Pearson interval of `successes` out of `trials` at confidence 1 - alpha
// lies within epsilon of its estimate on both sides: the stop rule of an estimate, decided
// exactly as `epsilon >= max(upper - estimate, estimate - lower)` of
// ConfidenceInterval(trials, successes, alpha). While the interval is clearly wider, a bound
// on the binomial distribution function settles it in a few logarithms; only near the
// border is the exact interval computed. Throws std::logic_error when successes exceed
// trials.
bool clopperPearsonWithin(uint64_t trials, uint64_t successes, double alpha, double epsilon);

// The Student t interval of the samples' mean at confidence 1 - alpha; one sample v gives
// {v, v, v, 1}. Throws std::logic_error for no samples.
ConfidenceInterval studentTInterval(const std::vector<double>& samples, double alpha);
ConfidenceInterval studentTInterval(const SampleStore& samples, double alpha);
// The same from n > 1 samples' mean and unbiased variance.
ConfidenceInterval studentTInterval(uint64_t n, std::pair<double, double> meanVariance, double alpha);

// (mean, unbiased variance), both from compensated sums. Throws std::logic_error for
// fewer than two samples.
std::pair<double, double> sampleMeanVariance(const std::vector<double>& samples);

// (t, standard error) of the samples' mean against x. Needs two samples or more.
std::pair<double, double> tStatistic(const std::vector<double>& samples, double x);

// The smallest and the largest value of non-empty samples; a NaN never replaces the
// extreme found so far (but a NaN first value is kept).
double sampleMinimum(const std::vector<double>& samples);
double sampleMaximum(const std::vector<double>& samples);

// The number of runs that the Chernoff-Hoeffding bound suggests for an estimate within
// epsilon at confidence 1 - alpha, lowered by a factor 1.9. Saturates: counts beyond
// the range of uint64 give its maximum, NaN gives 0.
uint64_t chernoffRunCount(double epsilon, double alpha);

// Two-sided exact binomial test (minimum likelihood) of (trials, successes) against
// probability p. Throws std::logic_error when successes exceed trials.
double binomialTestPValue(std::pair<uint64_t, uint64_t> counts, double p);

// Two-sided Student t test of the samples' mean against x. Needs two samples or more.
double studentTTestPValue(const std::vector<double>& samples, double x);
double studentTTestPValue(const SampleStore& samples, double x);

// "[lower,upper] (95% CI)", or "≈ lower" when both ends are equal; numbers in the
// stream's current format.
std::ostream& printInterval(std::ostream& out, const ConfidenceInterval& interval);

// "mid ± half (95% CI)", "≤ upper (…)" for estimate 0, "≥ lower (…)" for estimate 1, or
// "≈ estimate" when both ends are equal; numbers in the stream's current format.
std::ostream& printEstimate(std::ostream& out, const ConfidenceInterval& interval);

// The texts of printInterval and printEstimate with default stream formatting.
std::string intervalToString(const ConfidenceInterval& interval);
std::string estimateToString(const ConfidenceInterval& interval);
