// The game checker end to end in process: control queries answered through modelCheck with
// their messages, the game graph kept or dropped between queries, the strategy kept and
// followed, the refusals (fastest trace, controllable branches, stop-watches, engines still
// missing), interruption and the stop sink, the optimal time reported once, and the
// extrapolation of time-optimal and learning queries.
#include "games/zarn_model_checker.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "games/keys.h"
#include "games/storage_state_set.h"
#include "games/strategy.h"
#include "games/tests/game_checker_fixture.h"
#include "model/exceptions.h"
#include "model/system.h"
#include "pipeline/errors.h"
#include "pipeline/extrapolation_filters.h"
#include "pipeline/filter_names.h"
#include "pipeline/keys.h"

namespace {

using games_testing::GAME_MODEL;
using games_testing::GameSession;
using CheckerAccess = games_testing::ZarnModelCheckerAccess;
using games_testing::letter;
using games_testing::TIE;

// What the graph factory made and what the solver told the graph, over one test.
struct GraphLog
{
    int made = 0;
    std::vector<const void*> strategies;
};
GraphLog graphLog;

// The compact graph, recording the strategy that each solver hands out (the solver forwards
// every key to its graph).
class RecordingGraph : public zarn::ZarnStorageStateSet
{
public:
    RecordingGraph() : ZarnStorageStateSet(true) {}
    void setProperty(const char* key, const void* value) override
    {
        if (key == zarn::key::STORESTRATEGY) graphLog.strategies.push_back(value);
        ZarnStorageStateSet::setProperty(key, value);
    }
};

std::shared_ptr<pipeline::Connectable> makeRecordingGraph(pipeline::FilterConfiguration*)
{
    ++graphLog.made;
    return std::make_shared<RecordingGraph>();
}

void recordGraphs(GameSession& session)
{
    graphLog = GraphLog();
    session.checker->afterSetup = [](pipeline::FilterConfiguration& configuration) {
        configuration.setSharedFactory(zarn::name::STATE_SET, &makeRecordingGraph);
    };
}

// --- Verdicts and messages --------------------------------------------------------------

struct Answer
{
    const char* query;
    char status;
    const char* message;
};

// The model decided at one instant: G1 can be forced, G2 cannot (at x = 3 the environment
// wins the tie); staying out of Bad, and out of G1, are both safe.
const Answer TIE_SESSION[] = {
    {"control: A<> P.G1", 'T', "$v_gameInfoPlay\n"},
    {"control: A<> P.G2", 'F', "$v_gameInfoCounterPlay\n"},
    {"control: A[] not P.Bad", 'T', "$v_gameInfoPlay\n"},
    {"control: A[] not P.G1", 'T', "$v_gameInfoPlay\n"},
    {"E<> P.G1", 'T', ""},
    {"control: A[ not P.Bad U P.G1 ]", 'T', "$v_gameInfoPlay\n"},
    {"control: A[ not P.G1 W P.Bad ]", 'T', "$v_gameInfoPlay\n"},
};

class GameAnswers : public ::testing::TestWithParam<int>
{};

TEST_P(GameAnswers, ControlQueriesOfTheTieModelGiveTheirVerdictsAndMessages)
{
    Options options;
    if (GetParam() == 1) {
        // Graphs kept between queries, strategies as decision diagrams.
        options.reuseStatespace = true;
        options.strategyStore = StrategyStore::DECISION_DIAGRAMS;
    } else {
        options.reuseStatespace = false;
    }
    GameSession session;
    session.loadFile(GameSession::modelFile(TIE), options);
    for (const Answer& a : TIE_SESSION) {
        const auto job = session.run(a.query);
        EXPECT_EQ(letter(*job), a.status) << a.query;
        EXPECT_EQ(session.checker->getMessage(), a.message) << a.query;
    }
}

INSTANTIATE_TEST_SUITE_P(Options, GameAnswers, ::testing::Values(0, 1));

TEST(GameChecker, ALostGameWithoutAnEarlierStrategyGivesTheCheckersOwnMessage)
{
    GameSession session;
    session.loadFile(GameSession::modelFile(TIE));
    const auto job = session.run("control: A<> P.G2");
    EXPECT_EQ(letter(*job), 'F');
    EXPECT_EQ(session.checker->getMessage(), "");
    EXPECT_EQ(CheckerAccess::lastStrategy(*session.checker), nullptr);
}

TEST(GameChecker, AWonGameKeepsItsStrategyAndALostOneLeavesItInPlace)
{
    GameSession session;
    session.loadFile(GameSession::modelFile(TIE));
    const auto reach = session.run("control: A<> P.G1");
    const auto won = CheckerAccess::lastStrategy(*session.checker);
    ASSERT_NE(won, nullptr);
    auto* strategy = dynamic_cast<zarn::Strategy*>(won.get());
    ASSERT_NE(strategy, nullptr);
    EXPECT_TRUE(strategy->winning);
    EXPECT_FALSE(strategy->cooperative);
    // The strategy is made with the job's objective: goal, states to avoid, reachability.
    EXPECT_FALSE(strategy->objective.safety);
    EXPECT_EQ(strategy->objective.win, reach->getCompiled(1));
    EXPECT_EQ(strategy->objective.lose, reach->getCompiled(0));

    session.run("control: A<> P.G2");
    EXPECT_EQ(CheckerAccess::lastStrategy(*session.checker), won);
    EXPECT_FALSE(CheckerAccess::lastWon(*session.checker));
    const auto safe = session.run("control: A[] not P.Bad");
    ASSERT_NE(CheckerAccess::lastStrategy(*session.checker), won);
    const zarn::GameObjective& objective =
        dynamic_cast<zarn::Strategy&>(*CheckerAccess::lastStrategy(*session.checker)).objective;
    EXPECT_TRUE(objective.safety);
    EXPECT_EQ(objective.win, safe->getCompiled(1));
    EXPECT_EQ(objective.lose, safe->getCompiled(0));
    EXPECT_TRUE(CheckerAccess::safetyGame(*session.checker));
}

}  // namespace

namespace {

// --- The game graph and the strategy between queries ------------------------------------

TEST(GameGraphKept, TwoControlQueriesShareOneGraphOnlyWithReuse)
{
    for (const bool reuse : {true, false}) {
        Options options;
        options.reuseStatespace = reuse;
        GameSession session;
        session.loadFile(GameSession::modelFile(TIE), options);
        recordGraphs(session);

        session.run("control: A<> P.G1");
        EXPECT_EQ(graphLog.made, 1) << reuse;
        const std::shared_ptr<zarn::ZarnStateSet> first = CheckerAccess::gameGraph(*session.checker);
        EXPECT_EQ(first != nullptr, reuse);
        const auto safety = session.run("control: A[] not P.Bad");
        EXPECT_EQ(letter(*safety), 'T') << reuse;
        EXPECT_EQ(graphLog.made, reuse ? 1 : 2);
        EXPECT_EQ(CheckerAccess::gameGraph(*session.checker), first) << reuse;

        // Any other query drops the graph: the next game builds a new one.
        session.run("A[] not P.Bad");
        EXPECT_EQ(CheckerAccess::gameGraph(*session.checker), nullptr) << reuse;
        const auto again = session.run("control: A<> P.G1");
        EXPECT_EQ(letter(*again), 'T') << reuse;
        EXPECT_EQ(graphLog.made, reuse ? 2 : 3);
    }
}

// The tie model loaded with the state space reused, after a control query that left its game
// graph in place.
class GameGraphKeptByAGame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Options reuse;
        reuse.reuseStatespace = true;
        session.loadFile(GameSession::modelFile(TIE), reuse);
        session.run("control: A<> P.G1");
        ASSERT_NE(CheckerAccess::gameGraph(*session.checker), nullptr);
    }

    GameSession session;
};

TEST_F(GameGraphKeptByAGame, ReleaseDropsTheGraphAndTheOptimalTimeButKeepsTheStrategy)
{
    const auto strategy = CheckerAccess::lastStrategy(*session.checker);
    CheckerAccess::optimalTime(*session.checker) = 4;
    session.checker->release();
    EXPECT_EQ(CheckerAccess::gameGraph(*session.checker), nullptr);
    EXPECT_EQ(CheckerAccess::optimalTime(*session.checker), -1);
    EXPECT_EQ(CheckerAccess::lastStrategy(*session.checker), strategy);
    EXPECT_EQ(letter(*session.run("control: A<> P.G1")), 'T');
}

TEST_F(GameGraphKeptByAGame, AFailedSetupDropsTheGraphAndRestoresTheOptions)
{
    // An optimal search order without an optimality criterion is refused by the setup.
    CheckerAccess::options(*session.checker).reuseStatespace = false;
    CheckerAccess::options(*session.checker).searchOrder = SearchOrder::OPTIMAL_FIRST;
    EXPECT_THROW(session.run("control: A<> P.G1"), LogicError);
    EXPECT_EQ(CheckerAccess::gameGraph(*session.checker), nullptr);
    EXPECT_FALSE(CheckerAccess::options(*session.checker).reuseStatespace);
}

TEST(GameStrategy, WithoutStrategiesAWonGameHandsNoneAndKeepsTheLastOne)
{
    GameSession session;
    session.loadFile(GameSession::modelFile(TIE));
    recordGraphs(session);
    session.run("control: A<> P.G1");
    const auto kept = CheckerAccess::lastStrategy(*session.checker);
    ASSERT_NE(kept, nullptr);

    Options none = CheckerAccess::options(*session.checker);
    none.generateStrategy = StrategyGeneration::NONE;
    session.checker->setOptions(none);
    const auto job = session.run("control: A[] not P.Bad");
    EXPECT_EQ(letter(*job), 'T');
    EXPECT_EQ(CheckerAccess::lastStrategy(*session.checker), kept);
    ASSERT_EQ(graphLog.strategies.size(), 2u);
    EXPECT_NE(graphLog.strategies[0], nullptr);
    EXPECT_EQ(graphLog.strategies[1], nullptr);
    EXPECT_EQ(session.checker->getMessage(), "$v_gameInfoPlay\n");
}

// Strategy names: a query declares one, later queries follow it.
TEST(GameStrategy, QueriesUnderANamedGameStrategyFollowIt)
{
    GameSession session;
    session.loadFile(GameSession::modelFile(TIE));
    // Staying out of Bad means leaving for G1 before x = 3.
    const Answer answers[] = {
        {"E<> P.Bad", 'T', ""},
        {"strategy Safe = control: A[] not P.Bad", 'T', "$v_gameInfoPlay\n"},
        {"E<> P.Bad under Safe", 'F', ""},
        {"E<> P.G2 under Safe", 'F', ""},
        {"E<> P.G1 under Safe", 'T', ""},
        {"A[] not P.Bad under Safe", 'T', ""},
    };
    for (const Answer& a : answers) {
        const auto job = session.run(a.query);
        EXPECT_EQ(letter(*job), a.status) << a.query;
        EXPECT_EQ(session.checker->getMessage(), a.message) << a.query;
    }
    EXPECT_EQ(session.checker->getStrategies().at("Safe"), CheckerAccess::lastStrategy(*session.checker));
}

TEST(GameStrategy, AStrategyOfALostGameIsNotKeptUnderItsName)
{
    GameSession session;
    session.loadFile(GameSession::modelFile(TIE));
    EXPECT_EQ(letter(*session.run("strategy Lost = control: A<> P.G2")), 'F');
    try {
        session.run("E<> P.G1 under Lost");
        ADD_FAILURE() << "no failure";
    } catch (const CompileError& e) {
        // A fault of the query, placed at the name in its text.
        EXPECT_STREQ(e.what(), "Strategy 'Lost' does not exist");
        EXPECT_NE(e.getPosition(), QORL::position_t::unknown());
    }
}

// --- Refusals and failures -----------------------------------------------------------------

TEST(GameRefusals, TheFastestTraceIsRefusedBeforeAnyGraphIsMade)
{
    GameSession session;
    Options fastest;
    fastest.diagnosticTrace = DiagnosticTrace::OPTIMAL;
    fastest.optimalityCriterion = OptimalityCriterion::FASTEST;
    session.loadFile(GameSession::modelFile(TIE), fastest);
    recordGraphs(session);
    const auto job = session.job("control: A<> P.G1");
    try {
        session.run(job);
        ADD_FAILURE() << "no failure";
    } catch (const CannotEvaluateExpression& e) {
        EXPECT_STREQ(e.what(),
                     "The fastest trace causes extrapolation issues while generating a strategy. Please select a "
                     "different trace option.");
        EXPECT_EQ(e.getPosition(), job->query.formula.getPosition());
        EXPECT_EQ(e.getContext(), "");
    }
    EXPECT_EQ(graphLog.made, 0);
    EXPECT_EQ(CheckerAccess::gameGraph(*session.checker), nullptr);

    // The shortest trace asks for an optimal trace too, by another criterion: it is played.
    GameSession shortest;
    Options options;
    options.diagnosticTrace = DiagnosticTrace::OPTIMAL;
    options.optimalityCriterion = OptimalityCriterion::SHORTEST;
    shortest.loadFile(GameSession::modelFile(TIE), options);
    EXPECT_EQ(letter(*shortest.run("control: A<> P.G1")), 'T');
}

TEST(GameRefusals, AControllableEdgeOutOfABranchPointIsRefusedWithTheEdge)
{
    GameSession session;
    session.loadFile(GameSession::modelFile("tests/models/stochastic_coin.xml"));
    const std::string head = "ZaRn does not support controllable edges with branching.\n\n";
    for (const char* query : {"control: A<> Coin.Landed", "control: A[] heads < 20"}) {
        try {
            session.run(query);
            ADD_FAILURE() << query << ": no failure";
        } catch (const Bug& e) {
            const std::string text = e.what();
            EXPECT_EQ(text.rfind(head, 0), 0u) << text;
            EXPECT_NE(text.find("Coin.Ready->Coin.Landed"), std::string::npos) << text;
            EXPECT_EQ(text.back(), '\n') << text;
        }
        // The graph made for the query stays; the session goes on.
        EXPECT_NE(CheckerAccess::gameGraph(*session.checker), nullptr);
    }
    EXPECT_EQ(letter(*session.run("E<> Coin.Landed")), 'T');
}

// The clock y stands still in W: the solver refuses the model once it meets W.
constexpr const char* STOPWATCH_MODEL = R"(clock x, y;
process P() { state A, W { x <= 5 && y' == 0 }, G; init A;
  trans A -> W { guard x >= 1; }, W -> G { guard x >= 3; }; }
system P;)";

TEST(GameRefusals, AFailedRunLeavesNoRootNoGraphAndTheSessionGoesOn)
{
    GameSession session;
    session.loadText(STOPWATCH_MODEL);
    try {
        session.run("control: A<> P.G");
        ADD_FAILURE() << "no failure";
    } catch (const LogicError& e) {
        EXPECT_STREQ(e.what(), "ZARN does not support stop-watches");
    }
    EXPECT_EQ(CheckerAccess::runningRoot(*session.checker), nullptr);
    EXPECT_EQ(CheckerAccess::gameGraph(*session.checker), nullptr);
    EXPECT_EQ(letter(*session.run("E<> P.W")), 'M');
}

TEST(GameRefusals, EnginesNotBuiltYetAreRefusedWithAQueryError)
{
    GameSession session;
    session.loadText(GAME_MODEL);
    const std::pair<const char*, const char*> cases[] = {
        {"minE(a) [<=10] {b} -> {c}: <> P.G1", "Strategy learning queries are not available yet."},
    };
    session.run("strategy S = control: A<> P.G1");
    const auto kept = CheckerAccess::lastStrategy(*session.checker);
    for (const auto& [query, text] : cases) {
        try {
            session.run(query);
            ADD_FAILURE() << query << ": no failure";
        } catch (const pipeline::QueryError& e) {
            EXPECT_STREQ(e.what(), text) << query;
        }
        EXPECT_EQ(CheckerAccess::lastStrategy(*session.checker), kept) << query;
    }
}

// --- Interruption and the stop sink --------------------------------------------------------

TEST(GameStop, AnInterruptEndsTheGameWithoutAVerdictException)
{
    Options options;
    options.silenceProgress = false;
    GameSession session;
    session.loadFile(GameSession::modelFile(TIE), options);
    const auto job = session.job("control: A<> P.G1");
    games_testing::interruptAtFirstTick(session, *job);
    session.run(job);
    EXPECT_EQ(job->steps, 1u);
    EXPECT_EQ(letter(*job), 'F');
    EXPECT_EQ(CheckerAccess::runningRoot(*session.checker), nullptr);
    EXPECT_EQ(CheckerAccess::lastStrategy(*session.checker), nullptr);
    // The next game is solved in full.
    job->onProgress = nullptr;
    EXPECT_EQ(letter(*session.run("control: A<> P.G1")), 'T');
}

// After the solve, the strategy is made from the whole graph and the graph merged: steps of
// the job too, which an interrupt ends where it finds them, the game left without a
// verdict or a strategy. The safety game of tie.xml is won.
TEST(GameStop, PassesOverTheGraphAreStepsOfTheJobAndEndAtAnInterrupt)
{
    const auto steps = [](int8_t generate, uint64_t interruptAt, char verdict) {
        Options options;
        options.silenceProgress = false;
        options.generateStrategy = static_cast<StrategyGeneration>(generate);
        GameSession session;
        session.loadFile(GameSession::modelFile(TIE), options);
        const auto job = session.job("control: A[] not P.Bad");
        job->onProgress = [&session, &job, interruptAt] {
            if (job->steps != interruptAt) return;
            // As the client's interrupt does.
            job->interrupted = true;
            session.checker->stop("Interrupted by the user");
        };
        session.run(job);
        EXPECT_EQ(letter(*job), verdict) << "interrupted at step " << interruptAt;
        if (generate != -1) EXPECT_EQ(CheckerAccess::lastStrategy(*session.checker) == nullptr, verdict == 'F');
        return job->steps;
    };
    // The same solve with and without a strategy (--generate-strategy 2 would explore more).
    const uint64_t solve = steps(-1, 0, 'T');
    const uint64_t all = steps(0, 0, 'T');
    EXPECT_GT(all, solve + 1) << "a step per node made into the strategy and per bucket merged";
    // The first step after the solve is the strategy's first node: nothing follows it.
    EXPECT_EQ(steps(0, solve + 1, 'F'), solve + 1);
}

// Records the stop requests that reach it.
class StopRecorder : public pipeline::Connectable
{
public:
    void setProperty(const char* key, const void* value) override
    {
        if (key == pipeline::key::STOP) stops.push_back(value);
    }
    std::vector<const void*> stops;
};

TEST(GameStop, TheStopSinkKeepsAReportedTimeAndStopsTheRoot)
{
    StopRecorder root;
    int32_t kept = -1;
    zarn::ZarnStopSink sink(kept, root);
    EXPECT_TRUE(sink.put(nullptr));
    EXPECT_TRUE(sink.stopped);
    EXPECT_EQ(kept, -1);
    int time = 12;
    EXPECT_TRUE(sink.put(&time));
    EXPECT_EQ(kept, 12);
    ASSERT_EQ(root.stops.size(), 2u);
    for (const void* value : root.stops) EXPECT_TRUE(*static_cast<const bool*>(value));
}

TEST(GameMessages, AnOptimalTimeIsReportedOnce)
{
    GameSession session;
    session.loadFile(GameSession::modelFile(TIE));
    session.run("control: A<> P.G1");
    CheckerAccess::optimalTime(*session.checker) = 12;
    EXPECT_EQ(session.checker->getMessage(), "$v_gameOptimalTime 12.\n$v_gameInfoPlay\n");
    EXPECT_EQ(session.checker->getMessage(), "$v_gameInfoPlay\n");
    CheckerAccess::lastWon(*session.checker) = false;
    CheckerAccess::optimalTime(*session.checker) = 7;
    EXPECT_EQ(session.checker->getMessage(), "$v_gameLimitOptimalTime 7.\n$v_gameInfoCounterPlay\n");
    EXPECT_EQ(session.checker->getMessage(), "$v_gameInfoCounterPlay\n");
}

// --- Extrapolation of time-optimal and learning queries ------------------------------------

TEST(GameSetup, TimeOptimalAndLearningQueriesLeaveTheClockAfterTheOrdinaryOnesUnbounded)
{
    const std::pair<const char*, bool> cases[] = {
        {"control_t*: A<> P.G1", true},
        {"control_t*(a, b): A<> P.G1", true},
        {"minE(a) [<=10] {b} -> {c}: <> P.G1", true},
        {"control: A<> P.G1", false},
        {"E<> P.G1", false},
    };
    GameSession session;
    session.loadText(GAME_MODEL);
    const auto clock = static_cast<uint32_t>(session.checker->getSystem()->layout().clocks.size());
    for (const auto& [query, raised] : cases) {
        try {
            session.run(query);
        } catch (const pipeline::QueryError&) {
            // Their engines come later; the preparation has run.
        }
        const ExtrapolationInfo& info = CheckerAccess::extrapolationInfo(*session.checker);
        EXPECT_EQ(info.lower.count(clock), raised ? 1u : 0u) << query;
        EXPECT_EQ(info.upper.count(clock), raised ? 1u : 0u) << query;
        if (raised) {
            EXPECT_EQ(info.lower.at(clock), 1073741823) << query;
            EXPECT_EQ(info.upper.at(clock), 1073741823) << query;
        }
    }
}

}  // namespace

// --- The extrapolation a fully observable game widens its zones with ------------------------

// Lower/upper extrapolation asked for: the game's stage keeps the location's maximal
// constants, and so the answer is exact (T or F, never "maybe") for every objective; other
// kinds are kept as chosen, and ordinary queries keep lower/upper.
TEST(GameSetup, LowerUpperExtrapolationGivesGamesTheLocationsMaximalConstants)
{
    const char* const model = "tests/models/games/buchi_merge.xml";
    const struct
    {
        int8_t extrapolation;
        const char* query;
        bool local;
        char verdict;
    } cases[] = {
        {4, "control: A[] A<> P.L1", true, 'T'}, {4, "control: A<> P.L1", true, 'T'},
        {4, "control: A[] P.L1", true, 'F'},     {4, "E<> control: A<> P.L1", true, 'T'},
        {4, "control_t*: A<> P.L1", true, 'T'},  {4, "E<> P.L1", false, 'T'},
        {3, "control: A[] A<> P.L1", true, 'T'}, {2, "control: A[] A<> P.L1", false, 'T'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.extrapolation) + " " + c.query);
        Options options;
        options.extrapolation = static_cast<Extrapolation>(c.extrapolation);
        GameSession session;
        session.loadFile(GameSession::modelFile(model), options);
        bool local = false;
        session.checker->afterSetup = [&local](pipeline::FilterConfiguration& configuration) {
            const auto stage = configuration.create(pipeline::name::ZARN_EXTRAPOLATION_FILTER);
            local = dynamic_cast<const pipeline::LocalExtrapolationFilter*>(stage.get()) != nullptr;
        };
        EXPECT_EQ(letter(*session.run(c.query)), c.verdict);
        EXPECT_EQ(local, c.local);
    }
}

// --- The cooperative game after a lost safety game -------------------------------------------

// P0 must leave L0 for the bad L1 at x = 1; P1 may reset x once on the way. Alone, the
// controller loses at once (the opponent may move to L1 at any time); cooperating, the reset
// only postpones the forced move. The cooperative game is solved over the whole graph, with
// a strategy kept or not: the node after the reset was once left unexplored.
TEST(GameTesting, ALostSafetyGameLeavesTheRestOfTheGraphToExplore)
{
    const std::string model =
        R"(<nta><declaration>clock x;</declaration><template><name>P0</name>)"
        R"(<location id="a"><name>L0</name><label kind="invariant">x &lt;= 1</label></location>)"
        R"(<location id="b"><name>L1</name></location><init ref="a"/>)"
        R"(<transition controllable="false"><source ref="a"/><target ref="b"/></transition></template>)"
        R"(<template><name>P1</name><location id="c"><name>L0</name></location><location id="d"><name>L2</name>)"
        R"(</location><init ref="c"/><transition><source ref="c"/><target ref="d"/>)"
        R"(<label kind="assignment">x = 0</label></transition></template><system>system P0, P1;</system></nta>)";
    for (const int8_t strategy : {-1, 0, 1}) {
        SCOPED_TRACE(static_cast<int>(strategy));
        Options options;
        options.generateStrategy = static_cast<StrategyGeneration>(strategy);
        GameSession session;
        session.loadXmlText(model, options);
        EXPECT_EQ(letter(*session.run("control: A[] !P0.L1")), 'F');
        EXPECT_EQ(letter(*session.run("E<> control: A[] !P0.L1")), 'F');
        EXPECT_EQ(letter(*session.run("E<> control: A<> P0.L1")), 'T');
    }
}
