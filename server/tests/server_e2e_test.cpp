// End to end: the real tolmar-server as a child process, driven over its standard input
// and output with scripted sessions.
#include "child_process.h"
#include "reply_shapes.h"
#include "session_runner.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace {

using session_runner::outcome;
using session_runner::read_file;
using session_runner::request;
using session_runner::run_session;

const std::string server = tolmar_test::binaryPath("server/tolmar-server");
// Ends in a slash because the tests append the file name directly.
const std::string sessions = tolmar_test::sourcePath("tests/sessions/");
// Has no newline at its end. Tests that compare whole output add one, and the length of this text
// is also used to cut a model reply out of a longer output.
const std::string eof_object = "{\"#error\":\"Unexpected EOF. Please terminate by issuing a 'quit' command.\"}";

// True when text is exactly one getVersion reply.
bool is_version_reply(const std::string& text)
{
    std::size_t consumed = 0;
    const auto version = reply_shapes::version_reply(text, consumed);
    // The parser reports how many characters it used, so comparing that with the full size rejects
    // text after the reply. The version is tested first, since an empty optional must not be
    // dereferenced.
    return version && consumed == text.size() && reply_shapes::is_version_text(*version);
}

TEST(ServerEndToEnd, EmptyInput)
{
    // With no request at all the server still greets, then reports the missing quit. That counts
    // as a normal end, with status 0.
    const outcome result = run_session("");
    EXPECT_EQ("json\n" + eof_object + "\n", result.output);
    EXPECT_EQ(0, result.exit_code);
}

TEST(ServerEndToEnd, QuitAndCloseEndAtOnceWithoutReadingFurther)
{
    for (const char* session : {"quit_then_more.jsonl", "close_then_more.jsonl"}) {
        SCOPED_TRACE(session);
        // The output must be the greeting alone, so neither the command that ends the session nor
        // anything after it in the file may get a reply.
        const outcome result = run_session(read_file(sessions + session));
        EXPECT_EQ("json\n", result.output);
        EXPECT_EQ(0, result.exit_code);
    }
}

TEST(ServerEndToEnd, UnknownCommandIsReportedOnceAndTheNextRequestAnswered)
{
    // The request is well-formed JSON: it is read whole and gets one reply.
    const outcome result = run_session(read_file(sessions + "unknown_command.jsonl"));
    // This error reply has no newline after it, so the next reply starts right behind the closing
    // brace.
    const std::string expected = "json\n{\"#error\":\"nosuch\"}";
    // Must be an ASSERT: if the output were shorter than the expected head, the substr below would
    // throw instead of showing what was received.
    ASSERT_EQ(0u, result.output.find(expected)) << result.output;
    const std::string rest = result.output.substr(expected.size());
    EXPECT_TRUE(is_version_reply(rest)) << rest;
    EXPECT_EQ(0, result.exit_code);
}

TEST(ServerEndToEnd, MalformedRequestIsReportedAndTheServerGoesOn)
{
    const outcome result = run_session(read_file(sessions + "malformed_request.jsonl"));
    // The reply quotes the parser's message and, like the one for an unknown command, ends without
    // a newline. The rest must then be one whole version reply, which shows that reading resumed
    // at the right place.
    const std::string head = "json\n{\"#error\":\"Expected ',', found '}'.\"}";
    ASSERT_EQ(0u, result.output.find(head)) << result.output;
    EXPECT_TRUE(is_version_reply(result.output.substr(head.size()))) << result.output;
    EXPECT_EQ(0, result.exit_code);
}

TEST(ServerEndToEnd, VersionAndSystemInfo)
{
    const outcome result = run_session(request("getVersion", "") + request("getSystemInfo", "") + request("quit", ""));
    const std::string head = "json\n";
    ASSERT_EQ(0u, result.output.find(head)) << result.output;
    std::size_t version_length = 0;
    // version_length receives the length of the first reply, which is where the system info
    // starts. The two replies are thus split without knowing the version text in advance.
    const auto version = reply_shapes::version_reply(result.output.substr(head.size()), version_length);
    ASSERT_TRUE(version.has_value()) << result.output;
    EXPECT_TRUE(reply_shapes::is_version_text(*version)) << *version;
    const std::string rest = result.output.substr(head.size() + version_length);
    std::size_t info_length = 0;
    const auto info = reply_shapes::system_info_reply(rest, info_length);
    ASSERT_TRUE(info.has_value()) << rest;
    // The info reply must use up everything that is left, so quit itself prints nothing.
    EXPECT_EQ(rest.size(), info_length) << "nothing may follow quit";
    // The virtual total is defined as physical memory plus swap, so this holds on whatever machine
    // runs the test.
    EXPECT_EQ(info->phys + info->swap, info->virt);
    EXPECT_GT(info->phys, 0u);
    EXPECT_EQ(0, result.exit_code);
}

TEST(ServerEndToEnd, SignalWhileWaitingIsReportedWithoutNewlineAndStatusOne)
{
    // These texts have a space after the colon, unlike the other error replies. The output is
    // compared whole, so an added newline would fail too.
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
        // Waits for the greeting before sending the signal. A signal that arrived before the
        // server had set up its handling would kill the process by default, and there would be no
        // message to check.
        ASSERT_EQ("json\n", child.read_output_until("json\n")) << "no greeting";
        child.send_signal(c.signal);
        child.read_all_output();
        const std::optional<int> status = child.wait();
        // An empty status means that the wait ran out, so it must be ruled out before the value is
        // read.
        ASSERT_TRUE(status.has_value()) << "server did not end in time";
        EXPECT_EQ(std::string("json\n") + c.text, child.output());
        // WEXITSTATUS has a meaning just for a process that exited by itself. The check also shows
        // that the server handled the signal and exited rather than being killed by it.
        ASSERT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(1, WEXITSTATUS(*status));
    }
}

TEST(ServerEndToEnd, RepliesComeAsSoonAsEachRequestIsAnswered)
{
    // The client waits for each reply before it sends the next request.
    child_process child({server});
    // No newline follows the request, so the server must recognise its end from the closing brace.
    // If it waited for a full line, client and server would wait for each other.
    ASSERT_TRUE(child.write_input("{\"cmd\":\"getVersion\",\"args\":\"\"}"));
    // The version text varies, so the test waits for the fixed end of the reply. Finding that
    // marker in what was read shows that it arrived while the input was still open.
    EXPECT_NE(std::string::npos, child.read_output_until("-- server.\"}\n").find("-- server.\"}\n"));
    ASSERT_TRUE(child.write_input("{\"cmd\":\"nosuch\",\"args\":\"\"}"));
    // Waits for the brace and not for a newline, because this reply does not end in one.
    EXPECT_NE(std::string::npos, child.read_output_until("{\"#error\":\"nosuch\"}").find("{\"#error\":\"nosuch\"}"));
    ASSERT_TRUE(child.write_input("{\"cmd\":\"quit\",\"args\":\"\"}"));
    const std::optional<int> status = child.wait();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

// The reply to a command that succeeds with nothing to return. It ends in a newline, unlike the
// "#error" objects, so replies can be joined in expected strings without separators.
const std::string ok_empty = "{\"res\":\"ok\",\"info\":\"\"}\n";

std::string set_options(const std::string& args)
{
    // The arguments go into the JSON string unescaped, so a caller must write them as they should
    // stand in the request. Two backslashes there reach the option parser as one.
    return "{\"cmd\":\"setOptions\",\"args\":\"" + args + "\"}\n";
}

TEST(ServerEndToEnd, SetOptionsAnswersEmptyOrTheErrorAndGoesOn)
{
    // The steps come in pairs around a rule where possible: table size 33 is refused and 32
    // accepted, -Z is refused together with --reuse-statespace and accepted alone. The number 0.6
    // comes back as 0.600000 because the message prints six decimals.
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
        {"--alpha 0.1\n--hashtable-size 33", ok_empty},            // a raw newline: the second line is not read
        {"-H abc", "{\"#error\":\"the argument ('abc') for option '--hashtable-size' is invalid\"}"},
    };
    // All steps run in one server, so each answer after a refused option also shows that the
    // refusal did not end the session. Input and expected output grow in the same loop and stay in
    // step.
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
    // The second argument of run_session is the text expected on standard error. The message goes
    // there, so the client sees just the greeting, and the getVersion request behind it stays
    // unanswered.
    const outcome result =
        run_session(set_options("--simulation-format xml") + "{\"cmd\":\"getVersion\",\"args\":\"\"}\n",
                    "Could not recognize the output format: xml\n");
    EXPECT_EQ("json\n", result.output);
    EXPECT_EQ(1, result.exit_code);
}

TEST(ServerEndToEnd, OptionsInfoShowsDefaultsAndTheSessionsValues)
{
    const std::string get_info = "{\"cmd\":\"getOptionsInfo\",\"args\":\"\"}\n";
    // Asks for the options before and after changing one of them, so the two replies can be
    // compared within a single session.
    const outcome result =
        run_session(get_info + set_options("-o 1") + get_info + "{\"cmd\":\"quit\",\"args\":\"\"}\n");
    const std::string reply_head = "{\"res\":\"ok\",\"info\":\"<?xml version='1.0' encoding='UTF-8'?><server>";
    // The default is part of the fixed text and the value is left open. After "-o 1" the value
    // must read 1 while the default still reads 0.
    const std::string search_order = "<option name='--search-order' type='choice' default='0' value='";
    const std::string search_order_tail = "' display='m_option_searchOrder'>";
    const std::string first = "json\n" + reply_head + search_order + "0" + search_order_tail;
    ASSERT_EQ(0u, result.output.find(first)) << result.output;

    // Two replies of one line each, the option reply between them.
    const std::size_t first_end = result.output.find("</server>\"}\n");
    ASSERT_NE(std::string::npos, first_end) << result.output;
    // 12 is the length of the end marker: 9 characters for </server>, then a quote, a brace and
    // the newline. The rest starts with the reply to setOptions.
    const std::string rest = result.output.substr(first_end + 12);
    ASSERT_EQ(0u, rest.find(ok_empty + reply_head + search_order + "1" + search_order_tail)) << rest;
    // The first end marker in the rest must be its last 12 characters, so there is exactly one
    // more options reply and nothing behind it.
    EXPECT_EQ(rest.size() - 12, rest.find("</server>\"}\n"));
    EXPECT_EQ(0, result.exit_code);
}

}  // namespace

namespace {

// Written without a newline. The tests that expect it also expect exit status 1, since this error
// ends the session.
const std::string no_checker_object = "{\"#error\":\"Model Checker requested when not initialized\"}";

}  // namespace

TEST(ServerEndToEnd, WithoutAModelStrategiesCanOnlyBeCleared)
{
    // Empty strategy texts are accepted without a model, but getStrategies needs the checker and
    // ends the server. The getVersion request after it therefore gets no reply.
    const outcome result = run_session(request("setStrategy", "") + request("setZoneStrategy", "") +
                                       request("getStrategies", "") + request("getVersion", ""));
    EXPECT_EQ("json\n" + ok_empty + ok_empty + no_checker_object, result.output);
    EXPECT_EQ(1, result.exit_code);
}

TEST(ServerEndToEnd, AModelWithTypeErrorsIsAnsweredWithItsErrorsAndLeavesNoChecker)
{
    // getStrategies serves as a probe: it would answer with a list if the failed load had left a
    // checker behind.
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
    // The clock starts at 1 while the initial location demands x <= 0, so no valid initial state
    // exists. The "<" has to be written as &lt; because the model is XML.
    const std::string model =
        "<nta><declaration>clock x = 1;</declaration><template><name>P</name><location id='a'><name>A</name>"
        "<label kind='invariant'>x &lt;= 0</label></location><init ref='a'/></template>"
        "<system>system P;</system></nta>";
    // Here the same getStrategies probe must answer with an empty list, and the session goes on to
    // a normal quit with status 0.
    const outcome result =
        run_session(request("newXMLSystem3", model) + request("getStrategies", "") + request("quit", ""));
    const std::string head =
        "json\n{\"res\":\"error\",\"info\":{\"errors\":[{\"path\":\"/nta/template[1]/location[1]/label[1]\",";
    // Just the beginning and the end of the output are compared, which leaves the line and column
    // numbers between them open.
    ASSERT_EQ(head, result.output.substr(0, head.size())) << result.output;
    // The context is the invariant as written in the model.
    const std::string tail = "\"msg\":\"$The_initial_state_is_undefined\",\"ctx\":\"x <= 0\"}],\"warnings\":[]}}\n"
                             "{\"res\":\"ok\",\"info\":[]}\n";
    // Guards the subtraction below: sizes are unsigned, so a shorter output would wrap round to a
    // huge position and make substr throw.
    ASSERT_GE(result.output.size(), tail.size());
    EXPECT_EQ(tail, result.output.substr(result.output.size() - tail.size())) << result.output;
    EXPECT_EQ(0, result.exit_code);
}

TEST(ServerEndToEnd, StrategyCommandsOnACleanModel)
{
    // Names of unknown strategies are accepted with the same empty reply as an empty text. The two
    // queries differ on a fresh model: the zone-stable one returns a list with one empty string,
    // the other an empty list.
    const outcome result =
        run_session(request("newXMLSystem3", read_file(tolmar_test::sourcePath("tests/models/simple_clock.xml"))) +
                    request("getZoneStableStrategies", "") + request("getStrategies", "") +
                    request("setStrategy", "nosuch") + request("setZoneStrategy", "nosuch") + request("quit", ""));
    EXPECT_EQ("json\n{\"res\":\"ok\",\"info\":{\"warnings\":[],"
              "\"supportedMethods\":{\"stochastic\":true,\"concrete\":true,\"symbolic\":true},"
              "\"vars\":[\"runs\"],\"clocks\":[\"#t(0)\",\"#time\",\"Timer.x\"],"
              "\"procs\":[{\"name\":\"Timer\",\"templ\":\"Timer\",\"args\":[]}],\"gantt\":[]}}\n"
              "{\"res\":\"ok\",\"info\":[\"\"]}\n"
              "{\"res\":\"ok\",\"info\":[]}\n" +
                  ok_empty + ok_empty,
              result.output);
    EXPECT_EQ(0, result.exit_code);
}

namespace {

// A model of one template P with the given global declarations, parameters, edge update
// and system section.
std::string description_model(const std::string& declarations, const std::string& parameters, const std::string& update,
                              const std::string& system)
{
    // The pieces are inserted as they are, so callers must escape XML characters themselves, as in
    // "int &amp;r" for a reference parameter.
    std::string model = "<nta><declaration>" + declarations + "</declaration><template><name>P</name>";
    // An empty argument leaves the whole element out instead of writing an empty one. The same
    // goes for the update, without which the template has no edge.
    if (!parameters.empty()) {
        model += "<parameter>" + parameters + "</parameter>";
    }
    model += "<location id='a'><name>A</name></location><init ref='a'/>";
    if (!update.empty()) {
        // The edge is a loop on the single location, there just to carry the update. That makes
        // the update's path /nta/template[1]/transition[1]/label[1] in a warning.
        model += "<transition><source ref='a'/><target ref='a'/><label kind='assignment'>" + update +
                 "</label></transition>";
    }
    return model + "</template><system>" + system + "</system></nta>";
}

std::string description_reply(const std::string& warnings, const std::string& methods, const std::string& rest)
{
    // The rest must hold the remaining members from "vars" to "gantt" without a leading comma,
    // since the comma is added here.
    return "{\"res\":\"ok\",\"info\":{\"warnings\":[" + warnings + "],\"supportedMethods\":{" + methods + "}," + rest +
           "}}\n";
}

const std::string all_methods = "\"stochastic\":true,\"concrete\":true,\"symbolic\":true";

}  // namespace

TEST(ServerEndToEnd, ACleanModelIsAnsweredWithItsDescription)
{
    const std::string two_processes = "P1 = P(1); P2 = P(2); system P1, P2;";
    // Each process lists its constant argument under the parameter's name: P1 = P(1) gives
    // "par":"id" with "v":"1". Both cases that use two_processes share this text, and they differ
    // just in the channel.
    const std::string two_procs =
        "\"procs\":[{\"name\":\"P1\",\"templ\":\"P\",\"args\":[{\"par\":\"id\",\"v\":\"1\"}]},"
        "{\"name\":\"P2\",\"templ\":\"P\",\"args\":[{\"par\":\"id\",\"v\":\"2\"}]}],\"gantt\":[]";
    // Parameters show up in different places. A constant or reference parameter is listed in
    // "args" with its value or the name it is bound to. A plain value parameter becomes a variable
    // of the process, so "int v" of P1 appears in "vars" as P1.v.
    const struct
    {
        const char* name;
        std::string request;  // one or more requests, the model load last
        // The order in the reply is not that of the declarations. With d declared before b, "vars"
        // still has b[0] and b[1] ahead of the double d, and the hybrid clock h comes after x. A
        // Gantt row over int[0,1] expands to G(0) and G(1).
        std::string reply;
    } cases[] = {
        {"constant parameters",
         request("newXMLSystem3", description_model("int n = 3; clock x;", "const int id", "", two_processes)),
         description_reply("", all_methods, "\"vars\":[\"n\"],\"clocks\":[\"#t(0)\",\"#time\",\"x\"]," + two_procs)},
        {"a channel rules out the stochastic semantics",
         request("newXMLSystem3", description_model("int n = 3; clock x; chan c;", "const int id", "", two_processes)),
         description_reply("", "\"stochastic\":false,\"concrete\":true,\"symbolic\":true",
                           "\"vars\":[\"n\"],\"clocks\":[\"#t(0)\",\"#time\",\"x\"]," + two_procs)},
        {"a value parameter is not listed",
         request("newXMLSystem3", description_model("int n = 3; clock x;", "int v", "", "P1 = P(3); system P1;")),
         description_reply("", all_methods,
                           "\"vars\":[\"n\",\"P1.v\"],\"clocks\":[\"#t(0)\",\"#time\",\"x\"],"
                           "\"procs\":[{\"name\":\"P1\",\"templ\":\"P\",\"args\":[]}],\"gantt\":[]")},
        {"a reference parameter names its variable",
         request("newXMLSystem3", description_model("int n = 3; clock x;", "int &amp;r", "", "Q = P(n); system Q;")),
         description_reply("", all_methods,
                           "\"vars\":[\"n\"],\"clocks\":[\"#t(0)\",\"#time\",\"x\"],"
                           "\"procs\":[{\"name\":\"Q\",\"templ\":\"P\",\"args\":[{\"par\":\"r\",\"v\":\"n\"}]}],"
                           "\"gantt\":[]")},
        {"warnings of a clean model",
         request("newXMLSystem3", description_model("int n = 3;", "", "n == 3", "system P;")),
         description_reply("{\"path\":\"/nta/template[1]/transition[1]/label[1]\",\"begln\":1,\"begcol\":1,"
                           "\"endln\":1,\"endcol\":7,\"msg\":\"$Expression_does_not_have_any_effect\","
                           "\"ctx\":\"(typechecking)\"}",
                           all_methods,
                           "\"vars\":[\"n\"],\"clocks\":[\"#t(0)\",\"#time\"],"
                           "\"procs\":[{\"name\":\"P\",\"templ\":\"P\",\"args\":[]}],\"gantt\":[]")},
        {"kinds of variables and clocks, channel references and Gantt rows",
         request("newXMLSystem3",
                 description_model("int n = 3; double d; bool b[2]; hybrid clock h; clock x; broadcast chan c;",
                                   "const int id, int &amp;r, urgent chan &amp;u", "",
                                   "urgent chan k; P1 = P(1, n, k); system P1; "
                                   "gantt { G(i : int[0,1]): n == i -> 1; H: true -> 2; }")),
         description_reply("", "\"stochastic\":false,\"concrete\":true,\"symbolic\":true",
                           "\"vars\":[\"n\",\"b[0]\",\"b[1]\",\"d\"],\"clocks\":[\"#t(0)\",\"#time\",\"x\",\"h\"],"
                           "\"procs\":[{\"name\":\"P1\",\"templ\":\"P\",\"args\":[{\"par\":\"id\",\"v\":\"1\"},"
                           "{\"par\":\"r\",\"v\":\"n\"},{\"par\":\"u\",\"v\":\"k\"}]}],"
                           "\"gantt\":[{\"label\":\"G(0)\"},{\"label\":\"G(1)\"},{\"label\":\"H\"}]")},
        // Shortest traces count steps in a meta variable of the system's own.
        {"a system variable named with '#'",
         request("setOptions", "-t 1") +
             request("newXMLSystem3", description_model("int n; double d;", "", "", "system P;")),
         ok_empty + description_reply("", all_methods,
                                      "\"vars\":[\"n\",\"d\",\"#depth\"],\"clocks\":[\"#t(0)\",\"#time\"],"
                                      "\"procs\":[{\"name\":\"P\",\"templ\":\"P\",\"args\":[]}],\"gantt\":[]")},
    };
    // One server for all cases: each load replaces the model of the one before.
    std::string input;
    // Options last for the session as well, so the "-t 1" of the last case would also apply to a
    // case added after it.
    std::string expected = "json\n";
    for (const auto& c : cases) {
        input += c.request;
        expected += c.reply;
    }
    const outcome result = run_session(input + request("quit", ""));
    EXPECT_EQ(expected, result.output);
    EXPECT_EQ(0, result.exit_code);
    // On a mismatch, name the first case that differs.
    std::size_t at = 5;
    // Starts at 5, the length of the greeting with its newline, and moves on by the length of each
    // matching reply. The ASSERT stops at the first difference, because later offsets would be
    // wrong and could lie past the end.
    for (const auto& c : cases) {
        ASSERT_EQ(c.reply, result.output.substr(at, c.reply.size())) << c.name;
        at += c.reply.size();
    }
}

TEST(ServerEndToEnd, QuittingAfterAModelWasReplacedEndsCleanly)
{
    // Replacing the model tears its checker down; the exit hook tears the second one down
    // after the static objects made since start-up are gone.
    const std::string model = description_model("int n;", "", "", "system P;");
    // The same model is loaded twice, so the two replies must be equal. Status 0 shows that the
    // process got through its exit hooks without a crash.
    const outcome result =
        run_session(request("newXMLSystem3", model) + request("newXMLSystem3", model) + request("quit", ""));
    const std::string reply =
        description_reply("", all_methods,
                          "\"vars\":[\"n\"],\"clocks\":[\"#t(0)\",\"#time\"],"
                          "\"procs\":[{\"name\":\"P\",\"templ\":\"P\",\"args\":[]}],\"gantt\":[]");
    EXPECT_EQ("json\n" + reply + reply, result.output);
    EXPECT_EQ(0, result.exit_code);
}

TEST(ServerEndToEnd, TheCompileOnlyFlagDumpsTheFirstModelAndExits)
{
    // The flag is read once when the server starts: set for the child only.
    setenv("TOLMAR_COMPILE_ONLY", "1", 1);
    const outcome result =
        run_session(request("newXMLSystem3", read_file(tolmar_test::sourcePath("tests/models/fischer.xml"))) +
                    request("getVersion", ""));
    // Cleared as soon as the child has ended, or the servers of later tests would start with the
    // flag and dump their first model too.
    unsetenv("TOLMAR_COMPILE_ONLY");
    EXPECT_EQ(0, result.exit_code);
    const std::string& out = result.output;
    std::size_t at = 0;
    for (const char* section :
         {"\nlayout\n", "\n#index:const:value\n", "\ninstructions\n", "\n#address: opcode\n", "\nprocesses\n",
          "\n#index:initial:name\n", "\nlocations\n", "\nedges\n", "\nexpressions\n"}) {
        // Each search starts where the previous header was found, which enforces the order. It
        // does not start behind that header, because a header line directly below shares its
        // newline: the one ending "instructions" also begins "#address: opcode".
        const std::size_t found = out.find(section, at);
        ASSERT_NE(std::string::npos, found) << "missing or out of order: " << section << "\n" << out;
        at = found;
    }
    // The server stops after the dump: no reply to the model, none to getVersion.
    EXPECT_EQ(std::string::npos, out.find("\"res\"")) << out;
}

namespace {

// The error reply of a fault without a place in the model.
std::string plain_error_reply(const std::string& message)
{
    // Here "info" is the error object itself, not an object with "errors" and "warnings" as for a
    // faulty model. The message is inserted without escaping, so it must not contain quotes or
    // backslashes.
    return "{\"res\":\"error\",\"info\":{\"path\":\"\",\"begln\":0,\"begcol\":0,\"endln\":0,\"endcol\":0,\"msg\":\"" +
           message + "\",\"ctx\":\"\"}}\n";
}

}  // namespace

// Every way a session ends but a signal, most of them with a compiled model in the session that
// the end must take down: what the client sees last, what standard error holds, and the exit
// status. The request after the end is never answered.
TEST(ServerEndToEnd, EveryEndGivesItsLastOutputAndStatus)
{
    const std::string model =
        request("newXMLSystem3", read_file(tolmar_test::sourcePath("tests/models/simple_clock.xml")));
    // A first run with nothing but the model load is used to learn the model's reply, so the cases
    // below need not spell it out.
    const outcome loaded = run_session(model);
    const std::string greeting = "json\n";
    ASSERT_EQ(0u, loaded.output.find(greeting));
    // The output is the greeting, the reply, the end-of-input object and one newline. Taking off
    // the greeting at the front, and the object and the newline (the 1) at the back, leaves the
    // reply.
    const std::string model_reply =
        loaded.output.substr(greeting.size(), loaded.output.size() - greeting.size() - eof_object.size() - 1);
    // Makes sure that the model really loaded, since otherwise the cases marked with_model would
    // run without a checker.
    ASSERT_EQ(0u, model_reply.find("{\"res\":\"ok\"")) << loaded.output;
    // Put after the request that ends the session. An answer to it would lengthen the output and
    // break the comparison.
    const std::string never = request("getVersion", "");
    // Two clock values where the model has three.
    const std::string wrong_clocks = session_runner::object_request(
        "concreteGetHorizon",
        R"({"state":{"locs":[0],"vars":[0],"fpvars":[],"clocks":[0,0],"lim":{"max":5,"strict":false}},"horizon":1})");
    // The getStrategies case runs without a model because its error depends on the checker being
    // absent. The other failures have a model loaded, so the way out with status 1 has to take
    // down a checker too.
    const struct
    {
        const char* name;
        bool with_model;
        std::string requests;
        // What follows the model reply on standard output, empty where the session ends silently.
        std::string last;
        std::string errors;
        int status;
    } cases[] = {
        {"end of input", true, "", eof_object + "\n", "", 0},
        {"quit", true, request("quit", "") + never, "", "", 0},
        {"close", true, request("close", "") + never, "", "", 0},
        {"FatalError", true, wrong_clocks + never, plain_error_reply("Wrong number of clock values"), "", 1},
        {"an exception of the TolmarException family", false, request("getStrategies", "") + never,
         "{\"#error\":\"Model Checker requested when not initialized\"}", "", 1},
        {"an unknown simulation format", true, set_options("--simulation-format xml") + never, "",
         "Could not recognize the output format: xml\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The parentheses are needed: + binds tighter than ?:, so without them the requests would
        // be added to the empty alternative alone and be lost whenever a model is used.
        const outcome result = run_session((c.with_model ? model : "") + c.requests, c.errors);
        EXPECT_EQ(greeting + (c.with_model ? model_reply : "") + c.last, result.output);
        EXPECT_EQ(c.status, result.exit_code);
    }
}
