// End to end: Büchi, cooperative, time-optimal and partially observable control queries
// through the real tolmar-server ("modelCheck") on the models of tests/models/games/:
// verdicts, game messages and optimal times, also without extrapolation.
#include "game_replies.h"
#include "session_runner.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace game_objectives_e2e_test {
namespace {

using game_replies::counter_play;
using game_replies::game_result;
using game_replies::ok_options;
using game_replies::play;
using session_runner::quit;
using session_runner::read_file;
using session_runner::request;
using session_runner::run_session;

std::string optimal(int time)
{
    return "$v_gameOptimalTime " + std::to_string(time) + ".\n" + play;
}

std::string load(const std::string& model)
{
    return request("newXMLSystem3", read_file(tolmar_test::sourcePath("tests/models/games/" + model)));
}

std::string check(const std::string& query)
{
    return request("modelCheck", query);
}

const std::string& ok_model = game_replies::ok_game_model;

struct Session
{
    std::string requests;
    std::string replies;
};

TEST(GameObjectivesEndToEnd, VerdictsMessagesAndOptimalTimes)
{
    const Session sessions[] = {
        // Alone, the environment leaves for Bad at once; it may also let the controller win.
        {load("cooperative.xml") + check("control: A<> P.G") + check("E<> control: A<> P.G"),
         ok_model + game_result("F", "") + game_result("T", play)},
        // The controller cycles between A and G at x in [1, 2), before the environment may act.
        {load("buchi_cycle.xml") + check("control: A[] A<> P.G"), ok_model + game_result("T", play)},
        // At x = 1 in G the environment wins the tie.
        {load("buchi_tie.xml") + check("control: A[] A<> P.G"), ok_model + game_result("F", "")},
        // The graph kept by the first query is not reused by the time-optimal ones.
        {load("optimal.xml") + check("control: A<> P.Goal") + check("control_t*: A<> P.Goal") +
             check("control_t*(2,0): A<> P.Goal") + check("control_t*(20,1): A<> P.Goal") +
             check("control_t*(2000000000,0): A<> P.Goal"),
         ok_model + game_result("T", play) + game_result("T", optimal(3)) + game_result("F", counter_play) +
             game_result("T", optimal(4)) + game_result("T", optimal(3))},
        {request("setOptions", "--extrapolation 1") + load("optimal.xml") + check("control_t*: A<> P.Goal"),
         ok_options + ok_model + game_result("T", optimal(3))},
    };
    for (const Session& s : sessions) {
        const auto result = run_session(s.requests + quit);
        EXPECT_EQ(result.output, "json\n" + s.replies) << s.requests;
        EXPECT_EQ(result.exit_code, 0);
    }
}

// The description of a game of tests/models/games/ with the two clocks x and y.
const std::string ok_two_clock_model =
    R"({"res":"ok","info":{"warnings":[],"supportedMethods":{"stochastic":true,"concrete":true,"symbolic":true},)"
    R"j("vars":[],"clocks":["#t(0)","#time","x","y"],"procs":[{"name":"P","templ":"P","args":[]}],"gantt":[]}})j"
    "\n";

// Games that once gave a wrong verdict or no answer: a goal node absorbed by a merge (Büchi),
// a cooperative query after another game on the kept graph, and partial observability with
// a late entry into an observation, a time-lock and a target invariant.
TEST(GameObjectivesEndToEnd, MendedVerdicts)
{
    std::vector<Session> sessions;
    // The merge happens whatever the extrapolation; a game asked for lower/upper extrapolation
    // widens by the location's maximal constants, so its verdict is exact there too.
    for (const char* extrapolation : {"0", "1", "2", "3", "4"}) {
        sessions.push_back({request("setOptions", std::string("--extrapolation ") + extrapolation) +
                                load("buchi_merge.xml") + check("control: A[] A<> P.L1"),
                            ok_options + ok_two_clock_model + game_result("T", play)});
    }
    for (const char* options : {"", "--reuse-statespace"}) {
        sessions.push_back({request("setOptions", options) + load("cooperative_spin.xml") + check("control: A[] true") +
                                check("E<> control: A[] not P.L0"),
                            ok_options + ok_model + game_result("T", play) + game_result("F", counter_play)});
    }
    // A fresh server, without any "setOptions", behaves the same.
    sessions.push_back({load("cooperative_spin.xml") + check("control: A[] true") + check("E<> control: A[] not P.L0"),
                        ok_model + game_result("T", play) + game_result("F", counter_play)});
    sessions.push_back({load("po_late_entry.xml") + check("{} control: A<> P.G") + check("{ x >= 1 } control: A<> P.G"),
                        ok_model + game_result("T", "") + game_result("T", "")});
    sessions.push_back({load("po_timelock.xml") + check("control: A[] !P.Bad") + check("{} control: A[] !P.Bad"),
                        ok_model + game_result("F", "") + game_result("F", "")});
    sessions.push_back({load("po_target_invariant.xml") + check("{x >= 2} control: A<> P.Goal") +
                            check("{x >= 2, x >= 4} control: A<> P.Goal"),
                        ok_model + game_result("T", "") + game_result("T", "")});
    for (const Session& s : sessions) {
        const auto result = run_session(s.requests + quit);
        EXPECT_EQ(result.output, "json\n" + s.replies) << s.requests;
        EXPECT_EQ(result.exit_code, 0);
    }
}

}  // namespace
}  // namespace game_objectives_e2e_test
