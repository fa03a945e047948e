// End to end: what every learning method learns on two small games whose optima are known in
// closed form, through the real tolmar-server with a fixed seed. Each session learns minE,
// maxE, minPr and maxPr strategies and estimates their outcome under the learned strategy:
//
// - "branch": from S, action a enters a branch point that sets cost to 1 or 10 with equal
//   weights, action b sets cost to 4. minE(cost) is 4 (take b), maxE(cost) 5.5 (take a); the
//   probability of ending with cost 10 is 0 at least (b) and 1/2 at most (a). A learner that
//   counts a once per branch prefers a; a minPr that ranks by goal-reaching runs maximises.
// - "point": the opponent leaves Init at a uniform time y in [0, 10] (x <= 10 there); from S,
//   action a sets c = y and action b c = 10 - y. Choosing by y, minE(c) = E[min(y, 10 - y)]
//   = 2.5 and maxE(c) = 7.5, and c > 5 can be avoided or reached almost surely; a strategy
//   blind to y gets 5 and 1/2. The naive cloud (method 3) ignores points by design.
//
// The clouds (methods 0-3) imitate the best runs they saw; in "branch" the lucky runs of a
// and the runs of b weigh the same to them, so they find b only when an evaluation of the
// learning loop happens to follow it. The sessions therefore restart a learner that stopped
// improving sooner and more often than by default, and evaluate with more runs, so that a
// strategy tied between a and b (mean 4.75) does not beat b by a lucky evaluation. The
// estimates are statistical: the bounds leave room for their spread, never for the wrong
// move.
#include "session_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using session_runner::quit;
using session_runner::request;
using session_runner::run_session;

const std::string branch_model = R"(<nta><declaration>int cost;</declaration><template><name>P</name>
<location id="s"><name>S</name></location><location id="g"><name>G</name></location><branchpoint id="b"/>
<init ref="s"/>
<transition action="a"><source ref="s"/><target ref="b"/></transition>
<transition action="a"><source ref="b"/><target ref="g"/><label kind="assignment">cost = 1</label>
<label kind="probability">1</label></transition>
<transition action="a"><source ref="b"/><target ref="g"/><label kind="assignment">cost = 10</label>
<label kind="probability">1</label></transition>
<transition action="b"><source ref="s"/><target ref="g"/><label kind="assignment">cost = 4</label></transition>
</template><system>system P;</system></nta>)";

const std::string point_model = R"(<nta><declaration>clock x; double y = 0.0; double c = 0.0;</declaration>
<template><name>P</name>
<location id="i"><name>Init</name><label kind="invariant">x &lt;= 10</label></location>
<location id="s"><name>S</name></location><location id="g"><name>G</name></location><init ref="i"/>
<transition controllable="false"><source ref="i"/><target ref="s"/><label kind="assignment">y = x</label></transition>
<transition action="a"><source ref="s"/><target ref="g"/><label kind="assignment">c = y</label></transition>
<transition action="b"><source ref="s"/><target ref="g"/><label kind="assignment">c = 10 - y</label></transition>
</template><system>system P;</system></nta>)";

// What one game asks: the bound, the objective and the goal of the probability queries.
struct Game {
    const char* name;
    const std::string* model;
    const char* bound;
    const char* objective;
    const char* event;
};

const Game branch{"branch", &branch_model, "10", "cost", "P.G && cost == 10"};
const Game point{"point", &point_model, "20", "c", "P.G && c > 5"};

// The four learnings of a session, each followed by its estimate under the learned strategy.
std::string session(const Game& game, int method)
{
    const std::string b = game.bound;
    const std::string expectation = std::string("E[<=") + b + "; 2000](max: " + game.objective + ") under ";
    const std::string probability = std::string("Pr[<=") + b + "](<> " + game.event + ") under ";
    return request("setOptions", "-s --learning-method " + std::to_string(method) +
                                     " --seed 11 --reset-no-better 3 --max-reset-learning 10 --eval-runs 300") +
           request("newXMLSystem3", *game.model) +
           request("modelCheck", "strategy A = minE(" + std::string(game.objective) + ") [<=" + b + "] : <> P.G") +
           request("modelCheck", expectation + "A") +
           request("modelCheck", "strategy B = maxE(" + std::string(game.objective) + ") [<=" + b + "] : <> P.G") +
           request("modelCheck", expectation + "B") +
           request("modelCheck", "strategy C = minPr [<=" + b + "] : <> " + game.event) +
           request("modelCheck", probability + "C") +
           request("modelCheck", "strategy D = maxPr [<=" + b + "] : <> " + game.event) +
           request("modelCheck", probability + "D") + quit;
}

// The estimates of a session's replies, in order: an expectation's mean ("E(max) = ≈ 4" or
// "E(max) = 5.5 ± ..."), a probability's interval midpoint ("in [lo,hi]") with its upper end.
struct Estimate {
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

struct Expected {
    double minE, maxE;
    // minPr: the upper end of the interval stays at or below; maxPr: the midpoint at least.
    double minPrAtMost, maxPrAtLeast;
};

struct Case {
    const Game* game;
    int method;
    Expected expected;
};

class LearningOptima : public testing::TestWithParam<Case>
{
};

TEST_P(LearningOptima, TheLearnedStrategyReachesTheKnownOptimum)
{
    const Case& c = GetParam();
    const auto result = run_session(session(*c.game, c.method));
    EXPECT_EQ(result.exit_code, 0);
    const std::vector<Estimate> e = estimates(result.output);
    ASSERT_EQ(e.size(), 4u) << result.output;
    EXPECT_NEAR(e[0].value, c.expected.minE, 0.3) << "minE";
    EXPECT_NEAR(e[1].value, c.expected.maxE, 0.3) << "maxE";
    EXPECT_LE(e[2].upper, c.expected.minPrAtMost) << "minPr";
    EXPECT_GE(e[3].value, c.expected.maxPrAtLeast) << "maxPr";
}

constexpr Expected branch_optima{4.0, 5.5, 0.05, 0.35};
constexpr Expected point_optima{2.5, 7.5, 0.1, 0.85};
// Blind to y: either action gets 5 on average and c > 5 half of the time.
constexpr Expected point_blind{5.0, 5.0, 0.6, 0.4};

INSTANTIATE_TEST_SUITE_P(EveryMethod, LearningOptima,
                         testing::Values(Case{&branch, 0, branch_optima}, Case{&branch, 1, branch_optima},
                                         Case{&branch, 2, branch_optima}, Case{&branch, 3, branch_optima},
                                         Case{&branch, 4, branch_optima}, Case{&branch, 5, branch_optima},
                                         Case{&point, 0, point_optima}, Case{&point, 1, point_optima},
                                         Case{&point, 2, point_optima}, Case{&point, 3, point_blind},
                                         Case{&point, 4, point_optima}, Case{&point, 5, point_optima}),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.game->name) + "_method" +
                                    std::to_string(info.param.method);
                         });

}  // namespace
