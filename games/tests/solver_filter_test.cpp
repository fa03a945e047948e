// The game solver end to end on a compiled model: the verdict of reachability and safety
// games under every search priority, progress ticks, interruption, the early end, and a
// second solve on a kept graph.
#include "games/solver_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "games/keys.h"
#include "games/tests/solver_fixture.h"
#include "pipeline/keys.h"

namespace {

using games_testing::CallStrategy;
using games_testing::Game;
using games_testing::VerdictSink;

struct Case
{
    const char* avoid;
    const char* goal;
    bool safety;
    bool expected;
};

TEST(ZarnFilterTest, VerdictsOfTheTieGameUnderEveryPriority)
{
    const Case cases[] = {
        {"false", "P.G1", false, true},
        {"false", "P.G2", false, false},
        {"P.Bad", "false", true, true},
        {"false", "P.A", false, true},
        {"P.A", "false", true, false},
        {"P.G1", "false", true, true},
        {"false", "P.Bad", false, false},
    };
    for (int priority = 0; priority < 4; ++priority) {
        for (const Case& c : cases) {
            Game game(c.avoid, c.goal, priority);
            auto filter = game.solver(c.safety);
            EXPECT_EQ(c.expected, game.solve(*filter)) << c.goal << " " << c.avoid << " priority " << priority;
        }
    }
}

TEST(ZarnFilterTest, ProgressTicksOnlyWhenNotSilent)
{
    for (bool silent : {true, false}) {
        Game game("false", "P.G1", 0);
        auto filter = game.solver(false, silent);
        EXPECT_TRUE(game.solve(*filter));
        if (silent) {
            EXPECT_EQ(0, game.job->ticks);
        } else {
            EXPECT_GT(game.job->ticks, 0);
        }
    }
}

TEST(ZarnFilterTest, StopDuringTheRunLosesAtTheNextKey)
{
    Game game("false", "P.G1", 0);
    auto filter = game.solver(false, false);
    game.job->stopAt = 1;
    CallStrategy strategy;
    filter->setProperty(zarn::key::STORESTRATEGY, &strategy);
    EXPECT_FALSE(game.solve(*filter));
    EXPECT_EQ(1, game.job->ticks);
    EXPECT_EQ(std::vector<std::string>{"keep 1"}, strategy.calls);
}

TEST(ZarnFilterTest, VerdictTellsTheSinkAndCompletesTheStrategy)
{
    struct Outcome
    {
        const char* avoid;
        const char* goal;
        bool safety;
        bool won;
        int told;
        std::vector<std::string> calls;
    };
    const Outcome outcomes[] = {
        {"false", "P.G1", false, true, 1, {"keep 0"}},
        {"false", "P.G2", false, false, 0, {"generate 1 f", "keep 1"}},
        {"P.Bad", "false", true, true, 1, {"generate 0 f", "keep 0"}},
        {"P.A", "false", true, false, 0, {"keep 1"}},
    };
    for (const Outcome& o : outcomes) {
        Game game(o.avoid, o.goal, 0);
        CallStrategy strategy;
        auto filter = game.solver(o.safety, true, false, &strategy);
        VerdictSink sink;
        filter->connect(&sink);
        EXPECT_EQ(o.won, game.solve(*filter)) << o.goal << o.avoid;
        EXPECT_EQ(o.told, sink.told) << o.goal << o.avoid;
        EXPECT_EQ(o.calls, strategy.calls) << o.goal << o.avoid;
        EXPECT_EQ(o.safety, strategy.safety);
        EXPECT_EQ(game.job->getCompiled(1), strategy.winExpression);
        EXPECT_EQ(game.job->getCompiled(0), strategy.loseExpression);
    }
}

TEST(ZarnFilterTest, ExploringEverythingDoesMoreWorkThanStoppingWhenDecided)
{
    int ticks[2] = {0, 0};
    for (bool exploreAll : {false, true}) {
        Game game("false", "P.G1", 3);
        auto filter = game.solver(false, false, exploreAll);
        EXPECT_TRUE(game.solve(*filter));
        ticks[exploreAll] = game.job->ticks;
    }
    EXPECT_GT(ticks[0], 0);
    EXPECT_GT(ticks[1], ticks[0]);
}

TEST(ZarnFilterTest, StoppedBeforeTheRunLoses)
{
    Game game("false", "P.G1", 0);
    auto filter = game.solver(false);
    filter->setProperty(pipeline::key::STOP, nullptr);
    EXPECT_FALSE(game.solve(*filter));
}

TEST(ZarnFilterTest, ASecondSolveReusesTheInitialNode)
{
    Game game("false", "P.G1", 0);
    auto first = game.solver(false);
    EXPECT_TRUE(game.solve(*first));
    zarn::GameNode* initial = game.graph->initialNode;
    ASSERT_NE(nullptr, initial);
    first.reset();
    auto second = game.solver(false, true, true);
    EXPECT_TRUE(game.solve(*second));
    EXPECT_EQ(initial, game.graph->initialNode);
}

}  // namespace
