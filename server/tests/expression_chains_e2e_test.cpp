// Long expression chains on a server whose stack is held to 256 kB: a guard, an invariant, an
// update (in a function with a reference parameter) or a query of 20,000 terms is built,
// checked, compiled, evaluated and freed in loops, never by a recursion as deep as the chain.
// The oracle is the same model with a chain of one term, which means the same: the replies of
// both sessions are equal. A request nested deeply is refused with a clear error and the
// session goes on.
#include "session_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace expression_chains {

constexpr int terms = 20000;

// The terms joined by op, each of the given ones in turn, count terms in all.
std::string chain(const std::vector<std::string>& each, const std::string& op, int count)
{
    std::string text;
    for (int k = 0; k < count; ++k) {
        text += (k == 0 ? "" : op) + each[static_cast<size_t>(k) % each.size()];
    }
    return text;
}

std::string escaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '&') {
            out += "&amp;";
        } else {
            out += c;
        }
    }
    return out;
}

struct Labels
{
    std::string function = "void bump(int &r) { r = r + 1; }";
    std::string invariant = "x <= 10";
    std::string guard = "x >= 1";
    std::string update = "bump(s.a)";
};

// A process P moves from A to B once x >= 1, choosing an index j; clocks in an array indexed
// by a variable, a struct, an array and a function with a reference parameter.
std::string model(const Labels& labels)
{
    return "<nta><declaration>" +
           escaped("typedef struct { int a; int b; } S; S s; int v[3]; int n; int[0,1] i = 1;\n"
                   "clock x; clock c[2];\n" +
                   labels.function) +
           "</declaration><template><name>P</name>"
           "<location id=\"a\"><name>A</name><label kind=\"invariant\">" +
           escaped(labels.invariant) +
           "</label></location><location id=\"b\"><name>B</name></location><init ref=\"a\"/>"
           "<transition><source ref=\"a\"/><target ref=\"b\"/><label kind=\"select\">j : int[0,1]</label>"
           "<label kind=\"guard\">" +
           escaped(labels.guard) + "</label><label kind=\"assignment\">" + escaped(labels.update) +
           ", v[j] = s.a</label></transition></template><system>system P;</system></nta>";
}

struct ChainCase
{
    const char* name;
    // The model's labels and the queries for a chain of count terms.
    Labels (*labels)(int count);
    std::vector<std::string> (*queries)(int count);
};

std::vector<std::string> reachAndSafety(int)
{
    return {"E<> P.B && s.a == 1 && v[1] == 1", "A[] P.A imply x <= 10", "E<> P.A && x > 10"};
}

const ChainCase chain_cases[] = {
    {"conjunction of clock and integer constraints in a guard",
     [](int count) {
         Labels l;
         l.guard = chain({"x >= 1", "c[i] >= 1", "v[i] == 0", "s.a == 0"}, " && ", count);
         return l;
     },
     reachAndSafety},
    {"disjunction of integer constraints in a guard",
     [](int count) {
         Labels l;
         l.guard = "x >= 1 && (" + chain({"v[i] == 2", "s.b == 9"}, " || ", count - 1) + (count > 1 ? " || " : "") +
                   "v[i] == 0)";
         return l;
     },
     reachAndSafety},
    {"conjunction of clock bounds in an invariant",
     [](int count) {
         Labels l;
         l.invariant = chain({"x <= 10", "c[i] <= 10", "c[0] - x <= 0"}, " && ", count);
         return l;
     },
     reachAndSafety},
    {"sum in a function with a reference parameter",
     [](int count) {
         Labels l;
         l.function = "void bump(int &r) { r = r" + chain({" + 2 - 2"}, "", count - 1) + " + 1; }";
         return l;
     },
     reachAndSafety},
    {"sum in an update",
     [](int count) {
         Labels l;
         l.update = "s.a = v[i]" + chain({" + 1 - 1"}, "", count - 1) + " + 1";
         return l;
     },
     reachAndSafety},
    {"disjunction and conjunction in queries", [](int) { return Labels{}; },
     [](int count) {
         return std::vector<std::string>{
             "E<> " + chain({"(P.B && x > 5 && c[i] > 5)", "n == 7", "s.b == 3 && x < 0"}, " || ", count),
             "A[] " + chain({"x >= 0", "c[i] - x <= 0", "s.a <= 1", "v[i] >= 0"}, " && ", count),
             "E<> " + chain({"P.A && x > 10", "s.a == 2"}, " || ", count)};
     }},
};

// The whole session of a model and its queries.
std::string session(const Labels& labels, const std::vector<std::string>& queries)
{
    std::string text = session_runner::request("setOptions", "--diagnostic 0") +
                       session_runner::request("newXMLSystem3", model(labels));
    for (const std::string& query : queries) {
        text += session_runner::request("modelCheck", query);
    }
    return text + session_runner::quit;
}

// The replies of a server whose stack holds 256 kB.
std::vector<std::string> replies_on_small_stack(const std::string& input)
{
    child_process server({"/bin/sh", "-c", "ulimit -s 256 && exec \"$0\"", session_runner::server_path()});
    server.write_input(input, session_runner::session_timeout);
    server.close_input();
    const std::string& output = server.read_all_output(session_runner::session_timeout);
    const std::optional<int> status = server.wait(session_runner::session_timeout);
    EXPECT_TRUE(status.has_value() && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
        << "status " << status.value_or(-1) << ", standard error: " << server.error_output();
    return session_runner::pieces_of(output);
}

TEST(ExpressionChainsEndToEnd, LongChainsAnswerAsOneTermOnASmallStack)
{
    for (const ChainCase& c : chain_cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> expected =
            session_runner::pieces_of(session_runner::run_session(session(c.labels(1), c.queries(1))).output);
        ASSERT_EQ(5u, expected.size()) << testing::PrintToString(expected);
        EXPECT_NE(std::string::npos, expected[2].find("\"status\":\"T\"")) << expected[2];
        EXPECT_NE(std::string::npos, expected[3].find("\"status\":\"T\"")) << expected[3];
        EXPECT_NE(std::string::npos, expected[4].find("\"status\":\"F\"")) << expected[4];
        EXPECT_EQ(expected, replies_on_small_stack(session(c.labels(terms), c.queries(terms))));
    }
}

// Nesting in a request is not walked by recursion either: 20,000 open brackets are one
// error, and the next request is answered.
TEST(ExpressionChainsEndToEnd, ADeeplyNestedRequestIsRefusedAndTheSessionGoesOn)
{
    const std::string deep =
        "{\"cmd\":\"getVersion\",\"args\":" + std::string(terms, '[') + std::string(terms, ']') + "}\n";
    const std::string nested_object =
        "{\"cmd\":\"setOptions\",\"args\":" + chain({"{\"a\":"}, "", terms) + "1" + std::string(terms, '}') + "}\n";
    const std::vector<std::string> replies =
        replies_on_small_stack(deep + nested_object + session_runner::request("getVersion", "") + session_runner::quit);
    ASSERT_EQ(3u, replies.size());
    EXPECT_NE(std::string::npos, replies[0].find("\"#error\"")) << replies[0];
    EXPECT_NE(std::string::npos, replies[1].find("\"#error\"")) << replies[1];
    EXPECT_NE(std::string::npos, replies[2].find("TOLMAR version")) << replies[2];
}

}  // namespace expression_chains
