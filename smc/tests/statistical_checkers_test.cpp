// The statistical checkers as their factories make them: the constructed state, what
// each copies from the job and the keys of its own, and their installation in the model
// checker's engine table.
#include "checker/engines.h"
#include "model/basic_expressions.h"
#include "pipeline/errors.h"
#include "pipeline/keys.h"
#include "pipeline/tests/inert_strategy.h"
#include "smc/engines.h"
#include "smc/proba_checker.h"
#include "smc/proba_compare_checker.h"
#include "smc/proba_e_checker.h"
#include "smc/proba_mitl.h"
#include "smc/proba_simulator.h"
#include "smc/rand_simulator.h"
#include "smc/tests/run_testing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <typeinfo>

namespace {

using checker::Engine;
namespace key = pipeline::key;

// Makes a checker through its own static create and hands it back under its concrete type, so that
// tests can read fields the StatisticalEngine interface does not show. The null argument is why
// system is still null in the constructed state.
template <typename Checker>
std::unique_ptr<Checker> made()
{
    std::unique_ptr<checker::StatisticalEngine> engine = Checker::create(nullptr);
    // The cast looks at the object while engine still owns it, and a factory that made another
    // type is reported here as a failed expectation.
    auto* checker = dynamic_cast<Checker*>(engine.get());
    EXPECT_NE(nullptr, checker);
    // Ownership is given up before the typed pointer takes it on the next line, otherwise both
    // unique_ptrs would delete the same object.
    engine.release();
    return std::unique_ptr<Checker>(checker);
}

// A job of the type with a bound of 9 on the clock its last compiled expression names and a
// simulation filter.
std::shared_ptr<smc_testing::CountingJob> boundJob(PropertyType type)
{
    auto job = std::make_shared<smc_testing::CountingJob>();
    job->query.type = type;
    job->boundKind = RunBound::CLOCK;
    job->boundValue = 9;
    job->runs = 300;
    // Two expressions go in so that the last differs from the first. Tests compare clock with
    // compiled.back().second by pointer, and a checker that took the first expression would fail.
    job->addCompiled(QORL::expression_t(), std::make_shared<Constant>(1));
    job->addCompiled(QORL::expression_t(), std::make_shared<Constant>(2));
    job->simulation->hasPredicate = true;
    job->simulation->predicate = std::make_shared<Constant>(1);
    return job;
}

TEST(StatisticalCheckers, FactoriesMakeCheckersInTheirConstructedState)
{
    // Takes the base class by reference, so one set of expectations covers the inherited fields of
    // each checker made below, whatever its concrete type.
    const auto common = [](const smc::StatisticalChecker& c) {
        EXPECT_TRUE(c.silent);
        EXPECT_TRUE(c.timeBound);
        EXPECT_FALSE(c.stop);
        EXPECT_EQ(0, c.bound);
        EXPECT_EQ(nullptr, c.system);
        EXPECT_EQ(nullptr, c.job);
        EXPECT_EQ(nullptr, c.stopExpression);
        EXPECT_EQ(nullptr, c.strategy);
        EXPECT_EQ(nullptr, c.options);
        EXPECT_EQ(nullptr, c.generator);
        EXPECT_EQ(RunTrace::NONE, c.traceMode);
    };
    const auto proba = made<smc::ProbaChecker>();
    common(*proba);
    EXPECT_TRUE(proba->estimate);
    EXPECT_EQ(0.5, proba->theta);
    EXPECT_FALSE(proba->box);
    // One sum stands for four counters: counts do not go below zero, so the total is 0 when each
    // of them is.
    EXPECT_EQ(0u, proba->runs + proba->accepted + proba->expectedRuns + proba->durationCount);
    const auto expectation = made<smc::ProbaEChecker>();
    common(*expectation);
    EXPECT_EQ(0, expectation->runsWanted);
    const auto comparison = made<smc::ProbaCompareChecker>();
    common(*comparison);
    EXPECT_EQ(nullptr, comparison->strategies[0]);
    EXPECT_EQ(nullptr, comparison->strategies[1]);
    const auto simulator = made<smc::ProbaSimulator>();
    common(*simulator);
    EXPECT_FALSE(simulator->hasFilter);
    const auto randomized = made<smc::RandSimulator>();
    common(*randomized);
    EXPECT_EQ(0u, randomized->walks);
    EXPECT_EQ(nullptr, randomized->walker);
    // With no walks made the telemetry reports the full budget of 165000000, from which later
    // walks are subtracted.
    EXPECT_EQ(165000000, randomized->getTelemetry(smc::RandSimulator::WALKS_LEFT));
}

TEST(StatisticalCheckers, EachCopiesFromTheJobWhatItNeeds)
{
    {
        // The bound, its clock, and whether the goal is the negation of an always-formula.
        const struct
        {
            PropertyType type;
            bool box;
        } cases[] = {{PT_PROBA_GE_BOX, true},
                     {PT_PROBA_GE_DIAMOND, false},
                     {PT_PROBA_ESTIMATE_BOX, true},
                     {PT_PROBA_ESTIMATE_DIAMOND, false}};
        for (const auto& c : cases) {
            const auto job = boundJob(c.type);
            const auto proba = made<smc::ProbaChecker>();
            // The key carries a raw pointer, yet the checker's job must compare equal to the
            // shared one afterwards: it refers to this very object, not to a copy.
            pipeline::send(*proba, key::JOB, job.get());
            EXPECT_EQ(job, proba->job);
            EXPECT_EQ(c.box, proba->box) << c.type;
            EXPECT_EQ(9, proba->bound);
            EXPECT_TRUE(proba->timeBound);
            EXPECT_EQ(job->compiled.back().second, proba->clock);
        }
    }
    const auto job = boundJob(PT_PROBA_EXPECTED);
    const auto expectation = made<smc::ProbaEChecker>();
    pipeline::send(*expectation, key::JOB, job.get());
    EXPECT_EQ(300, expectation->runsWanted);
    EXPECT_EQ(job->compiled.back().second, expectation->clock);

    const auto simulator = made<smc::ProbaSimulator>();
    pipeline::send(*simulator, key::JOB, job.get());
    EXPECT_EQ(9, simulator->bound);
    EXPECT_TRUE(simulator->hasFilter);
    EXPECT_EQ(job->simulation->predicate, simulator->filter);

    // Randomized exploration takes the bound's value and the filter only.
    job->boundKind = RunBound::STEPS;
    // The bound kind turns to STEPS only after the checkers above have received the job, so their
    // expectations still rest on a CLOCK bound.
    const auto randomized = made<smc::RandSimulator>();
    pipeline::send(*randomized, key::JOB, job.get());
    EXPECT_EQ(9, randomized->bound);
    // Still true, and the clock below still null, although the job now counts steps: the value 9
    // is taken without its kind or its clock expression.
    EXPECT_TRUE(randomized->timeBound);
    EXPECT_EQ(nullptr, randomized->clock);
    EXPECT_EQ(job->simulation->predicate, randomized->filter);

    // The comparison keeps the job and reads its bounds when it runs.
    const auto comparison = made<smc::ProbaCompareChecker>();
    pipeline::send(*comparison, key::JOB, job.get());
    EXPECT_EQ(job, comparison->job);
    // The job's bound is 9, but the checker's own field keeps its constructed 0.
    EXPECT_EQ(0, comparison->bound);
    EXPECT_EQ(nullptr, comparison->clock);
}

TEST(StatisticalCheckers, TheProbabilityBoundChoosesBetweenTestAndEstimate)
{
    const auto proba = made<smc::ProbaChecker>();
    // One checker receives the values in turn, so the flag has to move both ways: it starts true,
    // 0.3 clears it, 0.0 and -1.0 set it, and 0.999 clears it again. The bound itself is stored as
    // sent, even when negative.
    for (const double theta : {0.3, 0.0, -1.0, 0.999}) {
        pipeline::send(*proba, key::PROBABILITY_BOUND, &theta);
        EXPECT_EQ(theta, proba->theta);
        EXPECT_EQ(theta <= 0, proba->estimate) << theta;
    }
}

TEST(StatisticalCheckers, ExpectedRunsFollowTheChernoffBoundAndSaturate)
{
    const struct
    {
        double epsilon;
        double alpha;
        // 0.05 for both parameters needs 389 runs. A zero in either one leaves no finite number,
        // and the count then stays at the largest uint64_t.
        uint64_t expected;
    } cases[] = {
        {0.05, 0.05, 389},
        {0.0, 0.05, std::numeric_limits<uint64_t>::max()},
        {0.05, 0.0, std::numeric_limits<uint64_t>::max()},
    };
    for (const auto& c : cases) {
        // Declared before the checker, which keeps the address and not a copy, so the options are
        // destroyed after it.
        Options options;
        options.epsilon = c.epsilon;
        options.alpha = c.alpha;
        const auto proba = made<smc::ProbaChecker>();
        pipeline::send(*proba, key::SMCOPTIONS, &options);
        EXPECT_EQ(&options, proba->options);
        EXPECT_EQ(c.expected, proba->expectedRuns) << c.epsilon << " " << c.alpha;
        // What is left of them, never negative and within 63 bits.
        proba->runs = 100;
        const int64_t left = proba->getTelemetry(smc::ProbaChecker::EXPECTED_RUNS_LEFT);
        // 389 - 100 leaves 289. In the saturated cases the largest uint64_t less 100 is still
        // beyond int64_t, so the result is capped at the latter's maximum.
        EXPECT_EQ(c.expected == 389 ? 289 : std::numeric_limits<int64_t>::max(), left);
        // More runs than the 389 expected: a plain unsigned subtraction would wrap round to a huge
        // number, where 0 is wanted.
        proba->runs = 1000;
        EXPECT_EQ(c.expected == 389 ? 0 : std::numeric_limits<int64_t>::max(),
                  proba->getTelemetry(smc::ProbaChecker::EXPECTED_RUNS_LEFT));
        EXPECT_EQ(0, proba->getTelemetry(4));
    }
}

TEST(StatisticalCheckers, AComparisonFillsItsStrategySlotsInOrder)
{
    const auto comparison = made<smc::ProbaCompareChecker>();
    auto first = std::make_shared<pipeline_testing::InertStrategy>();
    auto second = std::make_shared<pipeline_testing::InertStrategy>();
    // A null strategy neither uses up a slot nor clears one. Sent before each real strategy, it
    // would otherwise push first out of slot 0 or second out of slot 1.
    pipeline::send(*comparison, key::STRATEGY, nullptr);
    pipeline::send(*comparison, key::STRATEGY, first.get());
    pipeline::send(*comparison, key::STRATEGY, nullptr);
    pipeline::send(*comparison, key::STRATEGY, second.get());
    EXPECT_EQ(first, comparison->strategies[0]);
    EXPECT_EQ(second, comparison->strategies[1]);
}

TEST(StatisticalCheckers, RandomizedExplorationTakesItsOwnKeysAndNoStrategy)
{
    const auto randomized = made<smc::RandSimulator>();
    Options options;
    auto strategy = std::make_shared<pipeline_testing::InertStrategy>();
    const bool liveness = true;
    const OptimalityCriterion fastest = OptimalityCriterion::FASTEST;
    pipeline::send(*randomized, key::STRATEGY, strategy.get());
    // The same options go out under two keys, so the fields checked below show which key was
    // heeded: SMCOPTIONS leaves options null, while RANDOPTIONS sets randomizedOptions.
    pipeline::send(*randomized, key::SMCOPTIONS, &options);
    pipeline::send(*randomized, key::RANDOPTIONS, &options);
    pipeline::send(*randomized, key::LIVENESS, &liveness);
    pipeline::send(*randomized, key::OPTIMALITY, &fastest);
    EXPECT_EQ(nullptr, randomized->strategy);
    EXPECT_EQ(nullptr, randomized->options);
    EXPECT_EQ(&options, randomized->randomizedOptions);
    EXPECT_TRUE(randomized->liveness);
    // The criterion is held as a number, and FASTEST arrives as 1.
    EXPECT_EQ(1, randomized->optimality);
    // STOP needs no payload; its arrival alone sets the flag.
    pipeline::send(*randomized, key::STOP, nullptr);
    EXPECT_TRUE(randomized->stop);
    randomized->walks = 5;
    EXPECT_EQ(165000000 - 5, randomized->getTelemetry(smc::RandSimulator::WALKS_LEFT));
    EXPECT_EQ(0, randomized->getTelemetry(3));
}

TEST(StatisticalCheckers, StartUpInstallsTheFactoriesOfTheChecker)
{
    for (const Engine engine : {Engine::PROBABILITY, Engine::COMPARISON, Engine::EXPECTATION, Engine::SIMULATION,
                                Engine::MITL, Engine::RANDOMIZED}) {
        // The engine table outlives a single test, so its entries are emptied first. A factory
        // found afterwards must then come from registerEngines and not from an earlier
        // registration.
        checker::registerEngine(engine, nullptr);
    }
    smc::registerEngines();
    const struct
    {
        Engine engine;
        // A reference, because type_info cannot be copied; the objects typeid refers to last until
        // the program ends.
        const std::type_info& type;
    } cases[] = {
        {Engine::PROBABILITY, typeid(smc::ProbaChecker)},
        {Engine::COMPARISON, typeid(smc::ProbaCompareChecker)},
        {Engine::EXPECTATION, typeid(smc::ProbaEChecker)},
        {Engine::SIMULATION, typeid(smc::ProbaSimulator)},
        {Engine::MITL, typeid(smc::ProbaMitl)},
        {Engine::RANDOMIZED, typeid(smc::RandSimulator)},
    };
    for (const auto& c : cases) {
        const checker::EngineFactory factory = checker::engineFactory(c.engine);
        // Asserted rather than expected, since the next line calls the factory and must not be
        // reached with a null one.
        ASSERT_NE(nullptr, factory);
        const std::unique_ptr<checker::StatisticalEngine> engine = factory(nullptr);
        // typeid applied to a reference to a polymorphic object yields its dynamic type. The match
        // is exact, so a class derived from the listed one would fail here, though it would pass
        // the dynamic_cast used by the helper at the top.
        const checker::StatisticalEngine& made = *engine;
        EXPECT_EQ(c.type, typeid(made));
    }
}

}  // namespace
