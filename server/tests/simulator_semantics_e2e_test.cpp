// End to end: the concrete simulator and the statistical runs obey the model as the symbolic
// checker does, through the real tolmar-server. A broadcast receiver whose target invariant
// fails takes no part in an offer that would then be refused; a strict bound's offered end is
// accepted when sent back, with its edge and alone; a transition of lower channel priority is
// never offered, and randomized exploration refuses priorities; an update that breaks another
// process's invariant is never offered; a meta variable is carried by each state, so runs and
// requests start from its initial value.
#include "session_runner.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using session_runner::ask;
using session_runner::field;
using session_runner::object_request;
using session_runner::pieces_of;
using session_runner::read_file;
using session_runner::request;
using session_runner::run_session;

// A template named name with locations (name, invariant) from the first as initial, and
// edges (source, target, synchronisation, update) between location indices.
struct Location
{
    std::string name;
    std::string invariant;
};
struct EdgeText
{
    int source;
    int target;
    std::string sync;
    std::string update;
};

std::string templ(const std::string& name, const std::vector<Location>& locations, const std::vector<EdgeText>& edges)
{
    std::string text = "<template><name>" + name + "</name>";
    for (size_t k = 0; k < locations.size(); ++k) {
        text += "<location id='" + name + std::to_string(k) + "'><name>" + locations[k].name + "</name>";
        if (!locations[k].invariant.empty()) {
            text += "<label kind='invariant'>" + locations[k].invariant + "</label>";
        }
        text += "</location>";
    }
    text += "<init ref='" + name + "0'/>";
    for (const EdgeText& e : edges) {
        text += "<transition><source ref='" + name + std::to_string(e.source) + "'/><target ref='" + name +
                std::to_string(e.target) + "'/>";
        if (!e.sync.empty()) {
            text += "<label kind='synchronisation'>" + e.sync + "</label>";
        }
        if (!e.update.empty()) {
            text += "<label kind='assignment'>" + e.update + "</label>";
        }
        text += "</transition>";
    }
    return text + "</template>";
}

std::string nta(const std::string& declaration, const std::string& templates, const std::string& system)
{
    return "<nta><declaration>" + declaration + "</declaration>" + templates + "<system>" + system + "</system></nta>";
}

// The state object of a "concreteGetInitial" or "concreteGetSuccessor" reply.
std::string state_of(const std::string& reply)
{
    const std::string key = "\"info\":";
    const size_t from = reply.find(key) + key.size();
    const std::string inner = reply.substr(from, reply.size() - from - 1);
    if (inner.rfind("{\"state\":", 0) == 0) {
        const size_t start = 9;
        return inner.substr(start, session_runner::json_value_end(inner, start) - start);
    }
    return inner;
}

std::string edges_of(const std::vector<std::pair<int, int>>& parts)
{
    std::string text = "[";
    for (const auto& [process, edge] : parts) {
        if (text.size() > 1) {
            text += ",";
        }
        text += R"({"parts":[{"procnum":)" + std::to_string(process) + R"(,"eid":)" + std::to_string(edge) +
                R"(,"sel_vals":[]}]})";
    }
    return text + "]";
}

std::string successor(const std::string& state, const std::string& delay, const std::string& edges)
{
    return object_request("concreteGetSuccessor", R"({"state":)" + state + R"(,"delay":)" + delay + R"(,"edges":)" +
                                                      edges + R"(,"interval":10})");
}

// Loads model into the server just started and answers its initial concrete state.
std::string load_initial(child_process& server, const std::string& model)
{
    server.read_output_until("json\n");
    ask(server, request("newXMLSystem3", model));
    return state_of(ask(server, request("concreteGetInitial", "")));
}

// The "transitions" array of a successor reply.
std::string transitions_of(const std::string& reply)
{
    const size_t from = reply.find("\"transitions\":") + 14;
    return reply.substr(from, session_runner::json_value_end(reply, from) - from);
}

// The text of the first number after "key":.
std::string number_text(const std::string& reply, const std::string& key)
{
    const size_t from = reply.find("\"" + key + "\":") + key.size() + 3;
    return reply.substr(from, reply.find_first_of(",}", from) - from);
}

TEST(SimulatorSemanticsEndToEnd, ABroadcastReceiverWhoseTargetInvariantFailsIsNeverLeftOut)
{
    // P: L0 -b!-> L1; Q: L0 -b?-> L1 with x <= 3 in L1.
    const std::string model = nta("broadcast chan b; clock x;",
                                  templ("P", {{"L0", ""}, {"L1", ""}}, {{0, 1, "b!", ""}}) +
                                      templ("Q", {{"L0", ""}, {"L1", "x &lt;= 3"}}, {{0, 1, "b?", ""}}),
                                  "system P, Q;");
    child_process server({session_runner::server_path()});
    const std::string initial = load_initial(server, model);
    const std::string offer = ask(server, successor(initial, "0", "[]"));
    // Exactly [P, Q] on [0, 3]: P alone would leave out an enabled receiver.
    EXPECT_EQ(R"([{"edges":)" + edges_of({{0, 0}, {1, 0}}) +
                  R"(,"ranges":[{"start":0.000000000000000000e+00,"finish":3.000000000000000000e+00}]}])",
              transitions_of(offer))
        << offer;
    EXPECT_EQ("F", field(ask(server, request("modelCheck", "E<> P.L1 && Q.L0")), "status"));
    const std::string taken = ask(server, successor(initial, "1.5", edges_of({{0, 0}, {1, 0}})));
    EXPECT_EQ(0u, taken.find(R"({"res":"ok","info":{"state":{"locs":[1,1],)")) << taken;
    session_runner::quit_cleanly(server);
}

TEST(SimulatorSemanticsEndToEnd, TheEndOfARangeBeforeAStrictBoundIsAccepted)
{
    // P: L0 -> L1; Q: L0 with x < 2.
    const std::string model =
        nta("clock x;", templ("P", {{"L0", ""}, {"L1", ""}}, {{0, 1, "", ""}}) + templ("Q", {{"L0", "x &lt; 2"}}, {}),
            "system P, Q;");
    child_process server({session_runner::server_path()});
    const std::string initial = load_initial(server, model);
    const std::string offer = ask(server, successor(initial, "0", "[]"));
    const std::string finish = number_text(offer, "finish");
    const double end = std::strtod(finish.c_str(), nullptr);
    EXPECT_LT(end, 2.0) << offer;
    EXPECT_GT(end, 2.0 - 1e-6) << offer;
    EXPECT_EQ(finish, number_text(offer, "maxDelay")) << offer;
    for (const std::string& edges : {edges_of({{0, 0}}), std::string("[]")}) {
        const std::string taken = ask(server, successor(initial, finish, edges));
        EXPECT_EQ(0u, taken.find(R"({"res":"ok","info":{"state":)")) << edges << ": " << taken;
        // Where the state was left, its edge can still be taken at once.
        if (edges == "[]") {
            EXPECT_NE(std::string::npos, taken.find(R"("transitions":[{"edges":)" + edges_of({{0, 0}}) +
                                                    R"(,"ranges":[{"start":0.000000000000000000e+00,)"))
                << taken;
        }
    }
    session_runner::quit_cleanly(server);
}

TEST(SimulatorSemanticsEndToEnd, ALowerChannelPriorityIsNeverOffered)
{
    // P: L0 (x <= 2) -a!-> A, -b!-> B; Q receives either; a < b.
    const std::string model =
        nta("broadcast chan a, b; clock x; chan priority a &lt; b;",
            templ("P", {{"L0", "x &lt;= 2"}, {"A", ""}, {"B", ""}}, {{0, 1, "a!", ""}, {0, 2, "b!", ""}}) +
                templ("Q", {{"L0", ""}, {"L1", ""}}, {{0, 1, "a?", ""}, {0, 1, "b?", ""}}),
            "system P, Q;");
    const std::string initial =
        R"({"locs":[0,0],"vars":[],"fpvars":[],"clocks":[0,0,0],"lim":{"max":2,"strict":false}})";
    const auto result =
        run_session(request("newXMLSystem3", model) + successor(initial, "0", "[]") +
                    successor(initial, "1", edges_of({{0, 0}, {1, 0}})) + request("modelCheck", "E<> P.A") +
                    request("setOptions", "--exploration 1") + request("modelCheck", "E<> P.A") + session_runner::quit);
    const std::vector<std::string> pieces = pieces_of(result.output);
    ASSERT_EQ(6u, pieces.size()) << result.output;
    EXPECT_EQ(R"([{"edges":)" + edges_of({{0, 1}, {1, 1}}) +
                  R"(,"ranges":[{"start":0.000000000000000000e+00,"finish":2.000000000000000000e+00}]}])",
              transitions_of(pieces[1]));
    // Sent anyway, the pre-empted transition is no move of the model.
    EXPECT_EQ(R"({"#error":"Invalid edge received"})", pieces[2]);
    EXPECT_EQ("F", field(pieces[3], "status")) << pieces[3];
    EXPECT_EQ(R"({"res":"error","info":{"path":"","begln":0,"begcol":0,"endln":0,"endcol":0,)"
              R"("msg":"Priorities are not supported","ctx":""}})",
              pieces[5]);
}

TEST(SimulatorSemanticsEndToEnd, AnUpdateThatBreaksAnotherInvariantIsNeverOffered)
{
    // P: L0 -> L1 with x = 4; Q: L0 with x <= 3.
    const std::string model = nta(
        "clock x;", templ("P", {{"L0", ""}, {"L1", ""}}, {{0, 1, "", "x = 4"}}) + templ("Q", {{"L0", "x &lt;= 3"}}, {}),
        "system P, Q;");
    const std::string initial =
        R"({"locs":[0,0],"vars":[],"fpvars":[],"clocks":[0,0,0],"lim":{"max":3,"strict":false}})";
    const auto result = run_session(request("newXMLSystem3", model) + request("modelCheck", "E<> P.L1") +
                                    successor(initial, "0", "[]") + session_runner::quit);
    const std::vector<std::string> pieces = pieces_of(result.output);
    ASSERT_EQ(3u, pieces.size()) << result.output;
    EXPECT_EQ("F", field(pieces[1], "status")) << pieces[1];
    EXPECT_EQ("[]", transitions_of(pieces[2])) << pieces[2];
}

TEST(SimulatorSemanticsEndToEnd, EachRunAndEachRequestStartsFromAMetaVariablesInitialValue)
{
    // meta int m = 5; P: A (x <= 1) -> B with m++, r = m: every run ends with r = 6.
    const std::string model = nta("meta int m = 5; int r; clock x;",
                                  templ("P", {{"A", "x &lt;= 1"}, {"B", ""}}, {{0, 1, "", "m++, r = m"}}), "system P;");
    const std::string initial =
        R"({"locs":[0],"vars":[0],"fpvars":[],"clocks":[0,0,0],"lim":{"max":1,"strict":false}})";
    const std::string expectation = request("modelCheck", "E[<=10; 40](max: r)");
    const std::string step = successor(initial, "0.5", edges_of({{0, 0}}));
    const auto result = run_session(request("newXMLSystem3", model) + expectation + expectation + expectation + step +
                                    step + request("modelCheck", "Pr[<=10](<> P.B && r == 6)") + session_runner::quit);
    const std::vector<std::string> pieces = pieces_of(result.output);
    ASSERT_EQ(7u, pieces.size()) << result.output;
    for (size_t k = 1; k <= 3; ++k) {
        EXPECT_EQ("≈ 6", field(pieces[k], "result")) << pieces[k];
    }
    for (size_t k = 4; k <= 5; ++k) {
        EXPECT_EQ(0u, pieces[k].find(R"({"res":"ok","info":{"state":{"locs":[1],"vars":[6],)")) << pieces[k];
    }
    // Every run reaches B with r == 6.
    EXPECT_NE(std::string::npos, pieces[6].find("(72/72 runs)")) << pieces[6];
}

// CSMA/CD of three stations: a station transmitting when a collision begins hears cd? before
// 2 SIGMA, so Late is unreachable. Runs wait up to the ends of strict bounds (the bus's
// y < 26), and two such waits leave a transmitting station just under 52, where its receiver
// guarded x < 52 must take the broadcast: a station left out of cd! there keeps transmitting
// into Late, and randomized exploration answers T with a trace the checker proves impossible.
// Each exploration walks for 3 seconds: a walk that meets no broken invariant goes on until
// the exploration's time is up.
TEST(SimulatorSemanticsEndToEnd, RandomizedExplorationNeverReachesWhatTheCheckerProvesUnreachable)
{
    const std::string model = read_file(tolmar_test::sourcePath("tests/models/cases/csma_cd.xml"));
    const std::string late = "E<> exists (i : id_t) Station(i).Late";
    std::string session = request("newXMLSystem3", model) + request("modelCheck", late);
    for (int seed = 1; seed <= 12; ++seed) {
        session += request("setOptions", "--exploration 1 --rtimeout 3 --seed " + std::to_string(seed)) +
                   request("modelCheck", late);
    }
    const std::vector<std::string> pieces = pieces_of(run_session(session + session_runner::quit).output);
    ASSERT_EQ(2u + 2u * 12u, pieces.size());
    EXPECT_EQ("F", field(pieces[1], "status")) << pieces[1];
    for (int seed = 1; seed <= 12; ++seed) {
        const std::string& reply = pieces[2 + 2 * seed - 1];
        EXPECT_NE("T", field(reply, "status")) << "seed " << seed << ": " << reply.substr(0, 300);
    }
}

// A run that waits up to the end of a strict bound x < c stops short of c by more than the
// state's rounding, which reads a clock within a relative 1e-9 of c as on it: kept 1e-9 short
// of 3, 52 or 808, the clock met x >= c, and a statistical query counted every run as
// reaching what the checker proves unreachable. Here every run waits at the end, where no
// edge can be taken: it may stop there (a time-lock), but never count the target as reached.
TEST(SimulatorSemanticsEndToEnd, NoRunMeetsTheStrictBoundItWaitsUnder)
{
    struct Case
    {
        std::string model;
        std::string target;
    };
    const auto location = [](const std::string& invariant) {
        return "<location id='a'><name>A</name><label kind='invariant'>" + invariant +
               "</label></location><location id='b'><name>B</name></location><init ref='a'/>";
    };
    const auto edge = [](const std::string& guard) {
        return "<transition><source ref='a'/><target ref='b'/><label kind='guard'>" + guard + "</label></transition>";
    };
    const std::vector<Case> cases = {
        {nta("clock x;", "<template><name>P</name>" + location("x &lt; 3") + edge("x &gt;= 3") + "</template>",
             "system P;"),
         "x >= 3"},
        // A clock array indexed by a template parameter, two processes at one end.
        {nta("clock x[2];",
             "<template><name>P</name><parameter>const int[0,1] id</parameter>" + location("x[id] &lt; 52") +
                 edge("x[id] &gt;= 52") + "</template>",
             "system P;"),
         "x[1] >= 52"},
        // The clock compared is not the one bounded: y runs beside x.
        {nta("clock x, y;", "<template><name>P</name>" + location("x &lt; 808") + edge("y &gt;= 808") + "</template>",
             "system P;"),
         "y >= 808 || P.B"},
    };
    for (const Case& c : cases) {
        const std::string reach = "Pr[<=1000](<> " + c.target + ")";
        std::string session = request("newXMLSystem3", c.model) + request("modelCheck", "E<> " + c.target);
        for (int seed = 1; seed <= 3; ++seed) {
            session += request("setOptions", "--seed " + std::to_string(seed)) + request("modelCheck", reach);
        }
        const std::vector<std::string> pieces = pieces_of(run_session(session + session_runner::quit).output);
        ASSERT_EQ(2u + 2u * 3u, pieces.size()) << c.target;
        EXPECT_EQ("F", field(pieces[1], "status")) << c.target << ": " << pieces[1];
        for (int seed = 1; seed <= 3; ++seed) {
            const std::string& reply = pieces[2 + 2 * seed - 1];
            // Either the runs stop at the time-lock, or none reaches the target.
            const size_t count = reply.find("runs) Pr");
            if (count != std::string::npos) {
                const size_t open = reply.rfind('(', count);
                EXPECT_EQ("(0/", reply.substr(open, 3))
                    << c.target << ", seed " << seed << ": " << reply.substr(0, 300);
            } else {
                EXPECT_NE(std::string::npos, reply.find("Time-lock"))
                    << c.target << ", seed " << seed << ": " << reply.substr(0, 300);
            }
        }
    }
}

// The mirror of the above: a run that waits for a strict lower bound x > c to start holding
// stands a little past c, and must stand past it as the state reads it, which takes a clock
// within a relative 1e-9 of c as on c. Kept 1e-9 past 52, 808 or 10^6, x > c && y <= c held
// for a y equal to x (every run counted it reached), and a receiver took both of its edges
// guarded x <= c and x > c (the runs stopped at a nondeterministic input). Each target is
// one the checker proves unreachable (or, for `must`, reached on every path); the runs must
// agree for every bound, exponential rate and clock rate.
TEST(SimulatorSemanticsEndToEnd, RunsPastAStrictLowerBoundAgreeWithTheChecker)
{
    // A label of the kind, or nothing for an empty text.
    const auto label = [](const std::string& kind, const std::string& text) {
        return text.empty() ? std::string() : "<label kind='" + kind + "'>" + text + "</label>";
    };
    const auto location = [&](const std::string& id, const std::string& invariant, const std::string& rate) {
        return "<location id='" + id + "'><name>" + id + "</name>" + label("invariant", invariant) +
               label("exponentialrate", rate) + "</location>";
    };
    const auto edge = [&](const std::string& from, const std::string& to, const std::string& guard,
                          const std::string& sync) {
        return "<transition><source ref='" + from + "'/><target ref='" + to + "'/>" + label("guard", guard) +
               label("synchronisation", sync) + "</transition>";
    };
    struct Case
    {
        std::string what;
        std::string model;
        std::string target;
        // The checker's verdict on E<> target; empty where it has none (clock rates).
        std::string verdict;
        // Whether every run reaches the target, or none does.
        bool every;
    };
    std::vector<Case> cases;
    for (const std::string c : {"1", "3", "52", "808", "1000000"}) {
        const std::string gt = " &gt; " + c;
        const std::string le = " &lt;= " + c;
        for (const std::string rate : {"0.5", "1", "3"}) {
            const std::string at = "c = " + c + ", rate " + rate;
            // x and y never part: the first instant past x > c is past y <= c.
            cases.push_back(
                {"clocks " + at,
                 nta("clock x, y;", "<template><name>P</name>" + location("A", "", rate) + "<init ref='A'/></template>",
                     "system P;"),
                 "x > " + c + " && y <= " + c, "F", false});
            // The same at clock rate `rate`, on cells of a clock array indexed by a variable.
            cases.push_back({"clock rates " + at,
                             nta("clock x[2]; int i = 1;",
                                 "<template><name>P</name>" +
                                     location("A", "x[0]' == " + rate + " &amp;&amp; x[1]' == " + rate, "") +
                                     "<init ref='A'/></template>",
                                 "system P;"),
                             "x[i] > " + c + " && x[1 - i] <= " + c, "", false});
            // A sender past x[1] > c: each receiver, a template with its clock as parameter,
            // takes one of its guarded edges, never the one of x[id] <= c.
            cases.push_back(
                {"broadcast " + at,
                 nta("clock x[2]; broadcast chan go;",
                     "<template><name>S</name>" + location("A", "", rate) + location("B", "", "") + "<init ref='A'/>" +
                         edge("A", "B", "x[1]" + gt, "go!") +
                         "</template><template><name>R</name><parameter>const int[0,1] id</parameter>" +
                         location("W", "", "") + location("Bad", "", "") + location("Got", "", "") + "<init ref='W'/>" +
                         edge("W", "Bad", "x[id]" + le, "go?") + edge("W", "Got", "x[id]" + gt, "go?") + "</template>",
                     "system S, R;"),
                 "exists (i : int[0,1]) R(i).Bad", "F", false});
            // An invariant x <= c elsewhere, left at c: P never goes past x > c while Q stays.
            cases.push_back(
                {"invariant elsewhere " + at,
                 nta("clock x;",
                     "<template><name>P</name>" + location("A", "", rate) + location("Bad", "", "") +
                         "<init ref='A'/>" + edge("A", "Bad", "x" + gt, "") + "</template><template><name>Q</name>" +
                         location("L", "x" + le, "") + location("M", "", rate) + "<init ref='L'/>" +
                         edge("L", "M", "x &gt;= " + c, "") + "</template>",
                     "system P, Q;"),
                 "P.Bad && Q.L", "F", false});
            // Within one unit past c every run must take x > c.
            cases.push_back(
                {"must " + at,
                 nta("clock x;",
                     "<template><name>P</name>" + location("A", "x &lt;= " + c + " + 1", "") + location("B", "", rate) +
                         "<init ref='A'/>" + edge("A", "B", "x" + gt, "") + "</template>",
                     "system P;"),
                 "P.B", "T", true});
        }
    }
    // One session for all: a server per case would take most of the time.
    const int seeds = 2;
    std::string session;
    for (const Case& c : cases) {
        session += request("newXMLSystem3", c.model);
        if (!c.verdict.empty()) {
            session += request("modelCheck", "E<> " + c.target);
        }
        for (int seed = 1; seed <= seeds; ++seed) {
            session += request("setOptions", "--seed " + std::to_string(seed)) +
                       request("modelCheck", "Pr[<=3000005](<> " + c.target + ")");
        }
    }
    // Seconds on a quiet machine, minutes on a loaded one.
    const std::vector<std::string> pieces =
        pieces_of(run_session(session + session_runner::quit, "", std::chrono::minutes(5)).output);
    size_t next = 0;
    for (const Case& c : cases) {
        const size_t count = (c.verdict.empty() ? 1 : 2) + 2 * seeds;
        ASSERT_LE(next + count, pieces.size()) << c.what;
        if (!c.verdict.empty()) {
            EXPECT_EQ(c.verdict, field(pieces[next + 1], "status")) << c.what << ": " << pieces[next + 1];
        }
        for (int seed = 1; seed <= seeds; ++seed) {
            const std::string& reply = pieces[next + count - 2 * static_cast<size_t>(seeds - seed) - 1];
            EXPECT_NE(std::string::npos, reply.find(c.every ? "(72/72 runs)" : "(0/72 runs)"))
                << c.what << ", seed " << seed << ": " << reply.substr(0, 300);
        }
        next += count;
    }
    EXPECT_EQ(next, pieces.size());
}

}  // namespace
