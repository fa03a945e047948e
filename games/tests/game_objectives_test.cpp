// Büchi, cooperative and time-optimal control queries through the game checker: verdicts
// and messages over the models of tests/models/games/ under the strategy options, the graphs
// that time-optimal games neither reuse nor keep, the strategy of a cooperative win, forced
// synchronisations, a Büchi loop under every extrapolation, and strategies that keep their
// plays where they win.
#include "games/zarn_model_checker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "games/strategy.h"
#include "games/tests/game_checker_fixture.h"

namespace game_objectives_test {
namespace {

using games_testing::GameSession;
using CheckerAccess = games_testing::ZarnModelCheckerAccess;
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

std::string optimal(int time)
{
    return "$v_gameOptimalTime " + std::to_string(time) + ".\n" + PLAY;
}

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
    {STRICT_GOAL, {{"control_t*: A<> P.Goal", 'F', std::string("$v_gameLimitOptimalTime 3.\n") + COUNTER_PLAY}}},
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
            options.generateStrategy = static_cast<StrategyGeneration>(generate);
            options.extrapolation = static_cast<Extrapolation>(s.extrapolation);
            GameSession session;
            load(session, s.model, options);
            for (const Answer& a : s.answers) {
                const std::string where =
                    std::string(s.model) + ": " + a.query + " generate " + std::to_string(generate);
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
    const auto kept = CheckerAccess::gameGraph(*session.checker);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(letter(*session.run("control_t*: A<> P.Goal")), 'T');
    EXPECT_EQ(CheckerAccess::gameGraph(*session.checker), nullptr);
    // The earlier graph was left alone: the optimal game cut its own.
    EXPECT_EQ(kept.use_count(), 1);
    EXPECT_EQ(session.checker->getMessage(), optimal(3));
}

TEST(GameObjectives, BuchiAndCooperativeGamesKeepTheirGraphs)
{
    for (const auto& [model, query] :
         {std::pair{"buchi_cycle.xml", "control: A[] A<> P.G"}, std::pair{"cooperative.xml", "E<> control: A<> P.G"}}) {
        Options reuse;
        reuse.reuseStatespace = true;
        GameSession session;
        session.loadFile(GameSession::modelFile(std::string("tests/models/games/") + model), reuse);
        EXPECT_EQ(letter(*session.run(query)), 'T') << query;
        const auto kept = CheckerAccess::gameGraph(*session.checker);
        EXPECT_NE(kept, nullptr) << query;
        // The next query of the family takes the kept graph over.
        EXPECT_EQ(letter(*session.run(query)), 'T') << query;
        EXPECT_EQ(CheckerAccess::gameGraph(*session.checker), kept) << query;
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
            options.generateStrategy = static_cast<StrategyGeneration>(generate);
            options.reuseStatespace = true;
            // One session for all (loading costs more than these solves); dropping its graph
            // makes the next query start afresh.
            GameSession session;
            load(session, game.model, options);
            for (const auto& [query, verdict] : game.queries) {
                CheckerAccess::gameGraph(*session.checker).reset();
                EXPECT_EQ(letter(*session.run(query)), verdict) << query << " alone, " << where;
            }
            std::vector<size_t> order(game.queries.size());
            std::iota(order.begin(), order.end(), size_t{0});
            do {
                CheckerAccess::gameGraph(*session.checker).reset();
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

// Two processes synchronise on b, the only move; where one of them stops time at x = 2 (its
// invariant) or at once (an urgent location), the move is forced, whichever side holds the
// time-lock. With both edges the opponent's, the goal is reached; with both the controller's
// and the sender going to Bad, Bad cannot be avoided.
std::string forcedSynchronisation(bool onReceiver, bool urgent, bool bad)
{
    const std::string lock = urgent ? "" : " { x <= 2 }";
    const std::string urgentState = urgent ? " urgent L0;" : "";
    const std::string arrow = bad ? " -> " : " -u-> ";
    return "clock x; chan b;\n"
           "process R() { state L0" +
           (onReceiver ? lock : "") + ", L1;" + (onReceiver ? urgentState : "") + " init L0; trans L0" + arrow +
           "L1 { sync b?; }; }\n"
           "process S() { state L0" +
           (onReceiver ? "" : lock) + ", L1, Bad;" + (onReceiver ? "" : urgentState) + " init L0; trans L0" + arrow +
           (bad ? "Bad" : "L1") +
           " { sync b!; }; }\n"
           "system R, S;";
}

TEST(GameObjectives, ASynchronisationIsForcedWhicheverSideStopsTime)
{
    for (const bool urgent : {false, true}) {
        for (const bool onReceiver : {false, true}) {
            const std::string where = std::string(urgent ? "urgent location" : "invariant") + " on the " +
                                      (onReceiver ? "receiver" : "sender");
            GameSession reach;
            reach.loadText(forcedSynchronisation(onReceiver, urgent, false));
            EXPECT_EQ(letter(*reach.run("control: A<> S.L1")), 'T') << where;
            GameSession safety;
            safety.loadText(forcedSynchronisation(onReceiver, urgent, true));
            EXPECT_EQ(letter(*safety.run("control: A[] not S.Bad")), 'F') << where;
        }
    }
}

// The controller's loop: P1 to L3 (x := 0), P0 from L1 to L2 at x = 1, a back to P1.L0, once
// a time unit for ever. A node that took the winning states of nodes it absorbed over was
// missing from the winning goal nodes, and the refinement took its unchanged goal set for a
// loss: F under most extrapolations and most constants in y >= k.
TEST(GameObjectives, ABuchiLoopWinsUnderEveryExtrapolation)
{
    for (const int k : {1, 2, 3, 4, 5, 6}) {
        const std::string model = "clock x, y; chan a;\n"
                                  "process P0() { state L0, L1, L2 { x <= 3 }; init L0;\n"
                                  "  trans L0 -> L1 { }, L1 -> L2 { guard y >= " +
                                  std::to_string(k) +
                                  "; assign y = 0; }, L1 -> L2 { guard x >= 1; }, L2 -> L1 { sync a!; }; }\n"
                                  "process P1() { state L0, L3; init L0;\n"
                                  "  trans L0 -> L3 { assign x = 0; }, L3 -> L0 { sync a?; }; }\n"
                                  "system P0, P1;";
        for (int8_t extrapolation = 0; extrapolation <= 4; ++extrapolation) {
            Options options;
            options.extrapolation = static_cast<Extrapolation>(extrapolation);
            GameSession session;
            session.loadText(model, options);
            EXPECT_EQ(letter(*session.run("control: A[] A<> P1.L0")), 'T')
                << "y >= " << k << ", extrapolation " << int{extrapolation};
        }
    }
}

// Strategies followed by a symbolic search stay where they win, in either store. From x >= 4
// the opponent may loop in L0 for ever: the move to L1 was recorded over the whole of L0.
// In the safety game L1 must be left by x = 3; waiting in L1 went on from valuations the
// search's abstraction added outside the strategy's region.
TEST(GameObjectives, StrategiesKeepPlaysWhereTheyWin)
{
    const char* loop = "clock x;\n"
                       "process P0() { state L0, L1; init L0; trans L0 -u-> L0 { guard x >= 4; }, L0 -> L1 { }; }\n"
                       "system P0;";
    const char* late = "clock x, y;\n"
                       "process P0() { state L0 { x <= 3 }, L1; init L0;\n"
                       "  trans L0 -u-> L1 { }, L1 -> L0 { guard y >= 3; }, L1 -> L0 { }; }\n"
                       "system P0;";
    for (const int8_t store : {int8_t{0}, int8_t{1}}) {
        Options options;
        options.strategyStore = static_cast<StrategyStore>(store);
        const std::string where = "store " + std::to_string(store);
        GameSession reach;
        reach.loadText(loop, options);
        EXPECT_EQ(letter(*reach.run("strategy S = control: A<> P0.L1")), 'T') << where;
        EXPECT_EQ(letter(*reach.run("E<> P0.L0 && x >= 4 under S")), 'F') << where;
        EXPECT_EQ(letter(*reach.run("A<> P0.L1 under S")), 'T') << where;
        GameSession safety;
        safety.loadText(late, options);
        EXPECT_EQ(letter(*safety.run("strategy T = control: A[] not (P0.L1 && x >= 4)")), 'T') << where;
        EXPECT_EQ(letter(*safety.run("E<> P0.L1 && x > 3 under T")), 'F') << where;
        EXPECT_EQ(letter(*safety.run("A[] not (P0.L1 && x >= 4) under T")), 'T') << where;
    }
}

TEST(GameObjectives, ACooperativeWinLeavesACooperativeStrategy)
{
    GameSession session;
    session.loadFile(GameSession::modelFile("tests/models/games/cooperative.xml"));
    session.run("E<> control: A<> P.G");
    auto* strategy = dynamic_cast<zarn::Strategy*>(CheckerAccess::lastStrategy(*session.checker).get());
    ASSERT_NE(strategy, nullptr);
    EXPECT_TRUE(strategy->cooperative);
    EXPECT_TRUE(strategy->winning);
    EXPECT_TRUE(strategy->swappedOnce);
}

}  // namespace
}  // namespace game_objectives_test
