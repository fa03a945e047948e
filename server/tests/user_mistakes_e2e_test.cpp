// End to end: a session survives its user's mistakes. Faults of a query's text or
// parameters and faults of the model met while exploring it are answered with error replies,
// option values outside the ranges "getOptionsInfo" advertises are refused, strategy files
// that are no strategy of the model are refused before they cost memory, and nothing but
// replies reaches standard output (the probability log and test-mode lines go to standard
// error). After each mistake a valid request is still answered in
// the same session, with the model and the learned strategy intact.
//
// The model: P chooses, within one time unit, between two controllable edges from S to G,
// one setting cost to 1, the other to 10.
#include "game_replies.h"
#include "session_runner.h"
#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace user_mistakes_e2e_test {
namespace {

using game_replies::game_result;
using game_replies::ok_options;
using session_runner::object_request;
using session_runner::quit;
using session_runner::request;
using session_runner::run_session;

const std::string timed_choice =
    "<nta><declaration>int cost; clock x;</declaration><template><name>P</name>"
    "<location id='s'><name>S</name><label kind='invariant'>x &lt;= 1</label></location>"
    "<location id='g'><name>G</name></location><init ref='s'/>"
    "<transition><source ref='s'/><target ref='g'/><label kind='assignment'>cost = 1</label></transition>"
    "<transition><source ref='s'/><target ref='g'/><label kind='assignment'>cost = 10</label></transition>"
    "</template><system>system P;</system></nta>";

// Without progress reports, which would wait for an answer between the requests.
std::string set_options(const std::string& options)
{
    return request("setOptions", "-s " + options);
}

// The model loaded and strategy S learned: the cheap edge.
const std::string learned_s = set_options("") + request("newXMLSystem3", timed_choice) +
                              request("modelCheck", "strategy S = minE(cost) [<=10] {cost} -> {} : <> P.G");
// Holds exactly when the session still follows S.
const std::string only_cheap = request("modelCheck", "A[] (P.G imply cost == 1) under S");
const std::string strategies = request("getStrategies", "");
const std::string strategies_s = R"({"res":"ok","info":["S"]})"
                                 "\n";

// The replies of the session after its greeting, each whole (an error object ends without a
// line break). Fails the test on any other text on the stream.
std::vector<std::string> replies_of(const std::string& output)
{
    EXPECT_EQ(output.rfind("json\n", 0), 0u) << output;
    const std::vector<std::string> pieces = session_runner::pieces_of(output);
    for (const std::string& piece : pieces) {
        EXPECT_EQ(piece.rfind('{', 0), 0u) << "not a reply: " << piece;
    }
    return pieces;
}

// An error reply without a place in the model.
std::string plain_error(const std::string& text)
{
    return R"({"res":"error","info":{"path":"","begln":0,"begcol":0,"endln":0,"endcol":0,"msg":")" + text +
           R"(","ctx":""}})";
}

// The result of a query whose fault lies in its text, from column begin to column end.
std::string query_error(int begin, int end, const std::string& message, const std::string& context)
{
    return R"({"res":"ok","info":{"status":"E","error":{"path":"","begln":1,"begcol":)" + std::to_string(begin) +
           R"(,"endln":1,"endcol":)" + std::to_string(end) + R"(,"msg":")" + message + R"(","ctx":")" + context +
           R"("},"stat":false,"trace":null}})";
}

std::string hash_error(const std::string& text)
{
    return "{\"#error\":\"" + text + "\"}";
}

// The status letter of a query result.
std::string status_of(const std::string& reply)
{
    return session_runner::field(reply, "status");
}

TEST(UserMistakesEndToEnd, FaultsOfAQuerysParametersAreQueryErrors)
{
    const std::string comparison = request("modelCheck", "Pr[<=2](<> P.G) >= Pr[<=2](<> P.S)");
    const auto result = run_session(
        learned_s + request("modelCheck", "Pr[<=10](<> P.G) >= 1.5") + only_cheap +
        request("modelCheck", "Pr[<=10](<> P.G) >= 0.995") + only_cheap + set_options("--u0 0") +
        request("modelCheck", "Pr[<=10](<> P.G) >= 0.5") + set_options("--u0 1.1 --u1 1.1") + comparison + only_cheap +
        set_options("--u0 1.2 --u1 1.1") + comparison + set_options("") + comparison +
        request("modelCheck", "strategy R = minE(cost) [<=10] {cost} -> {} : <> P.G under S") + strategies + quit);
    const std::vector<std::string> replies = replies_of(result.output);
    ASSERT_EQ(replies.size(), 18u) << result.output;
    EXPECT_EQ(status_of(replies[2]), "T") << replies[2];
    // The probability bound is the query's: its fault is a result placed in the query.
    EXPECT_EQ(replies[3], query_error(1, 24, "Invalid theta+delta = 1.51", "Pr[<=10](<> P.G) >= 1.5"));
    EXPECT_EQ(replies[4] + "\n", game_result("T", ""));
    EXPECT_EQ(replies[5], query_error(1, 26, "Invalid theta+delta = 1.005", "Pr[<=10](<> P.G) >= 0.995"));
    EXPECT_EQ(replies[6] + "\n", game_result("T", ""));
    // The option is refused; the test runs with the options as they were.
    EXPECT_EQ(replies[7], hash_error("Invalid value 0.000000 used for --u0"));
    EXPECT_EQ(status_of(replies[8]), "T") << replies[8];
    EXPECT_EQ(replies[10], plain_error("u0 and u1 must respect u0 < u1"));
    EXPECT_EQ(replies[11] + "\n", game_result("T", ""));
    EXPECT_EQ(replies[13], plain_error("u0 and u1 must respect u0 < u1"));
    // G is reached within one time unit for certain, S left as surely.
    EXPECT_EQ(status_of(replies[15]), "T") << replies[15];
    // A learned strategy cannot serve under a learning query; R is not made.
    EXPECT_EQ(replies[16], plain_error("This type of strategy cannot be used in the `under` syntax of learning "
                                       "(minE, maxE, minP, maxP) currently."));
    EXPECT_EQ(replies[17] + "\n", strategies_s);
    EXPECT_EQ(result.exit_code, 0);
}

// A strategy query that wins nothing declares its name without keeping a strategy under it
// (a lost game; a learning query none of whose runs reached its goal, answered F). A query
// under that name is at fault where it names it, as one under an undeclared name is; the
// session, its model and its learned strategy go on.
TEST(UserMistakesEndToEnd, AStrategyThatWasNotKeptIsAFaultOfTheQueryThatNamesIt)
{
    const auto result =
        run_session(learned_s + request("modelCheck", "strategy Lost = control: A<> cost == 5") +
                    request("modelCheck", "strategy Never = minE(cost) [<=10] {cost} -> {} : <> cost == 5") +
                    request("modelCheck", "E<> P.G under Lost") + request("modelCheck", "Pr[<=2](<> P.G) under Never") +
                    request("modelCheck", "E<> P.G under Nowhere") + only_cheap + strategies + quit);
    const std::vector<std::string> replies = replies_of(result.output);
    ASSERT_EQ(replies.size(), 10u) << result.output;
    EXPECT_EQ(status_of(replies[3]), "F") << replies[3];
    EXPECT_EQ(status_of(replies[4]), "F") << replies[4];
    EXPECT_EQ(replies[5], query_error(15, 19, "Strategy 'Lost' does not exist", "Lost"));
    EXPECT_EQ(replies[6], query_error(23, 28, "Strategy 'Never' does not exist", "Never"));
    EXPECT_EQ(replies[7], query_error(15, 22, "$strategy_not_declared: Nowhere", "Nowhere"));
    EXPECT_EQ(replies[8] + "\n", game_result("T", ""));
    EXPECT_EQ(replies[9] + "\n", strategies_s);
    EXPECT_EQ(result.exit_code, 0);
}

TEST(UserMistakesEndToEnd, ConflictingClockRatesAreAModelErrorAtTheRate)
{
    // P stops x, Q (the later process) runs it.
    const std::string rates =
        "<nta><declaration>clock x;</declaration>"
        "<template><name>P</name><location id='a'><name>A</name><label kind='invariant'>x' == 0</label></location>"
        "<init ref='a'/></template>"
        "<template><name>Q</name><location id='m'><name>M</name><label kind='invariant'>x' == 1</label></location>"
        "<init ref='m'/></template><system>system P, Q;</system></nta>";
    const std::string conflict =
        R"({"res":"error","info":{"path":"/nta/template[2]/location[1]/label[1]","begln":1,"begcol":7,"endln":1,)"
        R"("endcol":8,"msg":"[Q.M] Conflicting x'==1","ctx":""}})";
    const auto result =
        run_session(learned_s + request("newXMLSystem3", rates) + request("modelCheck", "E<> x > 1") +
                    request("modelCheck", "E<> x > 1") +
                    // Concrete runs take the later process's rate: x runs.
                    request("modelCheck", "Pr[<=3](<> x > 1)") + request("newXMLSystem3", timed_choice) +
                    request("modelCheck", "E<> P.G and cost == 10") + quit);
    const std::vector<std::string> replies = replies_of(result.output);
    ASSERT_EQ(replies.size(), 9u) << result.output;
    EXPECT_EQ(replies[4], conflict);
    EXPECT_EQ(replies[5], conflict);
    EXPECT_EQ(status_of(replies[6]), "T") << replies[6];
    EXPECT_EQ(replies[7].rfind(R"({"res":"ok","info":{"warnings":[])", 0), 0u) << replies[7];
    EXPECT_EQ(status_of(replies[8]), "T") << replies[8];
    EXPECT_EQ(result.exit_code, 0);
}

// Local and lower/upper extrapolation cannot keep a diagonal constraint exact: asking for
// them on such a model refuses the query, and the next query under another extrapolation is
// answered. The refused search gives its initial state back (the leak check at exit).
TEST(UserMistakesEndToEnd, ALocalExtrapolationOfDiagonalConstraintsIsAQueryError)
{
    const std::string diagonal =
        "<nta><declaration>clock x, y;</declaration><template><name>P</name>"
        "<location id='a'><name>A</name></location><location id='b'><name>B</name></location><init ref='a'/>"
        "<transition><source ref='a'/><target ref='b'/><label kind='guard'>x - y &lt; 3</label></transition>"
        "</template><system>system P;</system></nta>";
    const std::string reach = request("modelCheck", "E<> P.B");
    const auto result =
        run_session(set_options("") + request("newXMLSystem3", diagonal) + set_options("--extrapolation 3") + reach +
                    set_options("--extrapolation 4") + reach + set_options("--extrapolation 0") + reach + quit);
    const std::vector<std::string> replies = replies_of(result.output);
    ASSERT_EQ(replies.size(), 8u) << result.output;
    const std::string refused = plain_error("$Local_extrapolation_is_used_with_diagonal_constraints");
    EXPECT_EQ(replies[3], refused);
    EXPECT_EQ(replies[5], refused);
    EXPECT_EQ(status_of(replies[7]), "T") << replies[7];
    EXPECT_EQ(result.exit_code, 0);
}

// Lower/upper extrapolation may add states where a move depends on another's guard failing
// (priorities, a clock-guarded broadcast receiver): chosen for such a model it refuses the
// query rather than answer as if exact, and the next query under the automatic choice is
// answered. A clock copy hands its bounds on to the copied clock: it is answered under both.
TEST(UserMistakesEndToEnd, ALowerUpperExtrapolationThatCannotBeExactIsAQueryError)
{
    const std::string edges =
        "<template><name>T0</name><location id='a'><name>L0</name></location><location id='b'><name>L1</name>"
        "</location><init ref='a'/><transition><source ref='a'/><target ref='b'/>LABEL</transition></template>"
        "<template><name>T1</name><location id='c'><name>L0</name></location><init ref='c'/><transition><source "
        "ref='c'/><target ref='c'/><label kind='guard'>x &gt;= 1</label>SEND</transition></template>";
    const auto model = [&edges](const std::string& declarations, const std::string& label, const std::string& send,
                                const std::string& system) {
        std::string templates = edges;
        templates.replace(templates.find("LABEL"), 5, label);
        templates.replace(templates.find("SEND"), 4, send);
        return "<nta><declaration>clock x, y; " + declarations + "</declaration>" + templates + "<system>P0 = T0(); " +
               "P1 = T1(); " + system + "</system></nta>";
    };
    const struct
    {
        const char* name;
        std::string xml;
        const char* query;
        const char* answer;
        bool refusedUnderLowerUpper;
    } cases[] = {
        {"priorities", model("", "", "", "system P0 &lt; P1;"), "E<> P0.L1", "T", true},
        {"a clock-guarded broadcast receiver",
         model("broadcast chan b;",
               "<label kind='guard'>x &lt; 1</label><label "
               "kind='synchronisation'>b?</label>",
               "<label kind='synchronisation'>b!</label>", "system P0, P1;"),
         "E<> P0.L1", "F", true},
        {"a clock copy", model("", "<label kind='assignment'>y = x</label>", "", "system P0, P1;"), "E<> P0.L1", "T",
         false},
    };
    const std::string refused =
        plain_error("$Lower_upper_extrapolation_is_used_with_priorities_or_guarded_broadcast_receivers");
    for (const auto& c : cases) {
        const std::string reach = request("modelCheck", c.query);
        const auto result =
            run_session(set_options("") + request("newXMLSystem3", c.xml) + set_options("--extrapolation 4") + reach +
                        set_options("--extrapolation 0") + reach + quit);
        const std::vector<std::string> replies = replies_of(result.output);
        ASSERT_EQ(replies.size(), 6u) << c.name << "\n" << result.output;
        if (c.refusedUnderLowerUpper) {
            EXPECT_EQ(replies[3], refused) << c.name;
        } else {
            EXPECT_EQ(status_of(replies[3]), c.answer) << c.name << ": " << replies[3];
        }
        EXPECT_EQ(status_of(replies[5]), c.answer) << c.name << ": " << replies[5];
        EXPECT_EQ(result.exit_code, 0);
    }
}

TEST(UserMistakesEndToEnd, TheProbabilityLogStaysOffTheProtocolStream)
{
    const tolmar_test::ScratchDirectory directory;
    const std::string log = directory.file("p.log");
    // Every run reaches G within one time unit.
    const std::string ones = std::string(72, '1');
    const auto result =
        run_session(learned_s + set_options("--probability-log " + log) + request("modelCheck", "Pr[<=2](<> P.G)") +
                        request("modelCheck", "Pr[<=2; 5](<> P.G)") + only_cheap + quit,
                    "Simulations log: [" + ones + "]\nSimulations log: [11111]\n");
    // replies_of fails on any text between the replies.
    const std::vector<std::string> replies = replies_of(result.output);
    ASSERT_EQ(replies.size(), 7u) << result.output;
    EXPECT_EQ(status_of(replies[4]), "T") << replies[4];
    EXPECT_EQ(status_of(replies[5]), "F") << replies[5];
    EXPECT_EQ(replies[6] + "\n", game_result("T", ""));
    EXPECT_EQ(session_runner::read_file(log), "11111");
    EXPECT_EQ(result.exit_code, 0);
}

TEST(UserMistakesEndToEnd, TestModeLinesStayOffTheProtocolStream)
{
    const auto result = run_session(learned_s + set_options("--test-alpha 0.1") +
                                        request("modelCheck", "Pr[<=2; 5](<> P.G)") + only_cheap + quit,
                                    " -- Test inconclusive: result is quantitative, but expectation is not.\n"
                                    " -- Test inconclusive: result is qualitative, but expectation is not.\n");
    const std::vector<std::string> replies = replies_of(result.output);
    ASSERT_EQ(replies.size(), 6u) << result.output;
    EXPECT_EQ(status_of(replies[4]), "F") << replies[4];
    EXPECT_EQ(replies[5] + "\n", game_result("T", ""));
    EXPECT_EQ(result.exit_code, 0);
}

TEST(UserMistakesEndToEnd, OptionValuesOutsideTheAdvertisedRangesAreRefused)
{
    const auto result =
        run_session(learned_s + set_options("--histogram-bar-count 100000000") + set_options("--alpha 1") +
                    set_options("--truncation-error -1") + set_options("--discount 1.5") +
                    set_options("--qlearning-alpha 0") + set_options("--histogram-bar-count 2000") +
                    request("modelCheck", "Pr[<=2](<> P.G)") + request("getOptionsInfo", "") + only_cheap + quit);
    const std::vector<std::string> replies = replies_of(result.output);
    ASSERT_EQ(replies.size(), 12u) << result.output;
    EXPECT_EQ(replies[3], hash_error("Invalid value 100000000 used for --histogram-bar-count"));
    EXPECT_EQ(replies[4], hash_error("Invalid value 1.000000 used for --alpha"));
    EXPECT_EQ(replies[5], hash_error("Invalid value -1.000000 used for --truncation-error"));
    EXPECT_EQ(replies[6], hash_error("Invalid value 1.500000 used for --discount"));
    EXPECT_EQ(replies[7], hash_error("Invalid value 0 used for --qlearning-alpha"));
    EXPECT_EQ(replies[8] + "\n", ok_options);
    EXPECT_EQ(status_of(replies[9]), "T") << replies[9];
    EXPECT_NE(replies[10].find("name='--histogram-bar-count' display='m_option_bucket_count' type='integer' "
                               "rangemin='0' rangemax='2000' default='0' value='2000'/>"),
              std::string::npos)
        << replies[10];
    EXPECT_EQ(replies[11] + "\n", game_result("T", ""));
    EXPECT_EQ(result.exit_code, 0);
}

TEST(UserMistakesEndToEnd, PathsAndFilesThatAreNoStrategyOfTheModelAreRefusedAtOnce)
{
    const tolmar_test::ScratchDirectory directory;
    const std::string fifo = directory.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Action 100000000 of a model with three (the two edges and waiting).
    const std::string huge = directory.file("huge.json");
    std::ofstream(huge, std::ios::binary)
        << R"({"version":1.0,"type":"state->regressor","representation":"map","actions":{)"
           R"("0":"WAIT","100000000":"WAIT"},"statevars":["cost"],"pointvars":[],"locationnames":{},)"
           R"("regressors":{}})";
    const auto load = [](const std::string& path) {
        return request("modelCheck", "strategy T = loadStrategy {cost} -> {} (\"" + path + "\")");
    };
    const auto start = std::chrono::steady_clock::now();
    const auto result = run_session(learned_s + load(directory.path().string()) + load("/dev/zero") + load(fifo) +
                                    load(huge) + only_cheap + strategies + quit);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::vector<std::string> replies = replies_of(result.output);
    ASSERT_EQ(replies.size(), 9u) << result.output;
    EXPECT_EQ(replies[3], hash_error("Failed to open file \\\"" + directory.path().string() + "\\\": Is a directory"));
    EXPECT_EQ(replies[4], hash_error("Failed to open file \\\"/dev/zero\\\": not a regular file"));
    EXPECT_EQ(replies[5], hash_error("Failed to open file \\\"" + fifo + "\\\": not a regular file"));
    EXPECT_EQ(replies[6], hash_error("Failed to read strategy file \\\"" + huge +
                                     "\\\": line 1, column 99: action 100000000 is not one of the model's 3 "
                                     "actions (0 to 2)"));
    EXPECT_EQ(replies[7] + "\n", game_result("T", ""));
    EXPECT_EQ(replies[8] + "\n", strategies_s);
    // Learning S takes most of it; a file read whole, or a hundred million actions held,
    // would take far longer.
    EXPECT_LT(seconds, 20.0);
    EXPECT_EQ(result.exit_code, 0);
}

// A model with P instantiated for pid in [1, 4] and a template body to place declarations in.
std::string model_with(const std::string& declaration, const std::string& transition_label = "",
                       const std::string& target = "b")
{
    return "<nta><declaration>" + declaration +
           "</declaration><template><name>P</name><parameter>int[1,4] pid</parameter>"
           "<location id='a'><name>cs</name></location><location id='b'><name>done</name></location>"
           "<init ref='a'/><transition><source ref='a'/><target ref='" +
           target + "'/>" + transition_label + "</transition></template><system>system P;</system></nta>";
}

TEST(UserMistakesEndToEnd, FaultsOfAModelNameTheirPlaceAndWhatIsWrong)
{
    struct Case
    {
        const char* what;
        std::string model;
        std::string expected;  // a part of the reply
    };
    const Case cases[] = {
        {"a target naming no location id", model_with("", "", "zz"),
         R"("path":"/nta/template[1]/transition[1]/target","begln":1,"begcol":1,"endln":1,"endcol":2,)"
         R"x("msg":"Missing reference: no element before it has the id \"zz\" (line 1)")x"},
        {"input that is not XML", "this is no model", "Start tag expected, '<' not found"},
        {"an array too large to hold", model_with("int a[10000000];"),
         "Array too large: a has 10000000 cells, a declaration may have at most 1048576"},
        {"a bounded array of a billion cells", model_with("int[0,1] a[1000000000];"),
         "Array too large: a has 1000000000 cells"},
        {"a select over a hundred million values", model_with("", "<label kind='select'>i : int[0,100000000]</label>"),
         "Select range too large: i makes more than 1048576 combinations of values"},
        // Meant over the cells of a: the instance at -32768 says only that it was not.
        {"a select over the whole of int indexing an array",
         model_with("int a[4];", "<label kind='select'>j : int</label><label kind='guard'>a[j] == 0</label>"),
         R"("path":"/nta/template[1]/transition[1]/label[1]","begln":1,"begcol":1,"endln":1,"endcol":8,)"
         R"("msg":"Select range too large to enumerate: j takes every int from -32768 to 32767, and at -32768 the )"
         R"(edge fails (Array index out of bounds: the index -32768 lies outside the bounds [0, 3]); give it a )"
         R"(range such as int[0,3]")"},
        {"more clocks than a zone holds", model_with("clock c[32770];"),
         "Too many clocks: c[32765] would be clock number 32768, a model may have at most 32767 clocks"},
    };
    for (const Case& c : cases) {
        const double before = session_runner::ended_children_cpu_seconds();
        const auto result = run_session(set_options("") + request("newXMLSystem3", c.model) + quit);
        const double seconds = session_runner::ended_children_cpu_seconds() - before;
        EXPECT_NE(result.output.find(c.expected), std::string::npos) << c.what << ": " << result.output;
        // Refused before the model costs time or memory.
        EXPECT_LT(seconds, 10.0) << c.what;
    }
}

// A model of ten lines with one edge A -> B; each part can be replaced to break the document.
struct ten_lines
{
    std::string locations = "<location id='a'><name>A</name></location>\n<location id='b'><name>B</name></location>";
    std::string init = "<init ref='a'/>";
    std::string target = "<target ref='b'/>";
    std::string labels = "<label kind='guard'>x &gt;= 1</label>";
    std::string end = "</nta>";

    std::string text() const
    {
        return "<nta>\n<declaration>clock x;</declaration>\n<template><name>P</name>\n" + locations + "\n" + init +
               "\n<transition><source ref='a'/>" + target + labels + "</transition>\n</template>\n" +
               "<system>system P;</system>\n" + end;
    }
};

// The errors reply with one error.
std::string one_error(const std::string& path, int line, int column, int end_column, const std::string& message)
{
    return R"({"res":"error","info":{"errors":[{"path":")" + path + R"(","begln":)" + std::to_string(line) +
           R"(,"begcol":)" + std::to_string(column) + R"(,"endln":)" + std::to_string(line) + R"(,"endcol":)" +
           std::to_string(end_column) + R"(,"msg":")" + message + R"(","ctx":""}],"warnings":[]}})";
}

TEST(UserMistakesEndToEnd, FaultsOfTheDocumentArePlaced)
{
    // A fault of the XML itself is placed at its line and column in the whole document (an
    // empty path) with libxml2's message: where the name after "&" or "<" should start, at the
    // control byte, after the closing tag, at the text. A reference to nothing is placed at the
    // referring element; a select too large over its label's text.
    const auto with = [](auto change) {
        ten_lines model;
        change(model);
        return model.text();
    };
    struct Case
    {
        const char* what;
        std::string model;
        std::string reply;
    };
    const Case cases[] = {
        {"a closing tag that does not match", with([](ten_lines& m) {
             m.locations = "<location id='a'><name>A</name></location>\n<location id='b'></locaton>";
         }),
         one_error("", 5, 28, 29, "Opening and ending tag mismatch: location line 5 and locaton")},
        {"a raw && in a guard", with([](ten_lines& m) { m.labels = "<label kind='guard'>x > 1 && x < 2</label>"; }),
         one_error("", 7, 74, 75, "xmlParseEntityRef: no name")},
        {"a raw < in a guard", with([](ten_lines& m) { m.labels = "<label kind='guard'>x < 2</label>"; }),
         one_error("", 7, 70, 71, "StartTag: invalid element name")},
        {"a control byte in a guard", with([](ten_lines& m) { m.labels = "<label kind='guard'>x >= 1 \x01</label>"; }),
         one_error("", 7, 74, 75, "PCDATA invalid Char value 1")},
        // The message is one line, although libxml2 names the bytes on a line of their own.
        {"a byte that begins no UTF-8 character in a guard",
         with([](ten_lines& m) { m.labels = "<label kind='guard'>x >= 1 \xc3</label>"; }),
         one_error("", 7, 74, 75, "Input is not proper UTF-8, indicate encoding ! Bytes: 0xC3 0x3C 0x2F 0x6C")},
        {"text after the root", with([](ten_lines& m) { m.end = "</nta>\ntrailing"; }),
         one_error("", 11, 1, 2, "Extra content at the end of the document")},
        {"an init naming no location", with([](ten_lines& m) { m.init = "<init ref='c'/>"; }),
         one_error("/nta/template[1]/init", 1, 1, 2,
                   R"(Missing reference: no element before it has the id \"c\" (line 6))")},
        {"a target without its reference", with([](ten_lines& m) { m.target = "<target/>"; }),
         one_error("/nta/template[1]/transition[1]/target", 1, 1, 2,
                   "Missing reference: the reference attribute is absent (line 7)")},
        {"a select too large", with([](ten_lines& m) { m.labels = "<label kind='select'>i : int[0,2000000]</label>"; }),
         one_error("/nta/template[1]/transition[1]/label[1]", 1, 1, 19,
                   "Select range too large: i makes more than 1048576 combinations of values")},
    };
    for (const Case& c : cases) {
        const auto result = run_session(set_options("") + request("newXMLSystem3", c.model) + quit);
        const std::vector<std::string> replies = replies_of(result.output);
        ASSERT_EQ(replies.size(), 2u) << c.what << ": " << result.output;
        EXPECT_EQ(replies[1], c.reply) << c.what;
        EXPECT_EQ(result.exit_code, 0) << c.what;
    }
}

// The faults of a transition's ends and of branchpoints are placed at their element, in the
// model's words, and the elements after them are read (no missing system follows).
TEST(UserMistakesEndToEnd, FaultsOfTransitionsAndBranchpointsArePlacedAtTheirElement)
{
    // A -> d, then the transitions given, then e -> B; d and e are branchpoints.
    const auto branching = [](const std::string& transitions) {
        ten_lines model;
        model.locations += "<branchpoint id='d'/><branchpoint id='e'/>";
        model.target = "<target ref='d'/>";
        model.labels = "</transition>" + transitions + "<transition><source ref='e'/><target ref='b'/>";
        return model.text();
    };
    const auto changed = [](auto change) {
        ten_lines model;
        change(model);
        return model.text();
    };
    const std::string chain =
        "A transition from a branchpoint must lead to a location: it cannot join two branchpoints";
    std::string unleft = one_error("/nta/template[1]/branchpoint[1]", 1, 1, 2, "No transition leaves this branchpoint");
    unleft.replace(unleft.find(R"("ctx":"")"), 8, R"x("ctx":"(typechecking)")x");
    struct Case
    {
        const char* what;
        std::string model;
        std::string reply;
    };
    const Case cases[] = {
        {"a transition without its source", changed([](ten_lines& m) {
             m.labels = "</transition><transition><target ref='b'/><label kind='guard'>x &gt;= 2</label>";
         }),
         one_error("/nta/template[1]/transition[2]", 1, 1, 2, "Missing source element")},
        {"a transition without its target", changed([](ten_lines& m) { m.target = ""; }),
         one_error("/nta/template[1]/transition[1]", 1, 1, 2, "Missing target element")},
        {"a branchpoint leading to a branchpoint",
         branching("<transition><source ref='d'/><target ref='e'/><label kind='probability'>1</label></transition>"),
         one_error("/nta/template[1]/transition[2]", 1, 1, 2, chain)},
        {"a branchpoint leading to itself",
         branching("<transition><source ref='d'/><target ref='d'/></transition>"
                   "<transition><source ref='d'/><target ref='b'/></transition>"),
         one_error("/nta/template[1]/transition[2]", 1, 1, 2, chain)},
        {"a negative weight beside a positive one",
         branching("<transition><source ref='d'/><target ref='b'/><label kind='probability'>2</label></transition>"
                   "<transition><source ref='d'/><target ref='a'/><label kind='probability'>-1</label></transition>"),
         one_error("/nta/template[1]/transition[3]/label[1]", 1, 1, 3, "A branch weight must not be negative")},
        {"a branchpoint no transition leaves", changed([](ten_lines& m) {
             m.locations += "<branchpoint id='d'/>";
             m.target = "<target ref='d'/>";
         }),
         unleft},
    };
    for (const Case& c : cases) {
        const auto result =
            run_session(set_options("") + request("newXMLSystem3", c.model) + request("getVersion", "") + quit);
        const std::vector<std::string> replies = replies_of(result.output);
        ASSERT_EQ(replies.size(), 3u) << c.what << ": " << result.output;
        EXPECT_EQ(replies[1], c.reply) << c.what;
        EXPECT_EQ(replies[2].rfind(R"({"res":"ok","info":"TOLMAR)", 0), 0u) << c.what << ": " << replies[2];
        EXPECT_EQ(result.exit_code, 0) << c.what;
    }
}

TEST(UserMistakesEndToEnd, ABranchpointBeforeTheLocationsIsRead)
{
    ten_lines model;
    model.locations =
        "<branchpoint id='d'/>\n<location id='a'><name>A</name></location><location id='b'><name>B</name></location>";
    model.target = "<target ref='d'/>";
    model.end = "</nta>";
    std::string text = model.text();
    // The branch point leads on to B.
    text.replace(text.find("</template>"), 0, "<transition><source ref='d'/><target ref='b'/></transition>\n");
    const auto result =
        run_session(set_options("") + request("newXMLSystem3", text) + request("modelCheck", "E<> P.B") + quit);
    const std::vector<std::string> replies = replies_of(result.output);
    ASSERT_EQ(replies.size(), 3u) << result.output;
    EXPECT_EQ(replies[1].rfind(R"({"res":"ok")", 0), 0u) << replies[1];
    EXPECT_EQ(status_of(replies[2]), "T") << replies[2];
}

TEST(UserMistakesEndToEnd, FaultsOfAQueryTextAreLocated)
{
    const auto result =
        run_session(set_options("") + request("newXMLSystem3", model_with("")) + request("modelCheck", "E<> P(5).cs") +
                    request("modelCheck", "// nothing") + request("modelCheck", "E<> P(4).done") + quit);
    const std::vector<std::string> replies = replies_of(result.output);
    ASSERT_EQ(replies.size(), 5u) << result.output;
    // Located at the index, naming it and the bounds.
    EXPECT_EQ(replies[2], R"({"res":"ok","info":{"status":"E","error":{"path":"","begln":1,"begcol":7,"endln":1,)"
                          R"("endcol":8,"msg":"Array index out of bounds: the index 5 lies outside the bounds [1, 4]",)"
                          R"("ctx":"5"},"stat":false,"trace":null}})");
    // Nothing was interrupted: an error over the whole text, not the status "I".
    EXPECT_EQ(replies[3], R"({"res":"ok","info":{"status":"E","error":{"path":"","begln":1,"begcol":1,"endln":1,)"
                          R"("endcol":11,"msg":"The query holds no property: write a formula such as E<> P.done",)"
                          R"("ctx":"// nothing"},"stat":false,"trace":null}})")
        << replies[3];
    EXPECT_EQ(status_of(replies[4]), "T") << replies[4];
    EXPECT_EQ(result.exit_code, 0);
}

TEST(UserMistakesEndToEnd, AProbabilityLogToAPipeWithoutAReaderIsAnErrorAtOnce)
{
    const tolmar_test::ScratchDirectory directory;
    const std::string fifo = directory.file("plog.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    const auto result = run_session(learned_s + set_options("--probability-log " + fifo) +
                                    request("modelCheck", "Pr[<=2; 5](<> P.G)") + only_cheap + quit);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::vector<std::string> replies = replies_of(result.output);
    ASSERT_EQ(replies.size(), 6u) << result.output;
    EXPECT_NE(replies[4].find("no process has the pipe open for reading"), std::string::npos) << replies[4];
    EXPECT_EQ(replies[5] + "\n", game_result("T", ""));
    EXPECT_LT(seconds, 20.0);
    EXPECT_EQ(result.exit_code, 0);
}

// The reply of a query refused at the text inside it, the error's columns taken from where
// the text stands in the query.
std::string query_error(const std::string& query, const std::string& at, const std::string& message)
{
    const std::size_t begin = query.find(at) + 1;
    return R"({"res":"ok","info":{"status":"E","error":{"path":"","begln":1,"begcol":)" + std::to_string(begin) +
           R"(,"endln":1,"endcol":)" + std::to_string(begin + at.size()) + R"(,"msg":")" + message + R"(","ctx":")" +
           at + R"("},"stat":false,"trace":null}})";
}

// A character outside the language is refused as one symbol however many bytes it takes: its
// columns count its bytes and the context quotes it whole. A byte that begins no character
// comes back as U+FFFD, so that the reply stays UTF-8.
TEST(UserMistakesEndToEnd, AQueryTextBeyondAsciiIsQuotedInWholeCharacters)
{
    const struct
    {
        std::string query;
        std::string at;  // the character refused
    } cases[] = {
        {"E<> P(1).done\xc3\xa9", "\xc3\xa9"},
        {"E<> P(1).\xc3\xa9"
         "done",
         "\xc3\xa9"},
        {"E<> P(1).done && \xe2\x82\xac == 1", "\xe2\x82\xac"},
        {"E<> P(1).done && \xf0\x9f\x98\x80\xf0\x9f\x98\x80 == 1", "\xf0\x9f\x98\x80"},
    };
    std::string session = set_options("") + request("newXMLSystem3", model_with(""));
    for (const auto& c : cases) session += request("modelCheck", c.query);
    session += request("modelCheck", "E<> P(1).done\xff");
    const auto result = run_session(session + quit);
    const std::vector<std::string> replies = replies_of(result.output);
    ASSERT_EQ(replies.size(), 3u + std::size(cases)) << result.output;
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        EXPECT_EQ(replies[2 + k], query_error(cases[k].query, cases[k].at, "$Unknown_symbol")) << cases[k].query;
    }
    EXPECT_EQ(replies.back(), R"({"res":"ok","info":{"status":"E","error":{"path":"","begln":1,"begcol":14,"endln":1,)"
                              R"("endcol":15,"msg":"$Unknown_symbol","ctx":")"
                              "\xef\xbf\xbd"
                              R"("},"stat":false,"trace":null}})");
    EXPECT_EQ(result.exit_code, 0);
}

// A condition on a clock has no one value over a zone: c ? a : b with such a c is refused in
// query formulas (statistical ones too, and inside a quantifier), guards and invariants alike,
// and an integer condition is answered.
TEST(UserMistakesEndToEnd, AClockConditionOfAnInlineIfIsRefusedWhereverItStands)
{
    const std::string message = "$First_argument_of_inline_if_must_be_an_integer";
    const std::string clock_model =
        "<nta><declaration>clock y; int n;</declaration><template><name>P</name><location id='a'><name>A</name>"
        "</location><init ref='a'/></template><system>system P;</system></nta>";
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"A[] (y <= 3 ? 1 : 0) > 0", "y <= 3 ? 1 : 0"},
        {"E<> (y <= 3 ? 1 : 0) == 0", "y <= 3 ? 1 : 0"},
        {"E<> !((y > 3 && n == 0 ? 1 : 0) > 0)", "y > 3 && n == 0 ? 1 : 0"},
        {"inf: (y <= 3 ? 1 : 0)", "y <= 3 ? 1 : 0"},
        {"sup: (y - 1 < 2 ? y : 0)", "y - 1 < 2 ? y : 0"},
        {"E<> exists (i : int[0,1]) (y <= 3 ? 1 : 0) == i", "y <= 3 ? 1 : 0"},
        {"Pr[<=5](<> (y > 3 ? 1 : 0) == 1)", "y > 3 ? 1 : 0"},
    };
    std::string session = set_options("") + request("newXMLSystem3", clock_model);
    for (const auto& [query, at] : refused) session += request("modelCheck", query);
    session += request("modelCheck", "A[] (n == 0 ? 1 : 0) == 1");
    const auto edge_with = [](const std::string& labels) {
        return "<nta><declaration>clock y;</declaration><template><name>P</name><location id='a'><name>A</name>"
               "</location><location id='b'><name>B</name></location><init ref='a'/><transition><source "
               "ref='a'/><target ref='b'/>" +
               labels + "</transition></template><system>system P;</system></nta>";
    };
    session += request("newXMLSystem3", edge_with("<label kind='guard'>(y &gt; 3 ? 1 : 0) == 1</label>"));
    session += request("newXMLSystem3",
                       "<nta><declaration>clock y;</declaration><template><name>P</name><location id='a'><name>A"
                       "</name><label kind='invariant'>(y &lt;= 3 ? 1 : 0) == 1</label></location><init ref='a'/>"
                       "</template><system>system P;</system></nta>");
    const auto result = run_session(session + quit);
    const std::vector<std::string> replies = replies_of(result.output);
    ASSERT_EQ(replies.size(), 5 + refused.size()) << result.output;
    for (std::size_t k = 0; k < refused.size(); ++k) {
        EXPECT_EQ(replies[2 + k], query_error(refused[k].first, refused[k].second, message)) << refused[k].first;
    }
    EXPECT_EQ(status_of(replies[2 + refused.size()]), "T") << replies[2 + refused.size()];
    const std::string& guard = replies[3 + refused.size()];
    EXPECT_EQ(guard.rfind(R"({"res":"error","info":{"errors":[{"path":"/nta/template[1]/transition[1]/label[1]",)", 0),
              0u)
        << guard;
    EXPECT_NE(guard.find(message), std::string::npos) << guard;
    const std::string& invariant = replies[4 + refused.size()];
    EXPECT_EQ(
        invariant.rfind(R"({"res":"error","info":{"errors":[{"path":"/nta/template[1]/location[1]/label[1]",)", 0), 0u)
        << invariant;
    EXPECT_NE(invariant.find(message), std::string::npos) << invariant;
    EXPECT_EQ(result.exit_code, 0);
}

// Zones have integer bounds: a clock compared with a real constant is refused where a symbolic
// engine meets it, with an error at the constraint, while statistical runs use it. The initial
// valuation is not said to break an invariant x <= 2.5 that it meets.
TEST(UserMistakesEndToEnd, ARealBoundOnAClockIsRefusedBySymbolicEnginesAndKeptForRuns)
{
    const auto model = [](const std::string& invariant, const std::string& guard) {
        return "<nta><declaration>clock x;</declaration><template><name>P</name><location id='a'><name>A</name>"
               "<label kind='invariant'>" +
               invariant +
               "</label></location><location id='b'><name>B</name></location><init ref='a'/><transition>"
               "<source ref='a'/><target ref='b'/><label kind='guard'>" +
               guard + "</label></transition></template><system>system P;</system></nta>";
    };
    const std::string at_guard =
        R"({"res":"error","info":{"path":"/nta/template[1]/transition[1]/label[1]","begln":1,"begcol":1,"endln":1,)"
        R"("endcol":9,"msg":"When using symbolic methods you cannot use doubles in clock-guards or clock-invariants. )"
        "\n"
        R"(SymbolicState: #t(0) - x <= -1.5","ctx":""}})";
    const std::string at_invariant =
        R"({"res":"error","info":{"path":"/nta/template[1]/location[1]/label[1]","begln":1,"begcol":1,"endln":1,)"
        R"("endcol":9,"msg":"When using symbolic methods you cannot use doubles in clock-guards or clock-invariants. )"
        "\n"
        R"(SymbolicState: x - #t(0) <= 2.5","ctx":""}})";
    const std::string symbolic_queries = request("modelCheck", "E<> P.B") + request("modelCheck", "A[] !P.B") +
                                         request("modelCheck", "A<> P.B") + request("modelCheck", "sup: x") +
                                         request("modelCheck", "control: A[] !P.B");
    const std::string initial_successors = object_request(
        "getSuccessors",
        R"({"locs":[0],"dbm":[{"i":0,"j":1,"b":0},{"i":1,"j":0,"b":4},{"i":1,"j":2,"b":0},{"i":2,"j":1,"b":0}],)"
        R"("vars":[]})");
    const auto result = run_session(set_options("") + request("newXMLSystem3", model("x &lt;= 2", "x &gt;= 1.5")) +
                                    symbolic_queries + initial_successors + request("modelCheck", "Pr[<=10](<> P.B)") +
                                    request("newXMLSystem3", model("x &lt;= 2.5", "x &gt;= 1")) +
                                    request("modelCheck", "E<> P.B") + request("modelCheck", "Pr[<=10](<> P.B)") +
                                    request("newXMLSystem3", model("x &lt;= -0.5", "x &gt;= 1")) + quit);
    const std::vector<std::string> replies = replies_of(result.output);
    ASSERT_EQ(replies.size(), 13u) << result.output;
    EXPECT_EQ(replies[1].rfind(R"({"res":"ok","info":{"warnings":[],)", 0), 0u) << replies[1];
    for (std::size_t k = 2; k <= 7; ++k) EXPECT_EQ(replies[k], at_guard) << k;
    EXPECT_EQ(status_of(replies[8]), "T") << replies[8];
    // x = 0 meets x <= 2.5: no warning of an invalid initial invariant.
    EXPECT_EQ(replies[9].rfind(R"({"res":"ok","info":{"warnings":[],)", 0), 0u) << replies[9];
    EXPECT_EQ(replies[10], at_invariant);
    EXPECT_EQ(status_of(replies[11]), "T") << replies[11];
    // x = 0 breaks x <= -0.5: the warning stays.
    EXPECT_NE(replies[12].find("$The_initial_state_with_invalid_invariant"), std::string::npos) << replies[12];
    EXPECT_EQ(result.exit_code, 0);
}

// A probability log that cannot be opened or written fails its query with the system's error
// (as a strategy that cannot be saved does) instead of answering as if it had been written;
// the session goes on.
TEST(UserMistakesEndToEnd, AProbabilityLogThatCannotBeWrittenIsAnError)
{
    const tolmar_test::ScratchDirectory directory;
    const std::string plain = directory.file("plain");
    std::ofstream(plain) << "a file";
    const struct
    {
        std::string path;
        const char* error;
    } cases[] = {
        {"/dev/full", "No space left on device"},
        {directory.path().string(), "Is a directory"},
        {plain + "/p.log", "Not a directory"},
        {directory.file("no/such/p.log"), "No such file or directory"},
    };
    for (const auto& c : cases) {
        const auto result = run_session(learned_s + set_options("--probability-log " + c.path) +
                                        request("modelCheck", "Pr[<=2; 5](<> P.G)") + only_cheap + quit);
        const std::vector<std::string> replies = replies_of(result.output);
        ASSERT_EQ(replies.size(), 6u) << result.output;
        EXPECT_EQ(replies[4], hash_error("Failed to write to file \\\"" + c.path + "\\\": " + c.error));
        EXPECT_EQ(replies[5] + "\n", game_result("T", ""));
        EXPECT_EQ(result.exit_code, 0);
    }
    EXPECT_EQ(session_runner::read_file(plain), "a file");
}

// A count written negative is refused with the value the client wrote, not the value the
// option parser made of it by wrapping it round.
TEST(UserMistakesEndToEnd, ANegativeCountIsRefusedAsWritten)
{
    const auto result = run_session(learned_s + set_options("--total-runs -5") + set_options("--good-runs -1") +
                                    set_options("--eval-runs=-20") + set_options("--total-runs 5") + only_cheap + quit);
    const std::vector<std::string> replies = replies_of(result.output);
    ASSERT_EQ(replies.size(), 8u) << result.output;
    EXPECT_EQ(replies[3], hash_error("Invalid value -5 used for --total-runs"));
    EXPECT_EQ(replies[4], hash_error("Invalid value -1 used for --good-runs"));
    EXPECT_EQ(replies[5], hash_error("Invalid value -20 used for --eval-runs"));
    EXPECT_EQ(replies[6] + "\n", ok_options);
    EXPECT_EQ(replies[7] + "\n", game_result("T", ""));
    EXPECT_EQ(result.exit_code, 0);
}

}  // namespace
}  // namespace user_mistakes_e2e_test
