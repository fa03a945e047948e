// Interval estimates, tests and their texts; see statistics.h. Sums over samples and
// point probabilities are compensated and carried in long double, so that long runs of
// small values next to large ones are not lost before the final rounding to double.
#include "base/statistics.h"

#include "base/sample_store.h"

#include "base/internal/compensated_sum.h"

#include <boost/math/distributions/binomial.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/special_functions/beta.hpp>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace {

constexpr const char* tooManySuccesses = "Number of successes is larger than trials";
constexpr const char* noSamples = "no samples for Student's t-test";
constexpr const char* tooFewSamples = "not enough samples to estimate variance (require at least 2)";

void requireCounts(uint64_t trials, uint64_t successes)
{
    if (successes > trials) {
        throw std::logic_error(tooManySuccesses);
    }
}

// The first value, replaced by each later one that is strictly better; a comparison with
// NaN is false, so a NaN never takes the place.
template <typename Better>
double runningExtreme(const std::vector<double>& samples, Better better)
{
    assert(!samples.empty());
    double result = samples[0];
    for (double x : samples) {
        if (better(x, result)) {
            result = x;
        }
    }
    return result;
}

// " (95% CI)" for alpha 0.05.
std::ostream& printConfidence(std::ostream& out, double alpha)
{
    return out << " (" << 100 * (1 - alpha) << "% CI)";
}

// x ln(x / p) + (1 - x) ln((1 - x) / (1 - p)): the divergence of a success fraction x from p
// (0 ln 0 = 0).
double divergence(double x, double p)
{
    double d = 0;
    if (x > 0) {
        d += x * std::log(x / p);
    }
    if (x < 1) {
        d += (1 - x) * std::log((1 - x) / (1 - p));
    }
    return d;
}

// P(S <= k) for S binomial (n, p), summed term by term: for the few successes where the
// bound below is loosest.
double binomialLowerTailSum(double n, double k, double p)
{
    double term = std::exp(n * std::log1p(-p));
    double sum = term;
    const double odds = p / (1 - p);
    for (double j = 0; j < k; ++j) {
        term *= (n - j) / (j + 1) * odds;
        sum += term;
    }
    return sum;
}

// Below this many successes the tail is summed rather than bounded.
constexpr double summedTail = 64;

// A lower bound of P(S <= k) for S binomial (n, p), k < np, k < n: Phi(-sqrt(2n D(k/n, p))),
// which holds for every such n, k and p (the universal inequality that bounds the binomial
// distribution function by the normal one), or the sum itself for small k.
double binomialLowerTailBelow(double n, double k, double p)
{
    if (k <= summedTail) {
        return binomialLowerTailSum(n, k, p);
    }
    return 0.5 * std::erfc(std::sqrt(2 * n * divergence(k / n, p)) / std::sqrt(2.0));
}

// True when the interval is proved to reach further than epsilon from k / n on one side. The
// upper limit lies beyond k/n + epsilon exactly when P(S <= k | k/n + epsilon) > a, and the
// lower one below k/n - epsilon exactly when P(S >= k | k/n - epsilon) > a, the same lower
// tail for the failures. The bound settles most runs; the exact tail then the side more
// likely wider. A tail must clear a by a margin far above the rounding of the exact limits,
// so that this never disagrees with them.
bool surelyWider(double n, double k, double a, double epsilon)
{
    constexpr double margin = 1 + 1e-4;
    const double p = k / n;
    const bool upperSide = k < n && p + epsilon < 1;
    const bool lowerSide = k > 0 && p - epsilon > 0;
    const double upperTail = upperSide ? binomialLowerTailBelow(n, k, p + epsilon) : 0;
    const double lowerTail = lowerSide ? binomialLowerTailBelow(n, n - k, 1 - (p - epsilon)) : 0;
    if (std::max(upperTail, lowerTail) > a * margin) {
        return true;
    }
    if (!upperSide && !lowerSide) {
        return false;
    }
    // P(S <= k) = I_{1-q}(n - k, k + 1), Boost.Math's binomial distribution function.
    const bool upper = upperTail >= lowerTail ? upperSide : !lowerSide;
    const double successes = upper ? k : n - k;
    const double q = upper ? p + epsilon : 1 - (p - epsilon);
    return successes > summedTail && boost::math::ibetac(successes + 1, n - successes, q) > a * margin;
}

}  // namespace

ConfidenceInterval::ConfidenceInterval(uint64_t trials, uint64_t successes, double alpha)
{
    clopperPearson(*this, trials, successes, alpha);
}

void clopperPearson(ConfidenceInterval& interval, uint64_t trials, uint64_t successes, double alpha)
{
    requireCounts(trials, successes);
    const double n = static_cast<double>(trials);
    const double k = static_cast<double>(successes);
    interval.lower = clopperPearsonLower(n, k, alpha / 2);
    interval.upper = clopperPearsonUpper(n, k, alpha / 2);
    interval.estimate = trials > 0 ? k / n : 0.5;
    interval.alpha = trials > 0 ? alpha : 1.0;
}

double clopperPearsonLower(double trials, double successes, double a)
{
    return successes == 0 ? 0.0 : boost::math::binomial_distribution<>::find_lower_bound_on_p(trials, successes, a);
}

double clopperPearsonUpper(double trials, double successes, double a)
{
    return successes == trials ? 1.0
                               : boost::math::binomial_distribution<>::find_upper_bound_on_p(trials, successes, a);
}

bool clopperPearsonWithin(uint64_t trials, uint64_t successes, double alpha, double epsilon)
{
    requireCounts(trials, successes);
    // The bound needs a tail probability in (0, 1) and a finite width; every other case (no
    // trials, an alpha of 0 or 1, a NaN) is left to the exact interval and its errors.
    if (trials > 0 && alpha > 0 && alpha < 1 && epsilon >= 0 && epsilon < 1 &&
        surelyWider(static_cast<double>(trials), static_cast<double>(successes), alpha / 2, epsilon)) {
        return false;
    }
    const ConfidenceInterval interval(trials, successes, alpha);
    return epsilon >= std::max(interval.upper - interval.estimate, interval.estimate - interval.lower);
}

ConfidenceInterval studentTInterval(const std::vector<double>& samples, double alpha)
{
    if (samples.empty()) {
        throw std::logic_error(noSamples);
    }
    if (samples.size() == 1) {
        return {samples[0], samples[0], samples[0], 1.0};
    }
    return studentTInterval(samples.size(), sampleMeanVariance(samples), alpha);
}

ConfidenceInterval studentTInterval(const SampleStore& samples, double alpha)
{
    if (samples.empty()) {
        throw std::logic_error(noSamples);
    }
    if (samples.size() == 1) {
        const double only = samples.mean();
        return {only, only, only, 1.0};
    }
    return studentTInterval(samples.size(), samples.meanVariance(), alpha);
}

ConfidenceInterval studentTInterval(uint64_t count, std::pair<double, double> meanVariance, double alpha)
{
    const auto [mean, variance] = meanVariance;
    const auto n = static_cast<double>(count);
    const double se = std::sqrt(variance / n);
    const boost::math::students_t_distribution<> t(n - 1);
    const double q = -boost::math::quantile(t, alpha / 2);
    const double half = q * se;
    return {mean - half, mean + half, mean, alpha};
}

std::pair<double, double> sampleMeanVariance(const std::vector<double>& samples)
{
    if (samples.size() < 2) {
        throw std::logic_error(tooFewSamples);
    }
    const double n = static_cast<double>(samples.size());
    base::internal::CompensatedSum sum;
    for (double x : samples) {
        sum.add(x);
    }
    const double mean = sum.value() / n;
    base::internal::CompensatedSum squares;
    for (double x : samples) {
        const double deviation = x - mean;
        squares.add(deviation * deviation);
    }
    return {mean, squares.value() / (n - 1)};
}

namespace {

// (t, standard error) of count samples' mean against x, from their mean and variance.
std::pair<double, double> tAgainst(uint64_t count, std::pair<double, double> meanVariance, double x)
{
    const auto [mean, variance] = meanVariance;
    const double se = std::sqrt(variance) / std::sqrt(static_cast<double>(count));
    return {(mean - x) / se, se};
}

double tTestPValue(uint64_t count, std::pair<double, double> meanVariance, double x)
{
    const double t = tAgainst(count, meanVariance, x).first;
    const boost::math::students_t_distribution<> distribution(static_cast<double>(count - 1));
    return 2 * boost::math::cdf(boost::math::complement(distribution, std::fabs(t)));
}

}  // namespace

std::pair<double, double> tStatistic(const std::vector<double>& samples, double x)
{
    return tAgainst(samples.size(), sampleMeanVariance(samples), x);
}

double sampleMinimum(const std::vector<double>& samples)
{
    return runningExtreme(samples, std::less<double>());
}

double sampleMaximum(const std::vector<double>& samples)
{
    return runningExtreme(samples, std::greater<double>());
}

uint64_t chernoffRunCount(double epsilon, double alpha)
{
    const double runs = std::ceil(std::log(2 / alpha) / (2 * epsilon * epsilon) / 1.9);
    // Converting a double outside the range of uint64 is undefined: epsilon 0, alpha 0 or
    // a tiny epsilon give counts beyond it, which saturate.
    if (!(runs > 0)) {
        return 0;
    }
    constexpr double twoTo64 = 18446744073709551616.0;
    if (runs >= twoTo64) {
        return std::numeric_limits<uint64_t>::max();
    }
    return static_cast<uint64_t>(runs);
}

double binomialTestPValue(std::pair<uint64_t, uint64_t> counts, double p)
{
    const auto [trials, successes] = counts;
    requireCounts(trials, successes);
    const boost::math::binomial_distribution<> binomial(static_cast<double>(trials), p);
    auto probability = [&](uint64_t j) { return boost::math::pdf(binomial, static_cast<double>(j)); };
    const double observed = probability(successes);

    // The tail that holds the observed count is summed whole; from the far end of the
    // other tail, counts are added while they are no likelier than the observed one.
    base::internal::CompensatedSum sum;
    const bool upperIsFar = trials == 0 || p >= static_cast<double>(successes) / static_cast<double>(trials);
    if (upperIsFar) {
        for (uint64_t j = 0; j <= successes; ++j) {
            sum.add(probability(j));
        }
        for (uint64_t j = trials; j > successes; --j) {
            const double pj = probability(j);
            if (pj > observed) {
                break;
            }
            sum.add(pj);
        }
    } else {
        for (uint64_t j = successes; j <= trials; ++j) {
            sum.add(probability(j));
        }
        for (uint64_t j = 0; j < successes; ++j) {
            const double pj = probability(j);
            if (pj > observed) {
                break;
            }
            sum.add(pj);
        }
    }
    return std::min(1.0, sum.value());
}

double studentTTestPValue(const std::vector<double>& samples, double x)
{
    return tTestPValue(samples.size(), sampleMeanVariance(samples), x);
}

double studentTTestPValue(const SampleStore& samples, double x)
{
    return tTestPValue(samples.size(), samples.meanVariance(), x);
}

std::ostream& printInterval(std::ostream& out, const ConfidenceInterval& interval)
{
    if (interval.lower == interval.upper) {
        return out << "≈ " << interval.lower;
    }
    out << '[' << interval.lower << ',' << interval.upper << ']';
    return printConfidence(out, interval.alpha);
}

std::ostream& printEstimate(std::ostream& out, const ConfidenceInterval& interval)
{
    if (interval.lower == interval.upper) {
        return out << "≈ " << interval.estimate;
    }
    if (interval.estimate == 0) {
        out << "≤ " << interval.upper;
    } else if (interval.estimate == 1) {
        out << "≥ " << interval.lower;
    } else {
        const double middle = (interval.lower + interval.upper) * 0.5;
        out << middle << " ± " << interval.upper - middle;
    }
    return printConfidence(out, interval.alpha);
}

std::string intervalToString(const ConfidenceInterval& interval)
{
    std::ostringstream out;
    printInterval(out, interval);
    return out.str();
}

std::string estimateToString(const ConfidenceInterval& interval)
{
    std::ostringstream out;
    printEstimate(out, interval);
    return out.str();
}
