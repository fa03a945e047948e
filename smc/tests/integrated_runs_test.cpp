// Statistical runs over clocks whose rates read the state, against closed forms: x' = 1 - x
// from 0 (x(t) = 1 - e^-t) and x' = x from 1 (x(t) = e^t). The goal of a run is confirmed on
// the state an integrated delay reaches, and every run integrates from the configured step.
#include "concrete/tests/compiled_generator.h"
#include "smc/bounded_run_controller.h"
#include "smc/bounded_runs.h"
#include "smc/tests/query_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using smc_testing::QueryTest;

std::string growing(const std::string& rate, const std::string& start)
{
    return "clock x = " + start + "; process P() { state a { x' == " + rate + " }; init a; } system P;";
}

using IntegratedRuns = QueryTest;

// Each run is deterministic, so every run answers the same: all or none.
TEST_F(IntegratedRuns, ProbabilitiesOfGoalsOnIntegratedClocksAreTheClosedForms)
{
    struct Case
    {
        std::string model;
        const char* query;
        bool holds;
    };
    const Case cases[] = {
        {growing("1 - x", "0"), "Pr[<=1](<> x >= 0.6)", true},    // reached at ln 2.5 = 0.916
        {growing("1 - x", "0"), "Pr[<=1](<> x >= 0.64)", false},  // x(1) = 0.632
        {growing("x", "1"), "Pr[<=1](<> x >= 2.7)", true},        // reached at ln 2.7 = 0.993
        {growing("x", "1"), "Pr[<=1](<> x >= 2.75)", false},      // x(1) = 2.718
    };
    for (const Case& c : cases) {
        const auto answered = check(c.model.c_str(), c.query);
        EXPECT_EQ(answered.accepted, c.holds ? answered.runs : 0) << c.query;
        EXPECT_GT(answered.runs, 0) << c.query;
    }
}

// Every run reaches the same maximum, x(1) = 1 - e^-1, within the truncation error.
TEST_F(IntegratedRuns, TheExpectedMaximumIsTheClosedForm)
{
    for (const double tolerance : {0.01, 1e-6}) {
        options.truncationError = tolerance;
        options.truncationTimeError = tolerance;
        const auto answered = check(growing("1 - x", "0").c_str(), "E[<=1; 200](max: x)");
        EXPECT_NEAR(answered.estimate.estimate, 1 - std::exp(-1.0), tolerance);
    }
}

// Records the delays proposed in each run.
struct DelayLog : BoundedRunController<TimeBound>
{
    std::vector<std::vector<double>> runs;

    DelayLog(const System& system, uint32_t clock) : BoundedRunController<TimeBound>(system, nullptr, {clock, 5}) {}

    bool begin(ConcreteState& state)
    {
        runs.emplace_back();
        return BoundedRunController<TimeBound>::begin(state);
    }
    DelayDecision beforeDelay(ConcreteState& state, const std::vector<double>* rates, double d)
    {
        runs.back().push_back(d);
        return BoundedRunController<TimeBound>::beforeDelay(state, rates, d);
    }
};

// The steps grow within a run; the next run starts again from the discretization step.
TEST(IntegratedRunSteps, EveryRunStartsFromTheConfiguredStep)
{
    concrete_testing::CompiledGenerator c(growing("1 - x", "0"));
    DelayLog log(*c.system, static_cast<uint32_t>(c.system->layout().timeClock));
    ASSERT_TRUE(smc::simulate(*c.generator, *c.state, log));
    ASSERT_TRUE(smc::simulate(*c.generator, *c.state, log));
    ASSERT_EQ(log.runs.size(), 2U);
    ASSERT_GT(log.runs[0].size(), 2U);
    EXPECT_GT(log.runs[0].back(), log.runs[0].front());
    EXPECT_EQ(log.runs[1], log.runs[0]);
}

}  // namespace
