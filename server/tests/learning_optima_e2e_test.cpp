// End to end: what every learning method learns on small games whose optima a dynamic
// program in this test computes exactly, through the real tolmar-server with a fixed seed.
// Each session learns minE, maxE, minPr and maxPr strategies of one game with one method and
// estimates their outcome under the learned strategy; one table says, per game and objective,
// how close to the optimum an estimate must come and which methods must get there. Every
// session's estimates and gaps are printed, those of the methods not expected to meet a row
// too (the table of what each method learns).
//
// The games (the dynamic program of each is beside it):
// - "branch": from S, action a enters a branch point that sets cost to 1 or 10 with equal
//   weights, action b sets cost to 4. A learner that counts a once per branch prefers a.
// - "point": the opponent leaves Init at a uniform time y in [0, 10] (x <= 10 there); from
//   S, action a sets c = y and action b c = 10 - y. The naive cloud (method 3) ignores points
//   by design: it is held to the optimum of a strategy blind to y.
// - "one step": a sets cost to 2 or 12 with even odds, b to 5: a gamble against a safe move.
// - "two stages": a (cost + 1) leads to S2 or to G with even odds, b adds 2; in S2, c adds 5
//   and d 2 or 10 with even odds. maxE takes a, then d.
// - "waiting": the opponent may leave L0 (x <= 4) at a uniform time with cost 3; the
//   controller's own edge costs 15. minE waits.
// - "clock choice": the opponent leaves Init at a uniform time y in [0, 10]; from S, a costs
//   y^2 / 10 and b costs 5.
// - "deadline": in L (x <= 4) the opponent may leave at a uniform time with cost 5, b costs
//   4 at any time, a costs 1 from x = 2 on: minE waits and takes a at 2, maxE waits for the
//   opponent.
// - "opening": both edges of L0 (x <= 6) open at x = 2, a setting c = x and b c = 5: a
//   strategy must wait for them, as no strategy could before runs were kept from the
//   invariant's end; maxE waits on to the invariant's end and takes a there (c = 6), as no
//   strategy could while waiting beside open edges was offered only for an opponent.
// - "outwait": in L, which no invariant bounds (rate 1), the opponent leaves at an
//   exponential time with cost 10; a (x >= 1) costs 3 and b (x >= 2) costs 1. maxE waits for
//   the opponent, as no strategy could while waiting was offered only under invariants;
//   minE takes a at 1.
// - "cheap": in L0 (x <= 4) the controller's own edges alone: one opening at x = 3 costs 2,
//   the other 18 at any time. minE waits for the cheap one, with no opponent to wait for.
// - "risky_wait", "clock_wait": in L (x <= 3) the opponent leaves at a uniform time with cost
//   10, b costs 6 (8) at any time, a opens at x = 1 costing 2 (3 x): minE waits at x = 0,
//   risking the opponent's 10 in a third of the runs, and takes a at x = 1.
// - "exponential_wait": the same against an opponent that leaves at an exponential time
//   (cost 8), a costs 1 from x = 1 on, b 7.
// - "exp_window": an opponent leaving at an exponential time sets a flag that closes the
//   cheap edge (2, from x = 1) and opens one of cost 7; another costs 5 from x = 4. minE
//   takes the cheap edge where it opens, or after the opponent waits for the 5.
// - "exp_flag_deadline": the opponent's flag opens an edge of cost 1; 4 from x = 3, 3 at any
//   time. maxE waits for the 4 whatever the opponent does; minE waits for the opponent.
// - "three_thresholds": in L (x <= 6) the opponent leaves at a uniform time from x = 3 with
//   cost 12; the controller's edges cost 7 at any time, 3 from x = 4 and 20 from x = 5. maxE
//   waits and takes the 20 where it opens, as no cloud did while the wait taken at the many
//   earlier decisions outweighed it there; minE waits for the 3.
// - "flag_deadline": an opponent leaving A (y <= 8) at a uniform time sets a flag that opens
//   an edge of cost 1; in W (x <= 6) another costs 5 from x = 3, a third 9 at any time.
//   minE waits for the opponent and takes the 5 where the invariant ends, as no cloud did
//   while that last decision, dearer than the waits before it, fell into their worse half.
// - "lb_target": in L (x <= 4) the opponent leaves at a uniform time from x = 2 with cost 9;
//   the controller's unguarded edges cost 6 to G or lead to M, whose invariant x >= 3 lets a
//   run in from x = 3 only and whose exit costs 1. minE waits and enters M where its
//   invariant opens it, as no strategy could while the learner listed only guards' openings.
// - "receiver_join": the same game where S's output b! to G costs 6 alone, and a receiver,
//   whose guard x >= 1 opens before the invariant x >= 3 of the location it enters, joins it
//   from x = 3 on and takes 5 off: minE waits and sends where the receiver joins, as no
//   strategy could while an output open at once was never waited for.
//
// The clouds (methods 0-3) imitate the best runs (learning/README.md says what they cannot
// learn). The sessions restart a learner that stopped improving sooner and more often than
// by default, and evaluate with more runs. The estimates are statistical: the tolerances
// leave room for their spread, never for the wrong move.
#include "session_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

namespace learning_optima_e2e_test {
namespace {

using session_runner::quit;
using session_runner::request;
using session_runner::run_session;

// The dynamic program: decisions whose moves lead, with probabilities, to costs added and to
// further decisions; a game is acyclic, its decision 0 the start.
struct Outcome
{
    double probability;
    double cost;
    int next;  // -1: the goal
};
using Move = std::vector<Outcome>;
using Decisions = std::vector<std::vector<Move>>;

// The best expectation of reward (the cost at the goal) from decision `at` with `cost` so far.
double best(const Decisions& game, int at, double cost, bool maximise, const std::function<double(double)>& reward)
{
    if (at < 0) {
        return reward(cost);
    }
    double result = maximise ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    for (const Move& move : game[static_cast<size_t>(at)]) {
        double value = 0;
        for (const Outcome& o : move) {
            value += o.probability * best(game, o.next, cost + o.cost, maximise, reward);
        }
        result = maximise ? std::max(result, value) : std::min(result, value);
    }
    return result;
}

struct Optima
{
    double minE, maxE, minPr, maxPr;
};

// The four optima of a game whose event is a predicate on the cost at the goal.
Optima optima(const Decisions& game, const std::function<bool(double)>& event)
{
    const auto cost = [](double c) { return c; };
    const auto happens = [&](double c) { return event(c) ? 1.0 : 0.0; };
    return {best(game, 0, 0, false, cost), best(game, 0, 0, true, cost), best(game, 0, 0, false, happens),
            best(game, 0, 0, true, happens)};
}

// A uniform draw of y in [0, 10] (midpoints of 2000 cells), then a choice between costs a(y)
// and b(y); blind: the choice is made before y is drawn.
Decisions drawThenChoose(const std::function<double(double)>& a, const std::function<double(double)>& b, bool blind)
{
    const int cells = 2000;
    const auto y = [&](int i) { return 10.0 * (i + 0.5) / cells; };
    if (blind) {
        Move first;
        Move second;
        for (int i = 0; i < cells; ++i) {
            first.push_back({1.0 / cells, a(y(i)), -1});
            second.push_back({1.0 / cells, b(y(i)), -1});
        }
        return {{first, second}};
    }
    Decisions game(1);
    Move draw;
    for (int i = 0; i < cells; ++i) {
        draw.push_back({1.0 / cells, 0, i + 1});
        game.push_back({{{1, a(y(i)), -1}}, {{1, b(y(i)), -1}}});
    }
    game[0].push_back(draw);
    return game;
}

struct Game
{
    const char* name;
    std::string model;
    const char* bound;
    const char* objective;
    const char* goal;
    // The event of minPr and maxPr.
    const char* event;
    Optima optimum;
    // What a strategy blind to the point variables can do; the optimum when nothing to see.
    Optima blind;
};

std::string template_model(const std::string& declarations, const std::string& body)
{
    return "<nta><declaration>" + declarations + "</declaration><template><name>P</name>" + body +
           "</template><system>system P;</system></nta>";
}

const auto equals = [](double v) { return [v](double c) { return c == v; }; };
const auto above = [](double v) { return [v](double c) { return c > v; }; };

Game branch()
{
    const Decisions dp = {{{{0.5, 1, -1}, {0.5, 10, -1}}, {{1, 4, -1}}}};
    const Optima o = optima(dp, equals(10));
    return {"branch",
            template_model("int cost;", R"(<location id="s"><name>S</name></location>
<location id="g"><name>G</name></location><branchpoint id="b"/><init ref="s"/>
<transition action="a"><source ref="s"/><target ref="b"/></transition>
<transition action="a"><source ref="b"/><target ref="g"/><label kind="assignment">cost = 1</label>
<label kind="probability">1</label></transition>
<transition action="a"><source ref="b"/><target ref="g"/><label kind="assignment">cost = 10</label>
<label kind="probability">1</label></transition>
<transition action="b"><source ref="s"/><target ref="g"/><label kind="assignment">cost = 4</label></transition>)"),
            "10",
            "cost",
            "P.G",
            "P.G && cost == 10",
            o,
            o};
}

// A game whose opponent draws y uniformly in [0, 10] before the controller chooses c = a(y) or
// c = b(y): its optima, and those of a strategy blind to y, with c > 5 as the event.
Game drawGame(const char* name, std::string model, const std::function<double(double)>& a,
              const std::function<double(double)>& b)
{
    return {name,
            std::move(model),
            "20",
            "c",
            "P.G",
            "P.G && c > 5",
            optima(drawThenChoose(a, b, false), above(5)),
            optima(drawThenChoose(a, b, true), above(5))};
}

Game point()
{
    const auto a = [](double y) { return y; };
    const auto b = [](double y) { return 10 - y; };
    return drawGame("point", template_model("clock x; double y = 0.0; double c = 0.0;", R"(
<location id="i"><name>Init</name><label kind="invariant">x &lt;= 10</label></location>
<location id="s"><name>S</name></location><location id="g"><name>G</name></location><init ref="i"/>
<transition controllable="false"><source ref="i"/><target ref="s"/><label kind="assignment">y = x</label></transition>
<transition action="a"><source ref="s"/><target ref="g"/><label kind="assignment">c = y</label></transition>
<transition action="b"><source ref="s"/><target ref="g"/><label kind="assignment">c = 10 - y</label></transition>)"),
                    a, b);
}

Game oneStep()
{
    const Decisions dp = {{{{0.5, 2, -1}, {0.5, 12, -1}}, {{1, 5, -1}}}};
    const Optima o = optima(dp, equals(12));
    return {"one_step",
            template_model("int cost;", R"(<location id="s"><name>S</name></location>
<location id="g"><name>G</name></location><branchpoint id="b"/><init ref="s"/>
<transition><source ref="s"/><target ref="b"/></transition>
<transition><source ref="b"/><target ref="g"/><label kind="assignment">cost = 2</label>
<label kind="probability">1</label></transition>
<transition><source ref="b"/><target ref="g"/><label kind="assignment">cost = 12</label>
<label kind="probability">1</label></transition>
<transition><source ref="s"/><target ref="g"/><label kind="assignment">cost = 5</label></transition>)"),
            "10",
            "cost",
            "P.G",
            "P.G && cost == 12",
            o,
            o};
}

Game twoStages()
{
    // S: a (+1) to S2 or G, b (+2); S2: c (+5), d (+2 or +10).
    const Decisions dp = {{{{0.5, 1, 1}, {0.5, 1, -1}}, {{1, 2, -1}}}, {{{1, 5, -1}}, {{0.5, 2, -1}, {0.5, 10, -1}}}};
    const Optima o = optima(dp, [](double c) { return c >= 10; });
    return {"two_stages",
            template_model("int cost;", R"(<location id="s"><name>S</name></location>
<location id="s2"><name>S2</name></location><location id="g"><name>G</name></location>
<branchpoint id="b1"/><branchpoint id="b2"/><init ref="s"/>
<transition><source ref="s"/><target ref="b1"/><label kind="assignment">cost += 1</label></transition>
<transition><source ref="b1"/><target ref="s2"/><label kind="probability">1</label></transition>
<transition><source ref="b1"/><target ref="g"/><label kind="probability">1</label></transition>
<transition><source ref="s"/><target ref="g"/><label kind="assignment">cost += 2</label></transition>
<transition><source ref="s2"/><target ref="g"/><label kind="assignment">cost += 5</label></transition>
<transition><source ref="s2"/><target ref="b2"/></transition>
<transition><source ref="b2"/><target ref="g"/><label kind="assignment">cost += 2</label>
<label kind="probability">1</label></transition>
<transition><source ref="b2"/><target ref="g"/><label kind="assignment">cost += 10</label>
<label kind="probability">1</label></transition>)"),
            "10",
            "cost",
            "P.G",
            "P.G && cost >= 10",
            o,
            o};
}

Game waiting()
{
    // Waiting, the opponent moves before the invariant's end; or the own edge now.
    const Decisions dp = {{{{1, 3, -1}}, {{1, 15, -1}}}};
    const Optima o = optima(dp, [](double c) { return c >= 10; });
    return {"waiting",
            template_model("clock x; int cost;", R"(
<location id="l0"><name>L0</name><label kind="invariant">x &lt;= 4</label></location>
<location id="g"><name>Goal</name><label kind="exponentialrate">1</label></location><init ref="l0"/>
<transition controllable="false"><source ref="l0"/><target ref="g"/><label kind="assignment">cost += 3</label></transition>
<transition><source ref="l0"/><target ref="g"/><label kind="assignment">cost += 15</label></transition>)"),
            "10",
            "cost",
            "P.Goal",
            "P.Goal && cost >= 10",
            o,
            o};
}

Game clockChoice()
{
    const auto a = [](double y) { return y * y / 10; };
    const auto b = [](double) { return 5.0; };
    return drawGame("clock_choice", template_model("clock x; double c;", R"(
<location id="i"><name>Init</name><label kind="invariant">x &lt;= 10</label></location>
<location id="s"><name>S</name></location><location id="g"><name>G</name></location><init ref="i"/>
<transition controllable="false"><source ref="i"/><target ref="s"/></transition>
<transition><source ref="s"/><target ref="g"/><label kind="assignment">c = x * x / 10</label></transition>
<transition><source ref="s"/><target ref="g"/><label kind="assignment">c = 5</label></transition>)"),
                    a, b);
}

Game deadline()
{
    // The opponent's time is uniform in [0, 4]. At x = 0: b, or wait (the opponent comes
    // before 2 with probability 1/2); at x = 2: a, b, or wait (the opponent comes before 4).
    const Decisions dp = {{{{1, 4, -1}}, {{0.5, 5, -1}, {0.5, 0, 1}}}, {{{1, 1, -1}}, {{1, 4, -1}}, {{1, 5, -1}}}};
    const Optima o = optima(dp, equals(5));
    return {"deadline",
            template_model("clock x; int cost;", R"(
<location id="l"><name>L</name><label kind="invariant">x &lt;= 4</label></location>
<location id="g"><name>G</name></location><init ref="l"/>
<transition controllable="false"><source ref="l"/><target ref="g"/><label kind="assignment">cost = 5</label></transition>
<transition><source ref="l"/><target ref="g"/><label kind="guard">x &gt;= 2</label><label kind="assignment">cost = 1</label></transition>
<transition><source ref="l"/><target ref="g"/><label kind="assignment">cost = 4</label></transition>)"),
            "10",
            "cost",
            "P.G",
            "P.G && cost == 5",
            o,
            o};
}

Game opening()
{
    // Nothing to do before x = 2; there a sets c = 2, b c = 5, or the strategy waits to the
    // invariant's end, where a sets c = 6 and b c = 5 (c is linear in x between the two).
    const Decisions dp = {{{{1, 0, 1}}}, {{{1, 2, -1}}, {{1, 5, -1}}, {{1, 0, 2}}}, {{{1, 6, -1}}, {{1, 5, -1}}}};
    const Optima o = optima(dp, above(3));
    return {"opening",
            template_model("clock x; double c;", R"(
<location id="l0"><name>L0</name><label kind="invariant">x &lt;= 6</label></location>
<location id="g"><name>G</name></location><init ref="l0"/>
<transition><source ref="l0"/><target ref="g"/><label kind="guard">x &gt;= 2</label><label kind="assignment">c = x</label></transition>
<transition><source ref="l0"/><target ref="g"/><label kind="guard">x &gt;= 2</label><label kind="assignment">c = 5</label></transition>)"),
            "10",
            "c",
            "P.G",
            "P.G && c > 3",
            o,
            o};
}

Game outwait()
{
    // The opponent comes before x = 1 with probability 1 - 1/e, so before the next unit too
    // once x = 1 is reached; at x = 2 a, b or waiting, the opponent coming before the bound.
    const double p = 1 - std::exp(-1.0);
    const Decisions dp = {{{{p, 10, -1}, {1 - p, 0, 1}}},
                          {{{1, 3, -1}}, {{p, 10, -1}, {1 - p, 0, 2}}},
                          {{{1, 3, -1}}, {{1, 1, -1}}, {{1, 10, -1}}}};
    const Optima o = optima(dp, equals(10));
    return {"outwait",
            template_model("clock x; int cost;", R"(
<location id="l"><name>L</name><label kind="exponentialrate">1</label></location>
<location id="g"><name>G</name></location><init ref="l"/>
<transition controllable="false"><source ref="l"/><target ref="g"/><label kind="assignment">cost = 10</label></transition>
<transition><source ref="l"/><target ref="g"/><label kind="guard">x &gt;= 1</label><label kind="assignment">cost = 3</label></transition>
<transition><source ref="l"/><target ref="g"/><label kind="guard">x &gt;= 2</label><label kind="assignment">cost = 1</label></transition>)"),
            "20",
            "cost",
            "P.G",
            "P.G && cost == 10",
            o,
            o};
}

Game cheap()
{
    const Decisions dp = {{{{1, 18, -1}}, {{1, 0, 1}}}, {{{1, 2, -1}}, {{1, 18, -1}}}};
    const Optima o = optima(dp, above(10));
    return {"cheap",
            template_model("clock x; int cost;", R"(
<location id="l0"><name>L0</name><label kind="invariant">x &lt;= 4</label></location>
<location id="g"><name>Goal</name><label kind="exponentialrate">1</label></location><init ref="l0"/>
<transition><source ref="l0"/><target ref="g"/><label kind="guard">x &gt;= 3</label><label kind="assignment">cost = cost + 2</label></transition>
<transition><source ref="l0"/><target ref="g"/><label kind="assignment">cost = cost + 18</label></transition>)"),
            "10",
            "cost",
            "P.Goal",
            "P.Goal && cost > 10",
            o,
            o};
}

// A wait that carries risk: in L (x <= 3) the opponent leaves at a uniform time with cost
// 10; b costs `now` at any time, a opens at x = 1 with the cost `late` (a double expression
// of x). Waiting at x = 0 meets the opponent before x = 1 with probability 1/3; at x = 1 a is
// taken (waiting on meets the opponent for sure).
Game riskyWait(const char* name, const char* late, double lateAtOne, double now)
{
    const Decisions dp = {{{{1, now, -1}}, {{1.0 / 3, 10, -1}, {2.0 / 3, 0, 1}}},
                          {{{1, lateAtOne, -1}}, {{1, now, -1}}, {{1, 10, -1}}}};
    const Optima o = optima(dp, above(9));
    return {name,
            template_model("clock x; double c;", std::string(R"(
<location id="l"><name>L</name><label kind="invariant">x &lt;= 3</label></location>
<location id="g"><name>G</name></location><init ref="l"/>
<transition controllable="false"><source ref="l"/><target ref="g"/><label kind="assignment">c = 10</label></transition>
<transition><source ref="l"/><target ref="g"/><label kind="guard">x &gt;= 1</label><label kind="assignment">c = )") +
                                                     late + R"(</label></transition>
<transition><source ref="l"/><target ref="g"/><label kind="assignment">c = )" +
                                                     std::to_string(now) + R"(</label></transition>)"),
            "10",
            "c",
            "P.G",
            "P.G && c > 9",
            o,
            o};
}

// The same against an opponent that leaves L, which no invariant bounds, at an exponential
// time (rate 1) with cost 8: waiting at x = 0 meets it before x = 1 with probability 1 - 1/e;
// at x = 1 a costs 1, b 7 at any time.
Game exponentialWait()
{
    const double p = 1 - std::exp(-1.0);
    const Decisions dp = {{{{1, 7, -1}}, {{p, 8, -1}, {1 - p, 0, 1}}}, {{{1, 1, -1}}, {{1, 7, -1}}, {{1, 8, -1}}}};
    const Optima o = optima(dp, above(7.5));
    return {"exponential_wait",
            template_model("clock x; int cost;", R"(
<location id="l"><name>L</name><label kind="exponentialrate">1</label></location>
<location id="g"><name>G</name></location><init ref="l"/>
<transition controllable="false"><source ref="l"/><target ref="g"/><label kind="assignment">cost = 8</label></transition>
<transition><source ref="l"/><target ref="g"/><label kind="guard">x &gt;= 1</label><label kind="assignment">cost = 1</label></transition>
<transition><source ref="l"/><target ref="g"/><label kind="assignment">cost = 7</label></transition>)"),
            "20",
            "cost",
            "P.G",
            "P.G && cost > 7.5",
            o,
            o};
}

// An opponent O that leaves A (with the label given) for B and sets flag, and P waiting in W
// (x <= bound) with its edges to G (to_goal): the games where the opponent's move opens or
// closes the controller's edges.
std::string flag_model(const std::string& opponent, const std::string& bound, const std::string& edges)
{
    return R"(<nta><declaration>clock x, y; int flag; int cost;</declaration><template><name>O</name>
<location id="a"><name>A</name>)" +
           opponent + R"(</location>
<location id="bb"><name>B</name><label kind="exponentialrate">1</label></location><init ref="a"/>
<transition controllable="false"><source ref="a"/><target ref="bb"/><label kind="assignment">flag = 1</label></transition>
</template><template><name>P</name><location id="w"><name>W</name><label kind="invariant">x &lt;= )" +
           bound + R"(</label></location>
<location id="g"><name>G</name></location><init ref="w"/>)" +
           edges + "\n</template><system>system O, P;</system></nta>";
}

// An edge of P from W to G with the guard (none where empty) that adds cost, on a line of its own.
std::string to_goal(const std::string& guard, const std::string& cost)
{
    const std::string label = guard.empty() ? "" : R"(<label kind="guard">)" + guard + "</label>";
    return R"(
<transition><source ref="w"/><target ref="g"/>)" +
           label + R"(<label kind="assignment">cost += )" + cost + "</label></transition>";
}

// An opponent that leaves A at an exponential time (rate 1/2) sets flag: in W (x <= 5) a costs
// 2 from x = 1 while flag is 0, b 7 once flag is 1, c 5 from x = 4. Nothing is enabled before
// x = 1: the opponent comes first with probability p1 = 1 - e^-1/2, and minE then waits for c;
// else it takes a at once. maxE waits for the opponent and takes b.
Game expWindow()
{
    const double p1 = 1 - std::exp(-0.5);  // before x = 1
    const double p2 = 1 - std::exp(-1.5);  // from x = 1 before x = 4
    const double p3 = 1 - std::exp(-0.5);  // from x = 4 before x = 5
    // 0: x = 0 (waiting alone); 1: x = 1, flag 0; 2: flag 1 before x = 4 (b, or c at x = 4);
    // 3: x = 4, flag 0; 4: flag 1 from x = 4 on; 5: x = 5, flag 0.
    const Decisions dp = {{{{p1, 0, 2}, {1 - p1, 0, 1}}}, {{{1, 2, -1}}, {{p2, 0, 2}, {1 - p2, 0, 3}}},
                          {{{1, 7, -1}}, {{1, 5, -1}}},   {{{1, 2, -1}}, {{1, 5, -1}}, {{p3, 0, 4}, {1 - p3, 0, 5}}},
                          {{{1, 7, -1}}, {{1, 5, -1}}},   {{{1, 2, -1}}, {{1, 5, -1}}}};
    const Optima o = optima(dp, [](double c) { return c >= 7; });
    return {"exp_window",
            flag_model(R"(<label kind="exponentialrate">1 : 2</label>)", "5",
                       to_goal("x &gt;= 1 &amp;&amp; flag == 0", "2") + to_goal("flag == 1", "7") +
                           to_goal("x &gt;= 4", "5")),
            "20",
            "cost",
            "P.G",
            "P.G && cost >= 7",
            o,
            o};
}

// The opponent sets flag at an exponential time (rate 1): in W (x <= 3) a costs 1 once flag
// is 1, b 4 from x = 3, c 3 at any time. minE waits for the opponent (before x = 3 with
// probability 1 - e^-3) and takes a, else c at x = 3; maxE waits for b whatever the opponent
// does.
Game expFlagDeadline()
{
    const double q = 1 - std::exp(-3.0);
    // 0: x = 0, flag 0; 1: flag 1 before x = 3; 2: x = 3, flag 0; 3: x = 3, flag 1.
    const Decisions dp = {{{{1, 3, -1}}, {{q, 0, 1}, {1 - q, 0, 2}}},
                          {{{1, 1, -1}}, {{1, 3, -1}}, {{1, 0, 3}}},
                          {{{1, 4, -1}}, {{1, 3, -1}}},
                          {{{1, 1, -1}}, {{1, 4, -1}}, {{1, 3, -1}}}};
    const Optima o = optima(dp, [](double c) { return c >= 4; });
    return {"exp_flag_deadline",
            flag_model(R"(<label kind="exponentialrate">1</label>)", "3",
                       to_goal("flag == 1", "1") + to_goal("x &gt;= 3", "4") + to_goal("", "3")),
            "20",
            "cost",
            "P.G",
            "P.G && cost >= 4",
            o,
            o};
}

// The opponent leaves L (x <= 6) at a uniform time in [3, 6] with cost 12; a costs 7 at any
// time, b 3 from x = 4, c 20 from x = 5.
Game threeThresholds()
{
    // 0: x = 0 (a, or wait: the opponent comes before 4 with probability 1/3); 1: x = 4 (a, b,
    // or wait: before 5 with probability 1/2); 2: x = 5 (a, b, c, or wait: the opponent comes
    // before 6).
    const Decisions dp = {{{{1, 7, -1}}, {{1.0 / 3, 12, -1}, {2.0 / 3, 0, 1}}},
                          {{{1, 7, -1}}, {{1, 3, -1}}, {{0.5, 12, -1}, {0.5, 0, 2}}},
                          {{{1, 7, -1}}, {{1, 3, -1}}, {{1, 20, -1}}, {{1, 12, -1}}}};
    const Optima o = optima(dp, [](double c) { return c >= 12; });
    return {"three_thresholds",
            template_model("clock x; int cost;", R"(
<location id="l"><name>L</name><label kind="invariant">x &lt;= 6</label></location>
<location id="g"><name>G</name></location><init ref="l"/>
<transition controllable="false"><source ref="l"/><target ref="g"/><label kind="guard">x &gt;= 3</label><label kind="assignment">cost += 12</label></transition>
<transition><source ref="l"/><target ref="g"/><label kind="assignment">cost += 7</label></transition>
<transition><source ref="l"/><target ref="g"/><label kind="guard">x &gt;= 4</label><label kind="assignment">cost += 3</label></transition>
<transition><source ref="l"/><target ref="g"/><label kind="guard">x &gt;= 5</label><label kind="assignment">cost += 20</label></transition>)"),
            "20",
            "cost",
            "P.G",
            "P.G && cost >= 12",
            o,
            o};
}

// An opponent leaving A (y <= 8) at a uniform time in [0, 8] sets flag: in W (x <= 6) a costs
// 1 once flag is 1, b 5 from x = 3, c 9 at any time.
Game flagDeadline()
{
    // 0: x = 0, flag 0 (c, or wait: the opponent comes before 3 with probability 3/8); 1: x = 3,
    // flag 0 (b, c, or wait: before 6 with probability 3/5); 2: x = 6, flag 0 (b or c); 3: flag
    // 1 (a, c, or b from x = 3; waiting only puts these off).
    const Decisions dp = {{{{1, 9, -1}}, {{3.0 / 8, 0, 3}, {5.0 / 8, 0, 1}}},
                          {{{1, 5, -1}}, {{1, 9, -1}}, {{3.0 / 5, 0, 3}, {2.0 / 5, 0, 2}}},
                          {{{1, 5, -1}}, {{1, 9, -1}}},
                          {{{1, 1, -1}}, {{1, 9, -1}}}};
    const Optima o = optima(dp, [](double c) { return c >= 5; });
    return {"flag_deadline",
            flag_model(R"(<label kind="invariant">y &lt;= 8</label>)", "6",
                       to_goal("flag == 1", "1") + to_goal("x &gt;= 3", "5") + to_goal("", "9")),
            "20",
            "cost",
            "P.G",
            "P.G && cost >= 5",
            o,
            o};
}

// The uniform time of the opponent, in [2, 4], comes before x = 3 with probability 1/2.
Game lbTarget()
{
    // 0: x = 0 (the 6 now, or wait); 1: x = 3 (M, which costs 1 on its way out, the 6, or
    // wait for the opponent).
    const Decisions dp = {{{{1, 6, -1}}, {{0.5, 9, -1}, {0.5, 0, 1}}}, {{{1, 1, -1}}, {{1, 6, -1}}, {{1, 9, -1}}}};
    const Optima o = optima(dp, equals(9));
    return {"lb_target",
            template_model("clock x; int cost;", R"(
<location id="l"><name>L</name><label kind="invariant">x &lt;= 4</label></location>
<location id="m"><name>M</name><label kind="invariant">x &gt;= 3</label><label kind="exponentialrate">1</label></location>
<location id="g"><name>G</name></location><init ref="l"/>
<transition controllable="false"><source ref="l"/><target ref="g"/><label kind="guard">x &gt;= 2</label><label kind="assignment">cost += 9</label></transition>
<transition><source ref="l"/><target ref="g"/><label kind="assignment">cost += 6</label></transition>
<transition><source ref="l"/><target ref="m"/></transition>
<transition controllable="false"><source ref="m"/><target ref="g"/><label kind="assignment">cost += 1</label></transition>)"),
            "20",
            "cost",
            "P.G",
            "P.G && cost == 9",
            o,
            o};
}

Game receiverJoin()
{
    // As lb_target: 0: x = 0 (the output alone now, or wait); 1: x = 3 (the output with its
    // receiver, 6 - 5, alone no more; or wait for the opponent).
    const Decisions dp = {{{{1, 6, -1}}, {{0.5, 9, -1}, {0.5, 0, 1}}}, {{{1, 1, -1}}, {{1, 9, -1}}}};
    const Optima o = optima(dp, equals(9));
    return {"receiver_join",
            R"(<nta><declaration>clock x; int cost; broadcast chan b;</declaration>
<template><name>S</name><location id="l"><name>L</name><label kind="invariant">x &lt;= 4</label></location>
<location id="g"><name>G</name></location><init ref="l"/>
<transition controllable="false"><source ref="l"/><target ref="g"/><label kind="guard">x &gt;= 2</label><label kind="assignment">cost += 9</label></transition>
<transition><source ref="l"/><target ref="g"/><label kind="synchronisation">b!</label><label kind="assignment">cost += 6</label></transition></template>
<template><name>R</name><location id="r0"><name>R0</name></location>
<location id="r1"><name>R1</name><label kind="invariant">x &gt;= 3</label></location><init ref="r0"/>
<transition><source ref="r0"/><target ref="r1"/><label kind="guard">x &gt;= 1</label><label kind="synchronisation">b?</label><label kind="assignment">cost -= 5</label></transition></template>
<system>system S, R;</system></nta>)",
            "20",
            "cost",
            "S.G",
            "S.G && cost == 9",
            o,
            o};
}

const std::vector<Game>& games()
{
    static const std::vector<Game> all = {branch(),
                                          point(),
                                          oneStep(),
                                          twoStages(),
                                          waiting(),
                                          clockChoice(),
                                          deadline(),
                                          opening(),
                                          outwait(),
                                          cheap(),
                                          riskyWait("risky_wait", "2", 2, 6),
                                          riskyWait("clock_wait", "3 * x", 3, 8),
                                          exponentialWait(),
                                          expWindow(),
                                          expFlagDeadline(),
                                          threeThresholds(),
                                          flagDeadline(),
                                          lbTarget(),
                                          receiverJoin()};
    return all;
}

// The four learnings of a session, each followed by its estimate under the learned strategy.
std::string session(const Game& game, int method)
{
    const std::string b = game.bound;
    const std::string objective = game.objective;
    const std::string expectation = "E[<=" + b + "; 2000](max: " + objective + ") under ";
    const std::string probability = "Pr[<=" + b + "](<> " + game.event + ") under ";
    const std::string goal = std::string(" : <> ") + game.goal;
    return request("setOptions", "-s --learning-method " + std::to_string(method) +
                                     " --seed 11 --reset-no-better 3 --max-reset-learning 10 --eval-runs 300") +
           request("newXMLSystem3", game.model) +
           request("modelCheck", "strategy A = minE(" + objective + ") [<=" + b + "]" + goal) +
           request("modelCheck", expectation + "A") +
           request("modelCheck", "strategy B = maxE(" + objective + ") [<=" + b + "]" + goal) +
           request("modelCheck", expectation + "B") +
           request("modelCheck", "strategy C = minPr [<=" + b + "] : <> " + game.event) +
           request("modelCheck", probability + "C") +
           request("modelCheck", "strategy D = maxPr [<=" + b + "] : <> " + game.event) +
           request("modelCheck", probability + "D") + quit;
}

// The estimates of a session's replies, in order: an expectation's mean ("E(max) = ≈ 4" or
// "E(max) = 5.5 ± ..."), a probability's interval midpoint ("in [lo,hi]") with its upper end.
struct Estimate
{
    double value = 0;
    double upper = 0;
};

std::vector<Estimate> estimates(const std::string& output)
{
    std::vector<Estimate> found;
    std::size_t at = 0;
    while ((at = output.find("\"message\":\"", at)) != std::string::npos) {
        at += 11;
        const std::string message = output.substr(at, output.find('"', at) - at);
        const std::size_t mean = message.find("E(max) = ");
        const std::size_t interval = message.find(" in [");
        if (mean != std::string::npos) {
            std::size_t from = mean + 9;
            if (message.compare(from, 4, "≈ ") == 0) from += 4;
            const double v = std::strtod(message.c_str() + from, nullptr);
            found.push_back({v, v});
        } else if (interval != std::string::npos) {
            char* end = nullptr;
            const double lo = std::strtod(message.c_str() + interval + 5, &end);
            const double hi = std::strtod(end + 1, nullptr);
            found.push_back({(lo + hi) / 2, hi});
        }
    }
    return found;
}

enum Objective { MIN_E, MAX_E, MIN_PR, MAX_PR };
const char* const objective_names[] = {"minE", "maxE", "minPr", "maxPr"};

double of(const Optima& o, Objective k)
{
    const double values[] = {o.minE, o.maxE, o.minPr, o.maxPr};
    return values[k];
}

// A row: how near its optimum an estimate must come (an expectation within the tolerance
// either way, a maximal probability no lower than the optimum minus it, a minimal one with
// the upper end of its interval no higher than the optimum plus it), and the methods that
// must get there. The naive cloud (3) is held to the optimum of a strategy blind to the
// points.
struct Row
{
    const char* game;
    Objective objective;
    double tolerance;
    std::vector<int> methods;
};

const std::vector<int> every = {0, 1, 2, 3, 4, 5};

const std::vector<Row> rows = {
    {"branch", MIN_E, 0.3, every},
    {"branch", MAX_E, 0.3, every},
    {"branch", MIN_PR, 0.05, every},
    {"branch", MAX_PR, 0.15, every},
    {"point", MIN_E, 0.3, every},
    {"point", MAX_E, 0.3, every},
    {"point", MIN_PR, 0.1, every},
    {"point", MAX_PR, 0.1, every},
    {"one_step", MIN_E, 0.3, every},
    {"one_step", MAX_E, 0.3, every},
    {"one_step", MIN_PR, 0.05, every},
    {"one_step", MAX_PR, 0.15, every},
    {"two_stages", MIN_E, 0.3, every},
    {"two_stages", MAX_E, 0.3, every},
    {"two_stages", MIN_PR, 0.05, every},
    {"two_stages", MAX_PR, 0.1, every},
    {"waiting", MIN_E, 0.3, every},
    {"waiting", MAX_E, 0.3, every},
    {"waiting", MIN_PR, 0.05, every},
    {"waiting", MAX_PR, 0.1, every},
    {"clock_choice", MIN_E, 0.3, every},
    {"clock_choice", MAX_E, 0.3, every},
    {"clock_choice", MIN_PR, 0.05, every},
    {"clock_choice", MAX_PR, 0.1, every},
    // The naive cloud (method 3) ignores points: the wait at x = 0 and the wait at x = 2 are
    // one move to it, valued by both, and the second always meets the opponent.
    {"deadline", MIN_E, 0.3, {0, 1, 2, 4, 5}},
    {"deadline", MAX_E, 0.3, every},
    {"deadline", MIN_PR, 0.05, every},
    {"deadline", MAX_PR, 0.1, every},
    {"opening", MIN_E, 0.3, every},
    {"opening", MAX_E, 0.3, every},
    {"opening", MIN_PR, 0.05, every},
    {"opening", MAX_PR, 0.1, every},
    {"outwait", MAX_E, 0.5, every},
    {"cheap", MIN_E, 0.5, every},
    // Within 5% of the optimum; the naive cloud (method 3) cannot tell the wait at x = 0 from
    // the wait at x = 1, as in "deadline".
    {"risky_wait", MIN_E, 0.23, {0, 1, 2, 4, 5}},
    {"risky_wait", MAX_E, 0.5, every},
    {"clock_wait", MIN_E, 0.26, {0, 1, 2, 4, 5}},
    {"clock_wait", MAX_E, 0.5, every},
    {"exponential_wait", MIN_E, 0.27, {0, 1, 2, 4, 5}},
    {"exponential_wait", MAX_E, 0.4, every},
    // Within 5% of the optimum.
    {"exp_window", MIN_E, 0.16, {0, 1, 2, 4, 5}},
    {"exp_window", MAX_E, 0.34, {0, 1, 2, 4, 5}},
    {"exp_flag_deadline", MIN_E, 0.055, {0, 1, 2, 4, 5}},
    {"exp_flag_deadline", MAX_E, 0.2, {0, 1, 2, 4, 5}},
    // Within 5% of the optimum; the naive cloud (method 3) cannot tell the waits at x = 0, 4
    // and 5 apart, nor those before and where the invariant ends.
    {"three_thresholds", MIN_E, 0.3, {0, 1, 2, 4, 5}},
    {"three_thresholds", MAX_E, 0.73, {0, 1, 2, 4, 5}},
    {"three_thresholds", MIN_PR, 0.05, every},
    {"three_thresholds", MAX_PR, 0.1, every},
    {"flag_deadline", MIN_E, 0.1, {0, 1, 2, 4, 5}},
    {"flag_deadline", MAX_E, 0.3, every},
    // The interval of a probability near 1/4 is wider than one near 0.
    {"flag_deadline", MIN_PR, 0.08, every},
    {"flag_deadline", MAX_PR, 0.1, every},
    // Within 5% of the optimum, which only runs through M reach; the naive cloud (method 3)
    // cannot tell the wait at x = 0 from the wait at x = 3, which always meets the opponent,
    // as in "deadline" (also where the guard x >= 3 is written out).
    {"lb_target", MIN_E, 0.25, {0, 1, 2, 4, 5}},
    {"lb_target", MAX_E, 0.45, every},
    {"lb_target", MIN_PR, 0.05, every},
    {"lb_target", MAX_PR, 0.1, every},
    // As lb_target: the naive cloud (method 3) cannot tell the wait at x = 0 from the wait at
    // x = 3. Within 7% of the optimum: the outcomes 1 and 9, even odds, spread the estimate of
    // 2000 runs by 0.09; the output sent alone at once costs 1 more.
    {"receiver_join", MIN_E, 0.35, {0, 1, 2, 4, 5}},
    {"receiver_join", MAX_E, 0.45, every},
    {"receiver_join", MIN_PR, 0.05, every},
    {"receiver_join", MAX_PR, 0.1, every},
};

struct Case
{
    const Game* game;
    int method;
};

class LearningOptima : public testing::TestWithParam<Case>
{};

TEST_P(LearningOptima, TheLearnedStrategyReachesTheKnownOptimum)
{
    const Case& c = GetParam();
    const Game& game = *c.game;
    const auto result = run_session(session(game, c.method));
    EXPECT_EQ(result.exit_code, 0);
    const std::vector<Estimate> e = estimates(result.output);
    ASSERT_EQ(e.size(), 4u) << result.output;
    for (const Row& row : rows) {
        if (std::string(row.game) != game.name) {
            continue;
        }
        const Objective k = row.objective;
        const Optima& target = c.method == 3 ? game.blind : game.optimum;
        const double optimum = of(target, k);
        // minPr is judged by the interval's upper end, the others by the estimate.
        const double measured = k == MIN_PR ? e[k].upper : e[k].value;
        const bool minimising = k == MIN_E || k == MIN_PR;
        const double gap = minimising ? measured - optimum : optimum - measured;
        const bool expected = std::count(row.methods.begin(), row.methods.end(), c.method) > 0;
        std::cout << game.name << " method " << c.method << " " << objective_names[k] << ": " << e[k].value
                  << " (optimum " << of(game.optimum, k) << ", gap " << gap << (expected ? "" : ", not expected")
                  << ")\n";
        if (expected) {
            EXPECT_LE(gap, row.tolerance) << objective_names[k] << ": " << measured << ", optimum " << optimum;
            if (k == MIN_E || k == MAX_E) {
                // No strategy beats the optimum but by the estimate's spread.
                EXPECT_GE(gap, -row.tolerance) << objective_names[k] << ": " << measured << ", optimum " << optimum;
            }
        }
    }
}

std::vector<Case> every_case()
{
    std::vector<Case> cases;
    for (const Game& game : games()) {
        for (int method = 0; method <= 5; ++method) {
            cases.push_back({&game, method});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryMethod, LearningOptima, testing::ValuesIn(every_case()),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.game->name) + "_method" + std::to_string(info.param.method);
                         });

// The optima the table holds the learners to, against the closed forms of the games.
TEST(LearningOptimaOracle, TheDynamicProgramFindsTheClosedForms)
{
    struct Expected
    {
        const char* game;
        Optima optimum;
        Optima blind;
    };
    const double r = std::sqrt(50.0);     // where y^2 / 10 = 5
    const double q = 1 - std::exp(-1.0);  // the opponent of "outwait" leaves before x = 1
    const double h = std::exp(-0.5);      // the opponent of "exp_window" stays past x = 1
    const Expected expected[] = {
        {"branch", {4, 5.5, 0, 0.5}, {4, 5.5, 0, 0.5}},
        {"point", {2.5, 7.5, 0, 1}, {5, 5, 0.5, 0.5}},
        {"one_step", {5, 7, 0, 0.5}, {5, 7, 0, 0.5}},
        {"two_stages", {2, 4, 0, 0.25}, {2, 4, 0, 0.25}},
        {"waiting", {3, 15, 0, 1}, {3, 15, 0, 1}},
        {"clock_choice",
         {r * r * r / 300 + (10 - r) / 2, (1000 - r * r * r) / 300 + r / 2, 0, 1 - r / 10},
         {10.0 / 3, 5, 0, 1 - r / 10}},
        {"deadline", {3, 5, 0, 1}, {3, 5, 0, 1}},
        {"opening", {2, 6, 0, 1}, {2, 6, 0, 1}},
        {"outwait", {10 * q + 3 * (1 - q), 10, q, 1}, {10 * q + 3 * (1 - q), 10, q, 1}},
        {"cheap", {2, 18, 0, 1}, {2, 18, 0, 1}},
        {"risky_wait", {10.0 / 3 + 4.0 / 3, 10, 0, 1}, {10.0 / 3 + 4.0 / 3, 10, 0, 1}},
        {"clock_wait", {10.0 / 3 + 2, 10, 0, 1}, {10.0 / 3 + 2, 10, 0, 1}},
        {"exponential_wait", {8 * q + (1 - q), 8, 0, 1}, {8 * q + (1 - q), 8, 0, 1}},
        {"exp_window",
         {5 - 3 * h, 7 - 2 * std::exp(-2.5), 0, 1 - std::exp(-2.5)},
         {5 - 3 * h, 7 - 2 * std::exp(-2.5), 0, 1 - std::exp(-2.5)}},
        {"exp_flag_deadline", {1 + 2 * std::exp(-3.0), 4, 0, 1}, {1 + 2 * std::exp(-3.0), 4, 0, 1}},
        {"three_thresholds", {6, 44.0 / 3, 0, 1}, {6, 44.0 / 3, 0, 1}},
        {"flag_deadline", {2, 9, 1.0 / 4, 1}, {2, 9, 1.0 / 4, 1}},
        {"lb_target", {5, 9, 0, 1}, {5, 9, 0, 1}},
        {"receiver_join", {5, 9, 0, 1}, {5, 9, 0, 1}},
    };
    for (const Expected& x : expected) {
        const auto game =
            std::find_if(games().begin(), games().end(), [&](const Game& g) { return std::string(g.name) == x.game; });
        ASSERT_NE(game, games().end()) << x.game;
        for (const Objective k : {MIN_E, MAX_E, MIN_PR, MAX_PR}) {
            EXPECT_NEAR(of(game->optimum, k), of(x.optimum, k), 1e-3) << x.game << " " << objective_names[k];
            EXPECT_NEAR(of(game->blind, k), of(x.blind, k), 1e-3) << x.game << " blind " << objective_names[k];
        }
    }
    // To three places: minE 2.643, maxE 5.690.
    EXPECT_NEAR(clockChoice().optimum.minE, 2.643, 5e-4);
    EXPECT_NEAR(clockChoice().optimum.maxE, 5.690, 5e-4);
}

}  // namespace
}  // namespace learning_optima_e2e_test
