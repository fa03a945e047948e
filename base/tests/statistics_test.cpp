// Tests of the interval estimates, the tests of expected results and their texts.
#include "base/statistics.h"

#include <gtest/gtest.h>

#include <boost/math/distributions/binomial.hpp>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace statistics_test {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr uint64_t uint64Max = std::numeric_limits<uint64_t>::max();

template <typename Exception, typename F>
void expectThrowsWithText(F&& f, const std::string& text)
{
    try {
        f();
        ADD_FAILURE() << "no exception, expected: " << text;
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), text);
    }
}

// --- Clopper-Pearson ---

TEST(ClopperPearsonTest, CountsGiveTheirIntervalsAndTexts)
{
    struct Case
    {
        uint64_t trials, successes;
        double lower, upper, estimate, alpha;
        const char* interval;
        const char* estimateText;
    };
    const std::vector<Case> cases = {
        {10, 5, 0.187086, 0.812914, 0.5, 0.05, "[0.187086,0.812914] (95% CI)", "0.5 ± 0.312914 (95% CI)"},
        {10, 0, 0.0, 0.308497, 0.0, 0.05, "[0,0.308497] (95% CI)", "≤ 0.308497 (95% CI)"},
        {10, 10, 0.691503, 1.0, 1.0, 0.05, "[0.691503,1] (95% CI)", "≥ 0.691503 (95% CI)"},
        {0, 0, 0.0, 1.0, 0.5, 1.0, "[0,1] (0% CI)", "0.5 ± 0.5 (0% CI)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.successes << " of " << c.trials);
        const ConfidenceInterval ci(c.trials, c.successes, 0.05);
        EXPECT_NEAR(ci.lower, c.lower, 1e-6);
        EXPECT_NEAR(ci.upper, c.upper, 1e-6);
        EXPECT_EQ(ci.estimate, c.estimate);
        EXPECT_EQ(ci.alpha, c.alpha);
        EXPECT_EQ(intervalToString(ci), c.interval);
        EXPECT_EQ(estimateToString(ci), c.estimateText);
    }
    // The ends are exact at the edges, not merely close.
    EXPECT_EQ(ConfidenceInterval(10, 0, 0.05).lower, 0.0);
    EXPECT_EQ(ConfidenceInterval(10, 10, 0.05).upper, 1.0);
}

TEST(ClopperPearsonTest, EndsHaveTailProbabilityHalfAlpha)
{
    // The lower end is the p at which k or more successes have probability alpha/2, the
    // upper end the p at which k or fewer have.
    using boost::math::binomial_distribution;
    for (double alpha : {0.01, 0.05, 0.3}) {
        for (uint64_t n : {1u, 7u, 50u, 1000u}) {
            for (uint64_t k : {uint64_t{1}, n / 3, n - 1}) {
                if (k == 0 || k >= n) {
                    continue;
                }
                SCOPED_TRACE(testing::Message() << k << " of " << n << " at " << alpha);
                ConfidenceInterval ci;
                clopperPearson(ci, n, k, alpha);
                const double atLeastK = boost::math::cdf(
                    boost::math::complement(binomial_distribution<>(double(n), ci.lower), double(k - 1)));
                const double atMostK = boost::math::cdf(binomial_distribution<>(double(n), ci.upper), double(k));
                EXPECT_NEAR(atLeastK, alpha / 2, 1e-9);
                EXPECT_NEAR(atMostK, alpha / 2, 1e-9);
                EXPECT_LT(ci.lower, ci.estimate);
                EXPECT_GT(ci.upper, ci.estimate);
                EXPECT_EQ(ci.estimate, double(k) / double(n));
                // Swapping successes and failures mirrors the interval.
                const ConfidenceInterval mirrored(n, n - k, alpha);
                EXPECT_NEAR(mirrored.lower, 1 - ci.upper, 1e-12);
                EXPECT_NEAR(mirrored.upper, 1 - ci.lower, 1e-12);
            }
        }
    }
}

TEST(ClopperPearsonTest, BadArgumentsThrow)
{
    expectThrowsWithText<std::logic_error>([] { ConfidenceInterval(5, 6, 0.05); },
                                           "Number of successes is larger than trials");
    ConfidenceInterval ci(0.1, 0.2, 0.15, 0.05);
    expectThrowsWithText<std::logic_error>([&] { clopperPearson(ci, 0, 1, 0.05); },
                                           "Number of successes is larger than trials");
    // An alpha that takes alpha/2 out of [0, 1] is the distribution's own error.
    EXPECT_THROW(ConfidenceInterval(10, 5, 3.0), std::domain_error);
    EXPECT_THROW(ConfidenceInterval(10, 5, -0.1), std::domain_error);
}

// The stop rule as the estimate computes it from the whole interval.
bool exactlyWithin(uint64_t trials, uint64_t successes, double alpha, double epsilon)
{
    const ConfidenceInterval interval(trials, successes, alpha);
    return epsilon >= std::max(interval.upper - interval.estimate, interval.estimate - interval.lower);
}

TEST(ClopperPearsonWithinTest, DecidesAsTheExactIntervalAlongRuns)
{
    // Runs of a Bernoulli outcome until the exact interval is narrow enough: every run's
    // decision must be the exact one, so an estimate stops at the same run.
    struct Case
    {
        double alpha, epsilon;
    };
    for (const Case c : {Case{0.05, 0.02}, Case{0.01, 0.05}, Case{0.2, 0.01}, Case{1e-6, 0.05}}) {
        for (double p : {0.0, 0.001, 0.05, 0.3, 0.5, 0.9, 1.0}) {
            SCOPED_TRACE(testing::Message() << "p " << p << " alpha " << c.alpha << " epsilon " << c.epsilon);
            std::mt19937_64 random(17);
            std::bernoulli_distribution outcome(p);
            uint64_t successes = 0;
            bool stopped = false;
            for (uint64_t runs = 0; runs < 20000 && !stopped; ++runs) {
                if (runs > 0) {
                    successes += outcome(random) ? 1 : 0;
                }
                stopped = exactlyWithin(runs, successes, c.alpha, c.epsilon);
                ASSERT_EQ(clopperPearsonWithin(runs, successes, c.alpha, c.epsilon), stopped)
                    << successes << " of " << runs;
            }
            EXPECT_TRUE(stopped);
        }
    }
}

TEST(ClopperPearsonWithinTest, DecidesAsTheExactIntervalOnEveryCount)
{
    struct Case
    {
        double epsilon;
        uint64_t maxTrials;
    };
    for (double alpha : {0.05, 0.3}) {
        for (const Case c : {Case{0.05, 120}, Case{0.2, 120}, Case{0.0, 20}, Case{0.5, 20}, Case{1.0, 20},
                             Case{inf, 20}, Case{nan, 20}}) {
            const double epsilon = c.epsilon;
            for (uint64_t n = 0; n <= c.maxTrials; ++n) {
                for (uint64_t k = 0; k <= n; ++k) {
                    ASSERT_EQ(clopperPearsonWithin(n, k, alpha, epsilon), exactlyWithin(n, k, alpha, epsilon))
                        << k << " of " << n << " at alpha " << alpha << ", epsilon " << epsilon;
                }
            }
        }
    }
    // Counts far beyond any test run, and the errors of the interval itself.
    for (uint64_t k : {uint64_t{0}, uint64_t{1}, uint64_t{400000}, uint64_t{999999}, uint64_t{1000000}}) {
        EXPECT_EQ(clopperPearsonWithin(1000000, k, 0.05, 0.001), exactlyWithin(1000000, k, 0.05, 0.001)) << k;
    }
    expectThrowsWithText<std::logic_error>([] { clopperPearsonWithin(5, 6, 0.05, 0.1); },
                                           "Number of successes is larger than trials");
    EXPECT_THROW(clopperPearsonWithin(10, 5, 3.0, 0.1), std::domain_error);
}

// --- Student t interval and sample statistics ---

TEST(StudentTIntervalTest, MeanOfThreeValues)
{
    const ConfidenceInterval ci = studentTInterval({1, 2, 3}, 0.05);
    const double half = 4.3026527297494637 * std::sqrt(1.0 / 3);
    EXPECT_EQ(ci.estimate, 2.0);
    EXPECT_NEAR(ci.upper - 2, half, 1e-12);
    EXPECT_NEAR(2 - ci.lower, half, 1e-12);
    EXPECT_EQ(ci.alpha, 0.05);
    EXPECT_EQ(intervalToString(ci), "[-0.484138,4.48414] (95% CI)");
    EXPECT_EQ(estimateToString(ci), "2 ± 2.48414 (95% CI)");
}

TEST(StudentTIntervalTest, SmallSamplesAndLimitAlphas)
{
    const ConfidenceInterval one = studentTInterval({3.5}, 0.05);
    EXPECT_EQ(one.lower, 3.5);
    EXPECT_EQ(one.upper, 3.5);
    EXPECT_EQ(one.estimate, 3.5);
    EXPECT_EQ(one.alpha, 1.0);
    EXPECT_EQ(estimateToString(one), "≈ 3.5");
    EXPECT_EQ(intervalToString(one), "≈ 3.5");

    expectThrowsWithText<std::logic_error>([] { studentTInterval({}, 0.05); }, "no samples for Student's t-test");

    // alpha 1 has the median as quantile: the interval shrinks to the mean.
    const ConfidenceInterval point = studentTInterval({1, 2, 3}, 1.0);
    EXPECT_EQ(point.lower, 2.0);
    EXPECT_EQ(point.upper, 2.0);
    // alpha 0 asks for an infinite quantile.
    EXPECT_THROW(studentTInterval({1, 2, 3}, 0.0), std::overflow_error);
}

TEST(SampleStatisticsTest, MeanAndVariance)
{
    EXPECT_EQ(sampleMeanVariance({1, 2, 3}), std::make_pair(2.0, 1.0));
    EXPECT_EQ(sampleMeanVariance({4, 4}), std::make_pair(4.0, 0.0));
    // A plain double sum loses the 1 between the two large values.
    ASSERT_EQ(1e16 + 1 - 1e16, 0.0);
    EXPECT_EQ(sampleMeanVariance({1e16, 1, -1e16}).first, 1.0 / 3);
    // A long run of small values: the compensated sum keeps the mean exact.
    EXPECT_EQ(sampleMeanVariance(std::vector<double>(1000000, 0.1)).first, 0.1);
    EXPECT_EQ(sampleMeanVariance(std::vector<double>(1000000, 0.1)).second, 0.0);
    // An infinite value makes an infinite mean, not NaN.
    EXPECT_EQ(sampleMeanVariance({1, inf, 2}).first, inf);

    for (const std::vector<double>& few : {std::vector<double>{}, std::vector<double>{1.5}}) {
        expectThrowsWithText<std::logic_error>([&] { sampleMeanVariance(few); },
                                               "not enough samples to estimate variance (require at least 2)");
        expectThrowsWithText<std::logic_error>([&] { tStatistic(few, 0); },
                                               "not enough samples to estimate variance (require at least 2)");
        expectThrowsWithText<std::logic_error>([&] { studentTTestPValue(few, 0); },
                                               "not enough samples to estimate variance (require at least 2)");
    }
}

TEST(SampleStatisticsTest, TStatistic)
{
    const auto [t, se] = tStatistic({1, 2, 3}, 0.5);
    EXPECT_DOUBLE_EQ(se, 1 / std::sqrt(3.0));
    EXPECT_DOUBLE_EQ(t, 1.5 * std::sqrt(3.0));
    EXPECT_EQ(tStatistic({2, 2, 2}, 1).first, inf);
    EXPECT_EQ(tStatistic({2, 2, 2}, 3).first, -inf);
    EXPECT_TRUE(std::isnan(tStatistic({2, 2, 2}, 2).first));
}

TEST(SampleStatisticsTest, MinimumAndMaximumSkipNaN)
{
    struct Case
    {
        std::vector<double> samples;
        double minimum, maximum;
    };
    const std::vector<Case> cases = {
        {{7}, 7, 7}, {{2, nan, 1}, 1, 2}, {{2, nan, 5}, 2, 5}, {{-inf, 3, inf, 0}, -inf, inf}, {{0.0, -0.0}, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sampleMinimum(c.samples), c.minimum);
        EXPECT_EQ(sampleMaximum(c.samples), c.maximum);
    }
    // The extreme starts at the first value, so a NaN there stays.
    EXPECT_TRUE(std::isnan(sampleMinimum({nan, 1})));
    EXPECT_TRUE(std::isnan(sampleMaximum({nan, 1})));
    // Equal values keep the first one: the minimum of 0 and -0 is the +0 written first.
    EXPECT_FALSE(std::signbit(sampleMinimum({0.0, -0.0})));
}

// --- Run count ---

TEST(ChernoffRunCountTest, CountsAndSaturation)
{
    struct Case
    {
        double epsilon, alpha;
        uint64_t runs;
    };
    const std::vector<Case> cases = {
        {0.05, 0.05, 389},
        {0.01, 0.05, 9708},
        {0.1, 0.01, 140},
        {1, 1, 1},
        // Above 2^63: the top bit is kept.
        {3e-10, 0.05, 10786197234251276288u},
        // Beyond the range of uint64.
        {1e-10, 0.05, uint64Max},
        {0, 0.05, uint64Max},
        {0.05, 0, uint64Max},
        {0, 0, uint64Max},
        {nan, 0.05, 0},
        {0.05, nan, 0},
        // ln(2 / alpha) < 0: no run.
        {0.05, 4, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chernoffRunCount(c.epsilon, c.alpha), c.runs) << c.epsilon << ", " << c.alpha;
    }
}

// --- Tests of expected results ---

TEST(BinomialTestTest, KnownPValues)
{
    struct Case
    {
        uint64_t trials, successes;
        double p, pValue;
    };
    const std::vector<Case> cases = {
        {10, 5, 0.5, 1.0},          {0, 0, 0.3, 1.0},         {10, 3, 0.5, 352.0 / 1024},  // P(X <= 3) + P(X >= 7)
        {10, 7, 0.5, 352.0 / 1024}, {10, 0, 0.5, 2.0 / 1024}, {10, 10, 0.5, 2.0 / 1024},
        {10, 0, 0.0, 1.0},          {10, 10, 1.0, 1.0},       {10, 1, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(binomialTestPValue({c.trials, c.successes}, c.p), c.pValue, 1e-14)
            << c.successes << " of " << c.trials << " against " << c.p;
    }
}

TEST(BinomialTestTest, SumsCountsNoLikelierThanTheObservedOne)
{
    // Oracle: the sum of the point probabilities of every count that is at most as likely
    // as the observed one (the binomial distribution is unimodal, so both agree away from
    // ties).
    for (uint64_t n : {12u, 40u, 333u}) {
        for (double p : {0.07, 0.3, 0.5, 0.81}) {
            for (uint64_t k = 0; k <= n; k += n / 6 + 1) {
                const boost::math::binomial_distribution<> binomial(double(n), p);
                const double observed = boost::math::pdf(binomial, double(k));
                long double expected = 0;
                for (uint64_t j = 0; j <= n; ++j) {
                    const double pj = boost::math::pdf(binomial, double(j));
                    if (pj <= observed) {
                        expected += pj;
                    }
                }
                EXPECT_NEAR(binomialTestPValue({n, k}, p), std::min(1.0L, expected), 1e-12)
                    << k << " of " << n << " against " << p;
            }
        }
    }
}

TEST(BinomialTestTest, BadArgumentsThrow)
{
    expectThrowsWithText<std::logic_error>(
        [] {
            binomialTestPValue({3, 4}, 0.5);
        },
        "Number of successes is larger than trials");
    EXPECT_THROW(binomialTestPValue({10, 4}, 1.5), std::domain_error);
    EXPECT_THROW(binomialTestPValue({10, 4}, nan), std::domain_error);
}

TEST(StudentTTestTest, PValues)
{
    // With two degrees of freedom P(|T| >= t) = 1 - t / sqrt(t^2 + 2).
    for (const std::vector<double>& samples :
         {std::vector<double>{1, 2, 3}, std::vector<double>{-4, 0.5, 10}, std::vector<double>{1e-3, 2e-3, 7e-3}}) {
        for (double x : {-1.0, 0.0, 0.002, 4.0}) {
            const double t = tStatistic(samples, x).first;
            EXPECT_NEAR(studentTTestPValue(samples, x), 1 - std::fabs(t) / std::sqrt(t * t + 2), 1e-12);
        }
    }
    // A mean that equals x exactly.
    EXPECT_EQ(studentTTestPValue({1, 2, 3}, 2), 1.0);
    EXPECT_EQ(studentTTestPValue({-5, 5, 1, -1}, 0), 1.0);
    // Without variance: certain rejection, or no statistic at all.
    EXPECT_EQ(studentTTestPValue({2, 2, 2}, 1), 0.0);
    EXPECT_EQ(studentTTestPValue({2, 2, 2}, 3), 0.0);
    EXPECT_THROW(studentTTestPValue({2, 2, 2}, 2), std::domain_error);
}

// --- Texts ---

TEST(IntervalTextTest, DefaultFormatting)
{
    struct Case
    {
        ConfidenceInterval interval;
        const char* intervalText;
        const char* estimateText;
    };
    const std::vector<Case> cases = {
        {{0.2, 0.3, 0.25, 0.05}, "[0.2,0.3] (95% CI)", "0.25 ± 0.05 (95% CI)"},
        {{0, 0.1, 0, 0.05}, "[0,0.1] (95% CI)", "≤ 0.1 (95% CI)"},
        {{0.9, 1, 1, 0.05}, "[0.9,1] (95% CI)", "≥ 0.9 (95% CI)"},
        {{0.4, 0.4, 0.7, 0.05}, "≈ 0.4", "≈ 0.7"},
        // The midpoint, not the estimate, is written before the half-width.
        {{1, 5, 2, 0.01}, "[1,5] (99% CI)", "3 ± 2 (99% CI)"},
        {{-1e-7, 123456789, 5, 0.5}, "[-1e-07,1.23457e+08] (50% CI)", "6.17284e+07 ± 6.17284e+07 (50% CI)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(intervalToString(c.interval), c.intervalText);
        EXPECT_EQ(estimateToString(c.interval), c.estimateText);
    }
}

TEST(IntervalTextTest, PrintersUseTheStreamsFormatAndReturnIt)
{
    const ConfidenceInterval ci(0.2, 0.3, 0.25, 0.05);
    std::ostringstream out;
    out << std::fixed << std::setprecision(2);
    printInterval(out, ci) << "|";
    printEstimate(out, ci) << "|";
    printEstimate(out, ConfidenceInterval(0.5, 0.5, 0.5, 1));
    EXPECT_EQ(out.str(), "[0.20,0.30] (95.00% CI)|0.25 ± 0.05 (95.00% CI)|≈ 0.50");
}

}  // namespace
}  // namespace statistics_test
