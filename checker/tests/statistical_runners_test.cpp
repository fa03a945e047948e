// The statistical and randomized runners over fake engines: the properties each kind of engine
// is sent and their order, the start of its run, the verdicts and texts of the query run, the
// refusal of a query whose engine is not installed, and a stop that ends a run quietly.
#include "checker/engines.h"
#include "checker/model_checker.h"
#include "checker/tests/model_checker_fixture.h"
#include "model/basic_expressions.h"
#include "model/concrete_state.h"
#include "model/exceptions.h"
#include "model/location.h"
#include "model/process.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/errors.h"
#include "pipeline/keys.h"
#include "pipeline/tests/inert_strategy.h"
#include "zones/bound.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using checker::Engine;
using checker::ModelChecker;
using checker_testing::CheckTest;
using checker_testing::TestJob;

// What the fake engines saw, and how they answer.
struct EngineScript
{
    std::vector<std::string> keys;  // in the order sent
    std::map<std::string, const void*> values;
    std::vector<const void*> strategies;
    int32_t goalConstant = -1;  // the constant sent as "verifier:EXPRESSION", read in put; -1 for another goal
    int inits = 0;
    int puts = 0;
    int finishes = 0;
    // The state put: process 0's location, the clock values and integers.
    const Location* location = nullptr;
    uint64_t entryCount = 0;  // process 0's location entries when put
    std::vector<double> clocks;
    std::vector<int32_t> ints;

    bool verdict = true;
    std::string feedback;             // written through "verifier:FEEDBACK" during put
    std::function<void()> duringPut;  // called inside put, before the verdict
};

EngineScript script;

class FakeEngine : public pipeline::AbstractFilter<ConcreteState, bool>
{
public:
    void setProperty(const char* key, const void* value) override
    {
        script.keys.emplace_back(key);
        script.values[key] = value;
        if (key == pipeline::key::STRATEGY) script.strategies.push_back(value);
    }
    void init() override { ++script.inits; }
    void finish() override { ++script.finishes; }
    bool put(ConcreteState* state) override
    {
        ++script.puts;
        // Read where engines read it, during the run: the goal must still be alive.
        if (script.values.count(pipeline::key::EXPRESSION.name) != 0) {
            const Expression* goal =
                static_cast<const std::shared_ptr<Expression>*>(script.values.at(pipeline::key::EXPRESSION.name))
                    ->get();
            const auto* constant = dynamic_cast<const Constant*>(goal);
            script.goalConstant = constant != nullptr ? constant->value : -1;
        }
        script.location = state->getLocation(0);
        script.entryCount = script.location->entryCount;
        auto [values, count] = state->getClockValues();
        script.clocks.assign(values, values + count);
        script.ints = state->intValues;
        if (script.duringPut) script.duringPut();
        if (!script.feedback.empty()) {
            *static_cast<std::string*>(const_cast<void*>(script.values.at(pipeline::key::FEEDBACK.name))) +=
                script.feedback;
        }
        bool verdict = script.verdict;
        next->put(&verdict);
        return true;
    }
};

std::unique_ptr<checker::StatisticalEngine> createFake(pipeline::FilterConfiguration*)
{
    return std::make_unique<FakeEngine>();
}

constexpr Engine ALL_ENGINES[] = {Engine::PROBABILITY, Engine::COMPARISON, Engine::EXPECTATION,
                                  Engine::SIMULATION,  Engine::MITL,       Engine::RANDOMIZED};

// Every engine faked; the table emptied again afterwards.
class RunnerTest : public CheckTest
{
protected:
    void SetUp() override
    {
        script = EngineScript();
        for (const Engine engine : ALL_ENGINES) checker::registerEngine(engine, &createFake);
    }
    void TearDown() override
    {
        for (const Engine engine : ALL_ENGINES) checker::registerEngine(engine, nullptr);
        script = EngineScript();
    }

    // A job of the type without compiled operands, prepared for `check`.
    std::shared_ptr<TestJob> prepared(ModelChecker& checker, PropertyType type)
    {
        auto made = std::make_shared<TestJob>(type);
        checker.setJob(made);
        checker.setup(ExtrapolationInfo(), true);
        return made;
    }
};

TEST_F(RunnerTest, EachEngineGetsItsPropertiesInOrder)
{
    loadFischer();
    options.diagnosticTrace = DiagnosticTrace::SOME;
    using namespace pipeline::key::slot;  // the interned entries, as the engine received them
    struct Case
    {
        const char* query;  // empty: a simulation job without operands
        int8_t exploration;
        std::vector<const char*> keys;
    };
    const std::vector<const char*> probability = {SYSTEM,   SILENT,   JOB,        EXPRESSION,  PROBABILITY_BOUND,
                                                  FEEDBACK, STRATEGY, SMCOPTIONS, OPTIONTRACE, TELEMETRY};
    const std::vector<const char*> expectation = {SYSTEM,   SILENT,     JOB,         EXPRESSION, FEEDBACK,
                                                  STRATEGY, SMCOPTIONS, OPTIONTRACE, TELEMETRY};
    const Case cases[] = {
        {"Pr[<=10](<> P(1).cs) >= 0.5", 0, probability},
        {"Pr[<=10]([] P(1).cs)", 0, probability},
        {"Pr (<>[0,10] P(1).cs)", 0, probability},
        {"Pr[<=10](<> P(1).cs) >= Pr[<=10](<> P(2).cs)", 0, {SYSTEM, SILENT, JOB, FEEDBACK, SMCOPTIONS, TELEMETRY}},
        {"E[<=10; 100](max: id)", 0, expectation},
        {"", 0, expectation},
        {"E<> P(1).cs",
         1,
         {SYSTEM, SILENT, JOB, EXPRESSION, FEEDBACK, OPTIONTRACE, OPTIMALITY, RANDOPTIONS, LIVENESS, TELEMETRY}},
    };
    for (const Case& c : cases) {
        script = EngineScript();
        options.exploration = static_cast<ExplorationMode>(c.exploration);
        ModelChecker checker(doc, options);
        std::shared_ptr<TestJob> query;
        if (*c.query == '\0') {
            query = prepared(checker, PT_SIMULATE);
            checker.check();
        } else {
            query = job(c.query);
            checkQuery(checker, query);
        }
        EXPECT_EQ(script.keys, std::vector<std::string>(c.keys.begin(), c.keys.end())) << c.query;
        EXPECT_EQ(script.inits, 1) << c.query;
        EXPECT_EQ(script.puts, 1) << c.query;
        EXPECT_EQ(script.finishes, 1) << c.query;
        // The values: the checker's own objects.
        EXPECT_EQ(script.values[SYSTEM], checker.getSystem().get());
        EXPECT_EQ(script.values[SILENT], &checker.getOptions().silenceProgress);
        EXPECT_EQ(script.values[JOB], query.get());
        EXPECT_EQ(script.values[TELEMETRY], query->telemetry.get());
        if (script.values.count(SMCOPTIONS) != 0) EXPECT_EQ(script.values[SMCOPTIONS], &checker.getOptions());
        if (script.values.count(PROBABILITY_BOUND) != 0) {
            EXPECT_EQ(script.values[PROBABILITY_BOUND], &query->probabilityBound);
        }
        if (script.values.count(STRATEGY) != 0) EXPECT_EQ(script.values[STRATEGY], nullptr);
        if (script.values.count(OPTIONTRACE) != 0) {
            EXPECT_EQ(*static_cast<const int8_t*>(script.values[OPTIONTRACE]), 1) << c.query;
        }
        if (c.exploration == 1) {
            EXPECT_EQ(script.values[RANDOPTIONS], &checker.getOptions());
            EXPECT_EQ(script.values[OPTIMALITY], &checker.getOptions().optimalityCriterion);
            EXPECT_FALSE(*static_cast<const bool*>(script.values[LIVENESS]));
        }
        // A simulation runs to its bound: its goal is the constant false.
        EXPECT_EQ(script.goalConstant, *c.query == '\0' ? 0 : -1) << c.query;
    }
}

TEST_F(RunnerTest, AComparisonIsSentTheStrategiesItIsCheckedUnder)
{
    loadFischer();
    ModelChecker checker(doc, options);
    auto first = std::make_shared<pipeline_testing::InertStrategy>();
    auto second = std::make_shared<pipeline_testing::InertStrategy>();
    checker.getStrategies()["fast"] = first;
    checker.getStrategies()["safe"] = second;
    Query fast;
    fast.strategyName = "fast";
    Query safe;
    safe.strategyName = "safe";
    Query missing;
    missing.strategyName = "unknown";

    auto query = job("Pr[<=10](<> P(1).cs) >= Pr[<=10](<> P(2).cs)");
    query->query.subjections = {&safe, &fast};
    checkQuery(checker, query);
    EXPECT_EQ(script.strategies, (std::vector<const void*>{second.get(), first.get()}));

    script = EngineScript();
    query->query.subjections = {&fast, &missing};
    try {
        checker.check();
        FAIL() << "an unknown strategy name accepted";
    } catch (const CompileError& e) {
        // A fault of the query; this record was made without a text, so it has no place.
        EXPECT_STREQ(e.what(), "Strategy 'unknown' does not exist");
    }
    EXPECT_EQ(script.puts, 0) << "refused before the run";
}

// A checker whose runners are given a strategy for every job.
class StrategicChecker : public ModelChecker
{
public:
    using ModelChecker::ModelChecker;
    std::shared_ptr<pipeline::StrategyInterface> findStrategy(const AbstractJob&) override { return strategy; }
    std::shared_ptr<pipeline::StrategyInterface> strategy = std::make_shared<pipeline_testing::InertStrategy>();
};

TEST_F(RunnerTest, EnginesAreSentTheStrategyTheCheckerFinds)
{
    loadFischer();
    StrategicChecker checker(doc, options);
    checkQuery(checker, job("Pr[<=10](<> P(1).cs)"));
    EXPECT_EQ(script.strategies, std::vector<const void*>{checker.strategy.get()});
}

TEST_F(RunnerTest, QueriesWhoseEngineIsNotInstalledAreRefusedByItsName)
{
    loadFischer();
    struct Case
    {
        const char* query;
        Engine engine;
        const char* message;
    };
    const Case cases[] = {
        {"Pr[<=10](<> P(1).cs) >= 0.5", Engine::PROBABILITY, "The probability checker is not available yet."},
        {"Pr[<=10](<> P(1).cs) >= Pr[<=10](<> P(2).cs)", Engine::COMPARISON,
         "The probability comparison checker is not available yet."},
        {"E[<=10; 100](max: id)", Engine::EXPECTATION, "The expectation checker is not available yet."},
        {"Pr (<>[0,10] P(1).cs)", Engine::MITL, "The MITL checker is not available yet."},
        {"E<> P(1).cs", Engine::RANDOMIZED, "Randomized exploration is not available yet."},
    };
    for (const Case& c : cases) {
        checker::registerEngine(c.engine, nullptr);
        options.exploration =
            c.engine == Engine::RANDOMIZED ? ExplorationMode::RANDOMIZED : ExplorationMode::EXHAUSTIVE;
        ModelChecker checker(doc, options);
        checker.load();
        try {
            checker.modelCheck(job(c.query));
            ADD_FAILURE() << c.query << " ran without its engine";
        } catch (const pipeline::QueryError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        checker::registerEngine(c.engine, &createFake);
    }
    checker::registerEngine(Engine::SIMULATION, nullptr);
    ModelChecker checker(doc, options);
    prepared(checker, PT_SIMULATE_PRED);
    EXPECT_THROW(checker.check(), pipeline::QueryError);
    EXPECT_EQ(script.puts, 0);
}

// The job's status and the result text for the engine's verdict and estimate.
TEST_F(RunnerTest, VerdictsAndTextsOfTheQueryRun)
{
    loadFischer();
    struct Case
    {
        const char* query;
        int8_t exploration;
        bool verdict;
        Verdict status;
        const char* message;
    };
    const Case cases[] = {
        {"Pr[<=10](<> P(1).cs) >= 0.5", 0, true, Verdict::SATISFIED,
         "fake\nH0: Pr(<> \u2026) >= 0.51\nwith confidence 0.95.\n"},
        {"Pr[<=10]([] P(1).cs) >= 0.5", 0, false, Verdict::NOT_SATISFIED,
         "fake\nH1: Pr([] \u2026) <= 0.49\nwith confidence 0.95.\n"},
        {"Pr[<=10](<> P(1).cs)", 0, true, Verdict::SATISFIED, "fake\nPr(<> \u2026) in [0.25,0.5] (95% CI)"},
        {"Pr[<=10]([] P(1).cs)", 0, false, Verdict::NOT_SATISFIED, "fake\n"},
        {"Pr[<=10](<> P(1).cs) >= Pr[<=10](<> P(2).cs)", 0, true, Verdict::SATISFIED,
         "fake\nPr(\u2026)/Pr(\u2026) >= 1.1 with confidence 0.95.\n"},
        {"Pr[<=10](<> P(1).cs) >= Pr[<=10](<> P(2).cs)", 0, false, Verdict::NOT_SATISFIED,
         "fake\nPr(\u2026)/Pr(\u2026) <= 0.9 with confidence 0.95.\n"},
        {"E[<=10; 100](max: id)", 0, true, Verdict::SATISFIED, "fake\nE(max) = 0.375 \u00b1 0.125 (95% CI)\n"},
        {"E[<=10; 100](min: id)", 0, true, Verdict::SATISFIED, "fake\nE(min) = 0.375 \u00b1 0.125 (95% CI)\n"},
        {"Pr (<>[0,10] P(1).cs)", 0, true, Verdict::SATISFIED, "fake\nPr(MITL) in [0.25,0.5] (95% CI).\n"},
        {"Pr (<>[0,10] P(1).cs)", 0, false, Verdict::NOT_SATISFIED, "fake\n"},
        // Randomized exploration may miss states: nothing found is only a maybe.
        {"E<> P(1).cs", 1, true, Verdict::SATISFIED, "fake\n"},
        {"E<> P(1).cs", 1, false, Verdict::MAYBE_NOT_SATISFIED, "fake\n"},
        {"A[] not P(1).cs", 1, true, Verdict::NOT_SATISFIED, "fake\n"},
        {"A[] not P(1).cs", 1, false, Verdict::MAYBE_SATISFIED, "fake\n"},
    };
    for (const Case& c : cases) {
        script = EngineScript();
        script.verdict = c.verdict;
        script.feedback = "fake\n";
        options.exploration = static_cast<ExplorationMode>(c.exploration);
        ModelChecker checker(doc, options);
        checker.load();
        auto query = job(c.query);
        query->estimate = ConfidenceInterval(0.25, 0.5, 0.375, 0.05);
        checker.modelCheck(query);
        EXPECT_EQ(query->status, c.status) << c.query << " " << c.verdict;
        EXPECT_EQ(checker.getMessage(), c.message) << c.query << " " << c.verdict;
    }
}

TEST_F(RunnerTest, AStopEndsTheRunWithoutAnException)
{
    static const char INTERRUPTED[] = "Interrupted by the user";
    loadFischer();
    ModelChecker checker(doc, options);
    checker.load();
    auto query = job("Pr[<=10](<> P(1).cs) >= 0.5");
    script.verdict = false;
    script.duringPut = [&] {
        query->interrupted = true;
        checker.stop(INTERRUPTED);
    };
    checker.modelCheck(query);
    EXPECT_EQ(script.values[pipeline::key::STOP.name], static_cast<const void*>(INTERRUPTED))
        << "the stop reached the running engine";
    EXPECT_EQ(query->status, Verdict::NOT_SATISFIED) << "the partial outcome";

    // After the run no engine is running: a stop reaches nobody.
    script.keys.clear();
    checker.stop("late");
    EXPECT_TRUE(script.keys.empty());
}

TEST_F(RunnerTest, AnEngineThatThrowsIsFinishedAndForgotten)
{
    loadFischer();
    ModelChecker checker(doc, options);
    checker.load();
    script.duringPut = [] { throw std::runtime_error("engine fault"); };
    auto query = job("Pr[<=10](<> P(1).cs)");
    EXPECT_THROW(checker.modelCheck(query), std::runtime_error);
    EXPECT_EQ(script.finishes, 1);
    script.keys.clear();
    checker.stop("late");  // under AddressSanitizer: no dangling running engine
    EXPECT_TRUE(script.keys.empty());
}

// Checks from a given state: a symbolic search starts from the initial locations with the
// state's zone; simulations and randomized exploration start from the state itself, the other
// statistical queries from the initial state.
class StartStateTest : public RunnerTest
{
protected:
    static constexpr uint32_t X = 2;  // after the reference clock and the time clock

    void SetUp() override
    {
        RunnerTest::SetUp();
        loadText(R"(clock x; int n = 4;
process P() { state a, b; init a; trans a -> b { guard x < 3; }; }
system P;)");
    }

    // A state with P in b, n = 7 and x = 5 (with the global time), from the system of the
    // loaded checker. The job it is given to owns it.
    static SymbolicState* startIn(ModelChecker& checker)
    {
        System& system = *checker.getSystem();
        SymbolicState* start = system.createInitialState();
        start->setLocation(0, system.layout().processes[0]->locations[1]);
        start->intValues[0] = 7;
        start->zone.delay();
        start->zone.constrainToValue(X, 5);
        return start;
    }
};

TEST_F(StartStateTest, SymbolicQueriesTakeOnlyTheZone)
{
    struct Case
    {
        const char* query;
        Verdict fromInitial;
        Verdict fromStart;
    };
    // From x = 5 in a, the guard x < 3 never holds; n keeps its initial value.
    const Case cases[] = {
        {"E<> P.b", Verdict::SATISFIED, Verdict::NOT_SATISFIED},
        {"A[] P.a", Verdict::NOT_SATISFIED, Verdict::SATISFIED},
        {"A[] x >= 5", Verdict::NOT_SATISFIED, Verdict::SATISFIED},
        {"A[] n == 4", Verdict::SATISFIED, Verdict::SATISFIED},
    };
    ModelChecker checker(doc, options);
    checker.load();
    for (const Case& c : cases) {
        auto plain = job(c.query);
        checker.modelCheck(plain);
        EXPECT_EQ(plain->status, c.fromInitial) << c.query;
        auto given = job(c.query);
        given->startState = startIn(checker);
        checker.modelCheck(given);
        EXPECT_EQ(given->status, c.fromStart) << c.query << " from the given state";
    }
}

TEST_F(StartStateTest, SimulationsAndRandomizedRunsStartFromTheState)
{
    options.countLocationEntries = true;
    struct Case
    {
        PropertyType type;
        int8_t exploration;
        bool fromStart;
    };
    const Case cases[] = {
        {PT_SIMULATE, 0, true},
        {PT_SIMULATE_PRED, 0, true},
        {PT_EF, 1, true},
        {PT_PROBA_ESTIMATE_DIAMOND, 0, false},
        {PT_PROBA_EXPECTED, 0, false},
    };
    for (const Case& c : cases) {
        script = EngineScript();
        options.exploration = static_cast<ExplorationMode>(c.exploration);
        ModelChecker checker(doc, options);
        checker.load();
        SymbolicState* start = startIn(checker);
        const Location* a = checker.getSystem()->layout().processes[0]->locations[0];
        const Location* b = checker.getSystem()->layout().processes[0]->locations[1];
        auto query = prepared(checker, c.type);
        query->startState = start;
        const uint64_t entriesBefore = a->entryCount;
        checker.check();
        ASSERT_EQ(script.puts, 1) << c.type;
        EXPECT_EQ(script.location, c.fromStart ? b : a) << c.type;
        ASSERT_GE(script.clocks.size(), 3u);
        EXPECT_EQ(script.clocks[X], c.fromStart ? 5.0 : 0.0) << c.type;
        EXPECT_EQ(script.clocks[1], c.fromStart ? 5.0 : 0.0) << c.type << ": the global time";
        EXPECT_EQ(script.ints, std::vector<int32_t>{c.fromStart ? 7 : 4}) << c.type;
        // Only the runs from the initial state count the entry of its locations.
        EXPECT_EQ(a->entryCount - entriesBefore, c.fromStart ? 0u : 1u) << c.type;
    }
}

}  // namespace
