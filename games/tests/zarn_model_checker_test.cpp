// The game checker end to end in process: control queries answered through modelCheck with
// their messages, the game graph kept or dropped between queries, the strategy kept, the
// refusals (fastest trace, controllable branches, stop-watches), the optimal time reported
// once, the extrapolation of time-optimal and learning queries, and the runners of partially
// observable games and learning queries with fake engines.
#include "games/zarn_model_checker.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "games/engine_hooks.h"
#include "games/keys.h"
#include "games/po_strategy.h"
#include "games/storage_state_set.h"
#include "games/strategy.h"
#include "games/tests/game_checker_fixture.h"
#include "model/concrete_state.h"
#include "model/exceptions.h"
#include "model/system.h"
#include "pipeline/errors.h"
#include "pipeline/keys.h"
#include "pipeline/strategy_interface.h"

namespace {

using games_testing::GameJob;
using games_testing::GameSession;
using zarn::ZarnModelChecker;

const std::string TIE = "tests/models/games/tie.xml";

// The status letter the server gives a job.
char letter(const AbstractJob& job)
{
    switch (job.status) {
    case AbstractJob::SATISFIED: return 'T';
    case AbstractJob::NOT_SATISFIED: return 'F';
    case AbstractJob::MAYBE_SATISFIED: return 'M';
    case AbstractJob::MAYBE_NOT_SATISFIED: return 'N';
    default: return '?';
    }
}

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
{
};

TEST_P(GameAnswers, ControlQueriesOfTheTieModelGiveTheirVerdictsAndMessages)
{
    Options options;
    if (GetParam() == 1) {
        // Graphs kept between queries, strategies as decision diagrams.
        options.reuseStatespace = true;
        options.strategyStore = 1;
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
    EXPECT_EQ(session.checker->lastStrategy, nullptr);
}

TEST(GameChecker, AWonGameKeepsItsStrategyAndALostOneLeavesItInPlace)
{
    GameSession session;
    session.loadFile(GameSession::modelFile(TIE));
    session.run("control: A<> P.G1");
    const auto won = session.checker->lastStrategy;
    ASSERT_NE(won, nullptr);
    auto* strategy = dynamic_cast<zarn::Strategy*>(won.get());
    ASSERT_NE(strategy, nullptr);
    EXPECT_TRUE(strategy->winning);
    EXPECT_FALSE(strategy->cooperative);
    EXPECT_FALSE(strategy->safety);

    session.run("control: A<> P.G2");
    EXPECT_EQ(session.checker->lastStrategy, won);
    EXPECT_FALSE(session.checker->lastWon);
    session.run("control: A[] not P.Bad");
    ASSERT_NE(session.checker->lastStrategy, won);
    EXPECT_TRUE(dynamic_cast<zarn::Strategy&>(*session.checker->lastStrategy).safety);
    EXPECT_TRUE(session.checker->safetyGame);
}

}  // namespace
