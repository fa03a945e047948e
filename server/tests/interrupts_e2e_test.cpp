// Every kind of long job hears "interrupt", through the real tolmar-server: the first progress
// report that comes a second or more after the query is answered with "interrupt", and the
// reply (the result with status "I", or the error "Interrupted by the user") must follow
// within a generous bound; the next request is answered, and the sanitized server ends
// without a fault or a leak. The jobs: symbolic searches, sup and inf (the search for an
// unbounded clock too), liveness and leads-to, every game kind, every statistical kind,
// learning, and quantifiers that unroll for long when the query is compiled. Also the
// replies of interrupted simulations, which hold the runs done and no more. The bound is on
// the server's processor time: on a loaded machine it may wait for a core for seconds.
#include "session_runner.h"

#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using session_runner::quit_cleanly;
using session_runner::request;
using std::chrono::steady_clock;

// How much processor time an interrupted job may take to answer: far more than any job needs,
// far less than a job that does not hear the interrupt runs (each run of these jobs reaches
// time 10^6, a million steps: some ten seconds of the sanitized server's time).
constexpr double latency_bound = 5;
// The wall-clock time it may take: only a server that stops working without an answer takes
// this long, however loaded the machine.
constexpr double hang_bound = 120;

// The processor time (user and system) the process has used so far, in seconds.
double processor_seconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command's name (in parentheses, which may hold spaces): the 12th and
    // 13th of them are the user and system times in clock ticks.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i >= 12) ticks += std::stod(field);
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

enum class counter { plain, game, unbounded_delays };

// A counter that steps once a time unit and wraps at a million: a million symbolic states,
// runs that never end before their bound, and a clock y that is never reset. For the games,
// an uncontrollable step may take it back; for learning, time may pass before a step as long
// as a run wants (a learner may wait).
std::string counter_model(counter kind)
{
    const std::string invariant = kind == counter::unbounded_delays ? "" : "<label kind='invariant'>x &lt;= 1</label>";
    return "<nta><declaration>int[0,999999] n; clock x, y;</declaration><template><name>P</name>"
           "<location id='a'><name>L</name>" +
           invariant +
           "</location><init ref='a'/>"
           "<transition><source ref='a'/><target ref='a'/><label kind='guard'>x &gt;= 1</label>"
           "<label kind='assignment'>n = (n + 1) % 1000000, x = 0</label></transition>" +
           std::string(kind == counter::game ? "<transition controllable='false'><source ref='a'/><target ref='a'/>"
                                               "<label kind='guard'>x &gt;= 1 &amp;&amp; n &gt; 0</label>"
                                               "<label kind='assignment'>n = n - 1, x = 0</label></transition>"
                                             : "") +
           "</template><system>system P;</system></nta>";
}

struct interrupted
{
    std::string reply;             // the first line of the reply after the interrupt
    double seconds = 0;            // from the interrupt to that line
    double processor_seconds = 0;  // the server's processor time in that span
    bool heard = false;            // a report came a second into the job and was answered "interrupt"
    int reports_after = 0;         // the reports between the interrupt and the reply
};

// Loads the model, sets the options (when any), installs the listener and asks the query;
// answers every report with "continue" until one comes a second or more into the job, which
// gets "interrupt". Then asks for the version and quits.
interrupted interrupt_after_a_second(const std::string& model, const std::string& options, const std::string& query)
{
    child_process server({session_runner::server_path()});
    std::size_t at = session_runner::ask_listened_query(server, model, options, query);
    const auto asked = steady_clock::now();
    interrupted result;
    steady_clock::time_point interrupt_sent;
    double processor_at_interrupt = 0;
    const std::optional<std::string> reply = session_runner::answer_reports(server, at, query, [&](const std::string&) {
        if (result.heard) ++result.reports_after;
        if (result.heard || steady_clock::now() - asked < std::chrono::seconds(1)) return "continue";
        result.heard = true;
        interrupt_sent = steady_clock::now();
        processor_at_interrupt = processor_seconds(server.process_id());
        return "interrupt";
    });
    if (!reply) return result;
    result.reply = *reply;
    if (result.heard) {
        result.seconds = std::chrono::duration<double>(steady_clock::now() - interrupt_sent).count();
        result.processor_seconds = processor_seconds(server.process_id()) - processor_at_interrupt;
    }
    // A reply of several lines (a message with line breaks) ends before the next request's.
    EXPECT_NE(std::string::npos, session_runner::ask(server, request("getVersion", "")).find("TOLMAR version"))
        << query;
    quit_cleanly(server);
    return result;
}

void expect_prompt(const interrupted& result)
{
    EXPECT_LT(result.processor_seconds, latency_bound) << result.seconds << " s on the clock";
    EXPECT_LT(result.seconds, hang_bound);
}

// How a job answers an interrupt given after its first report (the client guide says so).
enum class answer { error_reply, status_i };

struct long_job
{
    const char* kind;
    std::string query;
    answer expected;
    std::string options{};
    counter model = counter::plain;
};

void expect_interrupted(const long_job& job)
{
    SCOPED_TRACE(std::string(job.kind) + ": " + job.query);
    const interrupted result = interrupt_after_a_second(counter_model(job.model), job.options, job.query);
    ASSERT_TRUE(result.heard) << "the job ended within a second: " << result.reply;
    expect_prompt(result);
    const bool error = result.reply.find(R"("msg":"Interrupted by the user")") != std::string::npos;
    const bool status = result.reply.rfind(R"({"res":"ok","info":{"status":"I")", 0) == 0;
    EXPECT_TRUE(job.expected == answer::error_reply ? error : status) << result.reply;
    // A client that waits for the reply after its interrupt must still answer the last report
    // of a job that ends with status I (and those that come while the run in progress ends);
    // a search that ends with the error sends none. A simulation that reached its cap of
    // points before the interrupt was at its last report.
    const bool ended_by_itself = result.reply.find("the most a simulation keeps") != std::string::npos;
    if (job.expected == answer::error_reply) {
        EXPECT_EQ(0, result.reports_after) << result.reply;
    } else if (!ended_by_itself) {
        EXPECT_LE(1, result.reports_after) << result.reply;
    }
}

TEST(InterruptsEndToEnd, SymbolicSearchesSupInfAndLivenessStop)
{
    // The searches of reachability, safety, deadlock, sup and inf end with the error reply;
    // liveness, leads-to and randomized exploration answer status I.
    const answer error = answer::error_reply;
    const answer status = answer::status_i;
    const long_job jobs[] = {
        {"reachability", "E<> n < 0", error},
        {"safety", "A[] n >= 0", error},
        {"deadlock", "A[] not deadlock", error},
        {"sup", "sup: n", error},
        {"inf", "inf{n > 999998}: n", error},
        // y grows without end, but never while time may pass for ever: the search for its
        // bound walks the zone graph.
        {"sup of an unbounded clock", "sup: y", error},
        {"E[]", "E[] n >= 0", status},
        {"A<>", "A<> n < 0", status},
        {"leads-to", "n == 0 --> n < 0", status},
        {"randomized exploration", "E<> n < 0", status, "--exploration 1"},
    };
    for (const long_job& job : jobs) expect_interrupted(job);
}

TEST(InterruptsEndToEnd, StatisticalQueriesStop)
{
    // Every statistical kind answers status I with the runs it made.
    const answer status = answer::status_i;
    const long_job jobs[] = {
        {"estimate", "Pr[<=1000000](<> n < 0)", status},
        {"hypothesis", "Pr[<=1000000](<> n < 0) >= 0.5", status},
        {"comparison", "Pr[<=1000000](<> n < 0) >= Pr[<=1000000](<> n > 999998)", status},
        {"expectation", "E[<=1000000; 10](max: n)", status},
        {"simulation", "simulate [<=1000000; 10] {n}", status},
        {"filtered simulation", "simulate [<=1000000; 10] {n} : 1 : n < 0", status},
        {"MITL", "Pr (<>[0,1000000] n < 0)", status},
    };
    for (const long_job& job : jobs) expect_interrupted(job);
}

TEST(InterruptsEndToEnd, GamesAndLearningStop)
{
    // Every game kind and learning answer status I.
    const answer status = answer::status_i;
    const long_job jobs[] = {
        {"reachability game", "control: A<> n < 0", status, "", counter::game},
        {"safety game", "control: A[] n >= 0", status, "", counter::game},
        {"Büchi game", "control: A[] A<> n < 0", status, "", counter::game},
        {"cooperative game", "E<> control: A<> n < 0", status, "", counter::game},
        {"time-optimal game", "control_t*: A<> n < 0", status, "", counter::game},
        {"learning", "strategy S = minE(n) [<=1000000] {} -> {} : <> n < 0", status,
         "--good-runs 1000000 --total-runs 1000000 --max-iterations 1000000", counter::unbounded_delays},
    };
    for (const long_job& job : jobs) expect_interrupted(job);
}

// The goal n < 0 is never reached: the plain search that shows it runs over the million states
// first. n == 1 at y >= 5 is reached at once, and the solver runs.
TEST(InterruptsEndToEnd, PartiallyObservableGamesStop)
{
    expect_interrupted({"partially observable game", "{ n } control: A<> n < 0", answer::status_i, "", counter::game});
    expect_interrupted({"partially observable game, solved", "{ n } control: A<> (n == 1 && y >= 5)", answer::status_i,
                        "", counter::game});
}

// k nested quantifiers over two values, each variable read by the body: 2^k copies of the
// body when the query is compiled.
TEST(InterruptsEndToEnd, QuantifiersThatUnrollForLongStop)
{
    std::string nested = "E<> ";
    std::string sum;
    for (int k = 0; k < 20; ++k) {
        nested += "forall (i" + std::to_string(k) + " : int[0,1]) ";
        sum += (k == 0 ? "i" : " + i") + std::to_string(k);
    }
    expect_interrupted({"20 nested foralls", nested + sum + " >= 0", answer::error_reply});
}

// An interrupted simulation answers with the runs it made: its reply is the reply of a
// simulation asked for that many runs from the same seed, but for the status letter and the
// last run, shown as far as it went.
TEST(InterruptsEndToEnd, AnInterruptedSimulationAnswersWithTheRunsItMade)
{
    const std::string model = session_runner::read_file(tolmar_test::sourcePath("tests/models/stochastic_coin.xml"));
    const interrupted result = interrupt_after_a_second(model, "--seed 7", "simulate [<=10; 10000000] {heads}");
    ASSERT_TRUE(result.heard) << result.reply;
    expect_prompt(result);
    const std::string status = R"({"res":"ok","info":{"status":")";
    ASSERT_EQ(0u, result.reply.rfind(status + "I", 0)) << result.reply.substr(0, 200);
    const std::string title = R"("title":"Simulations ()";
    const std::size_t from = result.reply.find(title) + title.size();
    const std::string runs = result.reply.substr(from, result.reply.find(')', from) - from);
    ASSERT_LT(0, std::stoi(runs));

    const session_runner::outcome fresh = session_runner::run_session(
        request("newXMLSystem3", model) + request("setOptions", "--seed 7") +
        request("modelCheck", "simulate [<=10; " + runs + "] {heads}") + session_runner::quit);
    const std::size_t start = fresh.output.find(status + "T");
    ASSERT_NE(std::string::npos, start) << fresh.output.substr(0, 2000);
    const std::string full = fresh.output.substr(start, fresh.output.find('\n', start) - start);
    const std::string& cut = result.reply;
    // The same runs before the last; the last one's points up to where it stopped; the same end.
    const std::string series = R"({"title":)";
    const std::size_t cutLast = cut.rfind(series);
    const std::size_t fullLast = full.rfind(series);
    EXPECT_EQ(cut.substr(status.size() + 1, cutLast - status.size() - 1),
              full.substr(status.size() + 1, fullLast - status.size() - 1));
    const std::size_t cutPoints = cut.rfind(R"({"x":)");
    EXPECT_EQ(cut.substr(cutLast, cutPoints - cutLast), full.substr(fullLast, cutPoints - cutLast));
    const std::string end = R"(]}],"comments":""}],"trace":null}})";
    EXPECT_EQ(end, cut.substr(cut.size() - end.size()));
    EXPECT_LE(cut.size(), full.size());
}

}  // namespace

// A probability or an expectation asked for more runs than memory could hold per run answers,
// when interrupted, with the runs it made: the figures of the query asked for exactly that many
// runs from the same seed, but for the last run, which ends where the interrupt met it (its
// outcome may differ; its sample moves the mean by at most the range of heads, 20, over the
// runs).
TEST(InterruptsEndToEnd, AHugeRunCountAnswersWithTheRunsMade)
{
    const std::string model = session_runner::read_file(tolmar_test::sourcePath("tests/models/stochastic_coin.xml"));
    struct figures
    {
        long runs = 0;
        double value = -1;  // runs that reached the goal, or the mean
    };
    // "(accepted/runs runs) ..." or "(runs runs) E(max) = mean ± ...".
    const auto read = [](const std::string& reply) {
        const std::string key = R"("message":")";
        const std::size_t at = reply.find(key);
        figures read;
        if (at == std::string::npos) return read;
        const char* message = reply.c_str() + at + key.size();
        long accepted = 0;
        if (std::sscanf(message, "(%ld/%ld runs)", &accepted, &read.runs) == 2) {
            read.value = static_cast<double>(accepted);
        } else {
            std::sscanf(message, "(%ld runs) E(max) = %lf", &read.runs, &read.value);
        }
        return read;
    };
    const std::string forms[] = {"Pr[<=10; %s](<> heads >= 5)", "E[<=10; %s](max: heads)"};
    for (const std::string& form : forms) {
        SCOPED_TRACE(form);
        const auto ask = [&form](const std::string& runs) {
            std::string text = form;
            return text.replace(text.find("%s"), 2, runs);
        };
        const interrupted result = interrupt_after_a_second(model, "--seed 7", ask("2147483647"));
        ASSERT_TRUE(result.heard) << result.reply;
        expect_prompt(result);
        ASSERT_EQ(0u, result.reply.rfind(R"({"res":"ok","info":{"status":"I")", 0)) << result.reply.substr(0, 300);
        const figures cut = read(result.reply);
        ASSERT_LT(0, cut.runs) << result.reply.substr(0, 300);

        const session_runner::outcome fresh =
            session_runner::run_session(request("newXMLSystem3", model) + request("setOptions", "--seed 7") +
                                        request("modelCheck", ask(std::to_string(cut.runs))) + session_runner::quit);
        const figures full = read(fresh.output.substr(fresh.output.find(R"({"res":"ok","info":{"status":")")));
        EXPECT_EQ(cut.runs, full.runs);
        const bool probability = form[0] == 'P';
        EXPECT_NEAR(cut.value, full.value, probability ? 1.0 : 20.0 / static_cast<double>(cut.runs))
            << result.reply.substr(0, 300);
    }
}
