// The learning-query driver in-process: what it reads from a query's job (goal, bound,
// objective, named or default features), its keys, the whole learning on the choice model
// (report, verdict, the best strategy in the caller's slot, followed by later runs), the
// ends of learning (no goal, stop, negative step bound, no iteration) and the end of the
// imitation phase before any strategy was evaluated, and the driver's asserted life (a run
// begun once, its steps inside it, the query unchanged under it).
#include "learning/zarn_smc.h"

#include "base/options.h"
#include "checker/tests/compiled_model.h"
#include "concrete/errors.h"
#include "learning/learning_strategy_factory.h"
#include "learning/tests/choice_model.h"
#include "learning/tests/learning_query.h"
#include "learning/tests/zarn_smc_access.h"
#include "model/basic_expressions.h"
#include "model/concrete_state.h"
#include "model/exceptions.h"
#include "model/system.h"
#include "model/variable.h"
#include "modeldoc/kind.h"
#include "pipeline/abstract_job.h"
#include "pipeline/keys.h"
#include "pipeline/tests/inert_strategy.h"
#include "query/property_type.h"
#include "smc/run_bounds.h"
#include "smc/statistical_checker.h"
#include "tests/support/paths.h"
#include "typecheck/model_loading.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using learning::ZarnSMC;
using Inside = learning::ZarnSMCAccess;
using learning_test::CHOICE_MODEL_FILE;
using learning_test::COST_ONLY;
using learning_test::Features;
using learning_test::LearningQuery;
using learning_test::VerdictSink;

// The outcome of one learning query.
struct Learned
{
    bool result = false;
    std::optional<bool> verdict;
    std::string report;
    learning::StrategySlot slot;
};

Learned learn(LearningQuery& q, pipeline::StrategyInterface* imitated = nullptr,
              learning::StrategySlot before = nullptr)
{
    Learned out;
    out.slot = std::move(before);
    std::unique_ptr<ZarnSMC> driver = q.driver(&out.slot, &out.report, imitated);
    VerdictSink sink;
    driver->connect(&sink);
    driver->init();
    std::unique_ptr<ConcreteState> start = ConcreteState::createInitial(*q.model.system);
    out.result = driver->put(start.get());
    driver->finish();
    out.verdict = sink.verdict;
    return out;
}

std::string report(uint64_t runs, uint64_t resets, uint64_t inReset, uint64_t total)
{
    return "(" + std::to_string(runs) +
           " runs)\nLearning statistics for best strategy: \n\tNumber of resets: " + std::to_string(resets) +
           "\n\tNumber of iterations in last reset: " + std::to_string(inReset) +
           "\n\tNumber of iterations in total: " + std::to_string(total) + "\n\n";
}

std::vector<std::string> names(const learning::NameList& list)
{
    return list;
}

TEST(ZarnSMCQuery, TheJobGivesGoalBoundObjectiveAndNamedFeatures)
{
    LearningQuery q("<nta><declaration>int cost; clock c; double d;</declaration><template><name>P</name>"
                    "<location id=\"s\"><name>S</name></location><init ref=\"s\"/></template>"
                    "<system>system P;</system></nta>",
                    false);
    learning::StrategySlot slot;
    struct Case
    {
        PropertyType type;
        RunBound boundKind;
        std::string objective;
        std::optional<Features> features;
        bool timeBounded;
        // The objective's name when it is a clock, else empty.
        std::string objectiveClock;
        std::vector<std::string> states;
        std::vector<std::string> points;
    };
    const std::vector<std::string> defaultStates{"P.location", "cost"};
    const std::vector<std::string> defaultPoints{"#time", "c", "d"};
    const Case cases[] = {
        {PT_MIN_EXP, RunBound::TIME, "cost", COST_ONLY, true, "", {"cost"}, {}},
        {PT_MAX_EXP,
         RunBound::STEPS,
         "cost + 1",
         Features{{"cost", "P.S"}, {"c", "d * 2"}},
         false,
         "",
         {"cost", "P.S"},
         {"c", "d * 2"}},
        // A constant objective is the time a run ends at; a clock stays.
        {PT_MIN_EXP, RunBound::TIME, "1", COST_ONLY, true, "#time", {"cost"}, {}},
        {PT_MIN_EXP, RunBound::TIME, "c + 1", COST_ONLY, true, "", {"cost"}, {}},
        // Bounded control queries have no objective and no features.
        {PT_BOUNDED_CONTROL_AF, RunBound::TIME, "", std::nullopt, true, "#time", defaultStates, defaultPoints},
        // Feature lists that are not lists.
        {PT_MIN_EXP, RunBound::TIME, "cost", std::nullopt, true, "", defaultStates, defaultPoints},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objective + " " + std::to_string(c.type));
        q.makeJob(c.type, "P.S", c.boundKind, 10, c.objective, c.features);
        std::unique_ptr<ZarnSMC> driver = q.driver(&slot);
        EXPECT_EQ(Inside::propertyType(*driver), c.type);
        EXPECT_EQ(Inside::bound(*driver), 10);
        EXPECT_EQ(Inside::timeBounded(*driver), c.timeBounded);
        EXPECT_EQ(driver->clock, nullptr);
        EXPECT_EQ(Inside::goal(*driver), q.job->getCompiled(1));
        const auto* clock = dynamic_cast<ClockVariable*>(Inside::objective(*driver).get());
        EXPECT_EQ(clock == nullptr ? "" : clock->getName(), c.objectiveClock);
        if (c.objectiveClock.empty()) EXPECT_EQ(Inside::objective(*driver), q.job->getCompiled(2));
        EXPECT_EQ(names(Inside::stateNames(*driver)), c.states);
        EXPECT_EQ(names(Inside::pointNames(*driver)), c.points);
        EXPECT_EQ(Inside::stateVariables(*driver).size(), c.states.size());
        EXPECT_EQ(Inside::pointVariables(*driver).size(), c.points.size());
    }

    // An objective that is the clock variable itself stays.
    q.makeJob(PT_MIN_EXP, "P.S", RunBound::TIME, 10, "cost", COST_ONLY);
    const std::shared_ptr<Expression> c =
        q.model.system->sharedVariableAt(q.model.system->layout().clocks.back()->index);
    q.job->compiled[2].second = c;
    EXPECT_EQ(Inside::objective(*q.driver(&slot)), c);

    // A bound on a clock of the query's own shifts the objective and the features by one.
    q.makeJob(PT_MIN_EXP, "P.S", RunBound::CLOCK, 5, "cost", COST_ONLY, "c");
    std::unique_ptr<ZarnSMC> driver = q.driver(&slot);
    EXPECT_TRUE(Inside::timeBounded(*driver));
    EXPECT_EQ(driver->clock, q.job->getCompiled(2));
    EXPECT_EQ(driver->clockIndex(), static_cast<uint32_t>(q.model.system->layout().clocks.back()->number));
    EXPECT_EQ(Inside::objective(*driver), q.job->getCompiled(3));
    EXPECT_EQ(names(Inside::stateNames(*driver)), std::vector<std::string>{"cost"});
}

TEST(ZarnSMCQuery, DefaultFeaturesAreLocationsStateVariablesClocksAndDoubles)
{
    LearningQuery q("<nta><declaration>int x; int a[2]; clock c; double d;</declaration>"
                    "<template><name>T</name><location id=\"s\"><name>S</name></location><init ref=\"s\"/></template>"
                    "<system>P = T(); Q = T(); system P, Q;</system></nta>",
                    false);
    // A variable the system keeps for itself is no feature; only the reference clock is
    // left out among clocks.
    q.model.system->makeStateMetaVariable("#depth", 0, 10, 0);
    q.makeJob(PT_MAX_EXP, "x == 1", RunBound::TIME, 10, "x", std::nullopt);
    learning::StrategySlot slot;
    std::unique_ptr<ZarnSMC> driver = q.driver(&slot);
    EXPECT_EQ(names(Inside::stateNames(*driver)),
              (std::vector<std::string>{"P.location", "Q.location", "x", "a[0]", "a[1]"}));
    EXPECT_EQ(names(Inside::pointNames(*driver)), (std::vector<std::string>{"#time", "c", "d"}));
    EXPECT_EQ(Inside::stateVariables(*driver)[0], q.model.system->layout().processes[0]->locationExpression);
    // The cells of an array share their block's ownership: the feature is the system's own
    // pointer to the cell.
    const Variable* cell = q.model.system->layout().intVariables[2];  // a[1]
    EXPECT_EQ(Inside::stateVariables(*driver)[4], q.model.system->sharedVariableAt(cell->index));
    EXPECT_EQ(Inside::pointVariables(*driver)[1],
              q.model.system->sharedVariableAt(q.model.system->layout().clocks.back()->index));
}

TEST(ZarnSMCKeys, TheImitationStrategyMustBeALearnedOne)
{
    LearningQuery q(tolmar_test::sourcePath(CHOICE_MODEL_FILE));
    q.makeJob(PT_MIN_EXP, "P.G", RunBound::TIME, 10, "cost", COST_ONLY);
    learning::StrategySlot slot;
    std::unique_ptr<ZarnSMC> driver = q.driver(&slot);
    EXPECT_EQ(Inside::imitation(*driver), nullptr);

    const auto inert = std::make_shared<pipeline_testing::InertStrategy>();
    try {
        pipeline::send(*driver, pipeline::key::STRATEGY, static_cast<pipeline::StrategyInterface*>(inert.get()));
        ADD_FAILURE() << "an inert strategy was taken";
    } catch (const Bug& e) {
        EXPECT_STREQ(e.what(), "Imitation strategy type not supported");
    }
    EXPECT_EQ(Inside::imitation(*driver), nullptr);

    const std::shared_ptr<learning::AbstractLearningStrategy> learned =
        learning::makeLearningStrategy(q.model.system.get(), nullptr, LearningMethod::Q_LEARNING, true, true);
    pipeline::send(*driver, pipeline::key::STRATEGY, static_cast<pipeline::StrategyInterface*>(learned.get()));
    EXPECT_EQ(Inside::imitation(*driver), learned);

    // Telemetry changes nothing; the statistics answer by id.
    pipeline::send(*driver, pipeline::key::TELEMETRY, q.job->telemetry.get());
    Inside::iteration(*driver) = 7;
    Inside::resets(*driver) = 1;
    Inside::iterationsInReset(*driver) = 3;
    Inside::runsLeft(*driver) = 450;
    EXPECT_EQ(driver->getStatistic(ZarnSMC::ITERATIONS_LEFT), 23);
    EXPECT_EQ(driver->getStatistic(ZarnSMC::RESETS_LEFT), 2);
    EXPECT_EQ(driver->getStatistic(ZarnSMC::ITERATIONS_IN_RESET), 3);
    EXPECT_EQ(driver->getStatistic(ZarnSMC::RUNS_IN_BATCH), 50);
    EXPECT_EQ(driver->getStatistic(ZarnSMC::RUNS_IN_BATCH + 1), 0);
    EXPECT_EQ(driver->getTelemetry(ZarnSMC::ITERATIONS_LEFT), 23);
    // Cut to 32 bits.
    Inside::iterationsInReset(*driver) = 0x100000005;
    EXPECT_EQ(driver->getStatistic(ZarnSMC::ITERATIONS_IN_RESET), 5);
}

// Runs of the model under the strategy in the slot: the cost of each run's end.
std::vector<double> costsUnder(LearningQuery& q, const learning::StrategySlot& strategy, int runs)
{
    learning::RunningDriver runner(*q.model.system, q.options);
    runner.generator().attachStrategy(strategy);
    learning::LearningRunController<TimeBound> controller(
        *q.model.system, q.model.formula("P.G"),
        TimeBound{static_cast<uint32_t>(q.model.system->layout().timeClock), 10}, q.job->getCompiled(2));
    std::unique_ptr<ConcreteState> start = ConcreteState::createInitial(*q.model.system);
    std::vector<double> costs;
    for (int i = 0; i < runs; ++i) {
        runner.driver->simulateRun(*start, controller);
        EXPECT_TRUE(controller.satisfied);
        costs.push_back(controller.value);
    }
    return costs;
}

TEST(ZarnSMCLearning, TheCheapEdgeIsLearnedAndKeptFromTheFirstEvaluation)
{
    LearningQuery q(tolmar_test::sourcePath(CHOICE_MODEL_FILE));
    q.makeJob(PT_MIN_EXP, "P.G", RunBound::TIME, 10, "cost", COST_ONLY);
    Learned l;
    {
        learning::StrategySlot slot;
        std::string text;
        std::unique_ptr<ZarnSMC> driver = q.driver(&slot, &text);
        VerdictSink sink;
        driver->connect(&sink);
        driver->init();
        std::unique_ptr<ConcreteState> start = ConcreteState::createInitial(*q.model.system);
        EXPECT_TRUE(driver->put(start.get()));
        EXPECT_EQ(sink.verdict, std::optional<bool>(true));
        // 30 iterations of 200 training and 100 evaluation runs; the first evaluation is
        // never beaten, the learner resets after iterations 10 and 21.
        EXPECT_EQ(text, report(9000, 0, 1, 1));
        EXPECT_EQ(Inside::totalRuns(*driver), 9000u);
        EXPECT_EQ(Inside::resets(*driver), 2u);
        EXPECT_EQ(driver->getStatistic(ZarnSMC::ITERATIONS_LEFT), 0);
        EXPECT_EQ(driver->getStatistic(ZarnSMC::RESETS_LEFT), 1);
        EXPECT_EQ(driver->getStatistic(ZarnSMC::ITERATIONS_IN_RESET), 8);
        // The batch ended at its 200th run, all accepted.
        EXPECT_EQ(driver->getStatistic(ZarnSMC::RUNS_IN_BATCH), 199);
        EXPECT_EQ(Inside::imitation(*driver), nullptr);
        EXPECT_EQ(Inside::restartPoint(*driver), nullptr);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot, Inside::trainer(*driver)->strategy());
        EXPECT_TRUE(Inside::trainer(*driver)->strategy()->deterministic);
        l.slot = slot;
    }
    // As an expectation of the largest cost over 100 runs under the strategy would find.
    EXPECT_EQ(costsUnder(q, l.slot, 100), std::vector<double>(100, 1.0));
}

TEST(ZarnSMCLearning, MaximisingPrefersTheHigherMean)
{
    LearningQuery q(tolmar_test::sourcePath(CHOICE_MODEL_FILE));
    q.makeJob(PT_MAX_EXP, "P.G", RunBound::TIME, 10, "cost", COST_ONLY);
    const Learned l = learn(q);
    EXPECT_TRUE(l.result);
    ASSERT_NE(l.slot, nullptr);
    EXPECT_EQ(costsUnder(q, l.slot, 20), std::vector<double>(20, 10.0));
}

TEST(ZarnSMCLearning, LearningThatFindsNoStrategyReportsFalseAndLeavesTheSlot)
{
    LearningQuery q(tolmar_test::sourcePath(CHOICE_MODEL_FILE));
    const auto kept = std::make_shared<pipeline_testing::InertStrategy>();
    struct Case
    {
        std::string name;
        std::string goal;
        RunBound boundKind;
        int32_t bound;
        std::string options;
        bool stop;
        std::string report;
    };
    const Case cases[] = {
        // No training run reaches the goal: every batch resets, the third reset ends it.
        {"unreachable goal", "P.G && cost == 5", RunBound::TIME, 10, "", false, report(1500, 0, 0, 1)},
        {"step bound 0", "P.G", RunBound::STEPS, 0, "", false, report(1500, 0, 0, 1)},
        {"one reset allowed", "P.G && cost == 5", RunBound::TIME, 10, "reset 1", false, report(500, 0, 0, 1)},
        {"no iteration", "P.G", RunBound::TIME, 10, "iterations 0", false, report(0, 0, 0, 1)},
        {"stopped before", "P.G", RunBound::TIME, 10, "", true, report(0, 0, 0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        q.options = Options();
        if (c.options == "reset 1") q.options.maxResetLearning = 1;
        if (c.options == "iterations 0") q.options.maxIterations = 0;
        q.makeJob(PT_MIN_EXP, c.goal, c.boundKind, c.bound, "cost", COST_ONLY);
        learning::StrategySlot slot = kept;
        std::string text;
        std::unique_ptr<ZarnSMC> driver = q.driver(&slot, &text);
        VerdictSink sink;
        driver->connect(&sink);
        driver->init();
        if (c.stop) pipeline::send(*driver, pipeline::key::STOP, nullptr);
        std::unique_ptr<ConcreteState> start = ConcreteState::createInitial(*q.model.system);
        EXPECT_FALSE(driver->put(start.get()));
        EXPECT_EQ(sink.verdict, std::optional<bool>(false));
        EXPECT_EQ(text, c.report);
        EXPECT_EQ(slot, kept);
    }
}

TEST(ZarnSMCLearning, ANegativeStepBoundIsRefusedBeforeAnyRun)
{
    LearningQuery q(tolmar_test::sourcePath(CHOICE_MODEL_FILE));
    q.makeJob(PT_MIN_EXP, "P.G", RunBound::STEPS, -1, "cost", COST_ONLY);
    learning::StrategySlot slot;
    std::unique_ptr<ZarnSMC> driver = q.driver(&slot);
    driver->init();
    std::unique_ptr<ConcreteState> start = ConcreteState::createInitial(*q.model.system);
    try {
        driver->put(start.get());
        ADD_FAILURE() << "a negative step bound was taken";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Step bounds cannot have negative numbers");
    }
    EXPECT_EQ(Inside::totalRuns(*driver), 0u);
}

TEST(ZarnSMCLearning, ImitationEndingBeforeAnyEvaluationKeepsTheLearner)
{
    LearningQuery q(tolmar_test::sourcePath(CHOICE_MODEL_FILE));
    q.makeJob(PT_MIN_EXP, "P.G", RunBound::TIME, 10, "cost", COST_ONLY);
    const Learned teacher = learn(q);
    ASSERT_NE(teacher.slot, nullptr);

    // Without evaluation runs no strategy is ever the best, also when the imitation phase
    // ends: the learner goes on with its own strategy and no restart point.
    q.options.maxImitation = 2;
    q.options.evalRuns = 0;
    const Learned pupil = learn(q, teacher.slot.get());
    EXPECT_FALSE(pupil.result);
    EXPECT_EQ(pupil.slot, nullptr);
    // 30 batches of 200 accepted runs; stagnation resets after the imitation phase.
    EXPECT_EQ(pupil.report, report(6000, 0, 0, 1));

    // With evaluation, imitating the cheap edge learns it.
    q.options.evalRuns = 100;
    const Learned imitated = learn(q, teacher.slot.get());
    EXPECT_TRUE(imitated.result);
    ASSERT_NE(imitated.slot, nullptr);
    EXPECT_EQ(costsUnder(q, imitated.slot, 20), std::vector<double>(20, 1.0));
}

TEST(ZarnSMCLife, ALearningRunIsBegunOnceAndEndsHoweverItEnds)
{
    // A time lock at 5: every learning run fails at its first delay.
    LearningQuery q("<nta><declaration>clock x; int cost;</declaration><template><name>P</name>"
                    "<location id=\"a\"><name>A</name><label kind=\"invariant\">x &lt;= 5</label></location>"
                    "<location id=\"b\"><name>B</name></location><init ref=\"a\"/>"
                    "<transition controllable=\"false\"><source ref=\"a\"/><target ref=\"b\"/>"
                    "<label kind=\"guard\">x &gt;= 7</label></transition></template><system>system P;</system></nta>",
                    false);
    q.makeJob(PT_MIN_EXP, "P.B", RunBound::TIME, 100, "cost", std::nullopt);
    learning::StrategySlot slot;
    std::unique_ptr<ZarnSMC> driver = q.driver(&slot);
    driver->init();
    std::unique_ptr<ConcreteState> start = ConcreteState::createInitial(*q.model.system);
    EXPECT_FALSE(driver->running());
    EXPECT_THROW(driver->put(start.get()), TimeLockError);
    EXPECT_FALSE(driver->running());
    {
        const base::EngineLife::Run run = driver->beginRun();
        EXPECT_TRUE(driver->running());
        // A stop is no change of the query: it may come while the run goes on.
        pipeline::send(*driver, pipeline::key::STOP, nullptr);
    }
    EXPECT_FALSE(driver->running());

#ifdef NDEBUG
    GTEST_SKIP() << "the life is asserted in debug builds only";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    learning::LearningRunController<TimeBound> controller(
        *q.model.system, q.model.formula("P.B"),
        TimeBound{static_cast<uint32_t>(q.model.system->layout().timeClock), 10}, q.job->getCompiled(2));
    // A run's step without a run: no generator to step.
    EXPECT_DEATH(driver->simulateRun(*start, controller), "used while no run is begun");
    // A learning inside a run of the driver's own, and a run begun twice.
    EXPECT_DEATH(
        {
            const base::EngineLife::Run run = driver->beginRun();
            driver->put(start.get());
        },
        "a run is begun while another is running");
    // The query and the learner stay as the run began with them.
    EXPECT_DEATH(
        {
            const base::EngineLife::Run run = driver->beginRun();
            pipeline::send(*driver, pipeline::key::JOB, q.job.get());
        },
        "changed while a run is going on");
    EXPECT_DEATH(
        {
            const base::EngineLife::Run run = driver->beginRun();
            driver->init();
        },
        "changed while a run is going on");
#endif
}

}  // namespace
