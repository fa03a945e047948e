// The runners of partially observable games and of learning queries, with fake engines in
// the engine slots: the keys each engine gets in order, init, put and finish, the verdict,
// the strategies handed over and kept, and the failures before the engine is made.
#include "games/zarn_model_checker.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "games/engine_hooks.h"
#include "games/keys.h"
#include "games/po_strategy.h"
#include "games/tests/game_checker_fixture.h"
#include "model/concrete_state.h"
#include "model/exceptions.h"
#include "pipeline/keys.h"
#include "pipeline/strategy_interface.h"
#include "pipeline/tests/inert_strategy.h"

namespace {

using games_testing::GAME_MODEL;
using games_testing::GameSession;
using CheckerAccess = games_testing::ZarnModelCheckerAccess;
using games_testing::letter;

// Fills a slot of the engine hooks for one test and puts its former engine back.
template <typename Factory>
class HookSlot
{
public:
    // The exchange moves the new factory into the hook and the old one into former in a single
    // step. Only a reference to the hook is held, so the hook must outlive this object.
    HookSlot(Factory& slot, Factory factory) : slot(slot), former(std::exchange(slot, std::move(factory))) {}
    ~HookSlot() { slot = std::move(former); }
    // A copy would put the former engine back a second time, possibly over an engine installed
    // since. Returning a fresh HookSlot by value still works, because C++17 builds it directly in
    // the caller.
    HookSlot(const HookSlot&) = delete;
    HookSlot& operator=(const HookSlot&) = delete;

private:
    Factory& slot;
    Factory former;
};

// What a fake engine saw: the keys in order, the calls, whether it was destroyed.
struct EngineLog
{
    // The tests compare these as pointers, so an engine must be handed the very key constants.
    // Equal text at another address would not match.
    std::vector<const char*> keys;
    std::vector<std::string> calls;
    const void* strategyValue = nullptr;  // "verifier:STRATEGY"
    const void* feedback = nullptr;       // "verifier:FEEDBACK"
    const void* options = nullptr;        // "verifier:SMCOPTIONS"
    // Sampled while put runs, because the checker's running root is null again once the query is
    // over.
    pipeline::Connectable* runningRootInPut = nullptr;
    bool unreachable = false;  // "zarn:POUNREACHABLE"
    bool destroyed = false;
};

// Ignores the game and answers put with the verdict it was built with. The log is held by
// reference so that it can still be read after the runner has destroyed the solver.
class FakePOSolver : public zarn::PartialObservationSolver
{
public:
    FakePOSolver(EngineLog& log, bool verdict) : log(log), verdict(verdict) {}
    ~FakePOSolver() override { log.destroyed = true; }
    // Logged although no test expects it: the exact call list init, put, finish then fails if the
    // runner connects a sink. The verdict has to come from what put returns.
    void connect(pipeline::Sink<int>*) override { log.calls.push_back("connect"); }
    void setProperty(const char* key, const void* value) override
    {
        log.keys.push_back(key);
        // The value is copied here, since the pointer behind a property need not stay valid after
        // the call. Other keys give null and leave the flag as it was.
        if (const bool* found = pipeline::received(zarn::key::POUNREACHABLE, key, value)) log.unreachable = *found;
    }
    void init() override { log.calls.push_back("init"); }
    void finish() override { log.calls.push_back("finish"); }
    bool put(SymbolicState* state) override
    {
        // A null state gets its own entry, so an expected "put" also proves that a state was
        // passed.
        log.calls.push_back(state != nullptr ? "put" : "put null");
        return verdict;
    }

private:
    EngineLog& log;
    bool verdict;
};

// Each case runs on a new session with a fake solver whose verdict is fixed in advance, so what is
// tested is the runner around it: how the query is classed, what is handed over and what the
// checker keeps.
TEST(PartialObservationRunner, TheSolverGetsItsKeysInOrderAndTheStrategyTheVerdict)
{
    struct Case
    {
        const char* query;
        bool verdict;
        int8_t generateStrategy;
        bool safety;
        // Plain reachability settles the game: no strategy is made, unless the query names it
        // and the game is won (the solver then makes its sets).
        bool unreachable;
    };
    // A<> and U count as reachability, A[] and W as safety. The verdict is independent of both, so
    // won and lost games occur on each side. The two rows with a == 0 W differ only in naming the
    // strategy, which decides whether one is made.
    const Case cases[] = {
        {"{ P.A } control: A<> P.G1", true, 2, false, false},
        {"{ P.A, a == 1 } control: A[ a == 0 U P.G1 ]", false, 0, false, false},
        {"{ P.A } control: A[] not P.Bad", true, 1, true, false},
        {"{ P.A } control: A[ !P.Bad W P.G1 ]", false, 2, true, false},
        // a stays 0: no state is to be avoided.
        {"{ P.A } control: A[ a == 0 W P.G1 ]", true, 2, true, true},
        {"strategy S = { P.A } control: A[ a == 0 W P.G1 ]", true, 2, true, true},
        {"{ P.A } control: A<> P.G1", true, -1, false, false},
    };
    for (const Case& c : cases) {
        EngineLog log;
        zarn::POStrategy* handed = nullptr;
        bool safetyAsked = false;
        // The lambda is wrapped explicitly because HookSlot deduces Factory from both arguments,
        // which must therefore have the same type.
        HookSlot slot(zarn::engineHooks().partialObservationSolver,
                      zarn::PartialObservationSolverFactory(
                          [&](pipeline::FilterConfiguration&, zarn::POStrategy* strategy, bool safety) {
                              handed = strategy;
                              safetyAsked = safety;
                              return std::make_unique<FakePOSolver>(log, c.verdict);
                          }));
        Options options;
        options.generateStrategy = static_cast<StrategyGeneration>(c.generateStrategy);
        GameSession session;
        session.loadText(GAME_MODEL, options);
        // An ordinary game first, so that the checks of the graph and the safety flag below run on
        // a checker already used. It must not reach the fake: the log is expected to hold one
        // engine's keys and calls.
        session.run("control: A<> P.G1");
        // The fastest trace does not concern partially observable games.
        options.diagnosticTrace = DiagnosticTrace::OPTIMAL;
        options.optimalityCriterion = OptimalityCriterion::FASTEST;
        session.checker->setOptions(options);
        const auto job = session.run(c.query);

        EXPECT_EQ(letter(*job), c.verdict ? 'T' : 'F') << c.query;
        EXPECT_EQ(safetyAsked, c.safety) << c.query;
        const std::vector<const char*> keys = {pipeline::key::JOB.name,           pipeline::key::SYSTEM.name,
                                               pipeline::key::SILENT.name,        pipeline::key::EXPRESSION_INFO.name,
                                               zarn::key::ZARNFORWARDSEARCH.name, zarn::key::ZARNBACKWARDSEARCH.name,
                                               zarn::key::ZARNDEFAULTSEARCH.name, zarn::key::POUNREACHABLE.name,
                                               zarn::key::POOPENCOVERS.name};
        EXPECT_EQ(log.keys, keys) << c.query;
        EXPECT_EQ(log.calls, (std::vector<std::string>{"init", "put", "finish"})) << c.query;
        EXPECT_TRUE(log.destroyed) << c.query;
        EXPECT_EQ(CheckerAccess::gameGraph(*session.checker), nullptr) << c.query;
        EXPECT_EQ(CheckerAccess::safetyGame(*session.checker), c.safety) << c.query;

        const std::shared_ptr<zarn::POStrategy>& strategy = CheckerAccess::poStrategy(*session.checker);
        // Holds in the cases without a strategy too: the solver must then have been given null.
        EXPECT_EQ(handed, strategy.get()) << c.query;
        EXPECT_EQ(log.unreachable, c.unreachable) << c.query;
        const bool named = std::string(c.query).starts_with("strategy");
        // Here generate -1 and the unnamed a == 0 W query stop. The named one goes on and must
        // have a strategy, as must the lost games, whose strategy carries winning == false.
        if (c.generateStrategy == -1 || (c.unreachable && !named)) {
            EXPECT_EQ(strategy, nullptr) << c.query;
            continue;
        }
        ASSERT_NE(strategy, nullptr) << c.query;
        EXPECT_EQ(strategy->winning, c.verdict) << c.query;
        EXPECT_EQ(strategy->safety, c.safety) << c.query;
        EXPECT_EQ(strategy->job, job) << c.query;
    }
}

// A learned strategy, as far as the checker sees it: nothing is asked of it.
using LearnedStrategy = pipeline_testing::InertStrategy;

// Does all its work in put: writes the report through the FEEDBACK pointer, fills the strategy
// slot and sends the verdict to the connected sink. So connect and the FEEDBACK property must both
// come before put.
class FakeLearningDriver : public zarn::LearningDriver
{
public:
    // runningRoot is a reference to the checker's own pointer, so put reads its value at that
    // moment and not the one it had when the driver was made.
    FakeLearningDriver(EngineLog& log, bool verdict, std::shared_ptr<pipeline::StrategyInterface>* slot,
                       std::shared_ptr<pipeline::StrategyInterface> learned, pipeline::Connectable*& runningRoot)
        : log(log), verdict(verdict), slot(slot), learned(std::move(learned)), runningRoot(runningRoot)
    {
    }
    ~FakeLearningDriver() override { log.destroyed = true; }
    void connect(pipeline::Sink<bool>* sink) override { next = sink; }
    void setProperty(const char* key, const void* value) override
    {
        log.keys.push_back(key);
        if (key == pipeline::key::STRATEGY) log.strategyValue = value;
        if (key == pipeline::key::FEEDBACK) log.feedback = value;
        if (key == pipeline::key::SMCOPTIONS) log.options = value;
    }
    void init() override { log.calls.push_back("init"); }
    void finish() override { log.calls.push_back("finish"); }
    bool put(ConcreteState* state) override
    {
        log.calls.push_back(state != nullptr ? "put" : "put null");
        log.runningRootInPut = runningRoot;
        *static_cast<std::string*>(const_cast<void*>(log.feedback)) = "learned\n";
        *slot = learned;
        // The verdict travels only through the sink. put returns true for a lost query as well, so
        // a runner that took the return value for the answer would report T.
        next->put(&verdict);
        return true;
    }

private:
    EngineLog& log;
    bool verdict;
    std::shared_ptr<pipeline::StrategyInterface>* slot;
    std::shared_ptr<pipeline::StrategyInterface> learned;
    pipeline::Connectable*& runningRoot;
    pipeline::Sink<bool>* next = nullptr;
};

// GoogleTest builds a new fixture for each test, so the log, the count of drivers made and the
// session start afresh.
class LearningRunner : public ::testing::Test
{
protected:
    void SetUp() override { session.loadText(GAME_MODEL); }

    // Installs a driver reporting verdict and learning `learned`.
    HookSlot<zarn::LearningDriverFactory> driver(bool verdict)
    {
        // The caller must keep the result in a variable, since a discarded one would restore the
        // former engine at once. The lambda captures this, so the slot must not outlive the
        // fixture; a local of the test body does not.
        return HookSlot<zarn::LearningDriverFactory>(
            zarn::engineHooks().learningDriver,
            [this, verdict](const Options& options, std::shared_ptr<pipeline::StrategyInterface>* slot,
                            std::shared_ptr<pipeline::StrategyInterface> under) {
                // Counts calls of the factory, which lets a test show that a query failed before
                // any driver was made.
                ++made;
                madeOptions = &options;
                // The parameter hides the member of the same name, hence this->.
                this->under = std::move(under);
                EXPECT_EQ(*slot, nullptr);  // emptied before the driver is made
                return std::make_unique<FakeLearningDriver>(log, verdict, slot, learned,
                                                            CheckerAccess::runningRoot(*session.checker));
            });
    }

    GameSession session;
    EngineLog log;
    int made = 0;
    const Options* madeOptions = nullptr;
    std::shared_ptr<pipeline::StrategyInterface> under;
    std::shared_ptr<pipeline::StrategyInterface> learned = std::make_shared<LearnedStrategy>();
};

// W is won first so that both clauses of the learning query can find it. The pointer is saved
// before the second query, because the learned strategy then takes its place as the last one.
TEST_F(LearningRunner, TheDriverGetsItsKeysInOrderAndLeavesTheStrategyAndTheReport)
{
    session.run("strategy W = control: A<> P.G1");
    const auto won = CheckerAccess::lastStrategy(*session.checker);
    const auto slot = driver(true);
    const auto job = session.run("strategy L = minE(a) [<=10] {b} -> {c}: <> P.G1 under W imitate W");

    EXPECT_EQ(letter(*job), 'T');
    EXPECT_EQ(made, 1);
    EXPECT_EQ(madeOptions, &CheckerAccess::options(*session.checker));
    // The query names W twice, and the same object must arrive by both ways: as the factory's
    // argument here and as the STRATEGY property below.
    EXPECT_EQ(under, won);
    const std::vector<const char*> keys = {pipeline::key::SYSTEM.name,   pipeline::key::SILENT.name,
                                           pipeline::key::JOB.name,      pipeline::key::FEEDBACK.name,
                                           pipeline::key::STRATEGY.name, pipeline::key::SMCOPTIONS.name,
                                           pipeline::key::TELEMETRY.name};
    EXPECT_EQ(log.keys, keys);
    EXPECT_EQ(log.strategyValue, won.get());
    EXPECT_EQ(log.options, &CheckerAccess::options(*session.checker));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"init", "put", "finish"}));
    // The running root must be set while the driver works and cleared by the time run returns.
    EXPECT_NE(log.runningRootInPut, nullptr);
    EXPECT_EQ(CheckerAccess::runningRoot(*session.checker), nullptr);
    EXPECT_TRUE(log.destroyed);
    EXPECT_EQ(CheckerAccess::lastStrategy(*session.checker), learned);
    EXPECT_EQ(session.checker->getStrategies().at("L"), learned);
    EXPECT_EQ(session.checker->getMessage(), "learned\n");
}

// With neither under nor imitate in the query, the factory's strategy and the STRATEGY value are
// both null. F can only have come through the sink, as put returned true.
TEST_F(LearningRunner, ALostLearningQueryReportsFalse)
{
    const auto slot = driver(false);
    const auto job = session.run("minE(a) [<=10] {b} -> {c}: <> P.G1");
    EXPECT_EQ(letter(*job), 'F');
    EXPECT_EQ(log.strategyValue, nullptr);
    EXPECT_EQ(under, nullptr);
}

// Running the query for Lost leaves no strategy of that name. W is saved before it, so the last
// check shows that neither that query nor the two failing ones replaced the last strategy.
TEST_F(LearningRunner, AnUnknownStrategyFailsBeforeTheDriverIsMade)
{
    session.run("strategy W = control: A<> P.G1");
    const auto won = CheckerAccess::lastStrategy(*session.checker);
    session.run("strategy Lost = control: A<> P.G2");
    const auto slot = driver(true);
    for (const char* query :
         {"minE(a) [<=10] {b} -> {c}: <> P.G1 under Lost", "minE(a) [<=10] {b} -> {c}: <> P.G1 imitate Lost"}) {
        // Caught by hand rather than with EXPECT_THROW because both the message and the position
        // are examined. ADD_FAILURE does not throw, so the loop still tries the other clause.
        try {
            session.run(query);
            ADD_FAILURE() << query << ": no failure";
        } catch (const CompileError& e) {
            EXPECT_STREQ(e.what(), "Strategy 'Lost' does not exist") << query;
            EXPECT_NE(e.getPosition(), QORL::position_t::unknown()) << query;
        }
    }
    // Checked after the loop, so it covers the under and the imitate query together.
    EXPECT_EQ(made, 0);
    EXPECT_EQ(CheckerAccess::lastStrategy(*session.checker), won);
}

}  // namespace
