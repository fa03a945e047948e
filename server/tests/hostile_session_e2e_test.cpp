// Sessions a hostile client sent, against the real tolmar-server: strategies followed after
// their model was replaced, failed queries before plain ones, option strings holding the
// option library's placeholders, queries that stop on a run-time error, runs that take no
// step, and documents nested without end. The oracle is a fresh server: what a session
// answers after the hostile requests is what a server answers without them.
#include "session_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace session_runner;

std::string model_file(const std::string& name)
{
    return read_file(tolmar_test::sourcePath("tests/models/" + name));
}

// The output after the end of the line on which marker ends (empty when marker is missing).
std::string after(const std::string& output, const std::string& marker)
{
    const std::size_t at = output.find(marker);
    if (at == std::string::npos) {
        return std::string();
    }
    const std::size_t end = output.find('\n', at + marker.size());
    return end == std::string::npos ? std::string() : output.substr(end + 1);
}

// How often text stands in output.
std::size_t occurrences(const std::string& output, const std::string& text)
{
    std::size_t count = 0;
    for (std::size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++count;
    return count;
}

bool ends_with(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The initial symbolic and concrete states of stochastic_coin.xml and a step from each.
const std::string coin_steps =
    object_request("getSuccessors",
                   R"({"locs":[0],"dbm":[{"i":0,"j":1,"b":0},{"i":1,"j":2,"b":0},{"i":2,"j":0,"b":0}],"vars":[0,0]})") +
    object_request("concreteGetSuccessor",
                   R"({"state":{"locs":[0],"vars":[0,0],"fpvars":[],"clocks":[0,0,0],)"
                   R"("lim":{"max":1e308,"strict":true}},"delay":0.5,"edges":[],"interval":10})");

TEST(HostileSessionEndToEnd, StrategiesGoWithTheModelTheyWereMadeOn)
{
    // A learned strategy and a game strategy, each chosen for both simulators.
    const struct
    {
        const char* model;
        const char* query;
    } strategies[] = {
        {"choice.xml", "strategy S = minE(cost) [<=10] {cost} -> {} : <> P.G"},
        {"game_wait.xml", "strategy S = control: A<> P.G"},
    };
    const outcome fresh = run_session(request("newXMLSystem3", model_file("stochastic_coin.xml")) + coin_steps + quit);
    ASSERT_EQ(0, fresh.exit_code);
    const std::string coin_loaded = R"("vars":["heads","tails"])";
    const std::string expected = after(fresh.output, coin_loaded);
    ASSERT_NE(std::string::npos, expected.find(R"("succ":[{)")) << expected;
    for (const auto& s : strategies) {
        const outcome result =
            run_session(request("newXMLSystem3", model_file(s.model)) + request("modelCheck", s.query) +
                        request("setZoneStrategy", "S") + request("setStrategy", "S") +
                        request("newXMLSystem3", model_file("stochastic_coin.xml")) + coin_steps + quit);
        EXPECT_EQ(0, result.exit_code) << s.query;
        // The concrete step draws nothing: with the strategies gone both replies are the fresh ones.
        EXPECT_EQ(expected, after(result.output, coin_loaded)) << s.query;
    }
}

TEST(HostileSessionEndToEnd, AFailedQueryLeavesNothingToTheNextOne)
{
    const std::string start =
        request("newXMLSystem3", model_file("games/tie.xml")) + request("modelCheck", "strategy S = control: A<> P.G1");
    const std::string plain =
        request("modelCheck", "A[] !P.G2") + request("modelCheck", "A[] true") + request("modelCheck", "E<> P.G2");
    const outcome fresh = run_session(start + plain + quit);
    ASSERT_EQ(0, fresh.exit_code);
    // The reply to the strategy query ends on the line after its message.
    const std::string expected = after(fresh.output, "$v_gameInfoPlay\n");
    ASSERT_NE(std::string::npos, expected.find(R"("status":"F")")) << expected;

    // Every way a query under a strategy, or naming one, can fail before it runs or while it
    // runs.
    const std::vector<std::string> failing = {
        "A[] P.nowhere under S",                                      // type error after the "under" clause
        "A[] (P.G1 under S",                                          // syntax error after it
        "saveStrategy(1, S)",                                         // the path does not type check
        "strategy T = loadStrategy(\"/nonexistent/strategy.json\")",  // the load fails at run time
        "A[] true under T",                                           // an unknown strategy
        "E<> P.G1 imitate S",                                         // an imitation where none is allowed
        "strategy U = control: A[] P.nowhere",                        // a named query that does not type check
    };
    for (const std::string& query : failing) {
        const outcome result = run_session(start + request("modelCheck", query) + plain + quit);
        EXPECT_EQ(0, result.exit_code) << query;
        EXPECT_TRUE(ends_with(result.output, expected)) << query << "\n" << result.output;
    }
}

TEST(HostileSessionEndToEnd, OptionValuesAreInsertedIntoMessagesAsTheyAre)
{
    const struct
    {
        const char* options;
        const char* reply;
    } cases[] = {
        {"--beta x%value%", R"({"#error":"the argument ('x%value%') for option '--beta' is invalid"})"},
        {"--alpha %value%%value%", R"({"#error":"the argument ('%value%%value%') for option '--alpha' is invalid"})"},
        {"--alpha=%canonical_option%",
         R"({"#error":"the argument ('%canonical_option%') for option '--alpha' is invalid"})"},
        {"--alpha \x01p", "{\"#error\":\"the argument ('\x01p') for option '--alpha' is invalid\"}"},
    };
    for (const auto& c : cases) {
        const outcome result = run_session(request("setOptions", c.options) + request("getVersion", "") + quit);
        EXPECT_EQ(0, result.exit_code) << c.options;
        EXPECT_EQ(0u, after(result.output, "json").rfind(c.reply, 0)) << result.output;
        EXPECT_NE(std::string::npos, result.output.find("\"info\":\"TOLMAR version")) << result.output;
    }
}

TEST(HostileSessionEndToEnd, QueriesStoppedByARunTimeErrorGiveTheirStatesBack)
{
    // The sanitized server reports leaks at its exit with a status of its own.
    std::string game = model_file("game_wait.xml");
    game.replace(game.find("clock x;"), 8, "clock x; int z;");
    std::string po = model_file("po_wait.xml");
    po.replace(po.find("clock x;"), 8, "clock x; int z;");
    std::string input = request("newXMLSystem3", model_file("fischer.xml"));
    for (int k = 0; k < 8; ++k) {
        for (const char* query :
             {"A[] id % 0 > 0", "E<> id % 0 > 0", "sup: id % 0", "A<> id % 0 > 0", "id == 0 --> id % 0 > 0"}) {
            input += request("modelCheck", query);
        }
    }
    input += request("newXMLSystem3", game) + request("modelCheck", "control: A<> P.G && z % 0 > 0") +
             request("modelCheck", "control: A[] z % 0 == 0") + request("newXMLSystem3", po) +
             request("modelCheck", "{ P.Init, z } control: A<> P.Goal && z % 0 > 0") +
             request("modelCheck", "{ z % 0 } control: A<> P.Goal") +
             request("modelCheck", "{ P.Init } control: A<> P.Goal");
    const outcome result = run_session(input + quit);
    EXPECT_EQ(0, result.exit_code) << result.output;
    const std::size_t errors = occurrences(result.output, "Division by zero");
    EXPECT_EQ(44u, errors);
    // The last game is played as on a fresh server.
    EXPECT_NE(std::string::npos, result.output.rfind(R"({"res":"ok","info":{"status":"T")")) << result.output;
}

TEST(HostileSessionEndToEnd, SearchesEndedInsideTheModelGiveTheirStatesBack)
{
    // c overflows on the fourth tick, several steps into each search: the error leaves states
    // between the stages of the search (the initial state, lazy copies, game nodes in flight).
    // The sanitized server reports leaks at its exit with a status of its own.
    const std::string overflow =
        "<nta><declaration>int[0,3] c; clock x, y; int k;</declaration>"
        "<template><name>P</name><location id='a'><name>A</name><label kind='invariant'>x &lt;= 1</label></location>"
        "<location id='b'><name>B</name></location><init ref='a'/>"
        "<transition><source ref='a'/><target ref='a'/><label kind='guard'>x == 1</label>"
        "<label kind='assignment'>c = c + 1, x = 0</label></transition>"
        "<transition><source ref='a'/><target ref='b'/><label kind='guard'>y &gt;= 1</label></transition>"
        "<transition><source ref='b'/><target ref='a'/><label kind='assignment'>k = (k + 1) % 3</label></transition>"
        "</template><template><name>Q</name><location id='q'><name>Q0</name></location><init ref='q'/>"
        "<transition><source ref='q'/><target ref='q'/><label kind='assignment'>k = (k + 1) % 3</label></transition>"
        "</template><system>system P, Q;</system></nta>";
    const char* const queries[] = {"E<> c > 5",          "A[] c <= 3",
                                   "A[] not deadlock",   "E<> c > 5 && deadlock",
                                   "control: A<> c > 5", "control: A[] c < 5"};
    for (const char* options : {"", "--diagnostic 0", "--search-order 1", "--state-representation 2"}) {
        SCOPED_TRACE(options);
        std::string input = request("setOptions", options) + request("newXMLSystem3", overflow);
        for (const char* query : queries) {
            input += request("modelCheck", query);
        }
        const outcome result = run_session(input + quit);
        EXPECT_EQ(0, result.exit_code) << result.output;
        EXPECT_EQ(std::size(queries), occurrences(result.output, "is out of range")) << result.output;
    }
}

TEST(HostileSessionEndToEnd, RunsWithoutStepsStopSoonAfterAnInterrupt)
{
    child_process server({server_path()});
    ASSERT_TRUE(server.write_input(request("newXMLSystem3", model_m()) + request("getSystemInfo", "") +
                                   request("modelCheck", "Pr[<=1; 30000000](<> true)")));
    const std::string report = R"({"res":"prog")";
    std::size_t at = server.read_output_until(report).find(report);
    ASSERT_NE(std::string::npos, at) << server.output();
    ASSERT_TRUE(server.write_input(request("continue", "")));
    // The next report comes during the runs; the check ends soon after the interrupt.
    at = server.read_output_until(report, at + 1).find(report, at + 1);
    ASSERT_NE(std::string::npos, at) << server.output();
    const auto interrupted = std::chrono::steady_clock::now();
    ASSERT_TRUE(server.write_input(request("interrupt", "") + request("continue", "")));
    server.read_output_until(R"("status":)", at);
    const auto answered = std::chrono::steady_clock::now();
    EXPECT_LT(answered - interrupted, std::chrono::seconds(5)) << server.output();
    ASSERT_TRUE(server.write_input(quit));
    server.close_input();
    server.read_all_output();
    EXPECT_EQ(0, server.wait().value_or(-1));
}

// 200 processes with a clock each, every one resetting its clock between 1 and 2: each
// successor closes a zone of 201 clocks, so one exploration step takes long.
std::string many_clocks_model()
{
    return "<nta><template><name>P</name><parameter>const int[0,199] id</parameter>"
           "<declaration>clock x;</declaration>"
           "<location id='a'><name>L0</name><label kind='invariant'>x &lt;= 2</label></location><init ref='a'/>"
           "<transition><source ref='a'/><target ref='a'/><label kind='guard'>x &gt;= 1</label>"
           "<label kind='assignment'>x = 0</label></transition></template><system>system P;</system></nta>";
}

TEST(HostileSessionEndToEnd, ReportsAndAnInterruptReachWorkInsideOneLargeStep)
{
    child_process server({server_path()});
    ASSERT_TRUE(server.write_input(request("newXMLSystem3", many_clocks_model()) + request("getSystemInfo", "") +
                                   request("modelCheck", "E<> false")));
    const std::string report = R"({"res":"prog")";
    // The report before the search, then reports from inside it, about a second apart.
    std::size_t at = server.read_output_until(report).find(report);
    ASSERT_NE(std::string::npos, at) << server.output();
    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(server.write_input(request("continue", "")));
        at = server.read_output_until(report, at + 1).find(report, at + 1);
        ASSERT_NE(std::string::npos, at) << server.output();
    }
    const auto interrupted = std::chrono::steady_clock::now();
    ASSERT_TRUE(server.write_input(request("interrupt", "")));
    const std::string stopped = R"("msg":"Interrupted by the user")";
    ASSERT_NE(std::string::npos, server.read_output_until(stopped, at).find(stopped, at)) << server.output();
    EXPECT_LT(std::chrono::steady_clock::now() - interrupted, std::chrono::seconds(5));

    // The server serves on: the abandoned step left nothing behind (the leak check at the exit
    // covers the states it held).
    at = server.output().size();
    const std::size_t asked = at;
    ASSERT_TRUE(server.write_input(request("modelCheck", "E<> P(0).L0")));
    // The reports before and after the check, and one a second meanwhile on a loaded machine.
    for (;;) {
        const std::optional<std::string> line = session_runner::next_line(server, at);
        ASSERT_TRUE(line.has_value()) << server.output().substr(asked);
        if (line->rfind(report, 0) != 0) {
            EXPECT_EQ(0u, line->rfind(R"({"res":"ok","info":{"status":"T")", 0)) << *line;
            break;
        }
        ASSERT_TRUE(server.write_input(request("continue", "")));
    }
    ASSERT_TRUE(server.write_input(request("getVersion", "") + quit));
    server.close_input();
    const std::string& output = server.read_all_output();
    EXPECT_NE(std::string::npos, output.find("TOLMAR version", at)) << output.substr(asked);
    EXPECT_EQ(0, server.wait().value_or(-1)) << output.substr(asked);
}

TEST(HostileSessionEndToEnd, ADocumentNestedTooDeeplyIsALocatedError)
{
    std::string nested = "<nta><declaration>int n;</declaration>";
    for (int k = 0; k < 100000; ++k) {
        nested += "<a>";
    }
    const outcome result = run_session(request("newXMLSystem3", nested) + request("getVersion", "") + quit);
    EXPECT_EQ(0, result.exit_code);
    EXPECT_NE(std::string::npos, result.output.find(R"("msg":"XML elements nested too deeply")"))
        << result.output.substr(0, 2000);
    EXPECT_NE(std::string::npos, result.output.find(R"("path":"/nta")")) << result.output.substr(0, 2000);
    EXPECT_NE(std::string::npos, result.output.find("TOLMAR version")) << result.output.substr(0, 2000);
}

// The text as a standard JSON encoder that keeps to ASCII writes a string: the short escapes,
// \u00XX for the other control characters, \/ for a slash, \uXXXX (a surrogate pair above
// U+FFFF) for every character beyond ASCII, decoded from its UTF-8 bytes.
std::string json_encoded(const std::string& text)
{
    std::string out = "\"";
    char hex[8];
    const auto escape = [&](uint32_t code) {
        std::snprintf(hex, sizeof hex, "\\u%04x", code);
        out += hex;
    };
    for (std::size_t k = 0; k < text.size(); ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        switch (c) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '/': out += "\\/"; continue;
        case '\n': out += "\\n"; continue;
        case '\t': out += "\\t"; continue;
        case '\r': out += "\\r"; continue;
        case '\b': out += "\\b"; continue;
        case '\f': out += "\\f"; continue;
        default: break;
        }
        if (c < 0x20) {
            escape(c);
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        uint32_t code = c & (0x7F >> length);
        for (int i = 1; i < length; ++i) code = (code << 6) | (static_cast<unsigned char>(text[k + i]) & 0x3F);
        k += static_cast<std::size_t>(length - 1);
        if (code >= 0x10000) {
            escape(0xD800 + ((code - 0x10000) >> 10));
            escape(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            escape(code);
        }
    }
    return out + "\"";
}

// A client that sends its requests through a JSON library: every model, and a query, read as
// the same text sent with quotes and backslashes escaped alone; the oracle is that text.
TEST(HostileSessionEndToEnd, AModelSentThroughAJsonEncoderIsTheSameModel)
{
    EXPECT_EQ(json_encoded("a\"/\n\t\x01\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"),
              "\"a\\\"\\/\\n\\t\\u0001\\u00e9\\u20ac\\ud83d\\ude00\"");
    for (const auto& entry : std::filesystem::directory_iterator(tolmar_test::sourcePath("tests/models"))) {
        if (entry.path().extension() != ".xml") continue;
        SCOPED_TRACE(entry.path().string());
        const std::string model = read_file(entry.path().string()) + "\n\t<!-- \xc3\xa9 \xf0\x9f\x98\x80 -->\n";
        const std::string query = "E<> true\t&& true";
        const outcome plain = run_session(request("newXMLSystem3", model) + request("modelCheck", query) + quit);
        const outcome encoded = run_session(object_request("newXMLSystem3", json_encoded(model)) +
                                            object_request("modelCheck", json_encoded(query)) + quit);
        EXPECT_EQ(plain.output, encoded.output);
        EXPECT_EQ(2u, pieces_of(plain.output).size()) << plain.output;
        EXPECT_EQ(plain.exit_code, encoded.exit_code);
    }
}

// A state that does not fit the model gets one error object however much of it is left unread,
// and the next request is answered: the oracle is the same session without the faulty states.
TEST(HostileSessionEndToEnd, AStateThatDoesNotFitGetsOneReply)
{
    const std::string load = request("newXMLSystem3", model_file("stochastic_coin.xml"));
    const std::string version = request("getVersion", "");
    const std::string wrong[] = {
        object_request("getSuccessors", R"({"locs":[9,0],"dbm":[],"vars":[0]})"),
        object_request("getSuccessors", R"({"locs":[0],"dbm":[{"i":7,"j":0,"b":10},{"i":1,"j":0,"b":4}],"vars":[0]})"),
        object_request("modelCheckState", R"({"state":{"locs":[5],"dbm":[],"vars":[0,0]},"query":"E<> true"})"),
        object_request("getSuccessors", R"({"locs":[0],"dbm":[],"vars":[0,0],"extra":{"a":[1,2,3]}})"),
    };
    const outcome fresh = run_session(load + coin_steps + version + quit);
    for (const std::string& request : wrong) {
        const outcome hostile = run_session(load + request + coin_steps + request + version + quit);
        const std::vector<std::string> replies = pieces_of(hostile.output);
        const std::vector<std::string> expected = pieces_of(fresh.output);
        ASSERT_EQ(expected.size() + 2, replies.size()) << hostile.output;
        EXPECT_EQ(replies[1], replies[4]) << request;
        EXPECT_EQ(0u, replies[1].rfind("{\"#error\":", 0)) << replies[1];
        EXPECT_EQ(expected[0], replies[0]);
        EXPECT_EQ(expected[1], replies[2]);
        EXPECT_EQ(expected[2], replies[3]);
        EXPECT_EQ(expected[3], replies[5]);
        EXPECT_EQ(0, hostile.exit_code);
    }
}

// The server reads a request whole before it answers, but not one character past its closing
// brace: a client that sends a request without a line break after it and waits gets its reply.
TEST(HostileSessionEndToEnd, ARequestIsAnsweredWithoutWaitingForWhatFollowsIt)
{
    child_process server({server_path()});
    server.read_output_until("json\n");
    const std::string requests[] = {R"({"cmd":"getVersion","args":""})", R"({"cmd":"getVersion","args":{"a":[1]}})",
                                    R"({"cmd":"nosuch","args":"x"})"};
    std::size_t from = server.output().size();
    for (const std::string& r : requests) {
        server.write_input(r);
        const std::string& output = server.read_output_until("}", from);
        ASSERT_NE(std::string::npos, output.find('}', from)) << r;
        from = output.size();
    }
    server.write_input(quit);
    server.close_input();
    EXPECT_EQ(0, server.wait().value_or(-1));
    const std::vector<std::string> replies = pieces_of(server.output());
    ASSERT_EQ(3u, replies.size()) << server.output();
    EXPECT_NE(std::string::npos, replies[0].find("TOLMAR version"));
    EXPECT_EQ(0u, replies[1].rfind("{\"#error\":\"Unexpected end of the request", 0)) << replies[1];
    EXPECT_EQ("{\"#error\":\"nosuch\"}", replies[2]);
}

}  // namespace
