// MITL queries answered by ProbaMitl: the estimate that ends when narrow enough (also at no
// run), the histogram of the satisfying runs' durations, formulas decided at the first step or
// never, refused parameters and formulas, stop requests before and during the runs, witness
// runs, run errors, and its keys.
//
// Steered runs: under a strategy that sends P from A to B (satisfying "<>[0,3] P.B") in the
// first runs and to C afterwards, each run has a known outcome and known progress steps.
#include "base/exceptions.h"
#include "base/statistics.h"
#include "concrete/errors.h"
#include "concrete/tests/compiled_generator.h"
#include "model/mitl_expressions.h"
#include "pipeline/errors.h"
#include "pipeline/keys.h"
#include "pipeline/tests/inert_strategy.h"
#include "smc/engines.h"
#include "smc/proba_checker.h"
#include "smc/proba_mitl.h"
#include "smc/tests/query_run.h"
#include "smc/tests/run_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace proba_mitl_test {
namespace {

using smc_testing::modelU;
using QueryRun = smc_testing::QueryRun<>;
namespace key = pipeline::key;

// Whether the Clopper-Pearson interval of accepted out of runs lies within epsilon.
bool narrow(uint64_t runs, uint64_t accepted, double epsilon)
{
    const ConfidenceInterval interval(runs, accepted, 0.05);
    return epsilon >= std::max(interval.upper - interval.estimate, interval.estimate - interval.lower);
}

using ProbaMitlTest = smc_testing::QueryTest;

TEST_F(ProbaMitlTest, AnEstimateEndsWhenNarrowEnoughWithTheDurationsOfTheSatisfyingRuns)
{
    options.epsilon = 0.05;
    const auto answered = check(modelU, "Pr (<>[0,3] P.B)");
    EXPECT_EQ(Verdict::SATISFIED, answered.status);
    const auto runs = static_cast<uint64_t>(answered.runs);
    const auto accepted = static_cast<uint64_t>(answered.accepted);
    EXPECT_TRUE(narrow(runs, accepted, 0.05));
    EXPECT_FALSE(narrow(runs - 1, accepted, 0.05) && narrow(runs - 1, accepted - 1, 0.05)) << "one run too many";
    EXPECT_EQ(ConfidenceInterval(runs, accepted, 0.05).lower, answered.estimate.lower);
    EXPECT_NEAR(0.3, answered.estimate.estimate, 0.1);
    EXPECT_EQ("(" + std::to_string(accepted) + "/" + std::to_string(runs) + " runs) Pr(MITL) in ",
              answered.message.substr(0, answered.message.find('[')));

    // A run satisfies the formula when it reaches B, by time 3.
    const FrequencyData& histogram = answered.histogram;
    ASSERT_TRUE(histogram.plottable());
    EXPECT_EQ("run duration in time", histogram.label);
    EXPECT_TRUE(histogram.continuous);
    EXPECT_EQ(accepted, histogram.values.size());
    EXPECT_EQ(runs, histogram.total);
    EXPECT_GT(histogram.min, 0.0);
    EXPECT_LE(histogram.max, 3.0);
}

// P jumps to B at a time T and stays there; x is never reset. A window is judged against the
// whole stretch each state holds, so the estimates meet the closed forms: "<>[2,3] P.B" holds
// when T <= 3, "[][2,3] P.B" when T <= 2, and "<>[0,1] (P.B && x >= 0.5)" when T <= 1, the
// clock atom turning true inside B's delay. In model U, T is uniform on [0, 10]; in the
// second model it is exponential with rate 1.
TEST_F(ProbaMitlTest, WindowsOpeningInsideADelayMeetTheClosedForms)
{
    options.epsilon = 0.03;
    options.alpha = 0.001;
    const char* const exponential = "clock x; process P() { state A { ; 1 }, B; init A; trans A -> B {}; } system P;";
    struct Case
    {
        const char* model;
        const char* query;
        double truth;
    };
    const Case cases[] = {
        {modelU, "Pr (<>[2,3] P.B)", 0.3},
        {modelU, "Pr ([][2,3] P.B)", 0.2},
        {modelU, "Pr (<>[0,1] (P.B && x >= 0.5))", 0.1},
        {exponential, "Pr (<>[2,3] P.B)", 1 - std::exp(-3.0)},
        {exponential, "Pr ([][2,3] P.B)", 1 - std::exp(-2.0)},
        {exponential, "Pr (<>[0,1] (P.B && x >= 0.5))", 1 - std::exp(-1.0)},
    };
    for (const Case& c : cases) {
        const auto answered = check(c.model, c.query);
        EXPECT_LE(answered.estimate.lower, c.truth) << c.model << c.query;
        EXPECT_GE(answered.estimate.upper, c.truth) << c.model << c.query;
    }
}

// Windows nested in windows are carried past the delay in which the outer one is judged: with
// T the jump from A to B (exponential with rate 1, or uniform on [0, 10] in model U), each
// formula holds exactly when T lies on one side of a threshold worked out by hand.
TEST_F(ProbaMitlTest, NestedWindowsMeetTheClosedForms)
{
    options.epsilon = 0.03;
    options.alpha = 0.001;
    const char* const exponential = "process P() { state A { ; 1 }, B; init A; trans A -> B {}; } system P;";
    const auto above = [](double t) { return std::exp(-t); };  // P(T > t) at rate 1
    struct Case
    {
        const char* model;
        const char* query;
        double truth;
    };
    const Case cases[] = {
        {exponential, "Pr ([][0,1] ([][0,1] P.A))", above(2)},
        {exponential, "Pr ([][0,2] ([][0,1] P.A))", above(3)},
        {exponential, "Pr (<>[2,3] (<>[0,1] P.B))", 1 - above(4)},
        {exponential, "Pr (<>[0,1] ([][0,1] P.A))", above(1)},
        {exponential, "Pr ([][1,2] (<>[1,2] P.B))", 1 - above(3)},
        {exponential, "Pr (<>[1,2] ([][1,2] P.A))", above(3)},
        {exponential, "Pr ((P.A U[2,3] ([][0,1] P.B)))", above(2) - above(3)},
        {exponential, "Pr ((P.B R[0,3] (<>[0,1] P.B)))", 1 - above(1)},
        {modelU, "Pr ([][0,1] ([][0,1] P.A))", 0.8},
        {modelU, "Pr (<>[2,3] (<>[0,1] P.B))", 0.4},
        {modelU, "Pr ([][1,2] (<>[1,2] P.B))", 0.3},
    };
    for (const Case& c : cases) {
        const auto answered = check(c.model, c.query);
        EXPECT_LE(answered.estimate.lower, c.truth) << c.model << c.query;
        EXPECT_GE(answered.estimate.upper, c.truth) << c.model << c.query;
    }
}

// A nesting that runs cannot decide exactly is refused before any run, naming the part and
// located at it.
TEST_F(ProbaMitlTest, NestingsRunsCannotDecideAreRefused)
{
    const struct
    {
        const char* query;
        const char* part;
    } cases[] = {
        {"Pr ([][0,1] (<>[0,1] ([][0,1] P.B)))", "([][0,1] (<>[0,1] ([][0,1] P.B)))"},
        {"Pr (([][0,1] P.A) U[0,2] (<>[0,1] P.B))", "(([][0,1] P.A) U[0,2] (<>[0,1] P.B))"},
        {"Pr ([][0,3] ((<>[1,2] P.A) || ([][0,1] P.B)))", "([][0,3] ((<>[1,2] P.A) || ([][0,1] P.B)))"},
    };
    options.silenceProgress = false;
    for (const auto& c : cases) {
        QueryRun run(modelU, c.query, options);
        try {
            run.checker->modelCheck(run.job);
            ADD_FAILURE() << c.query << " answered";
        } catch (const CannotEvaluateExpression& e) {
            EXPECT_EQ(std::string("Runs cannot decide this nesting of MITL time windows exactly: ") + c.part, e.what());
            // Located in the query, at the part's operator.
            EXPECT_NE(QORL::position_t::UNKNOWN_POSITION, e.getPosition().start) << c.query;
            EXPECT_LT(e.getPosition().start, e.getPosition().end) << c.query;
        }
        EXPECT_EQ(0u, run.job->steps) << c.query;
    }
}

TEST_F(ProbaMitlTest, FormulasDecidedAtTheFirstStepOrNeverTakeTheRunsTheIntervalNeeds)
{
    // 72 runs that all agree bring the interval within 0.05 at alpha 0.05.
    options.epsilon = 0.05;
    const char* const stays = "process P() { state A; init A; } system P;";
    const struct
    {
        const char* model;
        const char* query;
        int64_t accepted;
        double lowest, highest;  // bounds of the durations, when any
    } cases[] = {
        // True after the first delay, whose length is each duration.
        {modelU, "Pr (<>[0,10] true)", 72, std::numeric_limits<double>::denorm_min(), 10.0},
        // Never decided: B is a dead end, and its endless delay falsifies the formula.
        {modelU, "Pr (<>[0,1000] n == 5)", 0, 0.0, 0.0},
        // True only through P's endless delay in A: durations clamped to the largest double.
        {stays, "Pr ([][0,5] P.A)", 72, std::numeric_limits<double>::max(), std::numeric_limits<double>::max()},
    };
    for (const auto& c : cases) {
        const auto answered = check(c.model, c.query);
        EXPECT_EQ(Verdict::SATISFIED, answered.status) << c.query;
        EXPECT_EQ(72, answered.runs) << c.query;
        EXPECT_EQ(c.accepted, answered.accepted) << c.query;
        const FrequencyData& histogram = answered.histogram;
        EXPECT_EQ(static_cast<size_t>(c.accepted), histogram.values.size()) << c.query;
        if (c.accepted > 0) {
            EXPECT_GE(histogram.min, c.lowest) << c.query;
            EXPECT_LE(histogram.max, c.highest) << c.query;
            EXPECT_TRUE(histogram.plottable()) << c.query;
        }
    }
}

TEST_F(ProbaMitlTest, ParametersThatWouldNeverEndTheRunsAreRefusedAndAWideEpsilonMakesNone)
{
    const struct
    {
        double alpha, epsilon;
        const char* option;
    } cases[] = {{0, 0.05, "alpha"}, {0.05, 0, "epsilon"}, {0, 0, "alpha"}};
    options.silenceProgress = false;
    for (const auto& c : cases) {
        options.alpha = c.alpha;
        options.epsilon = c.epsilon;
        QueryRun run(modelU, "Pr (<>[0,3] P.B)", options);
        try {
            run.checker->modelCheck(run.job);
            ADD_FAILURE() << c.option << " 0 accepted";
        } catch (const LogicError& e) {
            EXPECT_EQ(std::string("The option --") + c.option +
                          " must be above 0 for this query: with 0 its runs would never end.",
                      e.what());
        }
        EXPECT_EQ(0u, run.job->steps) << c.option;
    }

    // The interval of no run is within 0.5 of its estimate: nothing runs.
    options.alpha = 0.05;
    options.epsilon = 0.5;
    QueryRun run(modelU, "Pr (<>[0,3] P.B)", options);
    const auto answered = run.check();
    EXPECT_EQ(Verdict::SATISFIED, answered.status);
    EXPECT_EQ(0, answered.runs);
    EXPECT_EQ(0.5, answered.estimate.estimate);
    EXPECT_EQ(1.0, answered.estimate.upper);
    EXPECT_FALSE(answered.histogram.plottable());
    EXPECT_EQ(0u, run.job->steps);
    EXPECT_EQ(0u, answered.message.rfind("(0/0 runs) ", 0)) << answered.message;
}

// Sends P from A to B in the first `satisfying` runs (the strategy is reset before every
// run), to C in the others.
class SteeringStrategy : public pipeline_testing::InertStrategy
{
public:
    Edge* toB = nullptr;
    Edge* toC = nullptr;
    int satisfying = 0;
    int runs = 0;

    void reset() override { ++runs; }
    std::pair<Edge*, double> nextMove(const ConcreteState& state, double) override
    {
        if (state.getLocation(0) != toB->source) {
            return {nullptr, 0.0};
        }
        return {runs <= satisfying ? toB : toC, 0.0};
    }
};

// The model checker, with the steering strategy for every query.
class SteeredChecker : public checker::ModelChecker
{
public:
    using ModelChecker::ModelChecker;
    std::shared_ptr<SteeringStrategy> steering = std::make_shared<SteeringStrategy>();

    std::shared_ptr<pipeline::StrategyInterface> findStrategy(const AbstractJob&) override { return steering; }
};

// A run to B: one progress step (the delay of 0 before the transition that decides it). A run
// to C: two (the delay and the transition; C's endless delay decides it).
const char* const modelS =
    "clock x; process P() { state A { x <= 10 }, B, C; init A; trans A -> B {}, A -> C {}; } system P;";

class SteeredRuns : public ProbaMitlTest
{
protected:
    // The query on S with the first `satisfying` runs sent to B.
    std::unique_ptr<smc_testing::QueryRun<SteeredChecker>> steered(int satisfying)
    {
        auto run = std::make_unique<smc_testing::QueryRun<SteeredChecker>>(modelS, "Pr (<>[0,3] P.B)", options);
        SteeringStrategy& steering = *run->checker->steering;
        steering.satisfying = satisfying;
        const Process& p = *run->checker->getSystem()->layout().processes.at(0);
        steering.toB = p.outgoing.at(0).at(0).get();
        steering.toC = p.outgoing.at(0).at(1).get();
        return run;
    }
};

TEST_F(SteeredRuns, SevenSatisfyingRunsOutOfTwentyAreTheFeedback)
{
    // The epsilon that 7 out of 20 meets first.
    const ConfidenceInterval sevenOfTwenty(20, 7, 0.05);
    options.epsilon =
        std::max(sevenOfTwenty.upper - sevenOfTwenty.estimate, sevenOfTwenty.estimate - sevenOfTwenty.lower);
    for (uint64_t n = 0; n < 20; ++n) {
        ASSERT_FALSE(narrow(n, std::min<uint64_t>(n, 7), options.epsilon)) << n;
    }
    const auto run = steered(7);
    const auto answered = run->check();
    EXPECT_EQ(20, run->checker->steering->runs);
    EXPECT_EQ(20, answered.runs);
    EXPECT_EQ(7, answered.accepted);
    EXPECT_EQ(0u, answered.message.rfind("(7/20 runs) Pr(MITL) in ", 0)) << answered.message;
    // Every satisfying run reached B at time 0.
    EXPECT_EQ(std::vector<double>(7, 0.0), answered.histogram.values);
}

TEST_F(SteeredRuns, AStopAfterADelayCountsTheRunAndAfterATransitionLeavesTheJobAsItWas)
{
    options.silenceProgress = false;
    options.epsilon = 0.01;
    // Seven runs to B take steps 1 to 7; the ninth run's delay is step 10, its transition 11.
    const struct
    {
        uint64_t stopAt;
        int64_t runs;  // in the job; -1: left as it was
        const char* feedback;
    } cases[] = {{10, 9, "(7/9 runs) "}, {11, -1, "(7/8 runs) "}};
    for (const auto& c : cases) {
        const auto run = steered(7);
        checker_testing::TestJob& job = *run->job;
        job.runCounts[0] = job.runCounts[1] = -1;
        job.onProgress = [&run, &job, &c] {
            if (job.steps == c.stopAt) run->checker->stop("Interrupted by the user");
        };
        const auto answered = run->check();
        EXPECT_EQ(c.stopAt, job.steps);
        EXPECT_EQ(0u, answered.message.rfind(c.feedback, 0)) << answered.message;
        EXPECT_EQ(c.runs, answered.runs) << c.stopAt;
        if (c.runs < 0) {
            EXPECT_EQ(-1, answered.accepted);
            EXPECT_TRUE(answered.histogram.values.empty());
        } else {
            EXPECT_EQ(7, answered.accepted);
            EXPECT_EQ(ConfidenceInterval(9, 7, 0.05).upper, answered.estimate.upper);
            EXPECT_EQ(7u, answered.histogram.values.size());
            EXPECT_EQ(9u, answered.histogram.total);
        }
    }
}

TEST_F(SteeredRuns, AWitnessIsTheInitialStateOfASatisfyingRun)
{
    options.epsilon = 0.2;
    const struct
    {
        int8_t traceMode;
        int satisfying;
        bool witness;
    } cases[] = {{2, 3, true}, {1, 3, true}, {0, 3, false}, {2, 0, false}};
    for (const auto& c : cases) {
        options.diagnosticTrace = static_cast<DiagnosticTrace>(c.traceMode);
        const auto run = steered(c.satisfying);
        run->check();
        const ConcreteTrace* witness = run->job->concreteTrace.get();
        ASSERT_EQ(c.witness, witness != nullptr) << int(c.traceMode) << " " << c.satisfying;
        if (witness != nullptr) {
            EXPECT_EQ(0u, witness->size());
            EXPECT_EQ(run->checker->steering->toB->source, witness->initial.getLocation(0));
            EXPECT_EQ(0.0, witness->initial.getClockValuesConst().first[1]);
        }
    }
}

TEST_F(ProbaMitlTest, ARunErrorPassesWithoutAWitnessAndLeavesTheJob)
{
    // Half the runs end in L, where time locks.
    const char* const locking = "clock x; process P() { state A { x <= 1 }, B, L { x <= 2 }; init A;"
                                " trans A -> B {}, A -> L {}, L -> B { guard x >= 3; }; } system P;";
    options.diagnosticTrace = DiagnosticTrace::SOME;
    QueryRun run(locking, "Pr (<>[0,5] P.B)", options);
    run.job->runCounts[1] = 9;
    EXPECT_THROW(run.checker->modelCheck(run.job), TimeLockError);
    EXPECT_EQ(nullptr, run.job->concreteTrace);
    EXPECT_EQ(9, run.job->runCounts[1]);
    EXPECT_TRUE(run.job->frequencyData.values.empty());
}

// --- the checker driven by its keys --------------------------------------------------------

class ProbaMitlKeys : public ::testing::Test
{
protected:
    concrete_testing::CompiledGenerator model{modelU};
    std::shared_ptr<smc_testing::CountingJob> job = std::make_shared<smc_testing::CountingJob>();
    std::shared_ptr<MitlExpr> formula = std::make_shared<MitlAtom>(model.model.formula("P.B"), QORL::expression_t());
    Options options;
    std::string feedback;
    std::vector<bool> verdicts;
    smc::ProbaMitl checker;

    // Configured as the model checker's runner does.
    void configure(const std::shared_ptr<Expression>& expression)
    {
        checker.connectFunction([this](bool* verdict) {
            verdicts.push_back(*verdict);
            return true;
        });
        const bool loud = false;
        const DiagnosticTrace best = DiagnosticTrace::OPTIMAL;
        pipeline::send(checker, key::SYSTEM, model.system);
        pipeline::send(checker, key::SILENT, &loud);
        pipeline::send(checker, key::JOB, job.get());
        pipeline::send(checker, key::EXPRESSION, expression);
        pipeline::send(checker, key::FEEDBACK, &feedback);
        pipeline::send(checker, key::STRATEGY, nullptr);
        pipeline::send(checker, key::SMCOPTIONS, &options);
        pipeline::send(checker, key::OPTIONTRACE, &best);
    }
};

TEST_F(ProbaMitlKeys, TheKeysSetTheirMembersAndInitKeepsTheStatistics)
{
    EXPECT_TRUE(checker.silent);
    EXPECT_FALSE(checker.stop);
    EXPECT_EQ(nullptr, checker.formula);
    configure(formula);
    EXPECT_EQ(model.system, checker.system);
    EXPECT_FALSE(checker.silent);
    EXPECT_EQ(job, checker.job);
    EXPECT_EQ(formula, checker.formula);
    EXPECT_EQ(nullptr, checker.strategy);
    EXPECT_EQ(&options, checker.options);
    EXPECT_EQ(RunTrace::BEST, checker.traceMode);
    // The Chernoff bound's run count, left as telemetry.
    EXPECT_EQ(389u, checker.requiredRuns);
    checker.runs = 100;
    EXPECT_EQ(289, checker.getTelemetry(smc::ProbaMitl::REQUIRED_RUNS_LEFT));
    EXPECT_EQ(0, checker.getTelemetry(4));

    // Unlike the other checkers, init leaves the system's statistics alone.
    Edge* edge = model.edge("P", "A");
    edge->visitCount = 5;
    checker.init();
    EXPECT_EQ(5u, edge->visitCount);
    smc::ProbaChecker other;
    pipeline::send(other, key::SYSTEM, model.system);
    other.init();
    EXPECT_EQ(0u, edge->visitCount);
}

TEST_F(ProbaMitlKeys, AStopBeforeThePutMakesNoRunAndWritesAnEmptyResult)
{
    configure(formula);
    job->runCounts[0] = job->runCounts[1] = 7;
    job->frequencyData.build(true, 0, {1.0, 2.0}, 2, "old", 0);
    checker.init();
    pipeline::send(checker, key::STOP, nullptr);
    EXPECT_TRUE(checker.put(model.state.get()));
    EXPECT_EQ(std::vector<bool>{true}, verdicts);
    EXPECT_EQ(0, job->runCounts[0]);
    EXPECT_EQ(0, job->runCounts[1]);
    EXPECT_EQ(0.0, job->estimate.lower);
    EXPECT_EQ(1.0, job->estimate.upper);
    EXPECT_TRUE(job->frequencyData.values.empty());
    EXPECT_FALSE(job->frequencyData.plottable());
    EXPECT_EQ(0, job->steps);
    EXPECT_EQ("(0/0 runs) ", feedback);
    EXPECT_EQ(nullptr, job->concreteTrace);
}

TEST_F(ProbaMitlKeys, AnExpressionThatIsNoMitlFormulaLeavesNoneAndIsRefused)
{
    const std::shared_ptr<Expression> plain = model.model.formula("P.B");
    configure(plain);
    EXPECT_EQ(nullptr, checker.formula);
    try {
        checker.put(model.state.get());
        ADD_FAILURE() << "no formula accepted";
    } catch (const pipeline::QueryError& e) {
        EXPECT_STREQ("The MITL checker needs an MITL formula.", e.what());
    }
    EXPECT_TRUE(verdicts.empty());
    EXPECT_EQ(0, job->steps);
}

}  // namespace
}  // namespace proba_mitl_test
