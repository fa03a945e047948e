// End to end: the symbolic simulator commands through the real tolmar-server, and a
// simulation of Fischer's protocol driven by the replies.
#include "child_process.h"
#include "session_runner.h"
#include "tests/support/paths.h"

#include "zones/bound.h"
#include "zones/fed.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace simulator_e2e_test {
namespace {

using session_runner::model_m;
using session_runner::object_request;
using session_runner::ok_model;
using session_runner::outcome;
using session_runner::quit;
using session_runner::request;
using session_runner::run_session;

// Runs the symbolic simulator's commands against a real server process and checks the replies byte
// for byte or by their parts. Most tests hand a complete script to run_session and compare what
// comes back. The Fischer simulation instead keeps one child open, because each request is made
// from the state in the previous reply. The helpers in between cut states out of reply text and
// rebuild their zones with the dbm library, so that the server's answers are checked against zone
// operations done in the test.
const std::string& server = session_runner::server_path();

// The getVersion request that follows must stay unanswered: the expected output stops right after
// the error object, and the exit code is 1 although no quit was sent.
TEST(SimulatorEndToEnd, WithoutAModelTheServerEndsBeforeReadingTheArguments)
{
    const std::string successors = object_request("getSuccessors", R"({"locs":[],"dbm":[],"vars":[]})");
    for (const std::string& input : {successors, request("getInitialStateSymbolic", "")}) {
        const outcome result = run_session(input + request("getVersion", ""));
        EXPECT_EQ("json\n{\"#error\":\"Model Checker requested when not initialized\"}", result.output) << input;
        EXPECT_EQ(1, result.exit_code);
    }
}

TEST(SimulatorEndToEnd, TheInitialStateAndItsSuccessors)
{
    // The model has one location and no edge. A location sent as Infinity comes back as 0, and the
    // single entry has neither transition nor destination, only the part of the state it starts
    // from.
    const outcome result =
        run_session(request("newXMLSystem3", model_m()) + request("getInitialStateSymbolic", "") +
                    object_request("getSuccessors", R"({"locs":[Infinity],"dbm":[],"vars":[3]})") + quit);
    // Clocks are numbered as in the model's description: 0 is the reference, 1 is #time, 2 is x.
    // An entry i, j, b bounds clock i minus clock j. The first reply's three zeros form the cycle
    // 0 to 1 to 2 to 0, which makes all clocks equal to zero; the second reply, for an empty dbm,
    // only says that both clocks are not negative.
    EXPECT_EQ(
        "json\n" + ok_model +
            R"({"res":"ok","info":{"locs":[0],"dbm":[{"i":0,"j":1,"b":0},{"i":1,"j":2,"b":0},{"i":2,"j":0,"b":0}],"vars":[3]}})"
            "\n"
            R"({"res":"ok","info":{"succ":[{"src":{"locs":[0],"dbm":[{"i":0,"j":1,"b":0},{"i":0,"j":2,"b":0}],"vars":[3]},"trans":null,"dest":null}]}})"
            "\n",
        result.output);
    EXPECT_EQ(0, result.exit_code);
}

TEST(SimulatorEndToEnd, AStateThatDoesNotFitTheModelIsReportedAndTheServerGoesOn)
{
    // This object comes without a line break after it, so the test searches for positions in the
    // output instead of splitting it into lines.
    const std::string inconsistent = "{\"#error\":\"$State_inconsistent_with_current_system\"}";
    const std::string version_end = "-- server.\"}\n";
    // The first state names location 1 where the model has only location 0; the second bounds
    // clock 3 where the clocks are 0 to 2. A getVersion after each refusal shows that the server
    // still answers.
    const outcome result =
        run_session(request("newXMLSystem3", model_m()) +
                    object_request("getSuccessors", R"({"locs":[1],"dbm":[],"vars":[3]})") + request("getVersion", "") +
                    object_request("getSuccessors", R"({"locs":[0],"dbm":[{"i":3,"j":0,"b":10}],"vars":[3]})") +
                    request("getVersion", "") + quit);
    // The rest of each refused request is read as further (faulty) requests.
    std::size_t at = result.output.find("json\n" + ok_model + inconsistent);
    ASSERT_EQ(0u, at) << result.output;
    // Each search starts where the last one ended, which also checks the order: refusal, version,
    // refusal, version.
    at = result.output.find(version_end, at);
    ASSERT_NE(std::string::npos, at) << result.output;
    at = result.output.find(inconsistent, at);
    ASSERT_NE(std::string::npos, at) << result.output;
    // The first version reply after the second refusal must also be the very end of the output, so
    // nothing may follow it, quit included.
    EXPECT_EQ(result.output.size() - version_end.size(), result.output.find(version_end, at)) << result.output;
    EXPECT_EQ(0, result.exit_code);
}

TEST(SimulatorEndToEnd, FaultsOfTheStateOrTheInitialStateAreLocatedInTheModel)
{
    // The bound -12 stands for a non-strict limit of -6, so the constraint reads 0 - x <= -6, that
    // is x >= 6, which cannot hold together with the invariant x <= 5. The end column 7 is one
    // past the six characters of the unescaped text.
    const outcome invalid =
        run_session(request("newXMLSystem3", model_m("int n = 3; clock x;", "x &lt;= 5")) +
                    object_request("getSuccessors", R"({"locs":[0],"dbm":[{"i":0,"j":2,"b":-12}],"vars":[3]})") + quit);
    EXPECT_EQ("json\n" + ok_model +
                  R"({"res":"error","info":{"path":"/nta/template[1]/location[1]/label[1]","begln":1,"begcol":1,)"
                  R"("endln":1,"endcol":7,"msg":"Invalid invariant for this state","ctx":"x <= 5"}})"
                  "\n",
              invalid.output);
    EXPECT_EQ(0, invalid.exit_code);

    // Here the clock starts at 1 while the invariant of the initial location demands x <= 0, so
    // there is no initial state to return.
    const outcome undefined = run_session(request("newXMLSystem3", model_m("clock x = 1;", "x &lt;= 0")) +
                                          request("getInitialStateSymbolic", "") + quit);
    // Only the path and the message are compared, not the columns. The leading line break makes
    // the match begin at the start of a reply.
    const std::string reply = R"({"res":"error","info":{"path":"/nta/template[1]/location[1]/label[1]",)";
    const std::size_t at = undefined.output.find("\n" + reply);
    ASSERT_NE(std::string::npos, at) << undefined.output;
    EXPECT_NE(std::string::npos, undefined.output.find(R"("msg":"$The_initial_state_is_not_defined")", at));
    EXPECT_EQ(0, undefined.exit_code);
}

// The models whose symbolic queries are refused, for a reason of the model, are refused by
// the symbolic simulator with the same key: it steps the same zones. The queries' refusal
// comes first, then the simulator's two commands, each a plain error, and the session goes on.
TEST(SimulatorEndToEnd, ModelsThatSymbolicQueriesRefuseAreRefusedByTheSimulatorAlike)
{
    // P: A -> B with the labels given; Q, when present, loops on C with its own labels.
    const auto model = [](const std::string& declaration, const std::string& labels_p, const std::string& labels_q) {
        // Without labels for Q the whole template is left out, and the system line further down
        // must then name P alone.
        const std::string q = labels_q.empty() ? ""
                                               : "<template><name>Q</name><location id='c'><name>C</name></location>"
                                                 "<init ref='c'/><transition><source ref='c'/><target ref='c'/>" +
                                                     labels_q + "</transition></template>";
        return "<nta><declaration>" + declaration +
               "</declaration><template><name>P</name><location id='a'><name>A</name></location>"
               "<location id='b'><name>B</name></location><init ref='a'/><transition><source ref='a'/>"
               "<target ref='b'/>" +
               labels_p + "</transition></template>" + q + "<system>system P" + (q.empty() ? "" : ", Q") +
               ";</system></nta>";
    };
    const std::string send = "<label kind='synchronisation'>u!</label>";
    const std::string receive = "<label kind='synchronisation'>u?</label>";
    const std::string guard = "<label kind='guard'>x &gt;= 1</label>";
    const char* const urgent_guards = "$Clock_guards_are_not_allowed_on_urgent_edges";
    const struct
    {
        const char* name;
        std::string model;
        // One index per process: two in the cases with Q, one in the last case, which has only P.
        const char* locations;
        const char* message;
    } cases[] = {
        {"a guarded urgent output", model("clock x; urgent chan u;", guard + send, receive), "[0,0]", urgent_guards},
        {"a guarded urgent input", model("clock x; urgent chan u;", send, guard + receive), "[0,0]", urgent_guards},
        {"a guarded input of an urgent broadcast", model("clock x; urgent broadcast chan u;", send, guard + receive),
         "[0,0]", urgent_guards},
        // A zone would start x at 0.
        {"a clock that starts between integers", model("clock x = 0.5;", guard, ""), "[0]",
         "$Property_cannot_be_checked_on_this_system"},
    };
    for (const auto& c : cases) {
        // The variable list is empty because these declarations hold clocks and channels but no
        // integers.
        const std::string successors =
            object_request("getSuccessors", std::string(R"({"locs":)") + c.locations + R"(,"dbm":[],"vars":[]})");
        const outcome result =
            run_session(request("newXMLSystem3", c.model) + request("modelCheck", "E<> P.B") +
                        request("getInitialStateSymbolic", "") + successors + request("getVersion", "") + quit);
        const std::vector<std::string> replies = session_runner::pieces_of(result.output);
        // The five replies belong to the load, the query, the two simulator commands and
        // getVersion; quit gives none.
        ASSERT_EQ(5u, replies.size()) << c.name << ": " << result.output;
        // The empty path and the zero positions say that the refusal concerns the model as a whole
        // and no single label.
        const std::string refusal = R"({"res":"error","info":{"path":"","begln":0,"begcol":0,"endln":0,"endcol":0,)"
                                    R"("msg":")" +
                                    std::string(c.message) + R"(","ctx":""}})";
        for (std::size_t k = 1; k <= 3; ++k) {
            EXPECT_EQ(refusal, replies[k]) << c.name << ", reply " << k;
        }
        EXPECT_EQ(0u, replies[4].rfind(R"({"res":"ok")", 0)) << c.name << ": " << replies[4];
        EXPECT_EQ(0, result.exit_code) << c.name;
    }
}

// Hybrid clocks are left out of the zone: a guard or invariant over one is refused by the
// symbolic query and the symbolic simulator alike, at the constraint and naming the clock,
// where an internal text came out; resets of them (also through a reference) and their rates
// are dropped, and statistical queries run on every one of these models.
TEST(SimulatorEndToEnd, ConstraintsOnHybridClocksAreRefusedAtTheConstraint)
{
    // The invariant label is written in every case, so a guard is always label 1 of the transition
    // and the invariant label 1 of the first location, as the two paths below expect.
    const auto model = [](const std::string& declaration, const std::string& invariant, const std::string& labels) {
        return "<nta><declaration>" + declaration +
               "</declaration><template><name>P</name><location id='a'><name>A</name><label kind='invariant'>" +
               invariant +
               "</label></location><location id='b'><name>B</name></location><init ref='a'/><transition>"
               "<source ref='a'/><target ref='b'/>" +
               labels + "</transition></template><system>system P;</system></nta>";
    };
    const auto guard = [](const std::string& text) { return "<label kind='guard'>" + text + "</label>"; };
    const std::string edge_label = "/nta/template[1]/transition[1]/label[1]";
    const std::string invariant_label = "/nta/template[1]/location[1]/label[1]";
    const struct
    {
        const char* name;
        std::string model;
        // The values sent with getSuccessors, such as [1] for the variable i of the indexed case.
        // An empty string leaves that command out, as in the invariant case, and the script then
        // has one reply less.
        const char* vars;
        std::string path;  // empty: the symbolic query answers
        // One past the end of the whole label once unescaped, even when only part of it concerns
        // the hybrid clock: "h - x <= 1 && x >= 1" has 20 characters, so 21.
        int end_column;
        // The clock as the message names it, with an index already evaluated: hs[i] with i = 1 is
        // reported as hs[1].
        const char* clock;
    } cases[] = {
        {"a guard", model("hybrid clock h; clock x;", "x &lt;= 5", guard("h &gt;= 1")), "[]", edge_label, 7, "h"},
        {"a difference", model("hybrid clock h; clock x;", "x &lt;= 5", guard("x - h &lt;= 1")), "[]", edge_label, 11,
         "h"},
        {"a hybrid clock first",
         model("hybrid clock h; clock x;", "x &lt;= 5", guard("h - x &lt;= 1 &amp;&amp; x &gt;= 1")), "[]", edge_label,
         21, "h"},
        {"an element indexed by a variable",
         model("hybrid clock hs[2]; int i = 1; clock x;", "x &lt;= 5", guard("hs[i] &gt;= 1")), "[1]", edge_label, 11,
         "hs[1]"},
        {"the second of two hybrid clocks", model("hybrid clock g, h; clock x;", "x &lt;= 5", guard("h &gt;= 1")), "[]",
         edge_label, 7, "h"},
        {"an invariant", model("hybrid clock h; clock x;", "h &lt;= 5", guard("x &gt;= 1")), "", invariant_label, 7,
         "h"},
        {"a reset",
         model("hybrid clock h; clock x;", "x &lt;= 5", guard("x &gt;= 1") + "<label kind='assignment'>h = 0</label>"),
         "[]", "", 0, ""},
        {"a reset through a reference",
         model("hybrid clock h; clock x; void reset(hybrid clock &amp;c) { c = 0; }", "x &lt;= 5",
               guard("x &gt;= 1") + "<label kind='assignment'>reset(h)</label>"),
         "[]", "", 0, ""},
        {"a rate", model("hybrid clock h; clock x;", "x &lt;= 5 &amp;&amp; h' == 2", guard("x &gt;= 1")), "[]", "", 0,
         ""},
    };
    for (const auto& c : cases) {
        std::string input = request("newXMLSystem3", c.model) + request("modelCheck", "E<> P.B");
        if (*c.vars != '\0') {
            input += object_request("getSuccessors", std::string(R"({"locs":[0],"dbm":[],"vars":)") + c.vars + "}");
        }
        const outcome result = run_session(input + request("modelCheck", "Pr[<=10](<> P.B)") + quit);
        const std::vector<std::string> replies = session_runner::pieces_of(result.output);
        // The load, the symbolic query and the statistical query always reply; getSuccessors adds
        // a fourth when it is sent.
        ASSERT_EQ(*c.vars != '\0' ? 4u : 3u, replies.size()) << c.name << ": " << result.output;
        EXPECT_EQ(std::string::npos, result.output.find("#error")) << c.name << ": " << result.output;
        // A case without a path must give vars, since replies[2] is read here as the answer to
        // getSuccessors; without vars that place would hold the statistical reply.
        if (c.path.empty()) {
            EXPECT_EQ(0u, replies[1].find(R"({"res":"ok","info":{"status":"T")")) << c.name << ": " << replies[1];
            EXPECT_EQ(0u, replies[2].find(R"({"res":"ok","info":{"succ":[{)")) << c.name << ": " << replies[2];
        } else {
            // The message contains a real line break inside its JSON string, which is why the
            // replies are separated with pieces_of and not line by line.
            const std::string refusal = R"({"res":"error","info":{"path":")" + c.path +
                                        R"(","begln":1,"begcol":1,"endln":1,"endcol":)" + std::to_string(c.end_column) +
                                        R"(,"msg":"When using symbolic methods hybrid clocks cannot be used in )"
                                        "clock-guards or clock-invariants:\nclock " +
                                        c.clock + R"( is not part of the zone.","ctx":")" + c.clock + R"("}})";
            EXPECT_EQ(refusal, replies[1]) << c.name;
            if (*c.vars != '\0') {
                EXPECT_EQ(refusal, replies[2]) << c.name;
            }
        }
        // The statistical query is sent last in every case, so its reply is the last piece whether
        // or not getSuccessors was sent.
        EXPECT_EQ(0u, replies.back().find(R"({"res":"ok","info":{"status":"T")")) << c.name << ": " << replies.back();
        EXPECT_EQ(0, result.exit_code) << c.name;
    }
}

// --- reading replies ------------------------------------------------------------------------

// The object that opens at text[open], braces included.
std::string object_at(const std::string& text, std::size_t open)
{
    int depth = 0;
    for (std::size_t k = open; k < text.size(); ++k) {
        // Braces are counted without regard to quotes, so this suits replies whose strings hold
        // none. The character at open must be a brace: with any other one the depth stays 0 and
        // that single character is returned.
        depth += text[k] == '{' ? 1 : text[k] == '}' ? -1 : 0;
        if (depth == 0) {
            return text.substr(open, k + 1 - open);
        }
    }
    ADD_FAILURE() << "unclosed object in " << text;
    return "";
}

// Every object value of the key in text, in order; null values are skipped.
std::vector<std::string> objects_of(const std::string& text, const std::string& key)
{
    std::vector<std::string> found;
    const std::string head = "\"" + key + "\":{";
    // The search goes on one character after the last match, not behind the object found, so an
    // object nested in another under the same key is found too.
    for (std::size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
        // The head ends with the opening brace: for the key src it is 7 characters long, so the
        // object opens at at + 6.
        found.push_back(object_at(text, at + head.size() - 1));
    }
    return found;
}

// The text of the array value of key in a state object, brackets included.
std::string array_of(const std::string& state, const std::string& key)
{
    const std::size_t at = state.find("\"" + key + "\":[");
    if (at == std::string::npos) {
        ADD_FAILURE() << key << " missing in " << state;
        return "";
    }
    // Skips two quotes and the colon besides the key: for locs the bracket is 7 characters after
    // at.
    const std::size_t open = at + key.size() + 3;
    // The first closing bracket ends the array, so its elements may be objects, as in dbm, but
    // must not hold arrays themselves.
    return state.substr(open, state.find(']', open) + 1 - open);
}

// Strips the brackets and reads integers, passing over one separator after each: "[2,0,3]" gives
// 2, 0 and 3, and "[]" gives none. The text must have its brackets; on an empty string substr
// throws.
std::vector<int> numbers(const std::string& array)
{
    std::vector<int> values;
    std::istringstream in(array.substr(1, array.size() - 2));
    for (int value = 0; in >> value;) {
        values.push_back(value);
        in.ignore(1);
    }
    return values;
}

// The zone of a state object, built from its constraints.
dbm::fed_t zone_of(const std::string& state, uint32_t dimension)
{
    dbm::fed_t zone(dimension);
    // Starts from all clocks being non-negative with no upper limit, so a state with an empty dbm
    // gives exactly this zone.
    zone.setInit();
    // Cutting the text at the dbm key makes the first closing bracket in it the end of the
    // constraints, which is where the loop stops; the locs and vars arrays cannot end it early.
    const std::string constraints = state.substr(state.find("\"dbm\":["));
    unsigned i = 0;
    unsigned j = 0;
    int b = 0;
    for (std::size_t at = constraints.find("{\"i\""); at != std::string::npos && at < constraints.find(']');
         at = constraints.find("{\"i\"", at + 1)) {
        EXPECT_EQ(3, std::sscanf(constraints.c_str() + at, "{\"i\":%u,\"j\":%u,\"b\":%d}", &i, &j, &b));
        // The library's raw bound is twice the limit, plus one when it is non-strict, and the
        // replies carry it with the lowest bit flipped. So 0 becomes 1, meaning <= 0, and -12
        // becomes -11, meaning <= -6.
        zone.constrain(i, j, b ^ 1);
    }
    return zone;
}

// The entry objects of a getSuccessors reply, in order.
std::vector<std::string> entries_of(const std::string& reply)
{
    std::vector<std::string> entries;
    const std::string head = "\"succ\":[";
    std::size_t at = reply.find(head);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no successor list in " << reply;
        return entries;
    }
    // Moves from one whole object to the next, so commas and braces inside an entry do not split
    // it. The bracket that closes the list ends the loop.
    for (at += head.size(); at < reply.size() && reply[at] == '{';) {
        entries.push_back(object_at(reply, at));
        at += entries.back().size();
        if (reply[at] == ',') {
            ++at;
        }
    }
    return entries;
}

// Simulates Fischer's protocol (6 processes) for 50 steps, choose picking the successor taken
// at each step among those listed (step, count). Every step must succeed; each source listed
// must be a part of the state sent (same locations and values, zone within the state's time
// successors); the successor taken changes only the process of its one edge; and no two
// processes are ever in the critical section. The processes that moved go to moved.
void simulate_fischer(const std::function<std::size_t(int, std::size_t)>& choose, std::set<int>& moved)
{
    std::ifstream file(tolmar_test::sourcePath("tests/models/fischer.xml"), std::ios::binary);
    std::stringstream xml;
    xml << file.rdbuf();
    const uint32_t dimension = 8;  // the reference clock, the global time and one clock per process
    const int critical = 3;        // location cs

    child_process child({server});
    // The offset in the child's collected output where the next reply starts. It moves only when a
    // whole line has been taken.
    std::size_t read = 0;
    // Sends one request and returns its reply with the line break. A fatal assertion cannot be
    // used in a lambda that returns a value, so a missing reply is recorded as a failure and gives
    // an empty string, which the assertions on the reply's start then reject.
    const auto reply_to = [&](const std::string& input) {
        EXPECT_TRUE(child.write_input(input));
        const std::string& output = child.read_output_until("\n", read);
        const std::size_t end = output.find('\n', read);
        if (end == std::string::npos) {
            ADD_FAILURE() << "no reply to " << input;
            return std::string();
        }
        const std::string reply = output.substr(read, end + 1 - read);
        read = end + 1;
        return reply;
    };
    // The greeting comes without a request and has to be taken first; otherwise each reply would
    // be matched with the request after its own.
    ASSERT_EQ("json\n", reply_to(""));
    ASSERT_EQ(0u, reply_to(request("newXMLSystem3", xml.str())).find("{\"res\":\"ok\",\"info\":{\"warnings\":[],"));
    const std::string initial = reply_to(request("getInitialStateSymbolic", ""));
    ASSERT_EQ(0u, initial.find("{\"res\":\"ok\",\"info\":{\"locs\":[2,2,2,2,2,2],")) << initial;
    // The info key with its quotes and colon is 7 characters long, so this points at the brace of
    // the state. The state is kept as text and sent back unchanged as the arguments of
    // getSuccessors.
    std::string state = object_at(initial, initial.find("\"info\":") + 7);

    for (int step = 0; step < 50; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step << " from " << state);
        const std::string reply = reply_to(object_request("getSuccessors", state));
        ASSERT_EQ(0u, reply.find("{\"res\":\"ok\",\"info\":{\"succ\":[{\"src\":")) << reply;

        // A transition may be taken after waiting, so the sources are compared with the state's
        // zone after any delay, not with the zone itself.
        dbm::fed_t delayed = zone_of(state, dimension);
        delayed.delay();
        for (const std::string& source : objects_of(reply, "src")) {
            EXPECT_EQ(array_of(state, "locs"), array_of(source, "locs"));
            EXPECT_EQ(array_of(state, "vars"), array_of(source, "vars"));
            const dbm::fed_t part = zone_of(source, dimension);
            // Checked separately because an empty zone is a subset of every zone and would pass
            // the next check.
            EXPECT_FALSE(part.isEmpty()) << source;
            EXPECT_TRUE(part.isSubsetOf(delayed)) << source;
        }

        const std::vector<std::string> entries = entries_of(reply);
        ASSERT_FALSE(entries.empty());
        // The function choose must return an index below the count it is given; the count is at
        // least 1 after the assertion above.
        const std::string& taken = entries[choose(step, entries.size())];
        const std::vector<std::string> targets = objects_of(taken, "dest");
        // Null destinations are skipped by objects_of, so an entry that only describes waiting
        // fails here instead of being followed.
        ASSERT_EQ(1u, targets.size()) << taken;
        const std::string& target = targets.front();
        EXPECT_FALSE(zone_of(target, dimension).isEmpty());

        int process = -1;
        ASSERT_EQ(1, std::sscanf(taken.c_str() + taken.find("\"trans\":[{\"parts\":[{\"procnum\":"),
                                 "\"trans\":[{\"parts\":[{\"procnum\":%d", &process))
            << taken;
        moved.insert(process);
        // A second edge taken together with the first would appear as another parts object after
        // it. With one edge, just one process may change its location, which the loop below
        // checks.
        EXPECT_EQ(std::string::npos, taken.find("]},{\"parts\"")) << "Fischer's edges do not synchronise";
        const std::vector<int> before = numbers(array_of(objects_of(taken, "src").front(), "locs"));
        const std::vector<int> after = numbers(array_of(target, "locs"));
        ASSERT_EQ(6u, after.size());
        int critical_count = 0;
        for (std::size_t p = 0; p < after.size(); ++p) {
            if (static_cast<int>(p) != process) {
                EXPECT_EQ(before[p], after[p]) << "process " << p;
            }
            critical_count += after[p] == critical ? 1 : 0;
        }
        EXPECT_LE(critical_count, 1) << target;
        // Copied, because target refers into a vector that ends with this pass of the loop.
        state = target;
    }

    // Asked again, the server answers the same.
    const std::string last = object_request("getSuccessors", state);
    // Both calls send the same request, so the order in which the two arguments are evaluated does
    // not matter.
    EXPECT_EQ(reply_to(last), reply_to(last));
    // There is no close_input here, unlike in run_session: ending the server is left to the quit
    // request.
    EXPECT_TRUE(child.write_input(quit));
    const std::optional<int> status = child.wait();
    // Must be fatal, since the next line reads the status.
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    child.read_all_output();
    EXPECT_EQ("", child.error_output());
}

TEST(SimulatorEndToEnd, AFischerSimulationOfFiftyStepsFollowsTheModel)
{
    std::set<int> moved;
    simulate_fischer([](int, std::size_t) { return std::size_t{0}; }, moved);
    // A fatal failure inside simulate_fischer returns only from that function, so this line still
    // runs, with the processes gathered so far.
    EXPECT_EQ(std::set<int>{0}, moved) << "the first successor is always the first process's";
}

// Spread over the processes, so that several are on their way to the critical section.
TEST(SimulatorEndToEnd, AFischerSimulationTakingVariedSuccessorsKeepsMutualExclusion)
{
    std::set<int> moved;
    // The product is formed before the remainder: at step 5 with 6 successors, 35 % 6 picks entry
    // 5. The remainder keeps the index within the list, and the choice is the same in every run.
    simulate_fischer([](int step, std::size_t count) { return static_cast<std::size_t>(step) * 7 % count; }, moved);
    // All six processes must have moved; otherwise the check on the critical section would have
    // been made with some of them still at their start.
    EXPECT_EQ(6u, moved.size());
}

}  // namespace
}  // namespace simulator_e2e_test
