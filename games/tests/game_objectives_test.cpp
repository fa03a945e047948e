// Büchi, cooperative and time-optimal control queries through the game checker: verdicts
// and messages over the models of tests/models/games/ under the strategy options, the graphs
// that time-optimal games neither reuse nor keep, and the strategy of a cooperative win.
#include "games/zarn_model_checker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "games/strategy.h"
#include "games/tests/game_checker_fixture.h"

namespace {

using games_testing::GameSession;
using games_testing::letter;

const char* const PLAY = "$v_gameInfoPlay\n";
const char* const COUNTER_PLAY = "$v_gameInfoCounterPlay\n";

struct Answer
{
    const char* query;
    char status;
    std::string message;
};

struct Session
{
    const char* model;  // a file of tests/models/games/, or a model text
    std::vector<Answer> answers;
    int8_t extrapolation = 0;
};

// A -> Goal from x > 3: 3 time units are the infimum, never reached.
constexpr const char* STRICT_GOAL = R"(clock x;
process P() { state A { x <= 10 }, Goal; init A; trans A -> Goal { guard x > 3; }; }
system P;)";

std::string optimal(int time) { return "$v_gameOptimalTime " + std::to_string(time) + ".\n" + PLAY; }

const std::vector<Session> SESSIONS = {
    {"cooperative.xml",
     {
         // Alone, the environment leaves for Bad at once; it may also let the controller win.
         {"control: A<> P.G", 'F', ""},
         {"E<> control: A<> P.G", 'T', PLAY},
         {"E<> control: A[ not P.Bad U P.G ]", 'T', PLAY},
         {"E<> control: A[] not P.Bad", 'T', PLAY},
         {"E<> control: A[ not P.Bad W P.G ]", 'T', PLAY},
         // A must be left by x = 3, whoever helps.
         {"E<> control: A[] P.A", 'F', COUNTER_PLAY},
     }},
    {"buchi_cycle.xml",
     {
         {"control: A[] A<> P.G", 'T', PLAY},
         {"control: A[] (not P.T && A<> P.G)", 'T', PLAY},
         {"control: A[] (P.A && A<> P.G)", 'F', COUNTER_PLAY},
     }},
    // At x = 1 in G the environment wins the tie.
    {"buchi_tie.xml", {{"control: A[] A<> P.G", 'F', ""}}},
    {"optimal.xml",
     {
         {"control: A<> P.Goal", 'T', PLAY},
         // The graph kept from the query before is not reused.
         {"control_t*: A<> P.Goal", 'T', optimal(3)},
         {"control_t*(2,0): A<> P.Goal", 'F', COUNTER_PLAY},
         {"control_t*(20,1): A<> P.Goal", 'T', optimal(4)},
         {"control_t*(2000000000,0): A<> P.Goal", 'T', optimal(3)},
         // The cut is beyond a zone's range: the first tightening must not drop below 3.
         {"control_t*(1073741823,0): A<> P.Goal", 'T', optimal(3)},
         {"control_t*: A[ x <= 5 U P.Goal ]", 'T', optimal(3)},
         // The cost is the time spent already.
         {"control_t*(5): A[ x <= 5 U P.Goal ]", 'T', optimal(8)},
         {"control_t*(9, 5): A[ x <= 5 U P.Goal ]", 'T', optimal(8)},
         {"control_t*(7, 5): A[ x <= 5 U P.Goal ]", 'F', COUNTER_PLAY},
     }},
    {"optimal.xml", {{"control_t*: A<> P.Goal", 'T', optimal(3)}}, 1},
    {STRICT_GOAL,
     {{"control_t*: A<> P.Goal", 'F', std::string("$v_gameLimitOptimalTime 3.\n") + COUNTER_PLAY}}},
};

void load(GameSession& session, const char* model, const Options& options)
{
    if (std::string(model).find(".xml") != std::string::npos) {
        session.loadFile(GameSession::modelFile(std::string("tests/models/games/") + model), options);
    } else {
        session.loadText(model, options);
    }
}

// Verdicts under every strategy option; the messages with strategies of all states (the
// default), where every won game leaves one.
TEST(GameObjectives, VerdictsAndMessages)
{
    for (const int8_t generate : {int8_t{2}, int8_t{0}, int8_t{-1}}) {
        for (const Session& s : SESSIONS) {
            Options options;
            options.generateStrategy = generate;
            options.extrapolation = s.extrapolation;
            GameSession session;
            load(session, s.model, options);
            for (const Answer& a : s.answers) {
                const std::string where = std::string(s.model) + ": " + a.query + " generate " + std::to_string(generate);
                const auto job = session.run(a.query);
                EXPECT_EQ(letter(*job), a.status) << where;
                const std::string message = session.checker->getMessage();
                if (generate == 2) EXPECT_EQ(message, a.message) << where;
            }
        }
    }
}

TEST(GameObjectives, TimeOptimalGamesStartFromAFreshGraphAndKeepNone)
{
    Options reuse;
    reuse.reuseStatespace = true;
    GameSession session;
    session.loadFile(GameSession::modelFile("tests/models/games/optimal.xml"), reuse);
    session.run("control: A<> P.Goal");
    const auto kept = session.checker->gameGraph;
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(letter(*session.run("control_t*: A<> P.Goal")), 'T');
    EXPECT_EQ(session.checker->gameGraph, nullptr);
    // The earlier graph was left alone: the optimal game cut its own.
    EXPECT_EQ(kept.use_count(), 1);
    EXPECT_EQ(session.checker->getMessage(), optimal(3));
}

TEST(GameObjectives, BuchiAndCooperativeGamesKeepTheirGraphs)
{
    for (const auto& [model, query] : {std::pair{"buchi_cycle.xml", "control: A[] A<> P.G"},
                                       std::pair{"cooperative.xml", "E<> control: A<> P.G"}}) {
        Options reuse;
        reuse.reuseStatespace = true;
        GameSession session;
        session.loadFile(GameSession::modelFile(std::string("tests/models/games/") + model), reuse);
        EXPECT_EQ(letter(*session.run(query)), 'T') << query;
        const auto kept = session.checker->gameGraph;
        EXPECT_NE(kept, nullptr) << query;
        // The next query of the family takes the kept graph over.
        EXPECT_EQ(letter(*session.run(query)), 'T') << query;
        EXPECT_EQ(session.checker->gameGraph, kept) << query;
    }
}

// A model of tests/models/games/ with the verdicts of its queries, each solved alone.
struct FreshVerdicts
{
    const char* model;
    std::vector<std::pair<std::string, char>> queries;
};

// What a kept graph carries over must never change a verdict: every order of the queries,
// solved one after the other on one kept graph (and the first once more), answers each as a
// fresh solve does. With strategies of all states every node is explored; without one the
// solves stop early and leave parts of the graph unexplored for the next query.
TEST(GameObjectives, EveryOrderOfQueriesOnAKeptGraphAnswersAsFreshSolves)
{
    const std::vector<FreshVerdicts> games = {
        // Büchi after safety once answered F: a node re-evaluated after its successors never
        // heard of their results.
        {"buchi_kept_graph.xml",
         {{"control: A<> P1.L2", 'T'},
          {"control: A[] !P1.L2", 'F'},
          {"control: A[] A<> P1.L2", 'T'},
          {"E<> control: A<> P1.L2", 'T'},
          {"E<> control: A[] !P1.L2", 'F'}}},
        // Reachability after reachability once answered F: a node met anew absorbed the
        // stale node its predecessor waited for.
        {"reach_kept_merge.xml",
         {{"control: A<> P0.L2", 'T'},
          {"control: A[] !P0.L2", 'T'},
          {"control: A[] A<> P0.L2", 'F'},
          {"E<> control: A<> P0.L2", 'T'},
          {"E<> control: A[] !P0.L2", 'T'}}},
        {"buchi_tie.xml",
         {{"control: A<> P.G", 'T'},
          {"control: A[] !P.G", 'F'},
          {"control: A[] A<> P.G", 'F'},
          {"E<> control: A[] !P.T", 'T'}}},
        {"cooperative.xml",
         {{"control: A<> P.G", 'F'},
          {"control: A[] not P.Bad", 'F'},
          {"E<> control: A<> P.G", 'T'},
          {"E<> control: A[] P.A", 'F'}}},
    };
    for (const int8_t generate : {int8_t{2}, int8_t{-1}}) {
        for (const FreshVerdicts& game : games) {
            const std::string where = std::string(game.model) + ", generate " + std::to_string(generate);
            Options options;
            options.generateStrategy = generate;
            options.reuseStatespace = true;
            // One session for all (loading costs more than these solves); dropping its graph
            // makes the next query start afresh.
            GameSession session;
            load(session, game.model, options);
            for (const auto& [query, verdict] : game.queries) {
                session.checker->gameGraph.reset();
                EXPECT_EQ(letter(*session.run(query)), verdict) << query << " alone, " << where;
            }
            std::vector<size_t> order(game.queries.size());
            std::iota(order.begin(), order.end(), size_t{0});
            do {
                session.checker->gameGraph.reset();
                std::string asked;
                // The first query is asked once more at the end, on the graph the others left.
                std::vector<size_t> asking = order;
                asking.push_back(order.front());
                for (const size_t i : asking) {
                    const auto& [query, verdict] = game.queries[i];
                    asked += query + "; ";
                    EXPECT_EQ(letter(*session.run(query)), verdict) << asked << "graph kept, " << where;
                }
            } while (std::next_permutation(order.begin(), order.end()));
        }
    }
}

TEST(GameObjectives, ACooperativeWinLeavesACooperativeStrategy)
{
    GameSession session;
    session.loadFile(GameSession::modelFile("tests/models/games/cooperative.xml"));
    session.run("E<> control: A<> P.G");
    auto* strategy = dynamic_cast<zarn::Strategy*>(session.checker->lastStrategy.get());
    ASSERT_NE(strategy, nullptr);
    EXPECT_TRUE(strategy->cooperative);
    EXPECT_TRUE(strategy->winning);
    EXPECT_TRUE(strategy->swappedOnce);
}

}  // namespace
