// End to end: control queries through the real tolmar-server ("modelCheck") on the tie game
// (tests/models/games/tie.xml): verdicts and game messages with and without kept graphs and
// decision-diagram strategies, the fastest-trace refusal, and a model whose controllable
// edge leaves a branch point; strategies saved to files and strategy files opened; partially
// observable control queries on tests/models/po_*.xml.
#include "game_replies.h"
#include "session_runner.h"
#include "tests/support/paths.h"
#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace game_query_e2e_test {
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
    const auto result =
        run_session(load(tie) + request("setOptions", "--diagnostic 2") + request("modelCheck", "control: A<> P.G1") +
                    request("setOptions", "--diagnostic 1") + request("modelCheck", "control: A<> P.G1") + quit);
    // The error lies in the query text, which the reply cannot quote: the error's own (empty)
    // context.
    const std::string refusal =
        R"({"res":"error","info":{"path":"","begln":1,"begcol":10,"endln":1,"endcol":18,"msg":"The fastest trace )"
        R"(causes extrapolation issues while generating a strategy. Please select a different trace option.",)"
        R"j("ctx":""}})j"
        "\n";
    EXPECT_EQ(result.output, "json\n" + ok_tie + ok_options + refusal + ok_options + game_result("T", play));
}

TEST(GameQueryEndToEnd, AControllableEdgeOutOfABranchPointIsAnErrorAndTheSessionGoesOn)
{
    const auto result =
        run_session(load("tests/models/stochastic_coin.xml") + request("modelCheck", "control: A<> Coin.Landed") +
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

// --- Strategy files ------------------------------------------------------------------------

// The reply of a saveStrategy or loadStrategy query (counted with the statistical ones).
std::string file_result(const std::string& message)
{
    return R"({"res":"ok","info":{"status":"T","message":")" + message +
           R"(","result":"","stat":true,"plots":[],"trace":null}})"
           "\n";
}

// An error object; it ends no line.
std::string hash_error(const std::string& text)
{
    return "{\"#error\":\"" + text + "\"}";
}

std::string save_query(const std::string& path, const std::string& name)
{
    return "saveStrategy(\"" + path + "\", " + name + ")";
}

std::string save(const std::string& path, const std::string& name)
{
    return request("modelCheck", save_query(path, name));
}

// The result of a query that is at fault as a whole (one line).
std::string query_error(const std::string& query, const std::string& message)
{
    std::string quoted;
    for (const char c : query) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return R"({"res":"ok","info":{"status":"E","error":{"path":"","begln":1,"begcol":1,"endln":1,"endcol":)" +
           std::to_string(query.size() + 1) + R"(,"msg":")" + message + R"(","ctx":")" + quoted +
           R"("},"stat":false,"trace":null}})"
           "\n";
}

std::string load_file(const std::string& path, const std::string& mapping = "")
{
    return request("modelCheck", "loadStrategy " + mapping + "(\"" + path + "\")");
}

void write_file(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

TEST(GameQueryEndToEnd, AWonStrategyIsSavedAndFilesThatCannotBeWrittenAreErrors)
{
    const tolmar_test::ScratchDirectory directory;
    const std::string kept = directory.file("kept.txt");
    const std::string missing = directory.file("missing/w.txt");
    const std::string saved = directory.file("w.txt");
    write_file(kept, "keep\n");
    // The full device takes the file and refuses its bytes.
    const bool full = std::filesystem::exists("/dev/full");

    // A lost game declares S without keeping a strategy under it.
    const auto result =
        run_session(load(tie) + request("modelCheck", "strategy S = control: A<> P.G2") + save(kept, "S") +
                    request("modelCheck", "strategy W = control: A<> P.G1") + save(missing, "W") +
                    (full ? save("/dev/full", "W") : "") + save(saved, "W") + request("modelCheck", "E<> P.G1") + quit);

    const std::string no_directory = "Failed to write to file \\\"" + missing + "\\\": No such file or directory";
    const std::string no_space = "Failed to write to file \\\"/dev/full\\\": No space left on device";
    // A name under which no strategy is kept is a fault of the query that names it.
    EXPECT_EQ(result.output, "json\n" + ok_tie + game_result("F", "") +
                                 query_error(save_query(kept, "S"), "Strategy 'S' does not exist") +
                                 game_result("T", play) + hash_error(no_directory) +
                                 (full ? hash_error(no_space) : "") + file_result(play) + game_result("T", ""));
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(read_file(kept), "keep\n");
    EXPECT_FALSE(std::filesystem::exists(directory.file("missing")));
    const std::string text = read_file(saved);
    EXPECT_EQ(text.rfind("Initial state:\n", 0), 0u) << text;
    EXPECT_NE(text.find("Strategy to win:"), std::string::npos) << text;
}

// A save that fails half-way (here: a file-size limit of 0 on the server, as a full disk
// would) answers its error and leaves the earlier file as it was,
// with nothing left beside it; a named pipe without a reader is an error at once, and one
// with a reader receives the text a file gets.
TEST(GameQueryEndToEnd, AFailedSaveKeepsTheEarlierFileAndAPipeNeedsAReader)
{
    const tolmar_test::ScratchDirectory directory;
    const std::string earlier = directory.file("w.txt");
    write_file(earlier, "earlier strategy\n");
    const std::string won = load(tie) + request("modelCheck", "strategy W = control: A<> P.G1");
    // With the signal ignored by the shell, and with its default (which would end the process
    // at the first write past the limit): the server ignores it itself.
    for (const char* shell : {"ulimit -f 0; trap '' XFSZ; exec \"$0\"", "ulimit -f 0; exec \"$0\""}) {
        SCOPED_TRACE(shell);
        child_process server({"/bin/sh", "-c", shell, session_runner::server_path()});
        server.write_input(won + save(earlier, "W") + request("getVersion", "") + quit);
        server.close_input();
        const std::string& output = server.read_all_output();
        EXPECT_NE(output.find(hash_error("Failed to write to file \\\"" + earlier + "\\\": File too large")),
                  std::string::npos)
            << output;
        EXPECT_NE(output.find("TOLMAR version"), std::string::npos) << output;
        EXPECT_EQ(0, server.wait().value_or(-1));
        EXPECT_EQ(read_file(earlier), "earlier strategy\n");
        EXPECT_EQ(std::vector<std::filesystem::path>{earlier},
                  (std::vector<std::filesystem::path>(std::filesystem::directory_iterator(directory.path()), {})));
    }

    const std::string pipe = directory.file("pipe");
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));
    child_process server({session_runner::server_path()});
    server.read_output_until("json\n");
    server.write_input(won);
    server.read_output_until(play);
    const std::size_t from = server.output().size();
    const auto asked = std::chrono::steady_clock::now();
    server.write_input(save(pipe, "W"));
    const std::string refused = hash_error("Failed to write to file \\\"" + pipe +
                                           "\\\": no process has the pipe open for reading: No such device or address");
    EXPECT_EQ(refused, server.read_output_until(refused, from).substr(from));
    // Refused at once, not after a wait for a reader (seconds on a loaded machine).
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));

    // With a reader the pipe gets the whole text, as the file gets it.
    std::string piped;
    std::thread reader([&] { piped = read_file(pipe); });
    // The reader must hold the pipe open before the server looks for one: until then the save
    // is refused as above.
    const std::string saved = file_result(play);
    bool written = false;
    for (int attempt = 0; attempt < 100 && !written; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::size_t at = server.output().size();
        server.write_input(save(pipe, "W"));
        for (;;) {
            const std::string reply = server.read_output_until("}", at).substr(at);
            if (reply == refused) break;
            if (reply == saved) {
                written = true;
                break;
            }
            if (refused.rfind(reply, 0) != 0 && saved.rfind(reply, 0) != 0) {
                ADD_FAILURE() << reply;
                attempt = 100;
                break;
            }
        }
    }
    if (!written) write_file(pipe, "");  // releases the reader
    reader.join();
    ASSERT_TRUE(written);
    const std::size_t at = server.output().size();
    server.write_input(save(earlier, "W"));
    EXPECT_EQ(saved, server.read_output_until(saved, at).substr(at));
    EXPECT_EQ(read_file(earlier), piped);
    session_runner::quit_cleanly(server);
}

TEST(GameQueryEndToEnd, TheStrategyOfAWaitingGameIsSavedAsText)
{
    const tolmar_test::ScratchDirectory directory;
    const std::string saved = directory.file("g1.txt");
    const auto result = run_session(load("tests/models/game_wait.xml") +
                                    request("modelCheck", "strategy S = control: A<> P.G") + save(saved, "S") + quit);
    const std::string ok_wait =
        R"({"res":"ok","info":{"warnings":[],"supportedMethods":{"stochastic":true,"concrete":true,"symbolic":true},)"
        R"j("vars":[],"clocks":["#t(0)","#time","x"],"procs":[{"name":"P","templ":"P","args":[]}],"gantt":[]}})j"
        "\n";
    EXPECT_EQ(result.output, "json\n" + ok_wait + game_result("T", play) + file_result(play));
    const std::string text = read_file(saved);
    EXPECT_EQ(text.rfind("Initial state:\n( P.A ) ", 0), 0u) << text;
    for (const char* part :
         {"Note: The 'strategy' is not guaranteed to be a strategy.\n\nStrategy to win:\n\nState: ( P.",
          "\nState: ( P.A ) ", ", take transition P.A->P.G { x >= 2, tau, 1 }\n", "While you are in\t"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << " in\n" << text;
    }
}

TEST(GameQueryEndToEnd, AStrategyFileIsOpenedAndItsVariablesCheckedBeforeItIsRead)
{
    const tolmar_test::ScratchDirectory directory;
    const std::string missing = directory.file("missing/s.json");
    const std::string present = directory.file("s.json");
    write_file(present, "{}\n");
    const auto result = run_session(load(tie) + load_file(missing) + load_file(present) +
                                    load_file(present, "{x} -> {x} ") + request("modelCheck", "E<> P.G1") + quit);
    // "{}" is no strategy file.
    const std::string unread =
        hash_error("Failed to read strategy file \\\"" + present + "\\\": line 1, column 1: no \\\"actions\\\"");
    EXPECT_EQ(result.output, "json\n" + ok_tie +
                                 hash_error("Failed to open file \\\"" + missing + "\\\": No such file or directory") +
                                 hash_error("Current implementation of strategy load expects a feature-mapping") +
                                 unread + game_result("T", ""));
    EXPECT_EQ(read_file(present), "{}\n");
}

// The reply to loading a one-process model P with clock x and the integers listed.
std::string ok_p(const std::string& vars)
{
    return R"({"res":"ok","info":{"warnings":[],"supportedMethods":{"stochastic":true,"concrete":true,"symbolic":true},)"
           R"("vars":[)" +
           vars +
           R"j(],"clocks":["#t(0)","#time","x"],"procs":[{"name":"P","templ":"P","args":[]}],)j"
           R"("gantt":[]}})"
           "\n";
}

TEST(GameQueryEndToEnd, PartiallyObservableControlQueriesGiveVerdicts)
{
    struct Case
    {
        std::string model;
        std::string vars;
        std::string session;
        std::string answers;
    };
    const std::string reach_a = request("modelCheck", "{ P.A } control: A<> P.Goal");
    const std::string safe_a = request("modelCheck", "{ P.A } control: A[] !P.Bad");
    const Case cases[] = {
        {"tests/models/po_choice.xml", "",
         reach_a + request("modelCheck", "{ P.Init } control: A<> P.Goal") + safe_a +
             request("setOptions", "--generate-strategy -1") + safe_a,
         game_result("T", "") + game_result("F", "") + game_result("T", "") + ok_options + game_result("T", "")},
        {"tests/models/po_timing.xml", R"("s")",
         request("modelCheck", "{ x >= 2 } control: A<> P.Goal") +
             request("modelCheck", "{ P.Init } control: A<> P.Goal"),
         game_result("T", "") + game_result("F", "")},
        {"tests/models/po_wait.xml", "", request("modelCheck", "{ P.Init } control: A<> P.Goal"), game_result("T", "")},
    };
    for (const Case& c : cases) {
        const auto result = run_session(load(c.model) + c.session + quit);
        EXPECT_EQ(result.output, "json\n" + ok_p(c.vars) + c.answers) << c.model;
        EXPECT_EQ(result.exit_code, 0) << c.model;
    }
}

TEST(GameQueryEndToEnd, ThirtyOneObservationsAreAnErrorAndTheSessionGoesOn)
{
    std::string observations = "P.A";
    for (int i = 1; i < 31; ++i) observations += ", P.A";
    const auto result = run_session(load("tests/models/po_choice.xml") +
                                    request("modelCheck", "{ " + observations + " } control: A<> P.Goal") +
                                    request("modelCheck", "{ P.A } control: A<> P.Goal") + quit);
    const std::string refusal = R"({"res":"error","info":{"path":"","begln":0,"begcol":0,"endln":0,"endcol":0,)"
                                R"("msg":"Partially observable games support at most 30 observations","ctx":""}})"
                                "\n";
    EXPECT_EQ(result.output, "json\n" + ok_p("") + refusal + game_result("T", ""));
}

}  // namespace
}  // namespace game_query_e2e_test
