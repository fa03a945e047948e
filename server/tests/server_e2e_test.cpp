// End to end: the real tolmar-server as a child process, driven over its standard input
// and output with scripted sessions.
#include "tests/support/paths.h"
#include "child_process.h"
#include "reply_shapes.h"
#include "session_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace {

using session_runner::outcome;
using session_runner::request;
using session_runner::run_session;

const std::string server = tolmar_test::binaryPath("server/tolmar-server");
const std::string sessions = tolmar_test::sourcePath("tests/sessions/");
const std::string eof_object =
    "{\"#error\":\"Unexpected EOF. Please terminate by issuing a 'quit' command.\"}";

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// True when text is exactly one getVersion reply.
bool is_version_reply(const std::string& text)
{
    std::size_t consumed = 0;
    const auto version = reply_shapes::version_reply(text, consumed);
    return version && consumed == text.size() && reply_shapes::is_version_text(*version);
}

TEST(ServerEndToEnd, EmptyInput)
{
    const outcome result = run_session("");
    EXPECT_EQ("json\n" + eof_object + "\n", result.output);
    EXPECT_EQ(0, result.exit_code);
}

TEST(ServerEndToEnd, QuitAndCloseEndAtOnceWithoutReadingFurther)
{
    for (const char* session : {"quit_then_more.jsonl", "close_then_more.jsonl"}) {
        SCOPED_TRACE(session);
        const outcome result = run_session(read_file(sessions + session));
        EXPECT_EQ("json\n", result.output);
        EXPECT_EQ(0, result.exit_code);
    }
}

TEST(ServerEndToEnd, UnknownCommandIsReportedAndTheRestOfItsRequestReadAsRequests)
{
    const outcome result = run_session(read_file(sessions + "unknown_command.jsonl"));
    std::string expected = "json\n{\"#error\":\"nosuch\"}";
    for (char c : std::string(",\"args\":\"\"}")) {
        const std::string shown = c == '"' ? "\\\"" : std::string(1, c);  // written escaped
        expected += "{\"#error\":\"Expected '{', found '" + shown + "'.\"}";
    }
    ASSERT_EQ(0u, result.output.find(expected)) << result.output;
    const std::string rest = result.output.substr(expected.size());
    EXPECT_TRUE(is_version_reply(rest)) << rest;
    EXPECT_EQ(0, result.exit_code);
}

TEST(ServerEndToEnd, MalformedRequestIsReportedAndTheServerGoesOn)
{
    const outcome result = run_session(read_file(sessions + "malformed_request.jsonl"));
    const std::string head = "json\n{\"#error\":\"Expected ',', found '}'.\"}";
    ASSERT_EQ(0u, result.output.find(head)) << result.output;
    EXPECT_TRUE(is_version_reply(result.output.substr(head.size()))) << result.output;
    EXPECT_EQ(0, result.exit_code);
}

TEST(ServerEndToEnd, ServiceCommandsOfTheBundledExample)
{
    const outcome result = run_session(read_file(tolmar_test::sourcePath("examples/session.jsonl")));
    const std::string head = "json\n";
    ASSERT_EQ(0u, result.output.find(head)) << result.output;
    std::size_t version_length = 0;
    const auto version = reply_shapes::version_reply(result.output.substr(head.size()), version_length);
    ASSERT_TRUE(version.has_value()) << result.output;
    EXPECT_TRUE(reply_shapes::is_version_text(*version)) << *version;
    const std::string rest = result.output.substr(head.size() + version_length);
    std::size_t info_length = 0;
    const auto info = reply_shapes::system_info_reply(rest, info_length);
    ASSERT_TRUE(info.has_value()) << rest;
    EXPECT_EQ(rest.size(), info_length) << "nothing may follow quit";
    EXPECT_EQ(info->phys + info->swap, info->virt);
    EXPECT_GT(info->phys, 0u);
    EXPECT_EQ(0, result.exit_code);
}

TEST(ServerEndToEnd, SignalWhileWaitingIsReportedWithoutNewlineAndStatusOne)
{
    const struct
    {
        int signal;
        const char* text;
    } cases[] = {
        {SIGTERM, "{\"#error\": \"Server received SIGTERM signal\"}"},
        {SIGINT, "{\"#error\": \"Server received SIGINT signal\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        child_process child({server});
        ASSERT_EQ("json\n", child.read_output_until("json\n")) << "no greeting";
        child.send_signal(c.signal);
        child.read_all_output();
        const std::optional<int> status = child.wait();
        ASSERT_TRUE(status.has_value()) << "server did not end in time";
        EXPECT_EQ(std::string("json\n") + c.text, child.output());
        ASSERT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(1, WEXITSTATUS(*status));
    }
}

TEST(ServerEndToEnd, RepliesComeAsSoonAsEachRequestIsAnswered)
{
    // The client waits for each reply before it sends the next request.
    child_process child({server});
    ASSERT_TRUE(child.write_input("{\"cmd\":\"getVersion\",\"args\":\"\"}"));
    EXPECT_NE(std::string::npos, child.read_output_until("-- server.\"}\n").find("-- server.\"}\n"));
    ASSERT_TRUE(child.write_input("{\"cmd\":\"nosuch\",\"args\":\"\"}"));
    EXPECT_NE(std::string::npos, child.read_output_until("{\"#error\":\"nosuch\"}").find("{\"#error\":\"nosuch\"}"));
    ASSERT_TRUE(child.write_input("{\"cmd\":\"quit\",\"args\":\"\"}"));
    const std::optional<int> status = child.wait();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

const std::string ok_empty = "{\"res\":\"ok\",\"info\":\"\"}\n";

std::string set_options(const std::string& args)
{
    return "{\"cmd\":\"setOptions\",\"args\":\"" + args + "\"}\n";
}

TEST(ServerEndToEnd, SetOptionsAnswersEmptyOrTheErrorAndGoesOn)
{
    const struct
    {
        std::string args;  // as written in the request
        std::string reply;
    } steps[] = {
        {"--hashtable-size 33", "{\"#error\":\"Invalid value 33 used for hash table size\"}"},
        {"-H 32", ok_empty},
        {"--test-alpha 0.6", "{\"#error\":\"Invalid value 0.600000 used for --test-alpha\"}"},
        {"--diagnostic 5", "{\"#error\":\"Invalid value 5 used for diagnostic\"}"},
        {"-Z --reuse-statespace", "{\"#error\":\"Cannot optimize time consumption when bit-state hashing is used.\"}"},
        {"-Z", ok_empty},
        {"--no-such-option 5 word", ok_empty},
        {"-H 5 \\\\", "{\"#error\":\"cannot end with escape\"}"},  // the text ends in one backslash
        {"--alpha 0.1\n--hashtable-size 33", ok_empty},  // a raw newline: the second line is not read
        {"-H abc", "{\"#error\":\"the argument ('abc') for option '--hashtable-size' is invalid\"}"},
    };
    std::string input;
    std::string expected = "json\n";
    for (const auto& step : steps) {
        input += set_options(step.args);
        expected += step.reply;
    }
    input += "{\"cmd\":\"quit\",\"args\":\"\"}\n";
    const outcome result = run_session(input);
    EXPECT_EQ(expected, result.output);
    EXPECT_EQ(0, result.exit_code);
}

TEST(ServerEndToEnd, AnUnknownSimulationFormatEndsTheServerWithoutReply)
{
    const outcome result =
        run_session(set_options("--simulation-format xml") + "{\"cmd\":\"getVersion\",\"args\":\"\"}\n",
                    "Could not recognize the output format: xml\n");
    EXPECT_EQ("json\n", result.output);
    EXPECT_EQ(1, result.exit_code);
}

TEST(ServerEndToEnd, OptionsInfoShowsDefaultsAndTheSessionsValues)
{
    const std::string get_info = "{\"cmd\":\"getOptionsInfo\",\"args\":\"\"}\n";
    const outcome result = run_session(get_info + set_options("-o 1") + get_info + "{\"cmd\":\"quit\",\"args\":\"\"}\n");
    const std::string reply_head = "{\"res\":\"ok\",\"info\":\"<?xml version='1.0' encoding='UTF-8'?><server>";
    const std::string search_order = "<option name='--search-order' type='choice' default='0' value='";
    const std::string search_order_tail = "' display='m_option_searchOrder'>";
    const std::string first = "json\n" + reply_head + search_order + "0" + search_order_tail;
    ASSERT_EQ(0u, result.output.find(first)) << result.output;

    // Two replies of one line each, the option reply between them.
    const std::size_t first_end = result.output.find("</server>\"}\n");
    ASSERT_NE(std::string::npos, first_end) << result.output;
    const std::string rest = result.output.substr(first_end + 12);
    ASSERT_EQ(0u, rest.find(ok_empty + reply_head + search_order + "1" + search_order_tail)) << rest;
    EXPECT_EQ(rest.size() - 12, rest.find("</server>\"}\n"));
    EXPECT_EQ(0, result.exit_code);
}

}  // namespace

namespace {

const std::string no_checker_object = "{\"#error\":\"Model Checker requested when not initialized\"}";

}  // namespace

TEST(ServerEndToEnd, WithoutAModelStrategiesCanOnlyBeCleared)
{
    const outcome result = run_session(request("setStrategy", "") + request("setZoneStrategy", "") +
                                       request("getStrategies", "") + request("getVersion", ""));
    EXPECT_EQ("json\n" + ok_empty + ok_empty + no_checker_object, result.output);
    EXPECT_EQ(1, result.exit_code);
}

TEST(ServerEndToEnd, AModelWithTypeErrorsIsAnsweredWithItsErrorsAndLeavesNoChecker)
{
    const outcome result =
        run_session(request("newXMLSystem3", read_file(tolmar_test::sourcePath("tests/models/type_error.xml"))) +
                    request("getStrategies", ""));
    EXPECT_EQ("json\n"
              "{\"res\":\"error\",\"info\":{\"errors\":["
              "{\"path\":\"/nta/template[1]/transition[1]/label[2]\",\"begln\":1,\"begcol\":1,\"endln\":1,"
              "\"endcol\":6,\"msg\":\"$Incompatible_types\",\"ctx\":\"(typechecking)\"},"
              "{\"path\":\"/nta/template[1]/transition[2]/label[1]\",\"begln\":1,\"begcol\":1,\"endln\":1,"
              "\"endcol\":4,\"msg\":\"$Integer_expected\",\"ctx\":\"(typechecking)\"}],\"warnings\":[]}}\n" +
                  no_checker_object,
              result.output);
    EXPECT_EQ(1, result.exit_code);
}

TEST(ServerEndToEnd, AnUndefinedInitialStateIsAnErrorButTheCheckerStays)
{
    const std::string model =
        "<nta><declaration>clock x = 1;</declaration><template><name>P</name><location id='a'><name>A</name>"
        "<label kind='invariant'>x &lt;= 0</label></location><init ref='a'/></template>"
        "<system>system P;</system></nta>";
    const outcome result =
        run_session(request("newXMLSystem3", model) + request("getStrategies", "") + request("quit", ""));
    const std::string head = "json\n{\"res\":\"error\",\"info\":{\"errors\":[{\"path\":\"/nta/template[1]/location[1]/label[1]\",";
    ASSERT_EQ(head, result.output.substr(0, head.size())) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("\"msg\":\"$The_initial_state_is_undefined\",\"ctx\":\""));
    // The context is the invariant as the type checker rebuilt it (a leading "1 && " so far).
    const std::string tail = "x <= 0\"}],\"warnings\":[]}}\n{\"res\":\"ok\",\"info\":[]}\n";
    ASSERT_GE(result.output.size(), tail.size());
    EXPECT_EQ(tail, result.output.substr(result.output.size() - tail.size())) << result.output;
    EXPECT_EQ(0, result.exit_code);
}

TEST(ServerEndToEnd, StrategyCommandsOnACleanModel)
{
    const outcome result =
        run_session(request("newXMLSystem3", read_file(tolmar_test::sourcePath("tests/models/simple_clock.xml"))) +
                    request("getZoneStableStrategies", "") + request("getStrategies", "") +
                    request("setStrategy", "nosuch") + request("setZoneStrategy", "nosuch") + request("quit", ""));
    EXPECT_EQ("json\n{\"res\":\"ok\",\"info\":{}}\n"
              "{\"res\":\"ok\",\"info\":[\"\"]}\n"
              "{\"res\":\"ok\",\"info\":[]}\n" +
                  ok_empty + ok_empty,
              result.output);
    EXPECT_EQ(0, result.exit_code);
}

TEST(ServerEndToEnd, TheCompileOnlyFlagDumpsTheFirstModelAndExits)
{
    // The flag is read once when the server starts: set for the child only.
    setenv("TOLMAR_COMPILE_ONLY", "1", 1);
    const outcome result = run_session(
        request("newXMLSystem3", read_file(tolmar_test::sourcePath("tests/models/fischer.xml"))) +
        request("getVersion", ""));
    unsetenv("TOLMAR_COMPILE_ONLY");
    EXPECT_EQ(0, result.exit_code);
    const std::string& out = result.output;
    std::size_t at = 0;
    for (const char* section : {"\nlayout\n", "\n#index:const:value\n", "\ninstructions\n", "\n#address: opcode\n",
                                "\nprocesses\n", "\n#index:initial:name\n", "\nlocations\n", "\nedges\n",
                                "\nexpressions\n"}) {
        const std::size_t found = out.find(section, at);
        ASSERT_NE(std::string::npos, found) << "missing or out of order: " << section << "\n" << out;
        at = found;
    }
    // The server stops after the dump: no reply to the model, none to getVersion.
    EXPECT_EQ(std::string::npos, out.find("\"res\"")) << out;
}
