// End to end: the concrete simulator commands through the real tolmar-server.
#include "session_runner.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace {

using session_runner::outcome;
using session_runner::request;
using session_runner::run_session;

const std::string quit = request("quit", "");

// int n = 0; clock x; P in A (invariant and kind given) with an edge to B guarded by x >= 2
// that sets n to 1.
std::string model_c(const std::string& invariant = "x &lt;= 5", const std::string& kind = "",
                    const std::string& declaration = "int n = 0; clock x;")
{
    return "<nta><declaration>" + declaration +
           "</declaration><template><name>P</name><location id='a'><name>A</name>" +
           (invariant.empty() ? "" : "<label kind='invariant'>" + invariant + "</label>") +
           (kind.empty() ? "" : "<" + kind + "/>") +
           "</location><location id='b'><name>B</name></location><init ref='a'/><transition><source ref='a'/>"
           "<target ref='b'/><label kind='guard'>x &gt;= 2</label><label kind='assignment'>n = 1</label>"
           "</transition></template><system>system P;</system></nta>";
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

TEST(ConcreteSimulatorEndToEnd, WithoutAModelTheServerEnds)
{
    const outcome result = run_session(request("concreteGetInitial", "") + request("getVersion", ""));
    EXPECT_EQ("json\n{\"#error\":\"Model Checker requested when not initialized\"}", result.output);
    EXPECT_EQ(1, result.exit_code);
}

TEST(ConcreteSimulatorEndToEnd, TheInitialStateWithTheDelayItsInvariantsAllow)
{
    const std::string initial = request("concreteGetInitial", "");
    const outcome result = run_session(
        request("newXMLSystem3", model_c()) + initial + request("newXMLSystem3", model_c("x &lt; 5")) + initial +
        request("newXMLSystem3", model_c("x &lt;= 5", "committed")) + initial +
        request("newXMLSystem3", model_c("")) + initial + quit);
    const std::string state =
        R"({"res":"ok","info":{"locs":[0],"vars":[0],"fpvars":[],"clocks":[0.000000000000000000e+00,)"
        R"(0.000000000000000000e+00,0.000000000000000000e+00],)";
    const std::vector<std::string> replies = lines(result.output);
    ASSERT_EQ(9u, replies.size()) << result.output;
    EXPECT_EQ(state + R"("lim":{"max":5.000000000000000000e+00,"strict":false}}})", replies[2]);
    EXPECT_EQ(state + R"("lim":{"max":5.000000000000000000e+00,"strict":true}}})", replies[4]);
    EXPECT_EQ(state + R"("lim":{"max":0.000000000000000000e+00,"strict":false}}})", replies[6]);
    EXPECT_EQ(state + R"("lim":{"max":1.797693134862315708e+308,"strict":true}}})", replies[8]);
    EXPECT_EQ(0, result.exit_code);
}

TEST(ConcreteSimulatorEndToEnd, AnUndefinedInitialStateIsLocatedInTheModel)
{
    const outcome result = run_session(request("newXMLSystem3", model_c("x &lt;= 0", "", "int n; clock x = 1;")) +
                                       request("concreteGetInitial", "") + request("getVersion", "") + quit);
    const std::string reply = R"({"res":"error","info":{"path":"/nta/template[1]/location[1]/label[1]",)";
    const std::size_t at = result.output.find("\n" + reply);
    ASSERT_NE(std::string::npos, at) << result.output;
    EXPECT_NE(std::string::npos, result.output.find(R"("msg":"$The_initial_state_is_not_defined")", at));
    EXPECT_NE(std::string::npos, result.output.find("\"res\":\"ok\"", at)) << "the server goes on";
    EXPECT_EQ(0, result.exit_code);
}

}  // namespace
