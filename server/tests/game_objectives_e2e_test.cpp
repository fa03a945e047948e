// End to end: Büchi, cooperative and time-optimal control queries through the real
// tolmar-server ("modelCheck") on the models of tests/models/games/: verdicts, game messages
// and optimal times, also without extrapolation.
#include "tests/support/paths.h"
#include "game_replies.h"
#include "session_runner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using game_replies::counter_play;
using game_replies::game_result;
using game_replies::ok_options;
using game_replies::play;
using session_runner::quit;
using session_runner::read_file;
using session_runner::request;
using session_runner::run_session;

std::string optimal(int time) { return "$v_gameOptimalTime " + std::to_string(time) + ".\n" + play; }

std::string load(const std::string& model)
{
    return request("newXMLSystem3", read_file(tolmar_test::sourcePath("tests/models/games/" + model)));
}

std::string check(const std::string& query) { return request("modelCheck", query); }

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

}  // namespace
