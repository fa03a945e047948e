// End to end: models that spawn processes, through the real tolmar-server. Statistical
// queries asked again and again in one session (what one run spawns must not break the next
// query), simulations and expectations over the instances, and the concrete simulator stepping
// the server's own states past spawns and exits.
#include "session_runner.h"
#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dynamic_processes_e2e_test {
namespace {

using session_runner::object_request;
using session_runner::quit_cleanly;
using session_runner::request;
using session_runner::working_directory;

// D: P spawns D(3) at a time in [1, 2]; a D lives one time unit and sets v to its argument
// as it exits.
const std::string model_d =
    "<nta><declaration>clock x; dynamic D(int a);</declaration>"
    "<template><name>P</name>"
    "<location id='l0'><name>l0</name><label kind='invariant'>x &lt;= 2</label></location>"
    "<location id='l1'><name>l1</name></location><init ref='l0'/>"
    "<transition><source ref='l0'/><target ref='l1'/><label kind='guard'>x &gt;= 1</label>"
    "<label kind='assignment'>spawn D(3)</label></transition></template>"
    "<template><name>D</name><parameter>int a</parameter><declaration>clock y; int v = 7;</declaration>"
    "<location id='d0'><name>d0</name><label kind='invariant'>y &lt;= 1</label></location>"
    "<location id='d1'><name>d1</name></location><init ref='d0'/>"
    "<transition><source ref='d0'/><target ref='d1'/><label kind='guard'>y &gt;= 1</label>"
    "<label kind='assignment'>v = a, exit()</label></transition></template>"
    "<system>system P;</system></nta>";

// Job: Main spawns a Job every time unit (ids 1 to 7 in turn); a Job runs for 5 time units,
// then ends through a committed location.
const std::string model_job =
    "<nta><declaration>dynamic Job(int id); int spawned = 0; clock x;</declaration>"
    "<template><name>Main</name>"
    "<location id='s'><name>Start</name><label kind='invariant'>x &lt;= 1</label></location><init ref='s'/>"
    "<transition><source ref='s'/><target ref='s'/><label kind='guard'>x &gt;= 1</label>"
    "<label kind='assignment'>spawn Job(spawned % 7 + 1), spawned++, x = 0</label></transition></template>"
    "<template><name>Job</name><parameter>int id</parameter><declaration>clock y;</declaration>"
    "<location id='r'><name>Run</name><label kind='invariant'>y &lt;= 5</label></location>"
    "<location id='d'><name>Done</name><committed/></location><init ref='r'/>"
    "<transition><source ref='r'/><target ref='d'/><label kind='guard'>y &gt;= 5</label></transition>"
    "<transition><source ref='d'/><target ref='d'/><label kind='assignment'>exit()</label></transition>"
    "</template><system>system Main;</system></nta>";

using session_runner::json_value_end;

// The JSON value after "key": in text, from position at on; empty when the key is not there.
std::string value_after(const std::string& text, const std::string& key, std::size_t at = 0)
{
    const std::size_t found = text.find("\"" + key + "\":", at);
    if (found == std::string::npos) return "";
    const std::size_t start = found + key.size() + 3;
    return text.substr(start, std::min(json_value_end(text, start), text.size()) - start);
}

// The elements of a JSON array, as texts.
std::vector<std::string> elements(const std::string& array)
{
    std::vector<std::string> result;
    for (std::size_t k = 1; k < array.size() && array[k] != ']';) {
        const std::size_t end = std::min(json_value_end(array, k), array.size());
        result.push_back(array.substr(k, end - k));
        k = end + 1;
    }
    return result;
}

// Whether text is whole JSON objects one after the other.
bool balanced(const std::string& text)
{
    for (std::size_t k = 0; k < text.size(); k = json_value_end(text, k)) {
        if (text[k] != '{' || json_value_end(text, k) == std::string::npos) return false;
    }
    return true;
}

// One request to a running server and its whole reply: statistical replies carry line breaks
// inside their strings, and an error object shares its line with the next reply.
std::string ask(child_process& server, const std::string& line)
{
    const std::size_t from = server.output().size();
    server.write_input(line);
    for (std::size_t at = from;;) {
        const std::string& output = server.read_output_until("}\n", at);
        const std::size_t end = output.find("}\n", at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "no whole reply to " << line;
            return output.substr(from);
        }
        const std::string reply = output.substr(from, end + 1 - from);
        if (balanced(reply)) return reply;
        at = end + 2;
    }
}

double number(const std::string& text)
{
    return text == "Infinity" ? 1e308 : std::strtod(text.c_str(), nullptr);
}

// The first number of a statistical result: "m ± h (95% CI)", or m after "≈ ", "≥ " or "≤ ".
double estimate_of(const std::string& reply)
{
    std::string result = value_after(reply, "result");
    result = result.substr(1, result.size() - 2);
    for (const std::string sign : {"\u2248 ", "\u2265 ", "\u2264 "}) {
        if (result.rfind(sign, 0) == 0) result = result.substr(sign.size());
    }
    return std::strtod(result.c_str(), nullptr);
}

// Each query answers (never "#error", never an error status), asked again and again in any
// order; the spawned D is alive at some time in every run.
TEST(DynamicProcessesEndToEnd, StatisticalQueriesAnswerAgainAndAgain)
{
    child_process server({session_runner::server_path()});
    server.read_output_until("json\n");
    ask(server, request("newXMLSystem3", model_d));
    const std::string alive = "Pr[<=10](<> numOf(D) == 1)";
    const std::string exists = "Pr[<=10](<> exists(d : D) (d.v == 3))";
    const std::vector<std::string> order = {alive,  exists, alive, alive,  exists, exists,
                                            exists, alive,  alive, exists, exists, alive};
    for (const std::string& query : order) {
        const std::string reply = ask(server, request("modelCheck", query));
        ASSERT_EQ(0u, reply.find(R"({"res":"ok",)")) << query << ": " << reply;
        EXPECT_NE("\"E\"", value_after(reply, "status")) << query << ": " << reply;
        if (query == alive) {
            EXPECT_LE(0.9, estimate_of(reply)) << reply;
        } else {
            // v becomes 3 only as the D exits.
            EXPECT_GE(0.1, estimate_of(reply)) << reply;
        }
    }
    quit_cleanly(server);
}

// A spawned process waits under the strict y < 100 and loops from y >= 90 on: its last loop
// falls 1e-9 before 100, where a delay's snapping put y onto 100 and the run stopped with an
// invariant the model cannot break. The process as a static one answers what the checker
// proves (the 40th loop is reached in every run); spawned, it must answer the same.
TEST(DynamicProcessesEndToEnd, ASpawnedProcessWaitsUnderAStrictInvariantAsAStaticOneDoes)
{
    const std::string job = "<template><name>Job</name><parameter>int id</parameter><declaration>clock y;</declaration>"
                            "<location id='a'><name>A</name><label kind='invariant'>y &lt; 100</label></location>"
                            "<init ref='a'/><transition><source ref='a'/><target ref='a'/>"
                            "<label kind='guard'>y &gt;= 90</label><label kind='assignment'>n++</label></transition>"
                            "</template>";
    const std::string spawned =
        "<nta><declaration>dynamic Job(int id); int n = 0;</declaration><template><name>Main</name>"
        "<location id='s'><name>Start</name><committed/></location><location id='e'><name>End</name></location>"
        "<init ref='s'/><transition><source ref='s'/><target ref='e'/><label kind='assignment'>spawn Job(1)</label>"
        "</transition></template>" +
        job + "<system>system Main;</system></nta>";
    const std::string fixed =
        "<nta><declaration>int n = 0;</declaration>" + job + "<system>J = Job(1); system J;</system></nta>";
    for (const std::string* model : {&fixed, &spawned}) {
        child_process server({session_runner::server_path(), "--seed", "1"});
        server.read_output_until("json\n");
        ask(server, request("newXMLSystem3", *model));
        for (const std::string query : {"Pr[<=200](<> n >= 40)", "Pr[#<=60](<> n >= 40)"}) {
            const std::string reply = ask(server, request("modelCheck", query));
            ASSERT_EQ(0u, reply.find(R"({"res":"ok",)")) << query << ": " << reply;
            EXPECT_EQ("\"T\"", value_after(reply, "status")) << query << ": " << reply;
            EXPECT_NE(std::string::npos, reply.find("(72/72 runs)")) << query << ": " << reply;
        }
        quit_cleanly(server);
    }
}

// A Job loops under the strict x < 3 until n is 40, so x ends 1e-9 before 3, resets y there and
// leaves B at x = 6 for C where x - y >= 3, for D where x - y < 3: x - y stays 1e-9 below 3, so
// the checker proves C unreachable. Q moves at every whole time, where a delay's snapping put
// x and y onto whole numbers and x - y onto 3; the runs undo such a snapping for the
// differences the guards compare, but those of a spawned Job, whose clocks are numbered only
// when it is compiled, were not watched: spawned, the Job reached C in every run. Spawned, it
// must answer as the static Job does.
TEST(DynamicProcessesEndToEnd, ASpawnedProcessComparesAClockDifferenceAsAStaticOneDoes)
{
    const std::string job =
        "<template><name>Job</name><parameter>int id</parameter><declaration>clock x, y;</declaration>"
        "<location id='a'><name>A</name><label kind='invariant'>x &lt; 3</label></location>"
        "<location id='b'><name>B</name><label kind='invariant'>x &lt;= 6</label></location>"
        "<location id='c'><name>C</name></location><location id='d'><name>D</name></location><init ref='a'/>"
        "<transition><source ref='a'/><target ref='a'/><label kind='guard'>x &gt;= 2 &amp;&amp; n &lt; 40</label>"
        "<label kind='assignment'>n++</label></transition>"
        "<transition><source ref='a'/><target ref='b'/><label kind='guard'>n &gt;= 40</label>"
        "<label kind='assignment'>y = 0</label></transition>"
        "<transition><source ref='b'/><target ref='c'/><label kind='guard'>x &gt;= 6 &amp;&amp; x - y &gt;= 3</label>"
        "<label kind='assignment'>c = 1</label></transition>"
        "<transition><source ref='b'/><target ref='d'/><label kind='guard'>x &gt;= 6 &amp;&amp; x - y &lt; 3</label>"
        "<label kind='assignment'>d = 1</label></transition></template>"
        "<template><name>Q</name><declaration>clock z;</declaration>"
        "<location id='l'><name>L</name><label kind='invariant'>z &lt;= 1</label></location><init ref='l'/>"
        "<transition><source ref='l'/><target ref='l'/><label kind='guard'>z &gt;= 1</label>"
        "<label kind='assignment'>z = 0</label></transition></template>";
    const std::string spawned =
        "<nta><declaration>dynamic Job(int id); int n = 0; int c = 0; int d = 0;</declaration>"
        "<template><name>Main</name><location id='s'><name>Start</name><committed/></location>"
        "<location id='e'><name>End</name></location><init ref='s'/><transition><source ref='s'/><target ref='e'/>"
        "<label kind='assignment'>spawn Job(1)</label></transition></template>" +
        job + "<system>system Main, Q;</system></nta>";
    const std::string fixed = "<nta><declaration>int n = 0; int c = 0; int d = 0;</declaration>" + job +
                              "<system>J = Job(1); system J, Q;</system></nta>";
    for (const std::string* model : {&fixed, &spawned}) {
        const char* what = model == &fixed ? "static" : "spawned";
        child_process server({session_runner::server_path(), "--seed", "1"});
        server.read_output_until("json\n");
        ask(server, request("newXMLSystem3", *model));
        if (model == &fixed) {
            const std::string reply = ask(server, request("modelCheck", "E<> c == 1"));
            ASSERT_EQ(0u, reply.find(R"({"res":"ok",)")) << reply;
            ASSERT_EQ("\"F\"", value_after(reply, "status")) << reply;
        }
        for (const char* bound : {"<=10", "#<=200"}) {
            for (const auto& [goal, runs] : {std::pair{"c == 1", "(0/72 runs)"}, std::pair{"d == 1", "(72/72 runs)"}}) {
                const std::string query = std::string("Pr[") + bound + "](<> " + goal + ")";
                const std::string reply = ask(server, request("modelCheck", query));
                ASSERT_EQ(0u, reply.find(R"({"res":"ok",)")) << what << ": " << query << ": " << reply;
                EXPECT_NE(std::string::npos, reply.find(runs)) << what << ": " << query << ": " << reply;
            }
        }
        quit_cleanly(server);
    }
}

// The number of Jobs and a sum of 1 over them are the same curve in one run, and in two runs
// up to time 6 (from then on a Job may end before or after the next one starts, as the race
// at each whole time decides); the expected largest sum of the ids alive lies between that of
// the best five and of the best six ids in a row.
TEST(DynamicProcessesEndToEnd, SumsOverInstancesAtTheTopOfAQuery)
{
    const tolmar_test::ScratchDirectory scratch;
    const working_directory in(scratch.path());
    child_process server({session_runner::server_path()});
    server.read_output_until("json\n");
    ask(server, request("newXMLSystem3", model_job));
    const std::string counted = ask(server, request("modelCheck", "simulate[<=8; 1]{numOf(Job)}"));
    const std::string summed = ask(server, request("modelCheck", "simulate[<=8; 1]{sum(j : Job) 1}"));
    for (const std::string* reply : {&counted, &summed}) {
        ASSERT_EQ(0u, reply->find(R"({"res":"ok",)")) << *reply;
        EXPECT_EQ("\"T\"", value_after(*reply, "status")) << *reply;
    }
    // The points before time 6.
    const auto early = [](const std::string& reply) {
        std::vector<std::string> points;
        for (const std::string& point : elements(value_after(reply, "points"))) {
            if (number(value_after(point, "x")) < 6) points.push_back(point);
        }
        return points;
    };
    const std::vector<std::string> points = early(counted);
    ASSERT_LE(10u, points.size()) << counted;
    EXPECT_EQ(points, early(summed));
    // One more Job at each whole time up to 5.
    EXPECT_EQ("5.000000000000000000e+00", value_after(points.back(), "y")) << counted;

    const std::string both = ask(server, request("modelCheck", "simulate[<=8; 1]{numOf(Job), sum(j : Job) 1}"));
    ASSERT_EQ(0u, both.find(R"({"res":"ok",)")) << both;
    const std::size_t second = both.find("\"points\":", both.find("\"points\":") + 1);
    ASSERT_NE(std::string::npos, second) << both;
    EXPECT_EQ(value_after(both, "points"), value_after(both, "points", second));

    const std::string largest = ask(server, request("modelCheck", "E[<=20;20](max: sum(j : Job) j.id)"));
    ASSERT_EQ(0u, largest.find(R"({"res":"ok",)")) << largest;
    EXPECT_EQ("\"T\"", value_after(largest, "status")) << largest;
    const double mean = estimate_of(largest);
    EXPECT_LE(3 + 4 + 5 + 6 + 7, mean) << largest;
    EXPECT_GE(2 + 3 + 4 + 5 + 6 + 7, mean) << largest;
    quit_cleanly(server);
}

std::string successor(const std::string& state, double delay, const std::string& edges)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", delay);
    return object_request("concreteGetSuccessor", R"({"state":)" + state + R"(,"delay":)" + text + R"(,"edges":)" +
                                                      edges + R"(,"interval":10})");
}

// Stepping Job by hand from the server's own states: every state is taken back, a Job's
// edge is offered once its guard holds, and no delay offered passes the invariant y <= 5 of a
// running Job (each Job has one clock: the clocks after the three static ones, in slot order).
TEST(DynamicProcessesEndToEnd, TheConcreteSimulatorStepsSpawnedProcesses)
{
    child_process server({session_runner::server_path()});
    server.read_output_until("json\n");
    ask(server, request("newXMLSystem3", model_job));
    const std::string initial = ask(server, request("concreteGetInitial", ""));
    ASSERT_EQ(0u, initial.find(R"({"res":"ok",)")) << initial;
    std::string state = value_after(initial, "info");
    std::string reply = ask(server, successor(state, 0, "[]"));
    bool job_edge_offered = false;
    int exits = 0;
    for (int step = 0; step < 30; ++step) {
        ASSERT_EQ(0u, reply.find(R"({"res":"ok",)")) << reply;
        state = value_after(reply, "state");
        const std::vector<std::string> locations = elements(value_after(state, "locs"));
        const std::vector<std::string> clocks = elements(value_after(state, "clocks"));
        double room = 1e308;
        for (std::size_t slot = 1; slot < locations.size(); ++slot) {
            if (locations[slot] == "0" && slot + 2 < clocks.size()) {
                room = std::min(room, 5 - number(clocks[slot + 2]));  // a running Job's y
            }
        }
        EXPECT_LE(number(value_after(reply, "maxDelay")), room + 1e-9) << reply;

        // A Job's edge when one is offered now, else Main's at the start of its range.
        const std::vector<std::string> transitions = elements(value_after(reply, "transitions"));
        ASSERT_FALSE(transitions.empty()) << reply;
        std::string chosen = transitions.front();
        for (const std::string& t : transitions) {
            if (value_after(t, "procnum") != "0") {
                job_edge_offered = true;
                chosen = t;
                for (const std::string& range : elements(value_after(t, "ranges"))) {
                    EXPECT_LE(number(value_after(range, "start")), room + 1e-9) << t;
                }
                if (value_after(t, "eid") == "1") ++exits;
                break;
            }
        }
        const double delay = number(value_after(elements(value_after(chosen, "ranges")).front(), "start"));
        reply = ask(server, successor(state, delay, value_after(chosen, "edges")));
    }
    ASSERT_EQ(0u, reply.find(R"({"res":"ok",)")) << reply;
    EXPECT_TRUE(job_edge_offered);
    EXPECT_LE(2, exits);

    // A query in between drops the spawned processes and adds helpers of its own: the
    // initial state still fits.
    ASSERT_EQ(0u,
              ask(server, request("modelCheck", "Pr[<=3](<> exists(j : Job) (j.id == 2))")).find(R"({"res":"ok",)"));
    EXPECT_EQ(0u, ask(server, successor(value_after(initial, "info"), 0, "[]")).find(R"({"res":"ok",)"));
    quit_cleanly(server);
}

// The symbolic simulator after a statistical query has spawned: the states the server writes
// (with a slot for the spawned D, written without a location) are taken back, and a state that
// places D, whose invariant constrains a clock no symbolic zone has, is refused with a clear
// error before any zone operation; the server stays up (and the sanitized one finds nothing).
TEST(DynamicProcessesEndToEnd, TheSymbolicSimulatorTakesBackItsStatesAndRefusesDynamicProcesses)
{
    const std::string zone = R"([{"i":0,"j":1,"b":0},{"i":1,"j":2,"b":0},{"i":2,"j":0,"b":0}])";
    const std::string in_l1 =
        R"(,"dbm":[{"i":0,"j":1,"b":0},{"i":0,"j":2,"b":0}],"vars":[]},"trans":null,"dest":null}]}})";
    const std::string refused =
        R"({"#error":"The symbolic simulator does not support dynamic processes: \"locs\" may give a location only )"
        R"(to the static processes, and 4294967295 (no location) to the processes created at run time"})";
    const struct
    {
        std::string request;
        std::string reply;
    } steps[] = {
        {request("getInitialStateSymbolic", ""), R"({"res":"ok","info":{"locs":[0],"dbm":)" + zone +
                                                     R"(,"vars":[]}})"
                                                     "\n"},
        {object_request("getSuccessors", R"({"locs":[1],"dbm":[],"vars":[]})"),
         R"({"res":"ok","info":{"succ":[{"src":{"locs":[1])" + in_l1 + "\n"},
        {request("modelCheck", "simulate [<=5; 2] {1}"), ""},
        // The system now has D's slot, its two variables and clock y.
        {request("getInitialStateSymbolic", ""), R"({"res":"ok","info":{"locs":[0,4294967295],"dbm":)" + zone +
                                                     R"(,"vars":[]}})"
                                                     "\n"},
        {request("concreteGetInitial", ""),
         R"({"res":"ok","info":{"locs":[0,4294967295],"vars":[0,0],"fpvars":[],"clocks":[0.000000000000000000e+00,)"
         R"(0.000000000000000000e+00,0.000000000000000000e+00,0.000000000000000000e+00],)"
         R"("lim":{"max":2.000000000000000000e+00,"strict":false}}})"
         "\n"},
        // What the server wrote goes back.
        {object_request("getSuccessors", R"({"locs":[1,4294967295],"dbm":[],"vars":[]})"),
         R"({"res":"ok","info":{"succ":[{"src":{"locs":[1,4294967295])" + in_l1 + "\n"},
        {object_request("modelCheckState", R"({"state":{"locs":[0,4294967295],"dbm":[],"vars":[]},"query":""})"),
         R"({"res":"ok","info":{"status":"E","error":{"path":"","begln":1,"begcol":1,"endln":1,"endcol":1,)"
         R"("msg":"The query holds no property: write a formula such as E<> P.done","ctx":""},)"
         R"("stat":false,"trace":null}})"
         "\n"},
        // D placed in either of its locations, with the three static clocks or more.
        {object_request("getSuccessors", R"({"locs":[0,0],"dbm":)" + zone + R"(,"vars":[]})"), refused},
        // The symbolic form holds no values of D's variables.
        {object_request("getSuccessors", R"({"locs":[0,4294967295],"dbm":)" + zone + R"(,"vars":[0]})"),
         R"({"#error":"$State_inconsistent_with_current_system: \"vars\" holds 1 value where 0 are due, one for )"
         R"(each integer and boolean variable"})"},
        {object_request("getSuccessors", R"({"locs":[1,1],"dbm":[],"vars":[]})"), refused},
        {object_request("modelCheckState", R"({"state":{"locs":[0,0],"dbm":[],"vars":[]},"query":"E<> true"})"),
         refused},
        {request("getVersion", ""), ""},
    };
    child_process server({session_runner::server_path()});
    server.read_output_until("json\n");
    ask(server, request("newXMLSystem3", model_d));
    for (const auto& step : steps) {
        if (step.reply.rfind(R"({"#error")", 0) == 0) {
            // An error object ends without a line break.
            const std::size_t from = server.output().size();
            server.write_input(step.request);
            EXPECT_EQ(step.reply, server.read_output_until(step.reply, from).substr(from)) << step.request;
            continue;
        }
        const std::string reply = ask(server, step.request);
        if (step.reply.empty()) {
            EXPECT_EQ(0u, reply.find(R"({"res":"ok",)")) << step.request << reply;
        } else {
            EXPECT_EQ(step.reply, reply + "\n") << step.request;
        }
    }
    quit_cleanly(server);
}

}  // namespace
}  // namespace dynamic_processes_e2e_test
