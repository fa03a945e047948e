// Expectation queries answered by ProbaEChecker through the model checker (query text to
// job): the samples of maxima and minima with their interval and histogram, clocks and
// doubles read with their fractions, step bounds, the trace of the last run, stop requests.
//
// U: P leaves A at a time drawn uniformly from [0, 10] (noting the time in t), so a run
// reaches B by time 3 with probability 0.3.
#include "base/random_generator.h"
#include "base/statistics.h"
#include "concrete/concrete_trace.h"
#include "smc/engines.h"
#include "smc/tests/query_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace proba_e_checker_test {
namespace {

using QueryRun = smc_testing::QueryRun<>;

const char* const modelU = "clock x; int n = 0; double t = 0.0;"
                           "process P() { state A { x <= 10 }, B; init A; trans A -> B { assign n = 1, t = x; }; }"
                           "system P;";

class ProbaECheckerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        smc::registerEngines();
        base::RandomGenerator::setSeedCounter(69);
    }

    Options options;
};

TEST_F(ProbaECheckerTest, SamplesAreTheRunsExtremesWithTheirIntervalAndHistogram)
{
    const struct
    {
        const char* query;
        size_t runs;
        double value;  // every sample; NaN: not all equal
        bool continuous;
        const char* label;
    } cases[] = {
        // Every run reaches B by time 10.
        {"E[<=10; 100](max: n)", 100, 1, false, "max: n"},
        {"E[<=10; 20](min: n)", 20, 0, false, "min: n"},
        // A clock that grows ends each run at the bound, with its fraction.
        {"E[<=3; 5](max: x)", 5, 3, true, "max: x"},
        {"E[<=3; 5](max: x * 0.25)", 5, 0.75, true, "max: x * 0.250000"},
        // One transition per run under a step bound.
        {"E[#<=1; 7](max: n)", 7, 1, false, "max: n"},
        {"E[<=10; 30](max: t)", 30, std::nan(""), true, "max: t"},
    };
    for (const auto& c : cases) {
        QueryRun run(modelU, c.query, options);
        run.checker->modelCheck(run.job);
        const AbstractJob& job = *run.job;
        EXPECT_EQ(Verdict::SATISFIED, job.status) << c.query;
        ASSERT_EQ(c.runs, job.samples.size()) << c.query;
        const FrequencyData& histogram = job.frequencyData;
        ASSERT_TRUE(histogram.plottable()) << c.query;
        EXPECT_EQ(c.label, histogram.label) << c.query;
        EXPECT_EQ(c.continuous, histogram.continuous) << c.query;
        EXPECT_EQ(c.runs, histogram.total) << c.query;
        EXPECT_EQ(0u, histogram.remaining) << c.query;
        const ConfidenceInterval expected = studentTInterval(job.samples, 0.05);
        EXPECT_EQ(expected.lower, job.estimate.lower) << c.query;
        EXPECT_EQ(expected.upper, job.estimate.upper) << c.query;
        EXPECT_EQ(0u, run.checker->getMessage().rfind("(" + std::to_string(c.runs) + " runs) E(", 0))
            << run.checker->getMessage();
        if (std::isnan(c.value)) {
            // Transition times, spread over [0, 10].
            EXPECT_GT(histogram.max - histogram.min, 1) << c.query;
            EXPECT_LE(histogram.max, 10) << c.query;
            continue;
        }
        for (const double sample : job.samples.kept()) {
            EXPECT_NEAR(c.value, sample, 1e-9) << c.query;
        }
    }

    // All equal: the interval is the value itself, one bucket holds every run.
    QueryRun ones(modelU, "E[<=10; 100](max: n)", options);
    ones.checker->modelCheck(ones.job);
    EXPECT_EQ("\u2248 1", estimateToString(ones.job->estimate));
    EXPECT_EQ(std::vector<double>{100}, ones.job->frequencyData.counts);
    EXPECT_EQ(1.0, ones.job->frequencyData.min);
}

TEST_F(ProbaECheckerTest, TheMeanOfAHitOrMissIsItsProbability)
{
    QueryRun run(modelU, "E[<=3; 1000](max: n)", options);
    run.checker->modelCheck(run.job);
    // Standard deviation of the mean about 0.0145.
    EXPECT_NEAR(0.3, run.job->estimate.estimate, 0.07);
    EXPECT_LT(run.job->estimate.lower, run.job->estimate.estimate);
}

TEST_F(ProbaECheckerTest, TheKeptTraceIsTheLastRuns)
{
    for (const int8_t kind : {int8_t{1}, int8_t{2}}) {
        options.diagnosticTrace = static_cast<DiagnosticTrace>(kind);
        QueryRun run(modelU, "E[<=10; 6](max: t)", options);
        run.checker->modelCheck(run.job);
        const std::vector<double>& samples = run.job->samples.kept();
        ASSERT_EQ(6u, samples.size());
        ASSERT_NE(nullptr, run.job->concreteTrace) << int(kind);
        const ConcreteTrace& trace = *run.job->concreteTrace;
        ASSERT_FALSE(trace.steps.empty());
        // The first step's delay is the time of the transition, the run's sample.
        EXPECT_NEAR(samples.back(), trace.steps.front().delay, 1e-9) << int(kind);
        EXPECT_NE(samples.front(), samples.back());
    }
}

TEST_F(ProbaECheckerTest, AnInterruptedSeriesKeepsItsCompletedRunsWithoutAHistogram)
{
    // Each run: the delay to its transition, the transition, the delay to the bound. Stopped
    // in the third run: two samples.
    options.silenceProgress = false;
    QueryRun run(modelU, "E[<=20; 50](max: t)", options);
    smc_testing::stopAt(run, 8);
    run.checker->modelCheck(run.job);
    EXPECT_EQ(Verdict::SATISFIED, run.job->status);
    ASSERT_EQ(2u, run.job->samples.size());
    EXPECT_EQ(studentTInterval(run.job->samples, 0.05).upper, run.job->estimate.upper);
    EXPECT_FALSE(run.job->frequencyData.plottable());
    EXPECT_EQ(0u, run.checker->getMessage().rfind("(2 runs) ", 0)) << run.checker->getMessage();

    // Stopped at the first run's transition: no sample, and the interval stays as it was.
    QueryRun first(modelU, "E[<=20; 50](max: t)", options);
    smc_testing::stopAt(first, 2);
    first.checker->modelCheck(first.job);
    EXPECT_TRUE(first.job->samples.empty());
    EXPECT_EQ(0.5, first.job->estimate.estimate);
    EXPECT_EQ(0u, first.checker->getMessage().rfind("(0 runs) ", 0)) << first.checker->getMessage();
}

}  // namespace
}  // namespace proba_e_checker_test
