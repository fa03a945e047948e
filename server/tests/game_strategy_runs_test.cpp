// Statistical runs under a game strategy go on as runs without one: the strategy's waits are
// raced by the events of the processes it does not control, so that time never passes an
// event that is due. P0 waits in L0 (x <= 3) and may move to L1 (x <= 4); no edge leads to
// Bad, whose exponential rate would let P0 leave it; P1 resets the shared clock x by an
// uncontrollable self-loop at a time of its own under x <= 2.
//
// Won safety games whose strategies the runs did not play as they win, in both strategy
// stores: each run and simulation under the strategy avoids what it avoids and ends at its
// time bound, neither at a time-lock nor as Zeno behaviour. States a strategy wins where only
// the opponent can move, played on in both stores; no time let pass while an urgent output is
// enabled, before a strategy's move or after a reachability goal (the output is taken there),
// and the checker under a reachability strategy going on after its goal where the runs do,
// waiting where they wait and finding what they reach.
// A strategy learned where a strict invariant on a clock difference holds 1e-9 below its
// bound, and played there; strategies that wait for the end of a strict invariant on one
// clock, learned and played.
#include "server/engine_session.h"

#include "base/statistics.h"
#include "modeldoc/document.h"
#include "server/result_records.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace {

const std::string model = R"(<nta><declaration>clock x;</declaration>
<template><name>P0</name>
<location id="l0"><name>L0</name><label kind="invariant">x &lt;= 3</label></location>
<location id="l1"><name>L1</name><label kind="invariant">x &lt;= 4</label></location>
<location id="bad"><name>Bad</name><label kind="exponentialrate">1</label></location>
<init ref="l0"/>
<transition><source ref="l0"/><target ref="l1"/></transition>
</template>
<template><name>Q1</name>
<location id="k0"><name>L0</name><label kind="invariant">x &lt;= 2</label></location>
<init ref="k0"/>
<transition controllable="false"><source ref="k0"/><target ref="k0"/><label kind="assignment">x = 0</label></transition>
</template>
<system>P1 = Q1(); system P0, P1;</system></nta>)";

TEST(GameStrategyRuns, AnUnreachableLocationIsNeverReachedUnderTheStrategyThatAvoidsIt)
{
    for (const char* seed : {"--seed 1", "--seed 4", "--seed 9"}) {
        engine_session session;
        session.reset_options(seed);
        const QORL::Document& document = session.new_system(model);
        ASSERT_TRUE(document.errors.empty()) << document.errors.front().message;
        const protocol::Result solved = session.check_query("strategy S = control: A[] !P0.Bad");
        ASSERT_EQ(0, std::get<protocol::SymResult>(solved).status) << seed;
        for (const char* query : {"Pr[<=30](<> P0.Bad) under S", "Pr[<=30](<> P0.Bad)"}) {
            const protocol::Result checked = session.check_query(query);
            ASSERT_EQ(1u, checked.index()) << seed << " " << query;
            const auto& estimate = std::get<protocol::SMCResult>(checked);
            EXPECT_GT(estimate.runs, 0) << seed << " " << query;
            EXPECT_EQ(0.0, estimate.interval.lower) << seed << " " << query;
            EXPECT_LE(estimate.interval.upper, 0.05) << seed << " " << query;
        }
    }
}

// An automaton of one clock x with the templates and the system line.
std::string game(const std::string& declarations, const std::string& templates, const std::string& system)
{
    return "<nta><declaration>clock x; " + declarations + "</declaration>" + templates + "<system>" + system +
           "</system></nta>";
}

const char* const RATE = R"(<label kind="exponentialrate">1</label>)";

struct PlayedGame
{
    const char* what;
    std::string xml;
    const char* bad;
};

const PlayedGame PLAYED[] = {
    {"the decision-diagram store waited from x = 0 for its wait entry (4 <= x), through 3 < x < 4 where the "
     "opponent moves, instead of moving by x = 3",
     game("",
          std::string(R"(<template><name>C</name><location id="l0"><name>L0</name>)") + RATE +
              R"(</location><location id="l1"><name>L1</name><label kind="invariant">x &lt;= 3</label></location>
<init ref="l0"/><transition><source ref="l0"/><target ref="l1"/></transition>
<transition><source ref="l1"/><target ref="l0"/><label kind="guard">x &gt;= 3</label><label kind="assignment">x = 0</label></transition></template>
<template><name>E</name><location id="e0"><name>L0</name>)" +
              RATE + R"(</location><location id="bad"><name>Bad</name>)" + RATE + R"(</location><init ref="e0"/>
<transition controllable="false"><source ref="e0"/><target ref="bad"/><label kind="guard">x &gt; 3 &amp;&amp; x &lt; 4</label></transition></template>)",
          "system C, E;"),
     "E.Bad"},
    {"the federation store waited to the end of its window, as if a location with a receiving edge that no one "
     "can fire only received, and stopped at a time-lock beside its move",
     game("broadcast chan b;",
          std::string(R"(<template><name>C</name><location id="l0"><name>L0</name>)") + RATE +
              R"(</location><location id="l1"><name>L1</name>)" + RATE +
              R"(</location><location id="l2"><name>L2</name></location><init ref="l0"/>
<transition><source ref="l0"/><target ref="l1"/></transition>
<transition><source ref="l1"/><target ref="l2"/><label kind="synchronisation">b?</label></transition>
<transition><source ref="l1"/><target ref="l0"/><label kind="assignment">x = 0</label></transition></template>
<template><name>T</name><location id="t0"><name>L0</name><label kind="invariant">x &lt;= 1</label></location><init ref="t0"/></template>)",
          "system C, T;"),
     "C.L2"},
    {"the decision-diagram store, without a wait entry, moved round a self-loop under x < 3 after ever shorter "
     "delays and ended as Zeno behaviour, though waiting past 3 is safe",
     game(
         "",
         std::string(R"(<template><name>P</name><location id="l0"><name>L0</name>)") + RATE +
             R"(</location><location id="bad"><name>Bad</name></location><init ref="l0"/>
<transition><source ref="l0"/><target ref="l0"/><label kind="guard">x &gt; 1 &amp;&amp; x &lt; 3</label></transition></template>
<template><name>Q</name><location id="q0"><name>Q0</name>)" +
             RATE +
             R"(</location><location id="q1"><name>Q1</name><committed/></location><location id="q2"><name>Q2</name>)" +
             RATE + R"(</location><init ref="q0"/>
<transition><source ref="q0"/><target ref="q1"/></transition><transition><source ref="q1"/><target ref="q2"/></transition>
<transition><source ref="q2"/><target ref="q2"/></transition></template>)",
         "system P, Q;"),
     "P.Bad"},
    {"the decision-diagram store offered P's loop only until its federation's first member ended (x = 1), "
     "though the winning region goes on to x = 5, and runs stopped at a time-lock at the bound",
     game(
         "clock y; int[0,3] v = 3;",
         R"(<template><name>P</name><location id="l"><name>L</name><label kind="invariant">x &lt;= 5</label>)" +
             std::string(RATE) + R"(</location><location id="bad"><name>Bad</name>)" + RATE +
             R"(</location><init ref="l"/>
<transition><source ref="l"/><target ref="l"/><label kind="guard">x &gt;= 2</label><label kind="assignment">x = 0</label></transition></template>
<template><name>Q</name><location id="q0"><name>Q0</name>)" +
             RATE +
             R"(</location><location id="q1"><name>Q1</name><label kind="exponentialrate">3</label></location><init ref="q0"/>
<transition controllable="false"><source ref="q0"/><target ref="q1"/></transition>
<transition><source ref="q1"/><target ref="q0"/><label kind="guard">y &gt;= 1</label><label kind="assignment">v = 2</label></transition></template>)",
         "system P, Q;"),
     "P.Bad"},
    {"an output from an urgent location, which a receiver guarded y < 5 joins, was played by the window of "
     "its transition without the receiver (5 <= y): the play looped round the other process's edge without "
     "time, Zeno behaviour",
     game("clock y; broadcast chan b;",
          std::string(R"(<template><name>P0</name><location id="l0"><name>L0</name>)") + RATE +
              R"(</location><location id="bad"><name>Bad</name>)" + RATE + R"(</location><init ref="l0"/>
<transition><source ref="l0"/><target ref="l0"/></transition></template>
<template><name>P1</name><location id="l0"><name>L0</name>)" +
              RATE + R"(</location><location id="u"><name>U</name><urgent/></location><init ref="l0"/>
<transition><source ref="l0"/><target ref="u"/></transition>
<transition><source ref="u"/><target ref="l0"/><label kind="synchronisation">b!</label></transition></template>
<template><name>P2</name><location id="r0"><name>R0</name>)" +
              RATE + R"(</location><location id="r1"><name>R1</name>)" + RATE + R"(</location><init ref="r0"/>
<transition><source ref="r0"/><target ref="r1"/><label kind="guard">y &lt; 5</label><label kind="synchronisation">b?</label></transition></template>)",
          "system P0, P1, P2;"),
     "P0.Bad"},
};

// The reply to the query, or the text of the error it stopped with.
std::variant<protocol::Result, std::string> asked(engine_session& session, const std::string& query)
{
    try {
        return session.check_query(query);
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

// Each store and seed 1 to seeds: a session on the model (with the further options given) in
// which "strategy S = control: " + objective is won, handed to check with a text naming the
// game, the store and the seed. A model that does not load or a game that is not won fails the
// test.
void forEachWonGame(const std::string& what, const std::string& xml, const std::string& objective,
                    const std::function<void(engine_session&, const std::string&)>& check, int seeds = 10,
                    const std::string& options = "")
{
    for (const int store : {0, 1}) {
        for (int seed = 1; seed <= seeds; ++seed) {
            const std::string where = what + "; store " + std::to_string(store) + ", seed " + std::to_string(seed);
            engine_session session;
            session.reset_options("--seed " + std::to_string(seed) + " --strategy-store " + std::to_string(store) +
                                  options);
            const QORL::Document& document = session.new_system(xml);
            ASSERT_TRUE(document.errors.empty()) << document.errors.front().message;
            const protocol::Result solved = session.check_query("strategy S = control: " + objective);
            ASSERT_EQ(0, std::get<protocol::SymResult>(solved).status) << where;
            check(session, where);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

// The runs of a statistical query, which must answer without stopping at an error.
std::shared_ptr<const protocol::SMCResult> runsOf(engine_session& session, const std::string& query,
                                                  const std::string& where)
{
    // The reply is kept as long as the result handed out.
    const auto reply = std::make_shared<const std::variant<protocol::Result, std::string>>(asked(session, query));
    if (const std::string* error = std::get_if<std::string>(reply.get())) {
        ADD_FAILURE() << where << ": " << query << " stops: " << *error;
        return nullptr;
    }
    const auto* runs = std::get_if<protocol::SMCResult>(&std::get<protocol::Result>(*reply));
    EXPECT_NE(nullptr, runs) << where << ": " << query;
    return runs != nullptr ? std::shared_ptr<const protocol::SMCResult>(reply, runs) : nullptr;
}

// The runs of a statistical query under S reach its goal almost always (the interval from
// 0.95 up) or almost never (up to 0.05).
void expectAlmostAlways(engine_session& session, const std::string& query, const std::string& where)
{
    const std::shared_ptr<const protocol::SMCResult> runs = runsOf(session, query, where);
    ASSERT_NE(nullptr, runs);
    EXPECT_GE(runs->interval.lower, 0.95) << where << ": " << query << ": " << runs->result;
}

void expectAlmostNever(engine_session& session, const std::string& query, const std::string& where)
{
    const std::shared_ptr<const protocol::SMCResult> runs = runsOf(session, query, where);
    ASSERT_NE(nullptr, runs);
    EXPECT_LE(runs->interval.upper, 0.05) << where << ": " << query << ": " << runs->result;
}

// The checker's verdict under S: 0 true, 1 false.
int32_t verdictUnderS(engine_session& session, const std::string& formula)
{
    return std::get<protocol::SymResult>(session.check_query("E<> " + formula + " under S")).status;
}

TEST(GameStrategyRuns, WonSafetyStrategiesArePlayedToTheTimeBoundInBothStores)
{
    for (const PlayedGame& played : PLAYED) {
        const std::string bad = played.bad;
        forEachWonGame(played.what, played.xml, "A[] !" + bad, [&](engine_session& session, const std::string& where) {
            ASSERT_NE(nullptr, runsOf(session, "simulate[<=20; 5]{" + bad + "} under S", where));
            std::shared_ptr<const protocol::SMCResult> runs =
                runsOf(session, "Pr[<=20](<> " + bad + ") under S", where);
            ASSERT_NE(nullptr, runs);
            EXPECT_EQ(0.0, runs->interval.lower) << where;
            EXPECT_LE(runs->interval.upper, 0.05) << where << ": " << runs->result;
        });
    }
}

// P1 moves to the urgent L1 within x <= 1; there the opponent moves (back to L0, or on to the
// goal L2), and the controller's way back needs x >= 1. At x < 1 in L1 only the opponent can
// move, a state the strategy wins and has no move for: the federation store stopped there
// with "Strategies only work from winning states.". Both stores play on, as the checker's
// verdicts under the strategy say: x never reaches 2 under the Büchi strategy (runs meet its
// bound 1 within rounding), and the goal L2
// is reached at once under the reachability strategy.
TEST(GameStrategyRuns, StatesOnlyTheOpponentLeavesArePlayedOnInBothStores)
{
    const auto model = [](const char* opponentTarget) {
        return game(
            "",
            std::string(R"(<template><name>P1</name><location id="b0"><name>L0</name>)") + RATE +
                R"(</location><location id="b1"><name>L1</name><label kind="invariant">x &lt;= 1</label><urgent/></location>
<location id="b2"><name>L2</name>)" +
                RATE + R"(</location><init ref="b0"/>
<transition><source ref="b0"/><target ref="b1"/></transition>
<transition controllable="false"><source ref="b1"/><target ref=")" +
                opponentTarget + R"("/></transition>
<transition><source ref="b1"/><target ref="b0"/><label kind="guard">x &gt;= 1</label><label kind="assignment">x = 0</label></transition></template>)",
            "system P1;");
    };
    forEachWonGame("Büchi", model("b0"), "A[] A<> P1.L0", [](engine_session& session, const std::string& where) {
        ASSERT_EQ(1, verdictUnderS(session, "x >= 2")) << where;
        ASSERT_NE(nullptr, runsOf(session, "simulate[<=10; 5]{x} under S", where));
        expectAlmostNever(session, "Pr[<=10](<> x >= 2) under S", where);
    });
    forEachWonGame("reachability", model("b2"), "A<> P1.L2", [](engine_session& session, const std::string& where) {
        ASSERT_NE(nullptr, runsOf(session, "simulate[<=10; 5]{x} under S", where));
        expectAlmostAlways(session, "Pr[<=10](<> P1.L2) under S", where);
    });
}

// The controller wins only by moving without end before x reaches 1: P1 must keep z below 2
// (P0 moves to L1 once z >= 2), and only its way to L2 resets z, while in L2 from x >= 1 the
// opponent moves P1 to the sink L1. The strategy's region ends at the strict bound x < 1, and
// its moves came ever closer to it until a delay snapped x onto 1: the federation store then
// stopped with "Strategies only work from winning states." and the run passed through states
// the checker under the strategy never reaches. Runs must stop short of the bound, as Zeno
// behaviour, the only way this strategy wins.
TEST(GameStrategyRuns, AStrategyThatWinsByMovingWithoutEndStopsShortOfItsStrictBound)
{
    const std::string model =
        game("clock y, z; broadcast chan a;",
             std::string(R"(<template><name>P0</name><location id="p0"><name>L0</name>)") + RATE +
                 R"(</location><location id="p1"><name>L1</name><label kind="invariant">y &gt;= 2</label></location>
<init ref="p0"/><transition controllable="false"><source ref="p0"/><target ref="p1"/><label kind="synchronisation">a!</label><label kind="assignment">y = z</label></transition></template>
<template><name>P1</name><location id="q0"><name>L0</name>)" +
                 RATE + R"(</location><location id="q1"><name>L1</name></location>
<location id="q2"><name>L2</name><label kind="invariant">y &lt;= 3</label></location><init ref="q0"/>
<transition><source ref="q0"/><target ref="q2"/><label kind="assignment">z = 0</label></transition>
<transition><source ref="q2"/><target ref="q0"/></transition>
<transition controllable="false"><source ref="q2"/><target ref="q1"/><label kind="guard">x &gt;= 1</label><label kind="assignment">y = z</label></transition>
<transition controllable="false"><source ref="q2"/><target ref="q0"/><label kind="guard">z &lt;= 2 &amp;&amp; x &gt;= 1</label><label kind="synchronisation">a!</label><label kind="assignment">x = 0</label></transition>
<transition controllable="false"><source ref="q2"/><target ref="q2"/><label kind="guard">y &gt;= 2</label><label kind="assignment">y = 0</label></transition></template>)",
             "system P0, P1;");
    // Each stop takes the Zeno detector's 100,000 moves: three seeds a store.
    forEachWonGame(
        "moves without end", model, "A[] !P0.L1",
        [](engine_session& session, const std::string& where) {
            ASSERT_EQ(1, verdictUnderS(session, "x >= 1")) << where;
            ASSERT_EQ(1, verdictUnderS(session, "P0.L1")) << where;
            const auto reply = asked(session, "Pr[<=20](<> P0.L1) under S");
            const std::string* error = std::get_if<std::string>(&reply);
            ASSERT_NE(nullptr, error) << where << ": the runs answered without stopping";
            EXPECT_NE(std::string::npos, error->find("Probably Zeno behavior")) << where << ": " << *error;
        },
        3);
}

// P2's move sends on an urgent channel, enabled at once, so the model lets no time pass
// before it; P0 may move to Bad (safety: the controller avoids it) or to the goal L1
// (reachability). The checker under the strategy finds no valuation with x > 0 in P2.L0, and
// the runs never let time pass there either. The safety strategy takes the output at once
// rather than wait a drawn delay (its winning region lets time pass). The reachability
// strategy may meet its goal first and then propose nothing: the output is taken at once, as
// in a run without a strategy, rather than a time-lock the model does not have.
TEST(GameStrategyRuns, AnUrgentOutputLetsNoTimePassUnderAStrategy)
{
    const auto model = [](const char* target, const char* invariant) {
        return game("urgent broadcast chan b;",
                    std::string(R"(<template><name>P0</name><location id="a0"><name>L0</name>)") + RATE +
                        R"(</location><location id="a1"><name>)" + target + "</name>" + RATE +
                        R"(</location><init ref="a0"/>
<transition><source ref="a0"/><target ref="a1"/></transition></template>
<template><name>P2</name><location id="c0"><name>L0</name>)" +
                        invariant + R"(</location><location id="c1"><name>L1</name>)" + RATE +
                        R"(</location><init ref="c0"/>
<transition><source ref="c0"/><target ref="c1"/><label kind="synchronisation">b!</label></transition></template>)",
                    "system P0, P2;");
    };
    const auto check = [](engine_session& session, const std::string& where) {
        ASSERT_EQ(1, verdictUnderS(session, "P2.L0 && x > 0")) << where;
        for (const char* query : {"Pr[<=5](<> P2.L0 && x > 0) under S", "Pr[<=5](<> P2.L0 && x > 0)"}) {
            const auto reply = asked(session, query);
            if (const std::string* error = std::get_if<std::string>(&reply)) {
                ADD_FAILURE() << where << ", " << query << ": " << *error;
                continue;
            }
            const auto* runs = std::get_if<protocol::SMCResult>(&std::get<protocol::Result>(reply));
            ASSERT_NE(nullptr, runs) << where << ", " << query;
            EXPECT_EQ(0.0, runs->interval.lower) << where << ", " << query;
            EXPECT_LE(runs->interval.upper, 0.05) << where << ", " << query << ": " << runs->result;
        }
    };
    forEachWonGame("safety", model("Bad", RATE), "A[] !P0.Bad", check);
    forEachWonGame("reachability", model("L1", R"(<label kind="invariant">x &lt;= 4</label>)"), "A<> P0.L1", check);
}

// After the goal P0.L1 (its move sets v = 1) the reachability strategy proposes nothing, and
// P2's edge, guarded v == 1, is taken where no time may pass: at once where it sends on an
// urgent channel, at x = 4 where it ends P2.L0's invariant. Runs take it there, and the checker
// under the strategy lets it go there too: it reaches P2.L1 (it did not), and at the bound only
// at x = 4, as the runs do.
TEST(GameStrategyRuns, TheCheckerUnderAStrategyGoesOnAfterItsGoalAsTheRunsDo)
{
    struct Variant
    {
        const char* what;
        const char* channel;
        const char* sync;
        // P2 moves at its invariant's bound only.
        bool atBound;
    };
    const Variant variants[] = {
        {"an urgent output guarded v == 1", "urgent broadcast chan b;", R"(<label kind="synchronisation">b!</label>)",
         false},
        {"an edge guarded v == 1 at P2.L0's bound x <= 4", "", "", true},
    };
    for (const Variant& variant : variants) {
        const std::string xml = game(std::string(variant.channel) + " int v = 0;",
                                     std::string(R"(<template><name>P0</name><location id="a0"><name>L0</name>)") +
                                         RATE + R"(</location><location id="a1"><name>L1</name>)" + RATE +
                                         R"(</location><init ref="a0"/>
<transition><source ref="a0"/><target ref="a1"/><label kind="assignment">v = 1</label></transition></template>
<template><name>P2</name><location id="c0"><name>L0</name><label kind="invariant">x &lt;= 4</label></location>
<location id="c1"><name>L1</name>)" + RATE +
                                         R"(</location><init ref="c0"/>
<transition><source ref="c0"/><target ref="c1"/><label kind="guard">v == 1</label>)" +
                                         variant.sync + "</transition></template>",
                                     "system P0, P2;");
        forEachWonGame(variant.what, xml, "A<> P0.L1", [&](engine_session& session, const std::string& where) {
            ASSERT_EQ(0, verdictUnderS(session, "P2.L1")) << where;
            expectAlmostAlways(session, "Pr[<=5](<> P2.L1) under S", where);
            // Past the goal the strategy has no record, and time passes as without it.
            ASSERT_EQ(0, verdictUnderS(session, "P2.L1 && x > 4")) << where;
            expectAlmostAlways(session, "Pr[<=5](<> P2.L1 && x > 4) under S", where);
            if (!variant.atBound) return;
            ASSERT_EQ(1, verdictUnderS(session, "P2.L1 && x < 4")) << where;
            expectAlmostNever(session, "Pr[<=5](<> P2.L1 && x < 4) under S", where);
        });
    }
}

// Before the goal C.Goal (guarded v == 1) the opponent O must leave its urgent L0 (setting
// v = 1) while C waits: no time may pass and the strategy proposes nothing, yet O acts, so the
// runs keep the strategy and never take C's edge to Bad. The checker under the strategy must
// not let that edge go there either (it did, and reached Bad).
TEST(GameStrategyRuns, TheCheckerUnderAStrategyWaitsForTheOpponentBeforeItsGoal)
{
    const std::string xml =
        game("int v = 0;",
             std::string(R"(<template><name>C</name><location id="l0"><name>L0</name>)") + RATE +
                 R"(</location><location id="goal"><name>Goal</name>)" + RATE +
                 R"(</location><location id="bad"><name>Bad</name>)" + RATE + R"(</location><init ref="l0"/>
<transition><source ref="l0"/><target ref="goal"/><label kind="guard">v == 1</label></transition>
<transition><source ref="l0"/><target ref="bad"/></transition></template>
<template><name>O</name><location id="o0"><name>L0</name><urgent/></location><location id="o1"><name>L1</name>)" +
                 RATE + R"(</location><init ref="o0"/>
<transition controllable="false"><source ref="o0"/><target ref="o1"/><label kind="assignment">v = 1</label></transition></template>)",
             "system C, O;");
    forEachWonGame(
        "an opponent in an urgent location", xml, "A<> C.Goal", [&](engine_session& session, const std::string& where) {
            ASSERT_EQ(1, verdictUnderS(session, "C.Bad")) << where;
            ASSERT_EQ(0, std::get<protocol::SymResult>(session.check_query("A[] !C.Bad under S")).status) << where;
            expectAlmostNever(session, "Pr[<=5](<> C.Bad) under S", where);
            expectAlmostAlways(session, "Pr[<=20](<> C.Goal) under S", where);
        });
}

// The checker under a reachability strategy and the runs under it, on the game where P2's
// move is an output on an urgent broadcast channel (enabled at once, or once P0's move has set
// v = 1), and on one whose winning move is guarded by an upper bound alone. What runs reach the
// checker finds, and what it finds unreachable no run reaches; the verdicts, worked out by
// hand, are the same in both stores, which keep the same strategy.
// - Before its move to P0.L1 the strategy waits over its winning region (x <= 4), in the runs
//   of both stores: the decision-diagram store's exploration let time pass only where its
//   state had a wait entry, none here, and found P0.L0 && x > 0 unreachable.
// - U's move to Goal needs x <= 1, which U is entered with; lower/upper extrapolation freed x
//   in U, whose constants have no lower bound, and the exploration took U -> Bad where x > 1,
//   where the strategy has no entry and no time may pass.
TEST(GameStrategyRuns, TheCheckerUnderAStrategyFindsWhatItsRunsReach)
{
    const std::string output =
        std::string(R"(<template><name>P2</name><location id="c0"><name>L0</name>)") +
        R"(<label kind="invariant">x &lt;= 4</label></location><location id="c1"><name>L1</name>)" + RATE +
        R"(</location><init ref="c0"/><transition><source ref="c0"/><target ref="c1"/>)";
    const auto urgentOutput = [&](bool guarded) {
        return game(std::string("urgent broadcast chan b;") + (guarded ? " int v = 0;" : ""),
                    std::string(R"(<template><name>P0</name><location id="a0"><name>L0</name>)") + RATE +
                        R"(</location><location id="a1"><name>L1</name>)" + RATE +
                        R"(</location><init ref="a0"/><transition><source ref="a0"/><target ref="a1"/>)" +
                        (guarded ? R"(<label kind="assignment">v = 1</label>)" : "") + "</transition></template>" +
                        output + (guarded ? R"(<label kind="guard">v == 1</label>)" : "") +
                        R"(<label kind="synchronisation">b!</label></transition></template>)",
                    "system P0, P2;");
    };
    const std::string upperBoundOnly = game(
        "",
        std::string(R"(<template><name>P</name><location id="l0"><name>L0</name>)") +
            R"(<label kind="invariant">x &lt;= 1</label></location><location id="u"><name>U</name><urgent/></location>
<location id="g"><name>Goal</name>)" +
            RATE + R"(</location><location id="b"><name>Bad</name>)" + RATE +
            R"(</location><init ref="l0"/><transition><source ref="l0"/><target ref="u"/></transition>
<transition><source ref="u"/><target ref="g"/><label kind="guard">x &lt;= 1</label></transition>
<transition><source ref="u"/><target ref="b"/></transition></template>)",
        "system P;");
    struct Reach
    {
        const char* state;
        bool reachable;
    };
    struct Case
    {
        const char* what;
        std::string xml;
        const char* objective;
        std::vector<Reach> states;
    };
    const Case cases[] = {
        {"an urgent output",
         urgentOutput(false),
         "A<> P0.L1",
         {{"P2.L0 && x > 0", false}, {"P0.L1 && P2.L0", true}, {"P0.L1 && P2.L1 && x > 0", true}}},
        {"an urgent output guarded v == 1",
         urgentOutput(true),
         "A<> P0.L1",
         {{"P0.L0 && x > 0", true},
          {"P0.L1 && P2.L0 && x > 0", true},
          {"P0.L1 && P2.L0 && x > 4", false},
          {"P0.L0 && P2.L1", false}}},
        {"a move guarded by an upper bound from an urgent location",
         upperBoundOnly,
         "A<> P.Goal",
         {{"P.Bad", false}, {"P.Goal", true}, {"P.U && x > 1", false}}},
    };
    for (const Case& game : cases) {
        forEachWonGame(game.what, game.xml, game.objective, [&](engine_session& session, const std::string& where) {
            for (const Reach& reach : game.states) {
                EXPECT_EQ(reach.reachable ? 0 : 1, verdictUnderS(session, reach.state)) << where << ": " << reach.state;
                std::shared_ptr<const protocol::SMCResult> runs =
                    runsOf(session, std::string("Pr[<=5](<> ") + reach.state + ") under S", where);
                ASSERT_NE(nullptr, runs);
                if (!reach.reachable) {
                    EXPECT_EQ(0.0, runs->interval.lower) << where << ": " << reach.state << ": " << runs->result;
                    EXPECT_LE(runs->interval.upper, 0.05) << where << ": " << reach.state << ": " << runs->result;
                }
            }
        });
    }
}

// P's environment loops under the strict bound x < 3 until n is 40, so x ends 1e-9 before 3,
// and then resets y: x - y lies 1e-9 below 3 for good, which the checker has below 3. The
// strict invariant x - y < 3 (of P, of a broadcast receiver R) held there; the event times read it as on 3, and learning a strategy for the
// controllable B -> C (or R's W -> D) stopped with a broken invariant the model does not have.
TEST(GameStrategyRuns, ALearnedStrategyIsPlayedPastAStrictDifferenceSetAtAStrictEnd)
{
    struct Case
    {
        const char* what;
        const char* declarations;
        // B's invariant; R's template (empty: none) and the goal.
        const char* invariantOfB;
        const char* receiver;
        const char* goal;
    };
    const Case cases[] = {
        {"plain clocks", "clock x, y;", "x - y &lt; 3 &amp;&amp; x &lt;= 4", "", "P.C"},
        {"a broadcast receiver", "clock x, y; broadcast chan go;", "x &lt;= 4",
         R"(<template><name>R</name><location id="i"><name>I</name></location><location id="w"><name>W</name><label kind="invariant">x - y &lt; 3 &amp;&amp; x &lt;= 4</label></location><location id="d"><name>D</name></location><init ref="i"/>
<transition><source ref="i"/><target ref="w"/><label kind="synchronisation">go?</label></transition>
<transition><source ref="w"/><target ref="d"/><label kind="guard">x &gt;= 4</label></transition></template>)",
         "R.D"},
    };
    for (const Case& c : cases) {
        const bool receiver = *c.receiver != 0;
        const std::string xml =
            std::string("<nta><declaration>") + c.declarations + " int n;</declaration>" +
            R"(<template><name>P</name><location id="a"><name>A</name><label kind="invariant">x &lt; 3</label></location>)"
            R"(<location id="b"><name>B</name><label kind="invariant">)" +
            c.invariantOfB + R"(</label></location><location id="c"><name>C</name></location><init ref="a"/>
<transition controllable="false"><source ref="a"/><target ref="a"/><label kind="guard">x &gt;= 2 &amp;&amp; n &lt; 40</label><label kind="assignment">n++</label></transition>
<transition controllable="false"><source ref="a"/><target ref="b"/><label kind="guard">n &gt;= 40</label>)" +
            (receiver ? R"(<label kind="synchronisation">go!</label>)" : "") +
            R"(<label kind="assignment">y = 0</label></transition>
<transition><source ref="b"/><target ref="c"/><label kind="guard">x &gt;= 4</label></transition></template>)" +
            c.receiver + "<system>system P" + (receiver ? ", R" : "") + ";</system></nta>";
        for (const char* seed : {"--seed 1", "--seed 4"}) {
            const std::string where = std::string(c.what) + ", " + seed;
            engine_session session;
            // A short learning: its runs meet the difference as any run does.
            session.reset_options(std::string(seed) +
                                  " --good-runs 20 --total-runs 40 --max-iterations 1 --eval-runs 20");
            const QORL::Document& document = session.new_system(xml);
            ASSERT_TRUE(document.errors.empty()) << document.errors.front().message;
            const protocol::Result reached = session.check_query(std::string("E<> ") + c.goal);
            ASSERT_EQ(0, std::get<protocol::SymResult>(reached).status) << where;
            const std::string goal = c.goal;
            for (const std::string& query :
                 {"strategy S = minE(n) [<=10] {} -> {} : <> " + goal, "Pr[<=10](<> " + goal + ") under S",
                  std::string("simulate[<=10; 5]{n} under S")}) {
                const auto reply = asked(session, query);
                const std::string* error = std::get_if<std::string>(&reply);
                ASSERT_EQ(nullptr, error) << where << ": " << query << " stops: " << *error;
                if (query[0] != 'P') continue;
                const auto* runs = std::get_if<protocol::SMCResult>(&std::get<protocol::Result>(reply));
                ASSERT_NE(nullptr, runs) << where << ": " << query;
                EXPECT_GE(runs->interval.lower, 0.95) << where << ": " << runs->result;
            }
        }
    }
}

// The status of a reply, whichever kind of result it is.
int32_t statusOf(const protocol::Result& result)
{
    return std::visit(
        [](const auto& r) {
            if constexpr (std::is_base_of_v<protocol::ResultStatus, std::decay_t<decltype(r)>>) {
                return r.status;
            } else {
                return -1;
            }
        },
        result);
}

// P's environment loops under the strict bound x < 3 without resetting x until n is 40, so x
// ends at 3 - 1e-9 rounded down, where runs keep a clock off a strict bound; then P may take its
// controllable move to B. A strategy that maximises x waits for the invariant's end, which
// then lay 8e-17 ahead: no delay moves x by that much, so every run counted the wait down
// without moving x, met the same end again and stopped as Zeno behaviour, a behaviour the
// model does not have. Whatever the shape of the strict bound, learning succeeds, and the
// runs under each strategy, and without one, reach B as the checker does.
TEST(GameStrategyRuns, AStrategyWaitingForAStrictEndMovesBeforeIt)
{
    struct Case
    {
        const char* what;
        const char* declarations;
        // P's parameter list, A's invariant, the clock the loop's guard and the objective read.
        const char* parameter;
        const char* invariant;
        const char* clock;
        // A location P starts in before A ("<committed/>", "<urgent/>"; empty: none).
        const char* first;
        // The output on P's move and R's template (empty: none).
        const char* output;
        const char* receiver;
        const char* system;
        const char* goal;
    };
    const Case cases[] = {
        {"one clock", "clock x;", "", "x &lt; 3", "x", "", "", "", "system P;", "P.B"},
        {"a clock array indexed by a variable", "clock t[2]; int k = 1;", "", "t[k] &lt; 3", "t[1]", "", "", "",
         "system P;", "P.B"},
        {"a bound that is a template parameter", "clock x;", "const int bound", "x &lt; bound", "x", "", "", "",
         "Q = P(3); system Q;", "Q.B"},
        {"a committed location before the loop", "clock x;", "", "x &lt; 3", "x", "<committed/>", "", "", "system P;",
         "P.B"},
        {"an urgent location before the loop", "clock x;", "", "x &lt; 3", "x", "<urgent/>", "", "", "system P;",
         "P.B"},
        {"a guarded broadcast receiver under the same bound", "clock x; broadcast chan go;", "", "x &lt; 3", "x", "",
         R"(<label kind="synchronisation">go!</label>)",
         R"(<template><name>R</name><location id="w"><name>W</name><label kind="invariant">x &lt; 3</label></location><location id="d"><name>D</name></location><init ref="w"/>
<transition><source ref="w"/><target ref="d"/><label kind="guard">x &gt;= 2</label><label kind="synchronisation">go?</label></transition></template>)",
         "system P, R;", "R.D"},
    };
    for (const Case& c : cases) {
        const bool first = *c.first != 0;
        const std::string clock = c.clock;
        const std::string xml =
            std::string("<nta><declaration>") + c.declarations + " int n;</declaration><template><name>P</name>" +
            "<parameter>" + c.parameter + "</parameter>" +
            (first ? std::string(R"(<location id="i"><name>I</name>)") + c.first + "</location>" : "") +
            R"(<location id="a"><name>A</name><label kind="invariant">)" + c.invariant +
            R"(</label></location><location id="b"><name>B</name></location><init ref=")" + (first ? "i" : "a") +
            R"("/>)" +
            (first ? R"(<transition controllable="false"><source ref="i"/><target ref="a"/></transition>)" : "") +
            R"(<transition controllable="false"><source ref="a"/><target ref="a"/><label kind="guard">)" + clock +
            R"( &gt;= 2 &amp;&amp; n &lt; 40</label><label kind="assignment">n++</label></transition>
<transition><source ref="a"/><target ref="b"/><label kind="guard">n &gt;= 40</label>)" +
            c.output + "</transition></template>" + c.receiver + "<system>" + c.system + "</system></nta>";
        const std::string goal = c.goal;
        for (const char* seed : {"--seed 1", "--seed 4"}) {
            const std::string where = std::string(c.what) + ", " + seed;
            engine_session session;
            session.reset_options(std::string(seed) +
                                  " --good-runs 20 --total-runs 40 --max-iterations 1 --eval-runs 20");
            const QORL::Document& document = session.new_system(xml);
            ASSERT_TRUE(document.errors.empty()) << where << ": " << document.errors.front().message;
            // The checker's verdicts, which the runs below are held to: the goal is reached,
            // and only after the 40 loops.
            for (const std::string& query : {"E<> " + goal, "A[] (" + goal + " imply n == 40)"}) {
                const protocol::Result verdict = session.check_query(query);
                ASSERT_EQ(0, std::get<protocol::SymResult>(verdict).status) << where << ": " << query;
            }
            for (const char* objective : {"maxE", "minE"}) {
                const std::string learn =
                    std::string("strategy S = ") + objective + "(" + clock + ") [<=10] {} -> {} : <> " + goal;
                for (const std::string& query :
                     {learn, "Pr[<=10](<> " + goal + ") under S", "Pr[<=10]([] (" + goal + " imply n == 40)) under S",
                      "Pr[<=10](<> " + goal + ")", std::string("simulate[<=10; 5]{n} under S")}) {
                    const auto reply = asked(session, query);
                    const std::string* error = std::get_if<std::string>(&reply);
                    ASSERT_EQ(nullptr, error) << where << ": " << query << " stops: " << *error;
                    const protocol::Result& result = std::get<protocol::Result>(reply);
                    EXPECT_EQ(0, statusOf(result)) << where << ": " << query;
                    if (query[0] != 'P') continue;
                    const auto* runs = std::get_if<protocol::SMCResult>(&result);
                    ASSERT_NE(nullptr, runs) << where << ": " << query;
                    EXPECT_GE(runs->interval.lower, 0.95) << where << ": " << query << ": " << runs->result;
                }
            }
        }
    }
}

// P's controllable move L0 -> L1 copies clocks, L1's invariant c[1] >= 3 bounds the copy from
// below, and the opponent Q resets x at times of its own, so that x and c[1] differ. No run can
// lose the safety game A[] !P.Bad. A clock copied onto itself (c[1] = c[1] in any spelling: a
// function with reference parameters, indices equal at run time, a select, a template
// parameter) was freed by the strategy's step back, so both stores offered the move where
// c[1] < 3 and every run under S stopped at "Reached state with invalid invariant". The
// checker is the oracle: no state of L1 with c[1] < 3, L1 reached under S exactly where it is
// reached without S, and runs (under S, under strategies learned plainly and under S, without
// one) that answer without an error, never enter L1 below c[1] = 3 and reach L1 where it is
// reachable. Where the only bound to wait for is L1's invariant (c[1] = x), the learner once
// dropped the move and found no strategy.
TEST(GameStrategyRuns, AStrategyMovesIntoALowerBoundOnlyWhereACopiedClockMeetsIt)
{
    const std::string declarations =
        "clock y; clock c[2]; int i = 1, j = 1; broadcast chan b; "
        "void cp(clock &amp;d, clock &amp;e) { d = e; } void all() { for (k : int[0,1]) c[k] = c[k]; }";
    const std::string lowerBound = R"(<label kind="invariant">c[1] &gt;= 3</label>)";
    const std::string opponent =
        std::string(R"(<template><name>Q</name><location id="q0"><name>Q0</name>)") + RATE +
        R"(</location><init ref="q0"/><transition controllable="false"><source ref="q0"/><target ref="q0"/><label kind="assignment">x = 0</label></transition></template>)";
    struct Form
    {
        // The move's labels (select, assignment); the template's parameter and the system's
        // instantiation; a location P starts in before L0 ("committed", "urgent"; empty: none).
        const char* labels;
        const char* parameter;
        const char* instance;
        const char* first;
    };
    const auto mover = [&](const Form& f) {
        const std::string first = f.first;
        const std::string start =
            first.empty() ? ""
                          : std::string(R"(<location id="i"><name>I</name>)") + RATE + "<" + first + "/></location>";
        return game(declarations,
                    "<template><name>T</name><parameter>" + std::string(f.parameter) + "</parameter>" + start +
                        R"(<location id="l0"><name>L0</name>)" + RATE +
                        R"(</location><location id="l1"><name>L1</name>)" + lowerBound +
                        R"(</location><location id="bad"><name>Bad</name>)" + RATE + R"(</location><init ref=")" +
                        (first.empty() ? "l0" : "i") + R"("/>)" +
                        (first.empty()
                             ? ""
                             : R"(<transition controllable="false"><source ref="i"/><target ref="l0"/></transition>)") +
                        R"(<transition><source ref="l0"/><target ref="l1"/>)" + f.labels + "</transition></template>" +
                        opponent,
                    std::string(f.instance) + " system P, Q;");
    };
    const auto assign = [](const char* update) {
        return std::string(R"(<label kind="assignment">)") + update + "</label>";
    };
    // The copy on a broadcast receiver, whose guard reads a clock, instead of on P's move.
    const std::string receiver =
        game(declarations,
             std::string(R"(<template><name>T</name><location id="l0"><name>L0</name>)") + RATE +
                 R"(</location><location id="l1"><name>L1</name>)" + RATE +
                 R"(</location><location id="bad"><name>Bad</name>)" + RATE + R"(</location><init ref="l0"/>
<transition><source ref="l0"/><target ref="l1"/><label kind="synchronisation">b!</label></transition></template>
<template><name>R</name><location id="r0"><name>R0</name>)" +
                 RATE + R"(</location><location id="r1"><name>R1</name>)" + lowerBound + R"(</location><init ref="r0"/>
<transition><source ref="r0"/><target ref="r1"/><label kind="guard">y &gt;= 0</label><label kind="synchronisation">b?</label><label kind="assignment">c[1] = c[1]</label></transition></template>)" +
                 opponent,
             "P = T(); system P, R, Q;");
    struct Case
    {
        const char* what;
        std::string xml;
        const char* goal;
    };
    const std::string selfCopy = assign("c[1] = c[1]");
    const Case cases[] = {
        {"c[1] = c[1]", mover({selfCopy.c_str(), "", "P = T();", ""}), "P.L1"},
        {"cp(c[1], c[1])", mover({assign("cp(c[1], c[1])").c_str(), "", "P = T();", ""}), "P.L1"},
        {"cp(c[(3) % 2], c[(3) % 2])", mover({assign("cp(c[(3) % 2], c[(3) % 2])").c_str(), "", "P = T();", ""}),
         "P.L1"},
        {"c[i] = c[j], i == j", mover({assign("c[i] = c[j]").c_str(), "", "P = T();", ""}), "P.L1"},
        {"cp(c[i], c[j]), i == j", mover({assign("cp(c[i], c[j])").c_str(), "", "P = T();", ""}), "P.L1"},
        {"select k, c[k] = c[1]",
         mover({(R"(<label kind="select">k : int[0,1]</label>)" + assign("c[k] = c[1]")).c_str(), "", "P = T();", ""}),
         "P.L1"},
        {"a loop copying each clock onto itself", mover({assign("all()").c_str(), "", "P = T();", ""}), "P.L1"},
        {"a template parameter as the index", mover({assign("cp(c[p], c[p])").c_str(), "const int p", "P = T(1);", ""}),
         "P.L1"},
        {"after a committed location", mover({selfCopy.c_str(), "", "P = T();", "committed"}), "P.L1"},
        {"after an urgent location", mover({selfCopy.c_str(), "", "P = T();", "urgent"}), "P.L1"},
        {"a guarded broadcast receiver", receiver, "R.R1"},
        {"y = c[1], c[1] = y", mover({assign("y = c[1], c[1] = y").c_str(), "", "P = T();", ""}), "P.L1"},
        {"no update", mover({"", "", "P = T();", ""}), "P.L1"},
        {"c[1] = 0, c[1] = c[1] (L1 unreachable)", mover({assign("c[1] = 0, c[1] = c[1]").c_str(), "", "P = T();", ""}),
         "P.L1"},
        {"c[1] = x", mover({assign("c[1] = x").c_str(), "", "P = T();", ""}), "P.L1"},
        {"c[1] = c[1], c[0] = x, c[1] = c[0]",
         mover({assign("c[1] = c[1], c[0] = x, c[1] = c[0]").c_str(), "", "P = T();", ""}), "P.L1"},
    };
    for (const Case& c : cases) {
        const std::string goal = c.goal;
        bool reachable = false;
        {
            engine_session session;
            const QORL::Document& document = session.new_system(c.xml);
            ASSERT_TRUE(document.errors.empty()) << c.what << ": " << document.errors.front().message;
            ASSERT_EQ(1, std::get<protocol::SymResult>(session.check_query("E<> " + goal + " && c[1] < 3")).status)
                << c.what;
            reachable = std::get<protocol::SymResult>(session.check_query("E<> " + goal)).status == 0;
        }
        forEachWonGame(
            c.what, c.xml, "A[] !P.Bad",
            [&](engine_session& session, const std::string& where) {
                ASSERT_EQ(1, verdictUnderS(session, goal + " && c[1] < 3")) << where;
                ASSERT_EQ(reachable ? 0 : 1, verdictUnderS(session, goal)) << where;
                ASSERT_NE(nullptr, runsOf(session, "simulate[<=10; 5]{c[1]} under S", where));
                // The least probability plain runs reach the goal with.
                double plainLower = 0.0;
                for (const std::string& query : {"Pr[<=10](<> " + goal + ") under S", "Pr[<=10](<> " + goal + ")"}) {
                    std::shared_ptr<const protocol::SMCResult> runs = runsOf(session, query, where);
                    ASSERT_NE(nullptr, runs) << query;
                    plainLower = runs->interval.lower;
                    if (reachable) {
                        EXPECT_GT(runs->interval.upper, 0.05) << where << ": " << query << ": " << runs->result;
                    } else {
                        EXPECT_LE(runs->interval.upper, 0.05) << where << ": " << query << ": " << runs->result;
                    }
                }
                // A short learning, plain and under S: where L1 is reachable it learns a strategy
                // whose runs reach it, never below the bound, at least as often as plain runs (it
                // waits for c[1] to meet the bound); where it is not, it says so. minE(c[1])
                // rewards the earliest move: with no features every state is one key, minE(x)
                // pays the wait for Q's reset of x in all of them, and the learned strategy never
                // moves ("Learning found no strategy that reaches the goal").
                for (const char* under : {"", " under S"}) {
                    const std::string learn = "strategy L = minE(c[1]) [<=10] {} -> {} : <> " + goal + under;
                    const auto reply = asked(session, learn);
                    const std::string* error = std::get_if<std::string>(&reply);
                    ASSERT_EQ(nullptr, error) << where << ": " << learn << " stops: " << *error;
                    ASSERT_EQ(reachable ? 0 : 1, statusOf(std::get<protocol::Result>(reply))) << where << ": " << learn;
                    if (!reachable) continue;
                    ASSERT_NE(nullptr, runsOf(session, "simulate[<=10; 5]{c[1]} under L", where)) << learn;
                    for (const bool below : {false, true}) {
                        const std::string query = "Pr[<=10](<> " + goal + (below ? " && c[1] < 3" : "") + ") under L";
                        std::shared_ptr<const protocol::SMCResult> runs = runsOf(session, query, where);
                        ASSERT_NE(nullptr, runs) << learn << ": " << query;
                        if (below) {
                            EXPECT_EQ(0.0, runs->interval.lower) << where << ": " << learn << ": " << query;
                            EXPECT_LE(runs->interval.upper, 0.05) << where << ": " << learn << ": " << query;
                        } else {
                            EXPECT_GT(runs->interval.upper, 0.05)
                                << where << ": " << learn << ": " << query << ": " << runs->result;
                            EXPECT_GE(runs->interval.upper, plainLower)
                                << where << ": " << learn << ": " << query << ": " << runs->result;
                        }
                    }
                }
            },
            2, " --good-runs 20 --total-runs 40 --max-iterations 1 --eval-runs 20");
    }
}

}  // namespace
