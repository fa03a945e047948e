// The text form of game strategies on a game with two processes and several moves from one
// state: the same for both storage forms, and the same however the allocations that the
// move keys and the state hashes come from are laid out; a cooperative strategy, whose
// moves the solver records pass by pass, the same in text and play wherever the model's
// locations lie, and played with the moves it wins alone, its text unchanged.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "games/cdd_strategy.h"
#include "games/tests/game_checker_fixture.h"
#include "games/tests/solver_fixture.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"
#include "model/transition.h"

namespace {

using games_testing::Game;

// P may move to G (x >= 2) or to H (x >= k = 1, setting n), Q to R (x >= 1); the goal is P
// in G or H with Q in R. Every state is explored, so that the strategy holds moves of both
// processes in one state. The edges are listed against their place in the strategy's text: Q's before P's and
// P's second before its first, so that neither declaration nor target order passes for the
// model's edge order.
const char TWO_PROCESSES[] = R"(<nta><declaration>clock x; int n;</declaration>
<template><name>T</name><parameter>const int k</parameter>
<location id="a"><name>A</name><label kind="invariant">x &lt;= 3</label></location>
<location id="g"><name>G</name></location>
<location id="h"><name>H</name></location>
<init ref="a"/>
<transition><source ref="a"/><target ref="h"/><label kind="guard">x &gt;= k</label><label kind="assignment">n = 1</label></transition>
<transition><source ref="a"/><target ref="g"/><label kind="guard">x &gt;= 2</label></transition>
</template>
<template><name>U</name>
<location id="q"><name>Q</name></location>
<location id="r"><name>R</name></location>
<init ref="q"/>
<transition><source ref="q"/><target ref="r"/><label kind="guard">x &gt;= 1</label></transition>
</template>
<system>Q = U(); P = T(1); system Q, P;</system></nta>)";

// The strategy of a game solved with every state explored.
std::shared_ptr<zarn::Strategy> solved(Game& game, StrategyStore store)
{
    auto strategy = zarn::makeStrategy(store, true, game.graph, game.model.system.get(),
                                       StrategyGeneration::WINNING_OF_RESULT, false, game.objective(false));
    auto filter = game.solver(false, true, true, strategy.get());
    strategy->winning = game.solve(*filter);
    return strategy;
}

std::string strategyText(Game& game, StrategyStore store)
{
    std::ostringstream out;
    solved(game, store)->write(out);
    return out.str();
}

// Interns the one-edge transitions of the game's model last edge first, so that keys
// interned afterwards lie against the model's order.
void internBackwards(Game& game)
{
    const auto& processes = game.model.system->layout().processes;
    for (auto p = processes.rbegin(); p != processes.rend(); ++p) {
        for (auto e = (*p)->edges.rbegin(); e != (*p)->edges.rend(); ++e) {
            Edge* const array[] = {e->get(), nullptr};
            Transition::intern(Transition(array));
        }
    }
}

// The text with the federation form's tab after "While you are in" read as the diagram
// form's blank.
std::string blanked(std::string text)
{
    for (size_t at = text.find("While you are in\t"); at != std::string::npos; at = text.find("While you are in\t")) {
        text[at + 16] = ' ';
    }
    return text;
}

TEST(StrategyTextTest, StatesByLocationsAndValuesMovesByEdgeOrder)
{
    // Worked out by hand. States by Q's location, P's, then n (locations number in
    // declaration order); in a state waiting first, then Q's move, then P's edges as
    // declared. Nothing moves before x = 1; P leaves A by x = 3; from G or H Q still has to
    // move, and the goal waits.
    const std::string expected =
        "Initial state:\n( Q.Q P.A ) n=0(#time==x && x==0)\n"
        "Note: The 'strategy' is not guaranteed to be a strategy.\n"
        "\nStrategy to win:\n"
        "\nState: ( Q.Q P.A ) n=0While you are in (x<1), wait.\n"
        "When you are in (1<=x && x<=3), take transition Q.Q->Q.R { x >= 1, tau, 1 }\n"
        "When you are in (1<=x && x<=3), take transition P.A->P.H { x >= k, tau, n := 1 }\n"
        "When you are in (2<=x && x<=3), take transition P.A->P.G { x >= 2, tau, 1 }\n"
        "\nState: ( Q.Q P.G ) n=0When you are in (2<=x), take transition Q.Q->Q.R { x >= 1, tau, 1 }\n"
        "\nState: ( Q.Q P.H ) n=1When you are in (1<=x), take transition Q.Q->Q.R { x >= 1, tau, 1 }\n"
        "\nState: ( Q.R P.A ) n=0When you are in (1<=x && x<=3), take transition P.A->P.H { x >= k, tau, n := 1 }\n"
        "When you are in (2<=x && x<=3), take transition P.A->P.G { x >= 2, tau, 1 }\n"
        "\nState: ( Q.R P.G ) n=0While you are in (2<=x), wait.\n"
        "\nState: ( Q.R P.H ) n=1While you are in (1<=x), wait.\n";
    for (StrategyStore store : {StrategyStore::FEDERATIONS, StrategyStore::DECISION_DIAGRAMS}) {
        Game game("false", "(P.G || P.H) && Q.R", 0, TWO_PROCESSES, false);
        const std::string text = strategyText(game, store);
        EXPECT_EQ(expected, blanked(text)) << text;
        EXPECT_EQ(store == StrategyStore::FEDERATIONS, text.find("While you are in\t") != std::string::npos);
    }
}

TEST(StrategyTextTest, TheSameTextWhereverTheAllocationsLie)
{
    for (StrategyStore store : {StrategyStore::FEDERATIONS, StrategyStore::DECISION_DIAGRAMS}) {
        std::string first;
        {
            Game game("false", "(P.G || P.H) && Q.R", 0, TWO_PROCESSES, false);
            first = strategyText(game, store);
        }
        // Another model and garbage of several sizes before the second build, whose
        // transitions are interned last edge first, so that their keys run against the
        // first build's.
        Game other("false", "P.G1", 0);
        std::vector<std::unique_ptr<char[]>> garbage;
        for (size_t size = 8; size < 5000; size += size / 2 + 8) garbage.push_back(std::make_unique<char[]>(size));
        Game game("false", "(P.G || P.H) && Q.R", 0, TWO_PROCESSES, false);
        internBackwards(game);
        EXPECT_EQ(first, strategyText(game, store));
    }
}

// S sends on c to whichever of R1 (x >= 1) and R2 (x >= 2) receives: S's edge lies in two
// transitions of the initial state, whose process order the system line sets.
std::string senderModel(const char* processes)
{
    return std::string(R"(<nta><declaration>clock x; chan c;</declaration>
<template><name>T</name>
<location id="a"><name>A</name><label kind="invariant">x &lt;= 3</label></location>
<location id="b"><name>B</name></location>
<init ref="a"/>
<transition><source ref="a"/><target ref="b"/><label kind="synchronisation">c!</label></transition>
</template>
<template><name>U</name><parameter>const int k</parameter>
<location id="q"><name>Q</name></location>
<location id="r"><name>R</name></location>
<init ref="q"/>
<transition><source ref="q"/><target ref="r"/><label kind="guard">x &gt;= k</label><label kind="synchronisation">c?</label></transition>
</template>
<system>S = T(); R1 = U(1); R2 = U(2); system )") +
           processes + ";</system></nta>";
}

TEST(StrategyTextTest, AnEdgeOfSeveralTransitionsPlaysWhereAnyOfThemIsAllowed)
{
    // The window of S's edge from x = 0 opens where the first receiver lets it (R1 at x = 1),
    // whichever process comes first in the model's order: the edge is played wherever some
    // allowed transition holds it, not only where the first one in that order does.
    struct Case
    {
        const char* processes;
        double opens;
    };
    for (const Case& c : {Case{"S, R1, R2", 1}, Case{"S, R2, R1", 1}}) {
        for (StrategyStore store : {StrategyStore::FEDERATIONS, StrategyStore::DECISION_DIAGRAMS}) {
            for (bool backwards : {false, true}) {
                Game game("false", "S.B", 0, senderModel(c.processes), false);
                if (backwards) internBackwards(game);
                const auto strategy = solved(game, store);
                ASSERT_TRUE(strategy->winning);
                const auto initial = ConcreteState::createInitial(*game.model.system);
                double lower = -1;
                double upper = -1;
                ASSERT_TRUE(strategy->delayInterval(*initial, game.model.system->layout().processes[0]->edges[0].get(),
                                                    lower, upper));
                EXPECT_DOUBLE_EQ(c.opens, lower) << c.processes << " " << int(option_code(store)) << backwards;
                EXPECT_DOUBLE_EQ(3, upper);
            }
        }
    }
}

// The environment may leave A for Bad at once, so the controller alone loses; cooperating,
// G1 is reached by the environment's A -> T1 from x = 1 and G2 by the controller's A -> T2
// at any time, one step further away. Which of the routes A's passes see first decides its
// entries: the goals are met again in one pass over the whole graph.
constexpr const char* GOALS_AT_TWO_DEPTHS = R"(clock x;
process P() { state A { x <= 5 }, T1, G1, T2, U2, G2, Bad; init A;
  trans A -u-> T1 { guard x >= 1; }, A -> T2 { }, A -u-> Bad { },
    T1 -> G1 { }, T2 -> U2 { }, U2 -> G2 { }; }
system P;)";

// The strategy's text, then what it allows each edge of the initial state there.
std::string cooperativeStrategy(games_testing::GameSession& session)
{
    EXPECT_EQ('T', games_testing::letter(*session.run("strategy S = E<> control: A<> P.G1 || P.G2")));
    const auto strategy = session.checker->getStrategies().at("S");
    std::ostringstream out;
    strategy->write(out);
    const System& system = *session.checker->getSystem();
    const auto initial = ConcreteState::createInitial(system);
    for (const auto& edge : system.layout().processes[0]->edges) {
        if (edge->source->name != "A") continue;
        double lower = -1;
        double upper = -1;
        const bool allowed = strategy->delayInterval(*initial, edge.get(), lower, upper);
        out << "\n" << edge->target->name << ": " << allowed;
        if (allowed) out << " [" << lower << ", " << upper << "]";
    }
    return out.str();
}

TEST(StrategyTextTest, ACooperativeStrategyIsTheSameWhereverTheLocationsLie)
{
    for (StrategyStore store : {StrategyStore::FEDERATIONS, StrategyStore::DECISION_DIAGRAMS}) {
        Options options;
        options.strategyStore = store;
        // Every session stays alive, with garbage of growing size between them, so that no
        // two models' locations share addresses.
        std::vector<std::unique_ptr<games_testing::GameSession>> sessions;
        std::vector<std::unique_ptr<char[]>> garbage;
        std::string first;
        for (size_t layout = 0; layout < 8; ++layout) {
            garbage.push_back(std::make_unique<char[]>(24 + 200 * layout));
            auto& session = *sessions.emplace_back(std::make_unique<games_testing::GameSession>());
            session.loadText(GOALS_AT_TWO_DEPTHS, options);
            const std::string text = cooperativeStrategy(session);
            if (layout == 0) first = text;
            EXPECT_EQ(first, text) << "layout " << layout << ", store " << int(option_code(store));
        }
    }
}

// The environment may leave A for Bad at once, so the controller alone loses; it reaches G1
// only after the environment's A -> T1, and G2 through T2 and U2, which it wins alone.
constexpr const char* TWO_GOALS_XML = R"(<nta><declaration>clock x;</declaration><template><name>P</name>
<location id="a"><name>A</name><label kind="invariant">x &lt;= 5</label></location>
<location id="t1"><name>T1</name></location><location id="g1"><name>G1</name></location>
<location id="t2"><name>T2</name></location><location id="u2"><name>U2</name></location>
<location id="g2"><name>G2</name></location><location id="bad"><name>Bad</name></location>
<init ref="a"/>
<transition controllable="false"><source ref="a"/><target ref="t1"/><label kind="guard">x &gt;= 1</label></transition>
<transition><source ref="a"/><target ref="t2"/></transition>
<transition controllable="false"><source ref="a"/><target ref="bad"/></transition>
<transition><source ref="t1"/><target ref="g1"/></transition>
<transition><source ref="t2"/><target ref="u2"/></transition>
<transition><source ref="u2"/><target ref="g2"/></transition>
</template><system>system P;</system></nta>)";

// The environment leaves A (x <= 5) for B whenever it likes; from B the controller alone
// reaches G while x <= 2.
constexpr const char* LEFT_IN_TIME_XML = R"(<nta><declaration>clock x;</declaration><template><name>P</name>
<location id="a"><name>A</name><label kind="invariant">x &lt;= 5</label></location>
<location id="b"><name>B</name></location><location id="g"><name>G</name></location>
<init ref="a"/>
<transition controllable="false"><source ref="a"/><target ref="b"/></transition>
<transition><source ref="b"/><target ref="g"/><label kind="guard">x &lt;= 2</label></transition>
</template><system>system P;</system></nta>)";

// The texts of the two games' strategies; %c stands for what the store puts after "While
// you are in" (a tab for federations, a blank for decision diagrams).
constexpr const char* TWO_GOALS_TEXT =
    "Initial state:\n( P.A ) (#time==x && x==0)\n"
    "Note: The 'strategy' is not guaranteed to be a strategy.\n\n"
    "\x1b[0;34mCooperative strategy:\x1b[0;0m\n\n"
    "State: ( P.A ) \x1b[0;34mWhen you are in (1<=x && x<=5), take transition "
    "P.A->P.T1 { x >= 1, tau, 1 }\n"
    "\x1b[0;0mWhen you are in (x<=5), take transition P.A->P.T2 { 1, tau, 1 }\n\n"
    "Strategy to win:\n\n"
    "State: ( P.T1 ) When you are in true, take transition P.T1->P.G1 { 1, tau, 1 }\n\n"
    "State: ( P.G1 ) While you are in%ctrue, wait.\n\n"
    "State: ( P.T2 ) When you are in true, take transition P.T2->P.U2 { 1, tau, 1 }\n\n"
    "State: ( P.U2 ) When you are in true, take transition P.U2->P.G2 { 1, tau, 1 }\n\n"
    "State: ( P.G2 ) While you are in%ctrue, wait.\n";
constexpr const char* LEFT_IN_TIME_TEXT =
    "Initial state:\n( P.A ) (#time==x && x==0)\n"
    "Note: The 'strategy' is not guaranteed to be a strategy.\n\n"
    "\x1b[0;34mCooperative strategy:\x1b[0;0m\n\n"
    "State: ( P.A ) \x1b[0;34mWhen you are in (x<=2), take transition P.A->P.B { 1, tau, 1 }\n"
    "\x1b[0;0m\nStrategy to win:\n\n"
    "State: ( P.B ) When you are in (x<=2), take transition P.B->P.G { x <= 2, tau, 1 }\n\n"
    "State: ( P.G ) While you are in%ctrue, wait.\n";

std::string withSeparator(const char* text, char separator)
{
    std::string out;
    for (const char* c = text; *c != '\0'; ++c) {
        if (c[0] == '%' && c[1] == 'c') {
            out += separator;
            ++c;
        } else {
            out += *c;
        }
    }
    return out;
}

// A cooperative strategy is played as one strategy, its moves won alone with the cooperative
// ones: the goals reached only through a state the controller wins alone are reached under
// it, and the states it avoids are not always avoided. Its text stays as it was, and neither
// the text nor the plays depend on whether the text was written before the plays.
TEST(StrategyTextTest, ACooperativeStrategyIsPlayedWithTheMovesItWinsAlone)
{
    struct Case
    {
        const char* model;
        const char* goal;
        const char* text;
        std::vector<std::pair<const char*, char>> plays;
    };
    const Case cases[] = {
        {TWO_GOALS_XML,
         "P.G1 || P.G2",
         TWO_GOALS_TEXT,
         {{"E<> (P.G1 || P.G2) under S", 'T'},
          {"E<> P.G1 under S", 'T'},
          {"E<> P.G2 under S", 'T'},
          {"E<> P.U2 under S", 'T'},
          {"A[] not P.G2 under S", 'F'}}},
        {LEFT_IN_TIME_XML, "P.G", LEFT_IN_TIME_TEXT, {{"E<> P.G under S", 'T'}, {"A[] not P.G under S", 'F'}}},
    };
    for (const Case& c : cases) {
        for (StrategyStore store : {StrategyStore::FEDERATIONS, StrategyStore::DECISION_DIAGRAMS}) {
            for (const int8_t generate : {int8_t{0}, int8_t{1}}) {
                for (const bool textFirst : {false, true}) {
                    Options options;
                    options.strategyStore = store;
                    options.generateStrategy = static_cast<StrategyGeneration>(generate);
                    games_testing::GameSession session;
                    session.loadXmlText(c.model, options);
                    const std::string where = std::string(c.goal) + ", store " + std::to_string(option_code(store)) +
                                              ", generate " + std::to_string(generate) +
                                              (textFirst ? ", text first" : ", text last");
                    ASSERT_EQ('T', games_testing::letter(
                                       *session.run(std::string("strategy S = E<> control: A<> ") + c.goal)))
                        << where;
                    const auto strategy = session.checker->getStrategies().at("S");
                    const std::string text = withSeparator(c.text, store == StrategyStore::FEDERATIONS ? '\t' : ' ');
                    auto checkText = [&] {
                        std::ostringstream out;
                        strategy->write(out);
                        EXPECT_EQ(text, out.str()) << where;
                    };
                    if (textFirst) checkText();
                    for (const auto& [query, expected] : c.plays) {
                        EXPECT_EQ(expected, games_testing::letter(*session.run(query))) << query << ", " << where;
                    }
                    checkText();
                }
            }
        }
    }
}

}  // namespace

namespace {

// The moves of a strategy's text: each state with the first line of each transition it may
// take there. Waiting is left out: its zones are what the moves leave over.
std::set<std::string> movesOf(const std::string& text)
{
    std::set<std::string> moves;
    std::istringstream lines(text);
    std::string state;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("State: ", 0) == 0) state = line.substr(0, line.find(')') + 1);
        const std::size_t take = line.find(", take transition ");
        if (take != std::string::npos) moves.insert(state + " | " + line.substr(take + 18));
    }
    return moves;
}

// Two routes to the goals from A, the second one step longer, and back to A from either.
constexpr const char* TWO_ROUTES = R"(clock x;
process P() { state A { x <= 5 }, T1, G1, T2, U2, G2; init A;
  trans A -> T1 { guard x >= 1; }, A -> T2 { }, T1 -> G1 { }, T2 -> U2 { }, U2 -> G2 { },
    G1 -> A { assign x = 0; }, G2 -> A { assign x = 0; }; }
system P;)";

// P reaches G through B, joined by Q's guarded receiver of the broadcast (a select picks
// the clock that opens it and the one B reads), or through the committed C; the opponent may
// reset c[1] in A and take Q on from its urgent Q1.
constexpr const char* WHOLE_LANGUAGE = R"(clock c[2]; int[0,1] i; broadcast chan go;
process P() { state A { c[i] <= 4 }, B, C, G; commit C; init A;
  trans A -> B { select k : int[0,1]; guard c[k] >= 1; sync go!; assign i = k; },
    A -> C { guard c[0] >= 2; assign c[1] = 0; },
    A -u-> A { guard c[1] >= 3; assign c[1] = 0; },
    B -> G { guard c[i] >= 1; }, C -> G { }, G -> A { assign c[0] = 0, c[1] = 0, i = 0; }; }
process Q() { state Q0, Q1, Q2; urgent Q1; init Q0;
  trans Q0 -> Q1 { guard c[0] <= 2; sync go?; }, Q1 -u-> Q2 { }, Q2 -> Q0 { }; }
system P, Q;)";

// A strategy that a query names holds all winning actions of all the states: whichever
// route a state's passes meet first, every order of exploration gives it the same moves.
// (Cooperative and time-optimal strategies make no such promise: their search ends where the
// initial state is decided.)
TEST(StrategyTextTest, ANamedStrategyHasTheSameMovesInEveryExplorationOrder)
{
    struct Case
    {
        const char* model;
        const char* query;
    };
    const Case cases[] = {
        {TWO_ROUTES, "strategy S = control: A<> P.G1 || P.G2"},
        {TWO_ROUTES, "strategy S = control: A[] A<> (P.G1 || P.G2)"},
        {WHOLE_LANGUAGE, "strategy S = control: A<> P.G"},
        {WHOLE_LANGUAGE, "strategy S = control: A[] A<> P.G"},
        {WHOLE_LANGUAGE, "strategy S = control: A[] !(P.C && c[1] > 3)"},
    };
    for (const Case& c : cases) {
        for (StrategyStore store : {StrategyStore::FEDERATIONS, StrategyStore::DECISION_DIAGRAMS}) {
            std::set<std::string> first;
            // Every queueing of forward and backward work, with the defaults and with both
            // searches turned round.
            for (int order = 0; order < 10; ++order) {
                Options options;
                options.strategyStore = store;
                options.priorityOrder = static_cast<PriorityOrder>(order % 5);
                options.searchOrder = static_cast<SearchOrder>(order / 5);
                options.backwardsOrder = static_cast<BackwardsOrder>(1 - order / 5);
                games_testing::GameSession session;
                session.loadText(c.model, options);
                ASSERT_EQ('T', games_testing::letter(*session.run(c.query))) << c.query;
                std::ostringstream text;
                session.checker->getStrategies().at("S")->write(text);
                const std::set<std::string> moves = movesOf(text.str());
                if (order == 0) first = moves;
                EXPECT_EQ(first, moves) << c.query << ", order " << order << ", store " << int(option_code(store))
                                        << "\n"
                                        << text.str();
            }
            EXPECT_GT(first.size(), 3u) << c.query;
        }
    }
}

}  // namespace
