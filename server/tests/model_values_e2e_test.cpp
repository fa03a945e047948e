// End to end: models whose values the compiler must get right or refuse at a place, driven
// through the real tolmar-server. Compound values taken from array elements, clock bounds
// that overflow 32 bits, xor and quantifiers in guards and bounds, errors of constant folding
// placed at their label, and a refused model leaving the session as if none had been sent.
#include "child_process.h"
#include "session_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace model_values_e2e_test {
namespace {

using session_runner::outcome;
using session_runner::quit;
using session_runner::request;
using session_runner::run_session;

// An empty string in either field means that model() leaves the label out altogether, rather than
// sending an empty one.
struct edge_labels
{
    std::string guard;
    std::string update;
};

// Working character by character in one pass keeps the ampersand of an inserted entity from being
// escaped a second time. Quotes stay as they are, because model() puts the result only between
// tags and never inside an attribute.
std::string escaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        default: out += c;
        }
    }
    return out;
}

// Template T(parameters) with locations l0 (invariant) and l1 and one edge l0 -> l1; the
// system line as given.
std::string model(const std::string& declarations, const edge_labels& edge, const std::string& system,
                  const std::string& parameters = "", const std::string& invariant = "")
{
    std::string text = "<nta><declaration>" + escaped(declarations) + "</declaration><template><name>T</name>";
    // Left out when empty, so that system lines such as "P = T();" instantiate a template that has
    // no parameters.
    if (!parameters.empty()) {
        text += "<parameter>" + escaped(parameters) + "</parameter>";
    }
    text += "<location id='a'><name>l0</name>";
    if (!invariant.empty()) {
        text += "<label kind='invariant'>" + escaped(invariant) + "</label>";
    }
    text += "</location><location id='b'><name>l1</name></location><init ref='a'/>"
            "<transition><source ref='a'/><target ref='b'/>";
    if (!edge.guard.empty()) {
        text += "<label kind='guard'>" + escaped(edge.guard) + "</label>";
    }
    // With an empty guard this becomes the first label of the transition, and the folding test
    // relies on that when it expects label[1] in the path.
    if (!edge.update.empty()) {
        text += "<label kind='assignment'>" + escaped(edge.update) + "</label>";
    }
    text += "</transition></template><system>" + escaped(system) + "</system></nta>";
    return text;
}

// The replies of a session, one per line (the greeting dropped).
std::vector<std::string> replies(const outcome& result)
{
    std::vector<std::string> lines;
    // The search starts at the newline that ends the greeting. For "hi\na\nb\n", at is 2, then 4,
    // then 6, which gives "a" and "b"; at 6 nothing follows and the loop stops. Output without a
    // newline gives an empty list.
    std::size_t at = result.output.find('\n');
    while (at != std::string::npos && at + 1 < result.output.size()) {
        const std::size_t next = result.output.find('\n', at + 1);
        // A last line without its newline is kept: next is npos, the rest of the output is taken,
        // and the loop then ends.
        lines.push_back(result.output.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
        at = next;
    }
    return lines;
}

// Searching backwards from position 0 can match only at the very start of the reply. The prefix
// stops before the list of warnings, so a model that loads with warnings still counts as loaded.
bool loaded(const std::string& reply)
{
    return reply.rfind(R"({"res":"ok","info":{"warnings":)", 0) == 0;
}

// Takes the single character after the key, which the tests compare with "T" or "F". Without a
// status the whole reply comes back, so a failed comparison shows what the server said instead.
std::string verdict(const std::string& reply)
{
    const std::string key = R"("status":")";
    const std::size_t at = reply.find(key);
    return at == std::string::npos ? reply : reply.substr(at + key.size(), 1);
}

// A number field of a reply; -1 when missing.
long long number(const std::string& reply, const std::string& field)
{
    // The quotes and the colon keep a field from matching inside a longer name. The first
    // occurrence counts, and std::stoll stops at the first character after the digits.
    const std::string key = "\"" + field + "\":";
    const std::size_t at = reply.find(key);
    return at == std::string::npos ? -1 : std::stoll(reply.substr(at + key.size()));
}

// T1 gets m[1] and r[1] by reference, so its one edge must change those elements and nothing else.
// The queries come in pairs for this: m[1][0] can become 5 while m[0][0] cannot, and likewise for
// r[1].f and r[0].f.
TEST(ModelValuesEndToEnd, CompoundValuesFromArrayElementsBindTheWholeElement)
{
    // Global initialisers must be computable at compile time: they read constant arrays.
    const std::string declarations = "int m[2][3]; typedef struct { int f; int g; } Rec; Rec r[2];"
                                     "const Rec cr[2] = {{1, 2}, {3, 4}}; Rec q = cr[1];"
                                     "const int c[2][3] = {{1, 2, 3}, {4, 5, 6}}; int row[3] = c[1];";
    // The parameter row hides the global row, so the edge writes to m[1]. The global keeps the {4,
    // 5, 6} copied from c[1], which the last query checks.
    const std::string text =
        model(declarations, {"", "row[0] = 5, rr.f = 7"}, "T1 = T(m[1], r[1]); system T1;", "int &row[3], Rec &rr");
    const std::vector<std::string> queries = {"E<> m[1][0] == 5",         "E<> m[0][0] == 5",
                                              "E<> r[1].f == 7",          "E<> r[0].f == 7",
                                              "A[] q.f == 3 && q.g == 4", "A[] row[0] == 4 && row[2] == 6"};
    std::string input = request("newXMLSystem3", text);
    for (const std::string& query : queries) {
        input += request("modelCheck", query);
    }
    const outcome result = run_session(input + quit);
    const std::vector<std::string> lines = replies(result);
    // One reply for the model and one for each query; the request to quit adds no line. The
    // assertion guards the indexing below.
    ASSERT_EQ(lines.size(), 1 + queries.size()) << result.output;
    EXPECT_TRUE(loaded(lines[0])) << lines[0];
    const char* const expected[] = {"T", "F", "T", "F", "T", "T"};
    for (std::size_t i = 0; i < queries.size(); ++i) {
        EXPECT_EQ(verdict(lines[1 + i]), expected[i]) << queries[i];
    }
    EXPECT_EQ(result.exit_code, 0);
}

// Clock bounds whose values leave 32 bits at run time are refused where they stand; a verdict
// computed over a wrapped bound would be wrong.
TEST(ModelValuesEndToEnd, ClockBoundsBeyondTheLimitsAreRefusedAtTheirComparison)
{
    struct bound_case
    {
        const char* declarations;
        edge_labels edge;
        const char* invariant;
        const char* comparison;
    };
    // The declared ranges reach further than the initial values: 40000 * 40000 is 1600000000,
    // which fits in 31 bits, but 65536 * 65536 is 4294967296, and k = 31 makes the shift
    // 2147483648. The sum passes 2147483647 already at k = 40000, with 2147523600. No query is
    // sent, so the refusal has to come on loading.
    const bound_case cases[] = {
        {"clock x; int[0,31] k = 30;", {"x < (1 << k) && x > 5", ""}, "", "x < (1 << k)"},
        {"clock x; int[0,65536] k = 40000;", {"", ""}, "x <= k*k", "x <= k*k"},
        {"clock x; int[0,65536] k = 40000;", {"x > 2 && x < k + 2147483600", ""}, "", "x < k + 2147483600"},
    };
    for (const bound_case& c : cases) {
        const std::string text = model(c.declarations, c.edge, "P = T(); system P;", "", c.invariant);
        const outcome result = run_session(request("newXMLSystem3", text) + quit);
        const std::vector<std::string> lines = replies(result);
        ASSERT_EQ(lines.size(), 1u) << result.output;
        const std::string& reply = lines[0];
        EXPECT_NE(reply.find(R"("msg":"$Out_of_range_clock_constraint")"), std::string::npos) << reply;
        // Only the start of the path is compared, because the invariant belongs to a location and
        // the guards to the transition.
        EXPECT_NE(reply.find(R"("path":"/nta/template[1]/)"), std::string::npos) << reply;
        EXPECT_EQ(number(reply, "begln"), 1) << reply;
        // The columns span the comparison, counted in the label's own text.
        const std::string label = c.edge.guard.empty() ? std::string(c.invariant) : c.edge.guard;
        // Columns count from 1 and find() from 0. In the last case "x > 2 && " takes nine
        // characters, so the comparison begins at column 10; each ampersand counts once although
        // it is sent escaped.
        const auto column = static_cast<long long>(label.find(c.comparison)) + 1;
        EXPECT_EQ(number(reply, "begcol"), column) << reply;
        EXPECT_EQ(result.exit_code, 0);
    }
}

TEST(ModelValuesEndToEnd, XorAndQuantifiersInGuardsAndBounds)
{
    struct logic_case
    {
        const char* declarations;
        edge_labels edge;
        const char* query;
        const char* expected;
    };
    // Truth values act as 0 and 1 in the bounds. In the third case the xor gives 1, so x may lie
    // between 2 and 3. In the fourth a[2] is 1, which asks for x >= 4 and x < 4 at once. In the
    // last the guard needs x >= 4, and the update then sets x to 0, since no element is positive.
    const logic_case cases[] = {
        {"bool b1 = true, b2;", {"b1 xor b2", ""}, "E<> P.l1", "T"},
        {"bool b1 = true, b2 = true;", {"b1 xor b2", ""}, "E<> P.l1", "F"},
        {"clock x; bool b1 = true, b2;", {"x <= (b1 xor b2) * 3 && x >= 2", ""}, "E<> P.l1", "T"},
        {"clock x; int a[3] = {0, 0, 1};",
         {"x >= (exists (i : int[0,2]) a[i] == 1) * 4 && x < (forall (i : int[0,2]) a[i] == 0) + 4", ""},
         "E<> P.l1",
         "F"},
        {"clock x; int a[3];",
         {"x >= (forall (i : int[0,2]) a[i] == 0) * 4", "x = exists (i : int[0,2]) a[i] > 0"},
         "E<> P.l1 && x == 0",
         "T"},
    };
    for (const logic_case& c : cases) {
        const std::string text = model(c.declarations, c.edge, "P = T(); system P;");
        const std::string check = request("modelCheck", c.query);
        // The same query is sent twice, so that the first check is also shown to leave the loaded
        // model able to give the same answer again.
        const outcome result = run_session(request("newXMLSystem3", text) + check + check + quit);
        const std::vector<std::string> lines = replies(result);
        ASSERT_EQ(lines.size(), 3u) << result.output;
        EXPECT_TRUE(loaded(lines[0])) << c.edge.guard << ": " << lines[0];
        EXPECT_EQ(verdict(lines[1]), c.expected) << c.edge.guard;
        EXPECT_EQ(verdict(lines[2]), c.expected) << c.edge.guard;
        EXPECT_EQ(result.exit_code, 0);
    }
}

TEST(ModelValuesEndToEnd, FoldingErrorsArePlacedAtTheirUpdate)
{
    const char* const updates[] = {"d = ln(0.0)", "d = 1.0 / 0.0", "d = random(1.0 / 0.0)"};
    for (const char* update : updates) {
        const std::string text = model("double d;", {"", update}, "P = T(); system P;");
        const outcome result = run_session(request("newXMLSystem3", text) + quit);
        const std::vector<std::string> lines = replies(result);
        ASSERT_EQ(lines.size(), 1u) << result.output;
        const std::string& reply = lines[0];
        EXPECT_NE(reply.find(R"("path":"/nta/template[1]/transition[1]/label[1]")"), std::string::npos) << reply;
        EXPECT_EQ(number(reply, "begln"), 1) << reply;
        // "d = " fills columns 1 to 4, so an error in the right-hand side cannot begin before
        // column 5. The end may lie one past the last character: at most 12 for the 11 characters
        // of "d = ln(0.0)".
        EXPECT_GE(number(reply, "begcol"), 5) << reply;
        EXPECT_LE(number(reply, "endcol"), static_cast<long long>(std::string(update).size()) + 1) << reply;
    }
}

// After a model that does not compile, the server holds no model: a query ends it as it
// would have without any model.
TEST(ModelValuesEndToEnd, ARefusedModelLeavesNoModelBehind)
{
    const std::string good = model("clock x;", {"x > 1", ""}, "P = T(); system P;");
    // k starts at 0 here, so the product is harmless at the start; the model is refused all the
    // same.
    const std::string refused = model("clock x; int[0,65536] k;", {"x < k * k", ""}, "P = T(); system P;");
    // The good model goes first so that there is one to lose. The version request after the query
    // stands in place of the usual quit: three replies, not four, show that the query ended the
    // server.
    const outcome result = run_session(request("newXMLSystem3", good) + request("newXMLSystem3", refused) +
                                       request("modelCheck", "E<> P.l1") + request("getVersion", ""));
    const std::vector<std::string> lines = replies(result);
    ASSERT_EQ(lines.size(), 3u) << result.output;
    EXPECT_TRUE(loaded(lines[0])) << lines[0];
    EXPECT_NE(lines[1].find("$Out_of_range_clock_constraint"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], R"({"#error":"Model Checker requested when not initialized"})");
    EXPECT_EQ(result.exit_code, 1);
}

}  // namespace
}  // namespace model_values_e2e_test
