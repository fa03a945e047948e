// End to end: Büchi, cooperative and time-optimal control queries through the real
// tolmar-server ("modelCheck") on the models of tests/models/games/: verdicts, game messages
// and optimal times, also without extrapolation.
#include "tests/support/paths.h"
#include "session_runner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using session_runner::quit;
using session_runner::read_file;
using session_runner::request;
using session_runner::run_session;

// The reply of a symbolic query; the message keys end with a raw newline byte.
std::string game_result(const std::string& status, const std::string& message)
{
    return R"({"res":"ok","info":{"status":")" + status + R"(","message":")" + message +
           R"(","result":"","stat":false,"cyclelen":-1,"trace":null}})" "\n";
}

const std::string play = "$v_gameInfoPlay\n";
const std::string counter_play = "$v_gameInfoCounterPlay\n";

std::string optimal(int time) { return "$v_gameOptimalTime " + std::to_string(time) + ".\n" + play; }

std::string load(const std::string& model)
{
    return request("newXMLSystem3", read_file(tolmar_test::sourcePath("tests/models/games/" + model)));
}

std::string check(const std::string& query) { return request("modelCheck", query); }

// Every model of these tests has the clock x and one process P.
const std::string ok_model =
    R"({"res":"ok","info":{"warnings":[],"supportedMethods":{"stochastic":true,"concrete":true,"symbolic":true},)"
    R"j("vars":[],"clocks":["#t(0)","#time","x"],"procs":[{"name":"P","templ":"P","args":[]}],"gantt":[]}})j"
    "\n";

const std::string ok_options = "{\"res\":\"ok\",\"info\":\"\"}\n";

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
