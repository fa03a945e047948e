// Progress comes at least once a second and "interrupt" is answered within about a second,
// counted in the server's own CPU time, through the real tolmar-server: every report carries
// the server's user and system time, so the gaps between reports are measured in the job's own
// time, not in a wall clock that a loaded machine stretches. Each job is followed for two
// seconds, answered "continue", then "interrupt"; the CPU time the server spends from the last
// report to its reply is read from /proc. The jobs: an endless loop in a model function (the
// interpreter runs until its instruction limit, seconds without a step of the search), in a
// symbolic search and in a statistical run; searches over eight processes whose steps grow
// dearer as the passed list fills (sup, A[]); games whose graphs are large when the
// interrupt comes; and the load of a large model.
#include "session_runner.h"

#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace progress_cadence_e2e_test {
namespace {

using session_runner::request;
using std::chrono::steady_clock;

// A report may come this much of the server's CPU time after the one before, and the reply
// this much after the interrupt: a report is due every second.
constexpr double largest_gap = 1.5;

// The number after "name": in a progress report.
double number_field(const std::string& line, const std::string& name)
{
    const std::string key = "\"" + name + "\":";
    const std::size_t at = line.find(key);
    EXPECT_NE(std::string::npos, at) << name << " in " << line;
    return at == std::string::npos ? 0.0 : std::stod(line.substr(at + key.size()));
}

// The user and system time of the process, in seconds, from /proc.
double cpu_seconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command name, which is in parentheses and may hold blanks.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0;
    unsigned long long system = 0;
    for (int k = 3; k <= 15 && fields >> field; ++k) {
        if (k == 14) user = std::stoull(field);
        if (k == 15) system = std::stoull(field);
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct followed
{
    std::vector<double> reports;  // the CPU seconds of each report
    double replied = 0;           // the CPU seconds when the reply had come
    std::string reply;
};

// Loads the model, sets the options, installs the listener and asks the query; answers the
// reports "continue" for two seconds and past the report before the check, then "interrupt",
// and reads the reply.
followed follow(const std::string& model, const std::string& options, const std::string& query)
{
    child_process server({session_runner::server_path()});
    const auto asked = steady_clock::now();
    std::size_t at = session_runner::ask_listened_query(server, model, options, query);
    followed result;
    bool interrupted = false;
    const std::optional<std::string> reply =
        session_runner::answer_reports(server, at, query, [&](const std::string& report) {
            result.reports.push_back((number_field(report, "user") + number_field(report, "sys")) / 1000.0);
            // Not at the report before the check: an interrupt there only marks the job, which
            // runs to its end (on a loaded machine the load alone can take two seconds).
            if (interrupted || result.reports.size() < 2 || steady_clock::now() - asked < std::chrono::seconds(2)) {
                return "continue";
            }
            interrupted = true;
            return "interrupt";
        });
    if (!reply) return result;
    result.replied = cpu_seconds(server.process_id());
    result.reply = *reply;
    EXPECT_TRUE(interrupted) << query << " ended within two seconds: " << result.reply.substr(0, 300);
    session_runner::quit_cleanly(server);
    return result;
}

struct long_job
{
    const char* kind;
    std::string model;
    std::string query;
    std::string options{};
};

void expect_steady_progress(const long_job& job)
{
    SCOPED_TRACE(std::string(job.kind) + ": " + job.query);
    const followed result = follow(job.model, job.options, job.query);
    // The report before the check and at least one while it runs.
    ASSERT_GE(result.reports.size(), 2u);
    for (std::size_t k = 1; k < result.reports.size(); ++k) {
        EXPECT_LT(result.reports[k] - result.reports[k - 1], largest_gap) << "report " << k;
    }
    EXPECT_LT(result.replied - result.reports.back(), largest_gap) << result.reply.substr(0, 300);
    const bool error = result.reply.find(R"("Interrupted by the user")") != std::string::npos;
    const bool status = result.reply.rfind(R"({"res":"ok","info":{"status":"I")", 0) == 0;
    EXPECT_TRUE(error || status) << result.reply.substr(0, 300);
}

// A function that never returns, called on the only edge: the search, or the run, never
// takes its first step.
const std::string endless_loop_model =
    "<nta><declaration>int n; clock x;\nvoid spin() { while (true) { n = (n + 1) % 7; } }</declaration>"
    "<template><name>P</name><location id='a'><name>A</name><label kind='invariant'>x &lt;= 1</label></location>"
    "<location id='b'><name>B</name></location><init ref='a'/>"
    "<transition><source ref='a'/><target ref='b'/><label kind='guard'>x &gt;= 1</label>"
    "<label kind='assignment'>spin()</label></transition></template><system>system P;</system></nta>";

TEST(ProgressCadenceEndToEnd, AnEndlessLoopInAModelFunctionReportsAndStops)
{
    const long_job jobs[] = {
        {"symbolic search", endless_loop_model, "E<> P.B"},
        {"statistical run", endless_loop_model, "Pr[<=10](<> P.B)"},
        {"simulation", endless_loop_model, "simulate [<=10; 1] {n}"},
    };
    for (const long_job& job : jobs) expect_steady_progress(job);
}

// Fischer's protocol with eight processes: a passed list that grows for minutes.
std::string eight_processes()
{
    std::string model = session_runner::read_file(tolmar_test::sourcePath("tests/models/fischer.xml"));
    const std::string six = "const int N = 6;";
    const std::size_t at = model.find(six);
    EXPECT_NE(std::string::npos, at);
    if (at != std::string::npos) model.replace(at, six.size(), "const int N = 8;");
    return model;
}

// A counter that steps once a time unit and wraps at a million, which the opponent may take
// back: a game graph of millions of nodes.
const std::string counter_game =
    "<nta><declaration>int[0,999999] n; clock x, y;</declaration><template><name>P</name>"
    "<location id='a'><name>L</name><label kind='invariant'>x &lt;= 1</label></location><init ref='a'/>"
    "<transition><source ref='a'/><target ref='a'/><label kind='guard'>x &gt;= 1</label>"
    "<label kind='assignment'>n = (n + 1) % 1000000, x = 0</label></transition>"
    "<transition controllable='false'><source ref='a'/><target ref='a'/>"
    "<label kind='guard'>x &gt;= 1 &amp;&amp; n &gt; 0</label>"
    "<label kind='assignment'>n = n - 1, x = 0</label></transition></template><system>system P;</system></nta>";

TEST(ProgressCadenceEndToEnd, LargeSearchesAndGamesReportEverySecondAndStop)
{
    const std::string fischer = eight_processes();
    const long_job jobs[] = {
        {"sup over eight processes", fischer, "sup: P(1).x"},
        {"safety over eight processes", fischer, "A[] not deadlock"},
        {"reachability game", counter_game, "control: A<> n < 0"},
        // The plain search for a state of the goal, which no state is, then the solver.
        {"partially observable game", counter_game, "{ n } control: A<> n < 0"},
        {"partially observable game, solved", counter_game, "{ n } control: A<> (n == 1 && y >= 5)"},
    };
    for (const long_job& job : jobs) expect_steady_progress(job);
}

// A model of a million integers (within the size a declaration may have) takes seconds to
// load: the load reports progress and ends at an interrupt, leaving no model, and the
// session goes on.
TEST(ProgressCadenceEndToEnd, ALargeModelReportsWhileItLoadsAndStopsAtAnInterrupt)
{
    child_process server({session_runner::server_path()});
    server.read_output_until("json\n");
    session_runner::ask(server, request("getSystemInfo", ""));
    const std::string large = "<nta><declaration>int a[1000000];</declaration><template><name>P</name>"
                              "<location id='a'><name>A</name></location><init ref='a'/></template>"
                              "<system>system P;</system></nta>";
    const std::string report = session_runner::ask(server, request("newXMLSystem3", large));
    ASSERT_EQ(0u, report.rfind(R"({"res":"prog")", 0)) << report.substr(0, 300);
    const double reported = (number_field(report, "user") + number_field(report, "sys")) / 1000.0;
    const std::string reply = session_runner::ask(server, request("interrupt", ""));
    EXPECT_LT(cpu_seconds(server.process_id()) - reported, largest_gap);
    EXPECT_NE(std::string::npos, reply.find(R"("msg":"Interrupted by the user")")) << reply.substr(0, 300);
    // No model stays: the next model loads and answers as if it were the first.
    const std::string loaded = session_runner::ask(server, request("newXMLSystem3", endless_loop_model));
    EXPECT_EQ(0u, loaded.rfind(R"({"res":"ok")", 0)) << loaded.substr(0, 300);
    EXPECT_EQ(R"(["n"])", loaded.substr(loaded.find(R"("vars":)") + 7, 5));
    session_runner::quit_cleanly(server);
}

// Loads the model with a listener installed: the first reply must be a progress report, and
// answering it "interrupt" ends the load with the interrupt's error reply.
void expectLoadReportsAndStopsAtAnInterrupt(const char* what, const std::string& text)
{
    child_process server({session_runner::server_path()});
    server.read_output_until("json\n");
    session_runner::ask(server, request("getSystemInfo", ""));
    const std::string report = session_runner::ask(server, request("newXMLSystem3", text));
    ASSERT_EQ(0u, report.rfind(R"({"res":"prog")", 0)) << what << ": " << report.substr(0, 300);
    const std::string reply = session_runner::ask(server, request("interrupt", ""));
    EXPECT_NE(std::string::npos, reply.find(R"("msg":"Interrupted by the user")")) << what << ": " << reply;
    session_runner::quit_cleanly(server);
}

// Steps of a load that run for long without making variables: an edge expanded over 200,001
// select values, and an initialiser that calls a function looping a hundred million times. The
// first report is answered "interrupt": the load ends with the interrupt's error reply.
TEST(ProgressCadenceEndToEnd, LongLoadingStepsReportAndStopAtAnInterrupt)
{
    const auto model = [](const std::string& declaration, const std::string& labels) {
        return "<nta><declaration>clock x; int n;" + declaration +
               "</declaration><template><name>P</name><location id='a'><name>A</name></location>"
               "<init ref='a'/><transition><source ref='a'/><target ref='a'/>" +
               labels + "</transition></template><system>system P;</system></nta>";
    };
    const std::pair<const char*, std::string> loads[] = {
        {"a select over 200001 values",
         model("", "<label kind='select'>i : int[0,200000]</label><label kind='guard'>i == n</label>")},
        {"an initialiser that loops",
         model("int f() { int s = 0; for (i : int[0,100000000]) { s = (s + i) % 7; } return s; } int v = f();", "")},
    };
    for (const auto& [what, text] : loads) {
        expectLoadReportsAndStopsAtAnInterrupt(what, text);
    }
}

// Documents whose load ends before compilation, after seconds of reading or checking: a
// template of 300,000 locations that is not well-formed XML at its end, and 300,000
// declarations of which the last is a fault the type checker finds. Neither compiles anything,
// so only the reader, the parser and the checker can report; the first report is answered
// "interrupt" and the load ends with the interrupt's error reply.
TEST(ProgressCadenceEndToEnd, ReadingAndCheckingAHugeDocumentReportAndStopAtAnInterrupt)
{
    std::string locations;
    for (int i = 0; i < 300000; ++i) {
        locations += "<location id='l" + std::to_string(i) + "'/>";
    }
    std::string declarations = "int n;";
    for (int i = 0; i < 300000; ++i) {
        declarations += " int v" + std::to_string(i) + " = " + std::to_string(i % 7) + ";";
    }
    const std::pair<const char*, std::string> loads[] = {
        {"a document that is not well formed at its end",
         "<nta><declaration>clock x;</declaration><template><name>P</name>" + locations +
             "<init ref='l0'/></template><system>system P;</system>"},
        {"a type fault after many declarations",
         "<nta><declaration>" + declarations +
             " int m = n;</declaration><template><name>P</name><location id='a'/><init ref='a'/></template>"
             "<system>system P;</system></nta>"},
    };
    for (const auto& [what, text] : loads) {
        expectLoadReportsAndStopsAtAnInterrupt(what, text);
    }
}

}  // namespace
}  // namespace progress_cadence_e2e_test
