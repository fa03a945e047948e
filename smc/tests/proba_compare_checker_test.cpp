// Comparisons Pr[b1](p1) >= Pr[b2](p2) answered by ProbaCompareChecker: the two sequential
// tests at one point, queries compiled by the model checker and answered by a checker made
// here (its sink, its points and its feedback in view), the points of a parametric
// comparison and the plot data, refused parameters, strategies, stops and run errors.
//
// V: P leaves A at a time drawn uniformly from [0, 20], Q from [0, 5]; by time t <= 5, P is in
// B with probability t / 20 and Q with probability t / 5.
#include "base/exceptions.h"
#include "concrete/errors.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/exceptions.h"
#include "model/process.h"
#include "model/system.h"
#include "pipeline/errors.h"
#include "pipeline/keys.h"
#include "pipeline/tests/inert_strategy.h"
#include "smc/comparison_points.h"
#include "smc/proba_compare_checker.h"
#include "smc/tests/query_run.h"
#include "smc/tests/run_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace key = pipeline::key;
using smc::ComparisonPoint;
using smc::ComparisonTests;
using smc_testing::modelU;

const char* const modelV = "process T(const int L) { clock x; state A { x <= L }, B; init A; trans A -> B {}; }"
                           "P = T(20); Q = T(5); system P, Q;";

// The default tests: agreement increments ln(0.98 / 0.99) and ln 2, limits +-ln 19.
TEST(ComparisonTests, PairsDecideAPointInTheStatedOrder)
{
    const Options options;
    const ComparisonTests tests(options);
    const struct
    {
        bool first, second;
        int32_t state;
        uint64_t pairs;       // until that state
        int32_t stateBefore;  // after one pair fewer
    } cases[] = {
        // Every pair a win: the agreement test rejects equality after 5, the comparison
        // test decides after 30.
        {true, false, smc::DISAGREEING, 5, smc::UNDECIDED},
        {true, false, smc::FIRST_GREATER, 30, smc::DISAGREEING},
        {false, true, smc::FIRST_NOT_GREATER, 30, smc::DISAGREEING},
        // Every pair agrees: equal after 291, whether both hold or neither.
        {true, true, smc::EQUAL, 291, smc::UNDECIDED},
        {false, false, smc::EQUAL, 291, smc::UNDECIDED},
    };
    for (const auto& c : cases) {
        ComparisonPoint point = tests.start();
        uint64_t pairs = 0;
        int32_t before = -1;
        while (point.state != c.state && !point.decided()) {
            before = point.state;
            tests.add(point, c.first, c.second);
            ++pairs;
        }
        EXPECT_EQ(c.state, point.state) << c.first << c.second << " " << c.state;
        EXPECT_EQ(c.pairs, pairs) << c.first << c.second << " " << c.state;
        EXPECT_EQ(c.stateBefore, before) << c.first << c.second << " " << c.state;
        EXPECT_EQ(pairs, point.concordant + point.discordant);
    }

    // A point that rejected equality only counts agreeing pairs, and a discordant pair moves
    // both limits by the slope.
    ComparisonPoint point = tests.start();
    for (int k = 0; k < 5; ++k) {
        tests.add(point, false, true);
    }
    const double agreement = point.agreement;
    const double lower = point.lower;
    tests.add(point, true, true);
    EXPECT_EQ(agreement, point.agreement);
    EXPECT_EQ(lower, point.lower);
    EXPECT_EQ(1u, point.concordant);
    tests.add(point, true, false);
    EXPECT_EQ(lower + tests.slope, point.lower);
    EXPECT_EQ(1u, point.wins);
    EXPECT_NEAR(std::log(2.1 / 1.9) / std::log(1.1 / 0.9), tests.slope, 1e-15);
    EXPECT_NEAR(std::log(0.05 / 0.95) / std::log(1.1 / 0.9), tests.start().lower, 1e-12);
    EXPECT_EQ(-tests.start().lower, tests.start().upper);
}

TEST(ComparisonTests, ParametersAreCheckedInOrder)
{
    const struct
    {
        double upperDelta, lowerDelta, u0, u1;
        const char* text;
    } cases[] = {
        {0, 0.01, 0.9, 1.1, "Invalid theta+delta = 1"},
        {1, 0.01, 0.9, 1.1, "Invalid theta+delta = 0"},
        {0.01, 0.99, 0, 0, "Invalid theta-delta = 0"},
        {0.5, -0.6, 0, 0, "Invalid theta-delta = 1.1"},
        {0.01, 0.01, 0, 1.1, "u0 must be > 0"},
        {0.01, 0.01, 0, 0, "u0 must be > 0"},
        {0.01, 0.01, 0.9, -1, "u1 must be > 0"},
        {0.01, 0.01, 1.1, 1.1, "u0 and u1 must respect u0 < u1"},
        {0.01, 0.01, 1.2, 1.1, "u0 and u1 must respect u0 < u1"},
    };
    for (const auto& c : cases) {
        Options options;
        options.upperDelta = c.upperDelta;
        options.lowerDelta = c.lowerDelta;
        options.u0 = c.u0;
        options.u1 = c.u1;
        try {
            ComparisonTests tests(options);
            ADD_FAILURE() << c.text << ": accepted";
        } catch (const pipeline::QueryError& e) {
            EXPECT_EQ(std::string(c.text), e.what());
        }
    }
}

// A comparison query compiled by the model checker and answered by a checker made here: what
// reaches its sink, its points, its runs and its feedback.
class Comparison
{
public:
    Options options;
    smc_testing::QueryRun<> run;
    smc::ProbaCompareChecker checker;
    std::vector<bool> verdicts;
    std::string feedback;

    Comparison(const char* model, const char* query, const Options& given) : options(given), run(model, query, given)
    {
        run.checker->compileProperty(*run.job);
        checker.connectFunction([this](bool* verdict) {
            verdicts.push_back(*verdict);
            return true;
        });
        pipeline::send(checker, key::SYSTEM, run.checker->getSystem().get());
        pipeline::send(checker, key::SILENT, &options.silenceProgress);
        pipeline::send(checker, key::JOB, run.job.get());
        pipeline::send(checker, key::FEEDBACK, &feedback);
        pipeline::send(checker, key::SMCOPTIONS, &options);
        checker.init();
    }

    bool put()
    {
        const std::unique_ptr<ConcreteState> initial = ConcreteState::createInitial(*run.checker->getSystem());
        return checker.put(initial.get());
    }

    // Stops the checker as the user would, at the job's progress step `step`.
    void stopAt(uint64_t step)
    {
        run.job->onProgress = [this, step] {
            if (run.job->steps == step) pipeline::send(checker, key::STOP, nullptr);
        };
    }

    const StatisticalData& plotted() const { return run.job->comparisonData; }

    // The error put fails with; steps holds the job's progress steps by then.
    template <typename Exception>
    std::string failure()
    {
        try {
            put();
        } catch (const Exception& e) {
            return e.what();
        }
        ADD_FAILURE() << "answered";
        return "";
    }
};

class ProbaCompareCheckerTest : public smc_testing::QueryTest
{
protected:
    void SetUp() override
    {
        QueryTest::SetUp();
        options.silenceProgress = false;
    }
};

TEST_F(ProbaCompareCheckerTest, OnePointIsDecidedByPairsOfRuns)
{
    // One point (no parametric comparison). A formula that always holds against one that
    // never does: the agreement test rejects equality after 5 pairs (its sum stops there), the
    // comparison test decides after 30 (60 runs). Two that always hold: equal after 291.
    options.parametricComp = false;
    const double disagreeing = std::log(2.0);
    const struct
    {
        const char* query;
        bool verdict;
        int32_t state;
        uint64_t runs;
        uint64_t wins, concordant;
        double agreement;
    } cases[] = {
        {"Pr[<=10](<> true) >= Pr[<=10](<> false)", true, smc::FIRST_GREATER, 60, 30, 0, 5 * disagreeing},
        {"Pr[<=10](<> false) >= Pr[<=10](<> true)", false, smc::FIRST_NOT_GREATER, 60, 0, 0, 5 * disagreeing},
        {"Pr[<=10](<> true) >= Pr[<=10](<> true)", true, smc::EQUAL, 582, 0, 291, 291 * std::log(0.98 / 0.99)},
        // An always-formula holds where its negation is not reached (never for [] true, at
        // the start for [] false); bounds of different kinds or values are one point too.
        {"Pr[<=10]([] true) >= Pr[#<=10]([] false)", true, smc::FIRST_GREATER, 60, 30, 0, 5 * disagreeing},
        {"Pr[<=10](<> P.B or true) >= Pr[<=30](<> Q.B)", true, smc::EQUAL, 582, 0, 291, 291 * std::log(0.98 / 0.99)},
    };
    for (const auto& c : cases) {
        Comparison comparison(modelV, c.query, options);
        EXPECT_EQ(c.verdict, comparison.put()) << c.query;
        EXPECT_EQ(std::vector<bool>{c.verdict}, comparison.verdicts) << c.query;
        ASSERT_EQ(1u, comparison.checker.points.size()) << c.query;
        const ComparisonPoint& point = comparison.checker.points[0];
        EXPECT_EQ(c.state, point.state) << c.query;
        EXPECT_EQ(c.runs, comparison.checker.runs) << c.query;
        EXPECT_EQ(c.wins, point.wins) << c.query;
        EXPECT_EQ(c.concordant, point.concordant) << c.query;
        EXPECT_NEAR(c.agreement, point.agreement, 1e-9) << c.query;
        EXPECT_EQ("(" + std::to_string(c.runs) + " runs) ", comparison.feedback) << c.query;
        // One point: nothing to plot.
        EXPECT_EQ(0u, comparison.plotted().count) << c.query;
        EXPECT_TRUE(comparison.plotted().values.empty()) << c.query;
    }
}

TEST_F(ProbaCompareCheckerTest, TheModelCheckerAnswersWithTheVerdictAndTheRunCount)
{
    options.parametricComp = false;
    const auto answered = check(modelV, "Pr[<=10](<> true) >= Pr[<=10](<> false)");
    EXPECT_EQ(Verdict::SATISFIED, answered.status);
    EXPECT_EQ(0u, answered.message.rfind("(60 runs) ", 0)) << answered.message;
    EXPECT_EQ(Verdict::NOT_SATISFIED, check(modelV, "Pr[<=10](<> P.B) >= Pr[<=10](<> Q.B)").status);
    EXPECT_EQ(Verdict::SATISFIED, check(modelV, "Pr[<=10](<> Q.B) >= Pr[<=10](<> P.B)").status);
}

// A comparison interrupted before its pairs decide answers the runs it made and no verdict.
TEST_F(ProbaCompareCheckerTest, AnInterruptedComparisonTellsItsRunsAndNoVerdict)
{
    options.parametricComp = false;
    options.silenceProgress = false;
    smc_testing::QueryRun<> run(modelU, "Pr[<=3](<> P.B) >= Pr[<=3](<> P.B)", options);
    run.job->onProgress = [&run] {
        if (run.job->steps == 12) {
            run.job->interrupted = true;
            run.checker->stop("Interrupted by the user");
        }
    };
    run.checker->modelCheck(run.job);
    const std::string message = run.checker->getMessage();
    EXPECT_EQ(message.find("with confidence"), std::string::npos) << message;
    EXPECT_EQ(0u, message.rfind("(", 0)) << message;
    EXPECT_EQ(message.substr(message.size() - 7), " runs) ") << message;
}

TEST_F(ProbaCompareCheckerTest, EqualBoundsAreComparedAtEveryPointUpToThem)
{
    {
        // 200 points of 0.05 up to 10: Q is ahead of P at every one of them.
        Comparison comparison(modelV, "Pr[<=10](<> P.B) >= Pr[<=10](<> Q.B)", options);
        EXPECT_FALSE(comparison.put());
        const StatisticalData& data = comparison.plotted();
        EXPECT_EQ("time", data.label);
        EXPECT_EQ(200u, data.count);
        ASSERT_EQ(200u, data.values.size());
        EXPECT_EQ(0.05, data.step);
        EXPECT_EQ(0.0, data.start);
        EXPECT_DOUBLE_EQ(10.0, data.end);
        EXPECT_EQ(0.0, data.values.back());
        // Far apart where both are likely; close to 0 both, where pairs mostly agree, the
        // agreement test may call them equal.
        EXPECT_EQ(0, std::count(data.values.begin(), data.values.end(), 1.0));
        EXPECT_EQ(0.0, data.values[100]);
        for (const ComparisonPoint& point : comparison.checker.points) {
            EXPECT_TRUE(point.decided());
        }
        EXPECT_EQ(std::vector<bool>{false}, comparison.verdicts);
    }
    {
        Comparison swapped(modelV, "Pr[<=10](<> Q.B) >= Pr[<=10](<> P.B)", options);
        EXPECT_TRUE(swapped.put());
        EXPECT_EQ(1.0, swapped.plotted().values.back());
        EXPECT_EQ(0, std::count(swapped.plotted().values.begin(), swapped.plotted().values.end(), 0.0));
    }
    {
        // Width 30 up to 100: points at 30, 60, 90 and 120, where both have left A.
        options.histogramBarWidth = 30;
        Comparison comparison(modelV, "Pr[<=100](<> P.B) >= Pr[<=100](<> Q.B)", options);
        EXPECT_TRUE(comparison.put());
        const StatisticalData& data = comparison.plotted();
        EXPECT_EQ(4u, data.count);
        EXPECT_EQ(30.0, data.step);
        EXPECT_EQ(120.0, data.end);
        EXPECT_EQ((std::vector<double>{0.5, 0.5, 0.5, 0.5}), data.values);
    }
    {
        // A bar count sets the number of points; a width wins over it.
        options.histogramBarWidth = 0;
        options.histogramBarCount = 4;
        Comparison comparison(modelV, "Pr[<=20](<> P.B) >= Pr[<=20](<> Q.B)", options);
        comparison.put();
        EXPECT_EQ(4u, comparison.plotted().count);
        EXPECT_EQ(5.0, comparison.plotted().step);
        EXPECT_EQ(20.0, comparison.plotted().end);
        // At 5, 10 and 15 Q has left A, P may not have; at 20 both have.
        EXPECT_EQ((std::vector<double>{0, 0, 0, 0.5}), comparison.plotted().values);
    }
}

TEST_F(ProbaCompareCheckerTest, OnlyBoundsOfOneKindAndValueHaveSeveralPoints)
{
    const char* const single[] = {
        "Pr[<=10](<> P.B) >= Pr[#<=10](<> Q.B)",
        "Pr[#<=10](<> P.B) >= Pr[<=10](<> Q.B)",
        "Pr[<=10](<> P.B) >= Pr[<=11](<> Q.B)",
    };
    for (const char* query : single) {
        Comparison comparison(modelV, query, options);
        comparison.put();
        EXPECT_EQ(1u, comparison.checker.points.size()) << query;
        EXPECT_TRUE(comparison.plotted().values.empty()) << query;
        EXPECT_EQ(0u, comparison.plotted().count) << query;
    }
    options.parametricComp = false;
    Comparison off(modelV, "Pr[<=10](<> P.B) >= Pr[<=10](<> Q.B)", options);
    off.put();
    EXPECT_EQ(1u, off.checker.points.size());
    EXPECT_TRUE(off.plotted().values.empty());
}

TEST_F(ProbaCompareCheckerTest, StepBoundsArePlottedInTransitions)
{
    // P usually moves second: by 1 transition Q is ahead, by 2 both have moved. Points at 1,
    // 2 and 3 transitions (measured in time, the runs would end up to 20 apart).
    options.histogramBarWidth = 1;
    Comparison comparison(modelV, "Pr[#<=2](<> P.B) >= Pr[#<=2](<> Q.B)", options);
    EXPECT_TRUE(comparison.put());
    const StatisticalData& data = comparison.plotted();
    EXPECT_EQ("steps", data.label);
    EXPECT_EQ(3.0, data.end);
    EXPECT_EQ((std::vector<double>{0, 0.5, 0.5}), data.values);
}

TEST_F(ProbaCompareCheckerTest, AnAlwaysFormulaHoldsAtEveryPointBeforeItBreaks)
{
    // P stays in A up to x with probability 1 - x / 20, Q has left it by then with
    // probability min(x / 5, 1): the first is ahead below x = 4 only. Points at 1.5, 3, ...,
    // 10.5; the last one is the whole bound's comparison, 0.5 against 1.
    options.histogramBarWidth = 1.5;
    Comparison comparison(modelV, "Pr[<=10]([] P.A) >= Pr[<=10](<> Q.B)", options);
    EXPECT_FALSE(comparison.put());
    EXPECT_EQ((std::vector<double>{1, 1, 0, 0, 0, 0, 0}), comparison.plotted().values);
}

TEST_F(ProbaCompareCheckerTest, ClockBoundsTakeTheirClocksInOrder)
{
    // P leaves A by t = 10; y runs 3 behind t from t = 3 on, z restarts when P leaves A.
    const char* const clocks =
        "clock t, y, z;"
        "process H() { state W { t <= 3 }, D; init W; trans W -> D { guard t >= 3; assign y = 0; }; }"
        "process P() { state A { t <= 10 }, B; init A; trans A -> B { assign z = 0; }; }"
        "system H, P;";
    // Bounded by y <= 5 a run lasts 3 longer than by t <= 5, so P more often leaves A.
    options.parametricComp = false;
    const struct
    {
        const char* query;
        bool verdict;
    } cases[] = {
        {"Pr[y<=5](<> P.B) >= Pr[t<=5](<> P.B)", true},
        {"Pr[t<=5](<> P.B) >= Pr[y<=5](<> P.B)", false},
        {"Pr[y<=5](<> P.B) >= Pr[<=5](<> P.B)", true},
        {"Pr[<=5](<> P.B) >= Pr[y<=5](<> P.B)", false},
    };
    for (const auto& c : cases) {
        Comparison comparison(clocks, c.query, options);
        EXPECT_EQ(c.verdict, comparison.put()) << c.query;
    }

    // Both runs end where P leaves A, measured on the first formula's clock z: at 0. Both
    // formulas hold at every point, also where t, the second's clock, says P had not left.
    options.parametricComp = true;
    options.histogramBarCount = 4;
    Comparison comparison(clocks, "Pr[z<=10](<> P.B) >= Pr[t<=10](<> P.B)", options);
    EXPECT_TRUE(comparison.put());
    EXPECT_EQ((std::vector<double>{0.5, 0.5, 0.5, 0.5}), comparison.plotted().values);
    EXPECT_EQ(comparison.run.checker->getSystem()->layout().timeClock, comparison.checker.clockIndex(nullptr));
}

TEST_F(ProbaCompareCheckerTest, ParametersThatWouldNeverDecideAreRefusedBeforeAnyRun)
{
    const struct
    {
        const char* setting;
        void (*set)(Options&);
        const char* text;  // null: accepted
        bool query;        // a QueryError (else a LogicError)
    } cases[] = {
        {"u0 = u1", [](Options& o) { o.u0 = o.u1 = 1.1; }, "u0 and u1 must respect u0 < u1", true},
        {"u0 = 0", [](Options& o) { o.u0 = 0; }, "u0 must be > 0", true},
        {"upper delta 0", [](Options& o) { o.upperDelta = 0; }, "Invalid theta+delta = 1", true},
        {"alpha 0", [](Options& o) { o.alpha = 0; },
         "The option --alpha must be above 0 for this query: with 0 its runs would never end.", false},
        {"beta 0", [](Options& o) { o.beta = 0; },
         "The option --beta must be above 0 for this query: with 0 its runs would never end.", false},
        {"lower delta 0", [](Options& o) { o.lowerDelta = 0; },
         "The option --lower-delta must be above 0 for this query: with 0 its runs would never end.", false},
        {"bar count -5", [](Options& o) { o.histogramBarCount = -5; },
         "The option --histogram-bar-count gives the comparison -5 points; it needs 1 to 1048576.", false},
        {"bar count 2^20 + 1", [](Options& o) { o.histogramBarCount = (1 << 20) + 1; },
         "The option --histogram-bar-count gives the comparison 1048577 points; it needs 1 to 1048576.", false},
        {"bar width 1e-300", [](Options& o) { o.histogramBarWidth = 1e-300; },
         "The option --histogram-bar-width gives the comparison 1e+301 points; it needs 1 to 1048576.", false},
        {"bar width 5e-324", [](Options& o) { o.histogramBarWidth = 5e-324; },
         "The option --histogram-bar-width gives the comparison inf points; it needs 1 to 1048576.", false},
        // Points that are not made cannot be too many.
        {"bar count -5, no parametric comparison",
         [](Options& o) {
             o.histogramBarCount = -5;
             o.parametricComp = false;
         },
         nullptr, false},
    };
    for (const auto& c : cases) {
        Options given = options;
        c.set(given);
        // Both formulas hold at the start: no run has a step.
        Comparison comparison(modelV, "Pr[<=10](<> true) >= Pr[<=10](<> true)", given);
        if (c.text == nullptr) {
            EXPECT_TRUE(comparison.put()) << c.setting;
        } else if (c.query) {
            EXPECT_EQ(c.text, comparison.failure<pipeline::QueryError>()) << c.setting;
        } else {
            EXPECT_EQ(c.text, comparison.failure<LogicError>()) << c.setting;
        }
        if (c.text != nullptr) {
            EXPECT_EQ(0u, comparison.checker.runs) << c.setting;
            EXPECT_TRUE(comparison.verdicts.empty()) << c.setting;
        }
    }

    // Nor did any run make a step.
    options.alpha = 0;
    Comparison comparison(modelV, "Pr[<=10](<> P.B) >= Pr[<=10](<> Q.B)", options);
    comparison.failure<LogicError>();
    EXPECT_EQ(0u, comparison.run.job->steps);
}

TEST_F(ProbaCompareCheckerTest, ANegativeStepBoundIsRefusedSecondBoundFirst)
{
    const struct
    {
        int32_t first, second;
    } cases[] = {{-1, 3}, {3, -1}, {-1, -1}};
    for (const auto& c : cases) {
        Comparison comparison(modelV, "Pr[#<=3](<> P.B) >= Pr[#<=3](<> Q.B)", options);
        comparison.run.job->boundValue = c.first;
        comparison.run.job->boundValue2 = c.second;
        EXPECT_EQ(std::string(smc::negativeStepBoundText), comparison.failure<std::logic_error>());
        EXPECT_EQ(0u, comparison.checker.runs);
    }
    // A time bound below 0 is no step bound.
    Comparison time(modelV, "Pr[<=3](<> P.B) >= Pr[#<=3](<> Q.B)", options);
    time.run.job->boundValue = -1;
    time.put();
    EXPECT_GT(time.checker.runs, 0u);
}

// Takes its edge out of the first location; logs its name when a run starts.
class Steering : public pipeline_testing::InertStrategy
{
public:
    Steering(char name, std::string& log) : name(name), log(log) {}
    void reset() override { log += name; }
    std::pair<Edge*, double> nextMove(const ConcreteState& state, double) override
    {
        return {state.getLocation(0) == edge->source ? edge : nullptr, 0.0};
    }

    Edge* edge = nullptr;

private:
    char name;
    std::string& log;
};

TEST_F(ProbaCompareCheckerTest, EachFormulasRunsFollowItsOwnStrategy)
{
    // The first strategy takes P to B, the second to C: the same formula holds in every
    // first run and in no second one.
    const char* const forks =
        "clock x; process P() { state A { x <= 10 }, B, C; init A; trans A -> B {}, A -> C {}; } system P;";
    options.parametricComp = false;
    std::string log;
    auto first = std::make_shared<Steering>('1', log);
    auto second = std::make_shared<Steering>('2', log);
    Comparison comparison(forks, "Pr[<=20](<> P.B) >= Pr[<=20](<> P.B)", options);
    const Process& p = *comparison.run.checker->getSystem()->layout().processes.at(0);
    first->edge = p.outgoing.at(0).at(0).get();
    second->edge = p.outgoing.at(0).at(1).get();
    pipeline::send(comparison.checker, key::STRATEGY, first.get());
    pipeline::send(comparison.checker, key::STRATEGY, second.get());
    EXPECT_TRUE(comparison.put());
    EXPECT_EQ(30u, comparison.checker.points[0].wins);
    std::string pairs;
    for (int k = 0; k < 30; ++k) {
        pairs += "12";
    }
    EXPECT_EQ(pairs, log);
}

TEST_F(ProbaCompareCheckerTest, AnInterruptedRunsPairStillCountsButDecidesNothing)
{
    // On U each run of <> false takes three steps: a delay, P's transition, the delay to the
    // bound. A stop seen after a transition interrupts the run: the sink hears false at once
    // and again at the end. One seen after a delay lets the run end; the pair is made.
    const struct
    {
        uint64_t stopAt;
        std::vector<bool> verdicts;
    } cases[] = {
        {2, {false, false}},  // the first run's transition
        {5, {false, false}},  // the second run's
        {3, {false}},         // the first run's last delay
    };
    for (const auto& c : cases) {
        Comparison comparison(modelU, "Pr[<=20](<> false) >= Pr[<=20](<> false)", options);
        comparison.stopAt(c.stopAt);
        EXPECT_FALSE(comparison.put()) << c.stopAt;
        EXPECT_EQ(c.verdicts, comparison.verdicts) << c.stopAt;
        EXPECT_EQ(2u, comparison.checker.runs) << c.stopAt;
        EXPECT_EQ("(2 runs) ", comparison.feedback) << c.stopAt;
        // The pair was evaluated at every point.
        EXPECT_EQ(1u, comparison.checker.points.front().concordant) << c.stopAt;
        EXPECT_EQ(1u, comparison.checker.points.back().concordant) << c.stopAt;
        EXPECT_TRUE(comparison.plotted().values.empty()) << c.stopAt;
    }

    // A stop before the put: no run.
    Comparison stopped(modelU, "Pr[<=20](<> false) >= Pr[<=20](<> false)", options);
    pipeline::send(stopped.checker, key::STOP, nullptr);
    EXPECT_FALSE(stopped.put());
    EXPECT_EQ(std::vector<bool>{false}, stopped.verdicts);
    EXPECT_EQ("(0 runs) ", stopped.feedback);
    EXPECT_EQ(0u, stopped.run.job->steps);
}

TEST_F(ProbaCompareCheckerTest, RunErrorsPassUnchanged)
{
    // Half the runs end in L, where time locks; the job keeps no trace.
    const char* const locking = "clock x; process P() { state A { x <= 1 }, B, L { x <= 2 }; init A;"
                                " trans A -> B {}, A -> L {}, L -> B { guard x >= 3; }; } system P;";
    Comparison comparison(locking, "Pr[<=5](<> P.B) >= Pr[<=5](<> P.B)", options);
    comparison.failure<TimeLockError>();
    EXPECT_TRUE(comparison.verdicts.empty());
    EXPECT_EQ(nullptr, comparison.run.job->concreteTrace);
}

}  // namespace
