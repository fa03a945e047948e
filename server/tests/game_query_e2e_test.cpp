// End to end: control queries through the real tolmar-server ("modelCheck") on the tie game
// (tests/models/games/tie.xml): verdicts and game messages with and without kept graphs and
// decision-diagram strategies, the fastest-trace refusal, and a model whose controllable
// edge leaves a branch point.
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

std::string load(const std::string& model)
{
    return request("newXMLSystem3", read_file(tolmar_test::sourcePath(model)));
}

// The reply to loading tie.xml: its description.
const std::string& ok_tie = game_replies::ok_game_model;

const std::string tie = "tests/models/games/tie.xml";

TEST(GameQueryEndToEnd, ControlQueriesOfTheTieGameGiveVerdictsAndGameMessages)
{
    const std::string queries = request("modelCheck", "control: A<> P.G1") +
                                request("modelCheck", "control: A<> P.G2") +
                                request("modelCheck", "control: A[] not P.Bad") +
                                request("modelCheck", "control: A[] not P.G1") + request("modelCheck", "E<> P.G1");
    const std::string answers = game_result("T", play) + game_result("F", counter_play) + game_result("T", play) +
                                game_result("T", play) + game_result("T", "");
    // Without options, and with graphs kept between queries and strategies as decision diagrams.
    for (const bool set : {false, true}) {
        const std::string setting = set ? request("setOptions", "-T --strategy-store 1") : "";
        const auto result = run_session(setting + load(tie) + queries + quit);
        EXPECT_EQ(result.output, "json\n" + (set ? ok_options : "") + ok_tie + answers) << setting;
        EXPECT_EQ(result.exit_code, 0);
    }
}

TEST(GameQueryEndToEnd, ALostGameInAFreshSessionHasNoMessage)
{
    const auto result = run_session(load(tie) + request("modelCheck", "control: A<> P.G2") + quit);
    EXPECT_EQ(result.output, "json\n" + ok_tie + game_result("F", ""));
}

TEST(GameQueryEndToEnd, TheFastestTraceIsRefusedAndTheShortestIsNot)
{
    const auto result = run_session(load(tie) + request("setOptions", "--diagnostic 2") +
                                    request("modelCheck", "control: A<> P.G1") +
                                    request("setOptions", "--diagnostic 1") +
                                    request("modelCheck", "control: A<> P.G1") + quit);
    // The error lies in the query text, which the reply cannot quote.
    const std::string refusal =
        R"({"res":"error","info":{"path":"","begln":1,"begcol":10,"endln":1,"endcol":18,"msg":"The fastest trace )"
        R"(causes extrapolation issues while generating a strategy. Please select a different trace option.",)"
        R"j("ctx":"(bug: lost path to error context)"}})j" "\n";
    EXPECT_EQ(result.output, "json\n" + ok_tie + ok_options + refusal + ok_options + game_result("T", play));
}

TEST(GameQueryEndToEnd, AControllableEdgeOutOfABranchPointIsAnErrorAndTheSessionGoesOn)
{
    const auto result = run_session(load("tests/models/stochastic_coin.xml") +
                                    request("modelCheck", "control: A<> Coin.Landed") +
                                    request("modelCheck", "E<> Coin.Landed") + quit);
    const std::string head = "{\"#error\":\"ZaRn does not support controllable edges with branching.\n\n";
    const std::size_t error = result.output.find(head);
    ASSERT_NE(error, std::string::npos) << result.output;
    // The edge as the model writes it, a newline, the end of the error object (error objects
    // end no line); then the next query's answer.
    const std::string rest = result.output.substr(error + head.size());
    EXPECT_EQ(rest.rfind("Coin.Ready->Coin.Landed", 0), 0u) << rest;
    const std::string tail = "\n\"}" + game_result("T", "");
    ASSERT_GE(rest.size(), tail.size());
    EXPECT_EQ(rest.substr(rest.size() - tail.size()), tail) << rest;
    EXPECT_EQ(result.exit_code, 0);
}

}  // namespace
