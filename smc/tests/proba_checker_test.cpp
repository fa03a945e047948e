// Probability queries answered by ProbaChecker through the model checker (query text to job):
// the sequential test and its thresholds, estimates that end when narrow enough or at the run
// count, the histogram of accepting runs, refused parameters, the probability log, stop
// requests and run errors.
//
// U (query_run.h) reaches B by time 3 with probability 0.3.
#include "base/exceptions.h"
#include "checker/model_checker.h"
#include "concrete/errors.h"
#include "concrete/tests/compiled_generator.h"
#include "model/exceptions.h"
#include "pipeline/errors.h"
#include "pipeline/keys.h"
#include "smc/engines.h"
#include "smc/proba_checker.h"
#include "smc/tests/query_run.h"
#include "smc/tests/run_testing.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace proba_checker_test {
namespace {

using checker::ModelChecker;
using smc_testing::modelU;
using QueryRun = smc_testing::QueryRun<>;

std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ProbaCheckerTest : public smc_testing::QueryTest
{
protected:
    // The text of the exception the query fails with; steps holds its job's progress steps.
    template <typename Exception>
    std::string failure(const char* model, const char* query)
    {
        QueryRun run(model, query, options);
        try {
            run.checker->modelCheck(run.job);
        } catch (const Exception& e) {
            steps = run.job->steps;
            return e.what();
        }
        ADD_FAILURE() << query << " answered";
        return "";
    }

    uint64_t steps = 0;
};

TEST_F(ProbaCheckerTest, TheTestDecidesAtTheFirstRunPastAThreshold)
{
    // theta 0.5, deltas 0.01, alpha = beta = 0.05: 74 runs when every or no run accepts.
    const struct
    {
        const char* query;
        Verdict status;
        int64_t runs;
        int64_t accepted;
    } cases[] = {
        {"Pr[<=3](<> true) >= 0.5", Verdict::SATISFIED, 74, 74},
        {"Pr[<=3](<> false) >= 0.5", Verdict::NOT_SATISFIED, 74, 0},
        // An always-formula accepts the runs in which its negation is not reached.
        {"Pr[<=3]([] true) >= 0.5", Verdict::SATISFIED, 74, 74},
        {"Pr[#<=4]([] false) >= 0.5", Verdict::NOT_SATISFIED, 74, 0},
    };
    for (const auto& c : cases) {
        const auto answered = check(modelU, c.query);
        EXPECT_EQ(c.status, answered.status) << c.query;
        EXPECT_EQ(c.runs, answered.runs) << c.query;
        EXPECT_EQ(c.accepted, answered.accepted) << c.query;
        // The test builds no histogram.
        EXPECT_FALSE(answered.histogram.plottable()) << c.query;
        EXPECT_EQ(0u, answered.message.rfind("(" + std::to_string(c.accepted) + "/74 runs) H", 0)) << answered.message;
    }
    // 0.3 against 0.5 and against 0.1.
    EXPECT_EQ(Verdict::NOT_SATISFIED, check(modelU, "Pr[<=3](<> P.B) >= 0.5").status);
    EXPECT_EQ(Verdict::SATISFIED, check(modelU, "Pr[<=3](<> P.B) >= 0.1").status);
}

TEST_F(ProbaCheckerTest, ThetaPlusOrMinusDeltaMustLieInsideZeroToOne)
{
    const struct
    {
        const char* query;
        const char* text;
    } cases[] = {
        {"Pr[<=3](<> P.B) >= 0.995", "Invalid theta+delta = 1.005"},
        {"Pr[<=3](<> P.B) >= 0.99", "Invalid theta+delta = 1"},
        {"Pr[<=3](<> P.B) >= 0.005", "Invalid theta-delta = -0.005"},
    };
    options.silenceProgress = false;
    for (const auto& c : cases) {
        // theta is the query's: a fault of the query, placed where theta stands.
        EXPECT_EQ(c.text, failure<CompileError>(modelU, c.query));
        EXPECT_EQ(0u, steps) << c.query;
    }
}

TEST_F(ProbaCheckerTest, OptionsThatWouldNeverEndTheRunsAreRefused)
{
    const struct
    {
        const char* query;
        double alpha, beta, epsilon;
        const char* option;   // null: accepted
        double delta = 0.01;  // both deltas
    } cases[] = {
        {"Pr[<=3](<> P.B)", 0, 0.05, 0.05, "alpha"},
        {"Pr[<=3](<> P.B)", 0.05, 0.05, 0, "epsilon"},
        {"Pr[<=3](<> P.B) >= 0.5", 0, 0.05, 0.05, "alpha"},
        {"Pr[<=3](<> P.B) >= 0.5", 0.05, 0, 0.05, "beta"},
        // A run count ends an estimate; beta plays no part in it, nor epsilon in a test.
        {"Pr[<=3; 20](<> P.B)", 0, 0.05, 0, nullptr},
        {"Pr[<=3](<> P.B)", 0.05, 0, 0.05, nullptr},
        {"Pr[<=3](<> P.B) >= 0.5", 0.05, 0.05, 0, nullptr},
        {"Pr[<=3](<> P.B) >= 0.5", 0.05, 0.05, 0.05, "upper-delta or --lower-delta", 0},
        {"Pr[<=3](<> P.B)", 0.05, 0.05, 0.05, nullptr, 0},
    };
    options.silenceProgress = false;
    const std::filesystem::path log =
        std::filesystem::temp_directory_path() / ("tolmar_refused_" + std::to_string(getpid()) + ".log");
    options.probabilityLog = log.string();
    for (const auto& c : cases) {
        std::filesystem::remove(log);
        options.alpha = c.alpha;
        options.beta = c.beta;
        options.epsilon = c.epsilon;
        options.upperDelta = options.lowerDelta = c.delta;
        testing::internal::CaptureStdout();
        if (c.option != nullptr) {
            EXPECT_EQ(std::string("The option --") + c.option +
                          " must be above 0 for this query: with 0 its runs would never end.",
                      failure<LogicError>(modelU, c.query));
            EXPECT_EQ(0u, steps);
            // Nothing ran, nothing was logged.
            EXPECT_FALSE(std::filesystem::exists(log)) << c.query;
        } else {
            const auto answered = check(modelU, c.query);
            EXPECT_GT(answered.runs, 0) << c.query;
        }
        testing::internal::GetCapturedStdout();
    }
    std::filesystem::remove(log);
}

TEST_F(ProbaCheckerTest, AnEstimateEndsWhenNarrowEnoughAndFillsTheHistogram)
{
    options.epsilon = 0.05;
    const auto answered = check(modelU, "Pr[<=3](<> P.B)");
    EXPECT_EQ(Verdict::SATISFIED, answered.status);
    const int64_t runs = answered.runs;
    const int64_t accepted = answered.accepted;
    const ConfidenceInterval& interval = answered.estimate;
    EXPECT_EQ(ConfidenceInterval(static_cast<uint64_t>(runs), static_cast<uint64_t>(accepted), 0.05).lower,
              interval.lower);
    EXPECT_LE(std::max(interval.upper - interval.estimate, interval.estimate - interval.lower), 0.05);
    EXPECT_NEAR(0.3, interval.estimate, 0.1);
    EXPECT_EQ("(" + std::to_string(accepted) + "/" + std::to_string(runs) + " runs) Pr(<> \u2026) in ",
              answered.message.substr(0, answered.message.find('[')));

    // One value per accepting run: the time it reached B, at most the bound.
    const FrequencyData& histogram = answered.histogram;
    ASSERT_TRUE(histogram.plottable());
    EXPECT_EQ(static_cast<size_t>(accepted), histogram.values.size());
    EXPECT_EQ(static_cast<uint64_t>(runs), histogram.total);
    EXPECT_EQ(static_cast<uint64_t>(runs - accepted), histogram.remaining);
    EXPECT_TRUE(histogram.continuous);
    EXPECT_EQ("run duration in time", histogram.label);
    EXPECT_LE(histogram.max, 3.0);
    EXPECT_GT(histogram.min, 0.0);
}

TEST_F(ProbaCheckerTest, AnEstimateWithARunCountStopsThere)
{
    // 50 runs cannot bring the interval within 0.01: no verdict, no histogram.
    options.epsilon = 0.01;
    const auto answered = check(modelU, "Pr[<=3; 50](<> P.B)");
    EXPECT_EQ(Verdict::NOT_SATISFIED, answered.status);
    EXPECT_EQ(50, answered.runs);
    EXPECT_EQ(ConfidenceInterval(50, static_cast<uint64_t>(answered.accepted), 0.05).upper, answered.estimate.upper);
    EXPECT_FALSE(answered.histogram.plottable());

    // Narrow enough within the count: it ends there, with the histogram.
    options.epsilon = 0.5;
    const auto early = check(modelU, "Pr[<=3; 50](<> P.B)");
    EXPECT_EQ(Verdict::SATISFIED, early.status);
    EXPECT_EQ(50, early.runs);
}

TEST_F(ProbaCheckerTest, HistogramValuesAndLabelsFollowTheBound)
{
    options.epsilon = 0.2;
    const struct
    {
        const char* query;
        const char* label;
        bool continuous;
        double value;  // every value; NaN: not compared
    } cases[] = {
        // Every run takes its one transition at its first step.
        {"Pr[#<=3](<> P.B)", "run length in steps", false, 1},
        // A goal that holds at the start: no run, duration 0 (the clock's start value).
        {"Pr[<=3](<> true)", "run duration in time", true, 0},
        {"Pr[#<=3](<> true)", "run length in steps", false, 0},
        {"Pr[x<=3](<> P.B)", "x", true, std::nan("")},
    };
    for (const auto& c : cases) {
        const auto answered = check(modelU, c.query);
        EXPECT_EQ(Verdict::SATISFIED, answered.status) << c.query;
        const FrequencyData& histogram = answered.histogram;
        EXPECT_EQ(c.label, histogram.label) << c.query;
        EXPECT_EQ(c.continuous, histogram.continuous) << c.query;
        ASSERT_FALSE(histogram.values.empty()) << c.query;
        if (!std::isnan(c.value)) {
            EXPECT_EQ(c.value, histogram.min) << c.query;
            EXPECT_EQ(c.value, histogram.max) << c.query;
        }
    }
}

TEST_F(ProbaCheckerTest, AGoalReachedAtTheBoundIsWithin)
{
    // P takes its edge exactly when x reaches 3.
    const char* const exact =
        "clock x; process P() { state A { x <= 3 }, B; init A; trans A -> B { guard x >= 3; }; } system P;";
    options.epsilon = 0.2;
    EXPECT_EQ(1.0, check(exact, "Pr[<=3](<> P.B)").estimate.estimate);
    EXPECT_EQ(0.0, check(exact, "Pr[<=2](<> P.B)").estimate.estimate);
}

TEST_F(ProbaCheckerTest, TheProbabilityLogHoldsEveryOutcomeAlsoWhenARunFails)
{
    const std::filesystem::path log =
        std::filesystem::temp_directory_path() / ("tolmar_probability_" + std::to_string(getpid()) + ".log");
    options.probabilityLog = log.string();
    // Standard output carries the protocol: the log is shown on standard error.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const auto answered = check(modelU, "Pr[<=3; 30](<> P.B)");
    const std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    const std::string outcomes = readAll(log);
    ASSERT_EQ(30u, outcomes.size());
    EXPECT_EQ(static_cast<size_t>(answered.accepted),
              static_cast<size_t>(std::count(outcomes.begin(), outcomes.end(), '1')));
    EXPECT_EQ("Simulations log: [" + outcomes + "]\n", shown);

    // Half the runs end in L, where time locks: the file holds the runs before, complete.
    const char* const locking = "clock x; process P() { state A { x <= 1 }, B, L { x <= 2 }; init A;"
                                " trans A -> B {}, A -> L {}, L -> B { guard x >= 3; }; } system P;";
    testing::internal::CaptureStderr();
    failure<TimeLockError>(locking, "Pr[<=5; 100](<> P.B)");
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    const std::string before = readAll(log);
    EXPECT_GT(before.size(), 0u);
    EXPECT_LT(before.size(), 100u);
    EXPECT_EQ(std::string(before.size(), '1'), before);
    std::filesystem::remove(log);
}

TEST_F(ProbaCheckerTest, DumpedStatesShowEachOutcome)
{
    setenv("TOLMAR_DUMP_STATE", "", 1);
    testing::internal::CaptureStderr();
    check(modelU, "Pr[<=3; 3](<> true)");
    const std::string dumped = testing::internal::GetCapturedStderr();
    unsetenv("TOLMAR_DUMP_STATE");
    std::istringstream lines(dumped);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        EXPECT_EQ(0u, line.rfind("1 ", 0)) << line;
        ++count;
    }
    EXPECT_EQ(3, count);
}

TEST_F(ProbaCheckerTest, AStopEndsTheProcedure)
{
    // Each run: the delay to its transition, the transition, the delay to the bound. Stopped
    // at the second run's transition: that run is interrupted, the job keeps no counts, the
    // verdict is false and the feedback still tells the run made.
    options.silenceProgress = false;
    QueryRun run(modelU, "Pr[<=20](<> false)", options);
    smc_testing::stopAt(run, 5);
    run.checker->modelCheck(run.job);
    EXPECT_EQ(Verdict::NOT_SATISFIED, run.job->status);
    EXPECT_EQ(0, run.job->runCounts[1]);
    EXPECT_EQ(0.5, run.job->estimate.estimate);
    EXPECT_EQ(5u, run.job->steps);
    EXPECT_EQ("(0/1 runs) ", run.checker->getMessage());

    // A stop that meets a run after a delay lets it end: it counts, and the job has it.
    QueryRun late(modelU, "Pr[<=20](<> false)", options);
    smc_testing::stopAt(late, 6);
    late.checker->modelCheck(late.job);
    EXPECT_EQ(2, late.job->runCounts[1]);
    EXPECT_EQ(0, late.job->runCounts[0]);
    EXPECT_EQ("(0/2 runs) ", late.checker->getMessage());
}

// A test interrupted after a few runs has reached neither hypothesis: it answers the runs it
// made and no confidence. Under U, Pr[<=3](<> P.B) is 0.3, inside the indifference region of
// 0.3: the test needs hundreds of runs to decide. Interrupted at once, before its first run,
// it runs to its decision and tells it.
TEST_F(ProbaCheckerTest, AnInterruptedTestTellsItsRunsAndNoVerdict)
{
    const char* query = "Pr[<=3](<> P.B) >= 0.3";
    options.silenceProgress = false;
    for (const uint64_t step : {uint64_t{7}, uint64_t{20}}) {
        QueryRun run(modelU, query, options);
        run.job->onProgress = [&run, step] {
            if (run.job->steps == step) {
                run.job->interrupted = true;
                run.checker->stop("Interrupted by the user");
            }
        };
        run.checker->modelCheck(run.job);
        const std::string runs = std::to_string(run.job->runCounts[1]);
        EXPECT_GT(run.job->runCounts[1], 0) << step;
        EXPECT_EQ(run.checker->getMessage(), "(" + std::to_string(run.job->runCounts[0]) + "/" + runs + " runs) ")
            << step;
    }
    QueryRun atOnce(modelU, query, options);
    atOnce.job->interrupted = true;
    atOnce.checker->modelCheck(atOnce.job);
    const std::string message = atOnce.checker->getMessage();
    EXPECT_NE(message.find("with confidence 0.95.\n"), std::string::npos) << message;
    EXPECT_GT(atOnce.job->runCounts[1], 100) << message;
}

TEST(ProbaCheckerStop, AStopBeforeThePutMakesNoRunAndZeroCounts)
{
    concrete_testing::CompiledGenerator model(modelU);
    auto job = std::make_shared<smc_testing::CountingJob>();
    job->runCounts[0] = job->runCounts[1] = 7;
    job->boundValue = 3;
    Options options;
    std::string feedback;
    const std::shared_ptr<Expression> goal = model.model.formula("P.B");
    std::vector<bool> verdicts;
    smc::ProbaChecker checker;
    checker.connectFunction([&verdicts](bool* verdict) {
        verdicts.push_back(*verdict);
        return true;
    });
    pipeline::send(checker, pipeline::key::SYSTEM, model.system);
    pipeline::send(checker, pipeline::key::JOB, job.get());
    pipeline::send(checker, pipeline::key::EXPRESSION, goal);
    pipeline::send(checker, pipeline::key::FEEDBACK, &feedback);
    pipeline::send(checker, pipeline::key::SMCOPTIONS, &options);
    checker.init();
    pipeline::send(checker, pipeline::key::STOP, nullptr);
    EXPECT_FALSE(checker.put(model.state.get()));
    EXPECT_EQ(std::vector<bool>{false}, verdicts);
    EXPECT_EQ(0, job->runCounts[0]);
    EXPECT_EQ(0, job->runCounts[1]);
    // The interval of no runs.
    EXPECT_EQ(0.0, job->estimate.lower);
    EXPECT_EQ(1.0, job->estimate.upper);
    EXPECT_EQ(0, job->steps);
    EXPECT_EQ("(0/0 runs) ", feedback);
}

}  // namespace
}  // namespace proba_checker_test
