// Randomized exploration's search, RandSimulator driven by its keys as the model checker's
// runner drives it: the depth of the walks as it grows (and never wraps), the end by time-out,
// by a find, by a filter that holds at the start and by a stop, the kept run, and silence on
// the standard streams; and the verdicts the model checker makes of it.
//
// The walks' depths are read from the job's progress steps: each step of a walk is a delay
// and a transition, two progress steps, and the checker's walk count tells which walk a step
// belongs to.
#include "checker/tests/search_fixture.h"
#include "concrete/concrete_trace.h"
#include "concrete/tests/compiled_generator.h"
#include "model/basic_expressions.h"
#include "model/location.h"
#include "pipeline/keys.h"
#include "smc/rand_simulator.h"
#include "smc/tests/query_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace key = pipeline::key;

// P steps from A back to A for ever.
const char* const loop =
    "clock x; process P() { state A { x <= 1 }; init A; trans A -> A { assign x = 0; }; } system P;";

class RandSimulatorTest : public ::testing::Test
{
protected:
    void SetUp() override { base::RandomGenerator::setSeedCounter(63); }

    // The search of a new checker on model for goal, stopped when `stopAfter` walks are done
    // (0: never); records the progress steps of each walk and the depth bound each walk had.
    bool search(const char* model, const char* goal, uint64_t stopAfter = 0)
    {
        // What the previous search left goes before its model.
        made.reset();
        job->concreteTrace.reset();
        goalExpression.reset();
        generated = std::make_unique<concrete_testing::CompiledGenerator>(model);
        goalExpression = generated->model.formula(goal);
        made = std::make_unique<smc::RandSimulator>();
        smc::RandSimulator& checker = *made;
        verdicts.clear();
        stepsOfWalk.clear();
        depthOfWalk.clear();
        job->onProgress = [&checker, this, stopAfter] {
            const uint64_t walk = checker.walks + 1;
            if (stopAfter != 0 && walk > stopAfter) {
                pipeline::send(checker, key::STOP, nullptr);
                return;
            }
            ++stepsOfWalk[walk];
            depthOfWalk[walk] = checker.depthBound;
        };
        checker.connectFunction([this](bool* verdict) {
            verdicts.push_back(*verdict);
            return true;
        });
        const bool loud = false;
        const bool noLiveness = false;
        pipeline::send(checker, key::SYSTEM, generated->system);
        pipeline::send(checker, key::SILENT, &loud);
        pipeline::send(checker, key::JOB, job.get());
        pipeline::send(checker, key::EXPRESSION, goalExpression);
        pipeline::send(checker, key::FEEDBACK, &feedback);
        pipeline::send(checker, key::OPTIONTRACE, &traceMode);
        pipeline::send(checker, key::OPTIMALITY, &optimality);
        pipeline::send(checker, key::RANDOPTIONS, &options);
        pipeline::send(checker, key::LIVENESS, &noLiveness);
        checker.init();
        if (stopFirst) {
            pipeline::send(checker, key::STOP, nullptr);
        }
        const bool found = checker.put(generated->state.get());
        EXPECT_EQ(std::vector<bool>{found}, verdicts);
        return found;
    }

    // The number of transitions of each walk, from the first.
    std::vector<uint64_t> depths() const
    {
        std::vector<uint64_t> result;
        for (const auto& [walk, steps] : stepsOfWalk) {
            EXPECT_EQ(result.size() + 1, walk) << "walk without steps";
            result.push_back(steps / 2);
        }
        return result;
    }

    std::unique_ptr<concrete_testing::CompiledGenerator> generated;
    std::shared_ptr<Expression> goalExpression;
    std::shared_ptr<checker_testing::TestJob> job = std::make_shared<checker_testing::TestJob>();
    Options options;
    DiagnosticTrace traceMode = DiagnosticTrace::NONE;
    OptimalityCriterion optimality = OptimalityCriterion::NONE;
    bool stopFirst = false;
    std::string feedback = "untouched";
    std::unique_ptr<smc::RandSimulator> made;
    std::vector<bool> verdicts;
    std::map<uint64_t, uint64_t> stepsOfWalk;
    std::map<uint64_t, uint32_t> depthOfWalk;
};

TEST_F(RandSimulatorTest, WalksDeepenEveryElevenWalksUpToTheLargestDepth)
{
    options.rdepth = 15;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(search(loop, "false", 50));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    std::vector<uint64_t> expected;
    for (const uint64_t depth : {1, 2, 4, 8}) {
        expected.insert(expected.end(), 11, depth);
    }
    expected.insert(expected.end(), 6, 15);
    EXPECT_EQ(expected, depths());
    EXPECT_TRUE(made->stop);
    EXPECT_EQ("untouched", feedback);
    EXPECT_EQ(nullptr, job->concreteTrace);
}

TEST_F(RandSimulatorTest, FromSixteenOnWalksStartAtSixteenAndNeverOutgrowTheLargestDepth)
{
    options.rdepth = 16;
    search(loop, "false", 30);
    EXPECT_EQ(std::vector<uint64_t>(30, 16), depths());

    // Doubled past 2^31 the depth stays at the largest one: every walk still makes the two
    // steps the model has.
    options.rdepth = 3000000000u;
    options.rtimeout = 1;  // should the walks stop making steps
    const char* const twoSteps = "clock x; process P() { state A { x <= 1 }, B { x <= 1 }, C; init A;"
                                 " trans A -> B { assign x = 0; }, B -> C {}; } system P;";
    search(twoSteps, "false", 400);
    EXPECT_EQ(std::vector<uint64_t>(400, 2), depths());
    EXPECT_EQ(3000000000u, depthOfWalk.at(400));
    EXPECT_EQ(1u << 31, depthOfWalk.at(300));
}

TEST_F(RandSimulatorTest, TheSearchEndsAtTheFirstFindUnlessTheBestRunIsWanted)
{
    // Q moves to G at a uniform one of the candidate steps: soon found.
    const char* const race = "clock x; process P() { state A { x <= 1 }; init A; trans A -> A { assign x = 0; }; }"
                             " process Q() { state S { x <= 1 }, G; init S; trans S -> G {}; } system P, Q;";
    traceMode = DiagnosticTrace::SOME;
    options.rdepth = 100000;
    EXPECT_TRUE(search(race, "Q.G"));
    const uint64_t walks = made->walks;
    EXPECT_LT(walks, 11u);
    // The kept run goes from the start to G, one step per transition.
    ASSERT_NE(nullptr, job->concreteTrace);
    const ConcreteTrace& run = *job->concreteTrace;
    ASSERT_GT(run.size(), 0u);
    EXPECT_EQ(depths().back(), run.size());
    EXPECT_EQ("S", run.initial.getLocation(1)->name);
    EXPECT_EQ("G", run.lastState().getLocation(1)->name);
    for (const ConcreteTrace::Step& step : run.steps) {
        EXPECT_NE(nullptr, step.transition.edges[0]);
    }
}

TEST_F(RandSimulatorTest, WithTheBestRunWantedAKeptRunStopsTheDepthUnlessTheFastestIsWanted)
{
    const char* const race = "clock x; process P() { state A { x <= 1 }; init A; trans A -> A { assign x = 0; }; }"
                             " process Q() { state S { x <= 1 }, G; init S; trans S -> G {}; } system P, Q;";
    traceMode = DiagnosticTrace::OPTIMAL;
    options.rdepth = 100000;
    const struct
    {
        OptimalityCriterion optimality;
        uint32_t depth;  // from the twelfth walk
    } cases[] = {
        {OptimalityCriterion::NONE, 16}, {OptimalityCriterion::FASTEST, 32}, {OptimalityCriterion::SHORTEST, 16}};
    for (const auto& c : cases) {
        optimality = c.optimality;
        EXPECT_TRUE(search(race, "Q.G", 12));
        EXPECT_EQ(16u, depthOfWalk.at(11)) << int(option_code(c.optimality));
        EXPECT_EQ(c.depth, depthOfWalk.at(12)) << int(option_code(c.optimality));
        EXPECT_NE(nullptr, job->concreteTrace);
    }
}

TEST_F(RandSimulatorTest, ATimeOutOfZeroEndsTheSearchAfterOneWalkWithItsVerdict)
{
    options.rtimeout = 0;
    EXPECT_FALSE(search(loop, "false"));
    EXPECT_EQ(1u, made->walks);
    EXPECT_FALSE(made->stop);

    // The best run wanted: the search would go on after the find.
    traceMode = DiagnosticTrace::OPTIMAL;
    const char* const once = "clock x; process P() { state A { x <= 1 }, B; init A; trans A -> B {}; } system P;";
    EXPECT_TRUE(search(once, "P.B"));
    EXPECT_EQ(1u, made->walks);
    EXPECT_NE(nullptr, job->concreteTrace);
}

TEST_F(RandSimulatorTest, AFilterThatHoldsAtTheStartIsAFindWithoutAWalk)
{
    job->simulation->hasPredicate = true;
    job->simulation->predicate = std::make_shared<Constant>(1);
    traceMode = DiagnosticTrace::SOME;
    EXPECT_TRUE(search(loop, "false"));
    EXPECT_EQ(1u, made->walks);
    // No step, but one progress step for the walk it stands for.
    EXPECT_EQ(1u, job->steps);
    ASSERT_NE(nullptr, job->concreteTrace);
    EXPECT_EQ(0u, job->concreteTrace->size());
}

// The goal is tested on the first state of every walk, and along the delay after the last
// transition when no candidate is left: B has no edge, and x reaches 3 there only by waiting.
TEST_F(RandSimulatorTest, GoalsAtTheStartAndAfterTheLastTransitionAreFound)
{
    const char* const waits = "clock x; process P() { state A { x <= 1 }, B; init A; trans A -> B {}; } system P;";
    options.rtimeout = 0;
    traceMode = DiagnosticTrace::SOME;
    EXPECT_TRUE(search(waits, "P.A"));
    EXPECT_EQ(1u, made->walks);
    ASSERT_NE(nullptr, job->concreteTrace);
    EXPECT_EQ(0u, job->concreteTrace->size());

    EXPECT_TRUE(search(waits, "P.B && x >= 3"));
    ASSERT_NE(nullptr, job->concreteTrace);
    ASSERT_EQ(2u, job->concreteTrace->size());
    const ConcreteState& last = job->concreteTrace->lastState();
    EXPECT_EQ("B", last.getLocation(0)->name);
    EXPECT_GE(last.getClockValuesConst().first[generated->clockIndex("x")], 3.0);

    // Where nothing can happen any more, the goal is still not found by waiting.
    EXPECT_FALSE(search(waits, "P.A && x >= 3"));
}

TEST_F(RandSimulatorTest, AStopBeforeThePutMakesNoWalk)
{
    stopFirst = true;
    EXPECT_FALSE(search(loop, "false"));
    EXPECT_EQ(0u, made->walks);
    EXPECT_EQ(0u, job->steps);
}

}  // namespace

using RandomizedExploration = smc_testing::QueryTest;

TEST_F(RandomizedExploration, TheModelCheckerAnswersReachabilityAndSafetyByASearch)
{
    options.exploration = ExplorationMode::RANDOMIZED;
    options.rtimeout = 0;  // one walk when nothing is found
    // U: P reaches B at its first step, setting n to 1.
    const struct
    {
        const char* query;
        Verdict status;
    } cases[] = {
        {"E<> P.B", Verdict::SATISFIED},
        {"E<> n == 5", Verdict::MAYBE_NOT_SATISFIED},
        // A[] searches for its negation.
        {"A[] not P.B", Verdict::NOT_SATISFIED},
        {"A[] n <= 1", Verdict::MAYBE_SATISFIED},
        // The target holds in the initial state.
        {"E<> P.A", Verdict::SATISFIED},
        {"A[] !P.A", Verdict::NOT_SATISFIED},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.status, check(smc_testing::modelU, c.query).status) << c.query;
    }
}
