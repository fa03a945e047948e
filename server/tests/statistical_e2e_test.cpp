// End to end: statistical queries answered by the real tolmar-server: probability estimates
// with their interval as the result and their plots, hypothesis tests, run counts, refused
// parameters and the probability log; expectations; simulations with their plot, filters and
// log files; MITL estimates; randomized exploration and its witness; comparisons of two
// probabilities with their plot; the seed option.
//
// U: P leaves A at a time drawn uniformly from [0, 10] (invariant x <= 10, no guard), so a run
// reaches B by time 3 with probability 0.3. The server seeds its generators from the clock:
// the margins below are five standard deviations wide or more.
#include "session_runner.h"
#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace statistical_e2e_test {
namespace {

using session_runner::field;
using session_runner::outcome;
using session_runner::pieces_of;
using session_runner::quit;
using session_runner::read_file;
using session_runner::request;
using session_runner::run_session;
using session_runner::working_directory;

const std::string model_u =
    "<nta><declaration>int n = 0; clock x;</declaration><template><name>P</name>"
    "<location id='a'><name>A</name><label kind='invariant'>x &lt;= 10</label></location>"
    "<location id='b'><name>B</name></location><init ref='a'/>"
    "<transition><source ref='a'/><target ref='b'/><label kind='assignment'>n = 1</label></transition>"
    "</template><system>system P;</system></nta>";

TEST(StatisticalEndToEnd, AnEstimateAnswersWithItsInterval)
{
    const outcome result = run_session(request("setOptions", "--epsilon 0.02") + request("newXMLSystem3", model_u) +
                                       request("modelCheck", "Pr[<=3](<> P.B)") + quit);
    const std::vector<std::string> pieces = pieces_of(result.output);
    ASSERT_EQ(3u, pieces.size()) << result.output;
    const std::string& reply = pieces[2];
    EXPECT_EQ("T", field(reply, "status")) << reply;
    EXPECT_NE(std::string::npos, reply.find(R"("stat":true,"plots":[{"title":)")) << reply;
    // "m ± h (95% CI)"
    double m = 0;
    double h = 0;
    char rest[16] = {};
    ASSERT_EQ(3, std::sscanf(field(reply, "result").c_str(), "%lf \u00b1 %lf (%15[^)])", &m, &h, rest)) << reply;
    EXPECT_EQ(std::string("95% CI"), rest);
    EXPECT_LT(std::abs(m - 0.3), 0.06) << reply;
    EXPECT_LE(h, 0.02) << reply;
    EXPECT_EQ(0, result.exit_code);
}

// The titles of the plots of a reply and of their series: each plot's title is followed by
// its "xlabel".
std::vector<std::string> plot_titles(const std::string& reply)
{
    std::vector<std::string> titles;
    const std::string key = "{\"title\":\"";
    for (size_t k = reply.find(key); k != std::string::npos; k = reply.find(key, k + 1)) {
        const size_t from = k + key.size();
        const size_t end = reply.find('"', from);
        if (reply.compare(end, 11, "\",\"xlabel\":") == 0) {
            titles.push_back(reply.substr(from, end - from));
        }
    }
    return titles;
}

TEST(StatisticalEndToEnd, EstimatesOfEventuallyFormulasAreDrawnWithConfidenceBands)
{
    const outcome result = run_session(request("newXMLSystem3", model_u) + request("modelCheck", "Pr[<=3](<> P.B)") +
                                       request("modelCheck", "Pr[<=3]([] P.A)") + quit);
    const std::vector<std::string> pieces = pieces_of(result.output);
    ASSERT_EQ(3u, pieces.size()) << result.output;
    const std::vector<std::string> expected = {"Probability Density Distribution",
                                               "Probability Density Confidence Intervals",
                                               "Probability Distribution",
                                               "Probability Confidence Intervals",
                                               "Cumulative Probability Distribution",
                                               "Cumulative Probability Confidence Intervals",
                                               "Frequency Histogram"};
    EXPECT_EQ(expected, plot_titles(pieces[1])) << pieces[1];
    size_t labels = 0;
    for (size_t k = pieces[1].find(R"("xlabel":"run duration in time","ylabel":)"); k != std::string::npos;
         k = pieces[1].find(R"("xlabel":"run duration in time","ylabel":)", k + 1)) {
        ++labels;
    }
    EXPECT_EQ(7u, labels) << pieces[1];
    // The comments' line breaks go out raw.
    EXPECT_NE(std::string::npos, pieces[1].find("\"comments\":\"Parameters: ")) << pieces[1];
    EXPECT_NE(std::string::npos, pieces[1].find(" remaining\nSpan of displayed sample: [")) << pieces[1];
    // An always-formula draws nothing.
    EXPECT_EQ("T", field(pieces[2], "status")) << pieces[2];
    EXPECT_NE(std::string::npos, pieces[2].find(R"("stat":true,"plots":[],"trace":null}})")) << pieces[2];
    EXPECT_EQ(0, result.exit_code);
}

TEST(StatisticalEndToEnd, AnMitlFormulaIsEstimatedFromMonitoredRuns)
{
    const outcome result = run_session(request("setOptions", "--epsilon 0.02") + request("newXMLSystem3", model_u) +
                                       request("modelCheck", "Pr (<>[0,3] P.B)") + quit);
    const std::vector<std::string> pieces = pieces_of(result.output);
    ASSERT_EQ(3u, pieces.size()) << result.output;
    const std::string& reply = pieces[2];
    EXPECT_EQ("T", field(reply, "status")) << reply;
    EXPECT_NE(std::string::npos, field(reply, "message").find(" runs) Pr(MITL) in [")) << reply;
    double m = 0;
    double h = 0;
    ASSERT_EQ(2, std::sscanf(field(reply, "result").c_str(), "%lf \u00b1 %lf", &m, &h)) << reply;
    EXPECT_LT(std::abs(m - 0.3), 0.06) << reply;
    EXPECT_LE(h, 0.02) << reply;
    EXPECT_EQ(5u, plot_titles(reply).size()) << reply;
    EXPECT_EQ(0, result.exit_code);
}

// Randomized exploration answers E<> and A[] by random walks; a search that finds nothing
// ends at its time-out with "maybe not satisfied".
TEST(StatisticalEndToEnd, RandomizedExplorationSearchesForARunToTheGoal)
{
    const auto start = std::chrono::steady_clock::now();
    const outcome result = run_session(request("setOptions", "--exploration 1") + request("newXMLSystem3", model_u) +
                                       request("modelCheck", "E<> P.B") + request("modelCheck", "A<> P.B") +
                                       request("setOptions", "--exploration 1 --rtimeout 1") +
                                       request("modelCheck", "E<> P.B && n == 0") + quit);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::vector<std::string> pieces = pieces_of(result.output);
    ASSERT_EQ(6u, pieces.size()) << result.output;
    EXPECT_EQ("T", field(pieces[2], "status")) << pieces[2];
    EXPECT_EQ(R"({"res":"error","info":{"path":"","begln":0,"begcol":0,"endln":0,"endcol":0,)"
              R"("msg":"Randomized exploration is supported only for A[] and E<> queries.","ctx":""}})",
              pieces[3]);
    EXPECT_EQ("N", field(pieces[5], "status")) << pieces[5];
    EXPECT_GE(seconds, 1.0);
    EXPECT_LT(seconds, 30.0);
    EXPECT_EQ(0, result.exit_code);
}

// Randomized exploration returns the walk that reached the goal as a concrete run, in the
// statistical result's form, whether or not a diagnostic trace was asked for: the run is the
// query's witness. The run ends in B (location 1).
TEST(StatisticalEndToEnd, RandomizedExplorationReturnsTheRunItFound)
{
    for (const char* options : {"--exploration 1", "--exploration 1 --diagnostic 0"}) {
        const outcome result = run_session(request("setOptions", options) + request("newXMLSystem3", model_u) +
                                           request("modelCheck", "E<> P.B") + quit);
        const std::vector<std::string> pieces = pieces_of(result.output);
        ASSERT_EQ(3u, pieces.size()) << options << "\n" << result.output;
        const std::string& reply = pieces[2];
        EXPECT_EQ("T", field(reply, "status")) << options << "\n" << reply;
        EXPECT_NE(std::string::npos, reply.find(R"("stat":true,"plots":[],"trace":{"tolmartraceversion":"c1",)"))
            << options << "\n"
            << reply;
        const size_t last = reply.rfind(R"("state":{"locs":[)");
        ASSERT_NE(std::string::npos, last) << options << "\n" << reply;
        const std::string inB = R"("state":{"locs":[1])";
        EXPECT_EQ(0, reply.compare(last, inB.size(), inB)) << options << "\n" << reply;
    }
}

// The seed option restarts every generator a query uses: the same session with the same seed
// answers byte for byte the same in two servers (probability, expectation over the model's
// random function, random step), and another seed gives other estimates.
TEST(StatisticalEndToEnd, TheSeedOptionMakesASessionRepeatItself)
{
    const std::string model =
        "<nta><declaration>clock x; double r = 0;</declaration><template><name>P</name>"
        "<location id='a'><name>A</name><label kind='invariant'>x &lt;= 10</label></location>"
        "<location id='b'><name>B</name></location><init ref='a'/>"
        "<transition><source ref='a'/><target ref='b'/><label kind='assignment'>r = random(10)</label></transition>"
        "</template><system>system P;</system></nta>";
    const std::string state = R"({"locs":[0],"vars":[],"fpvars":[0],"clocks":[0,0,0],"lim":{"max":10,"strict":false}})";
    const auto session = [&](const std::string& seed) {
        return run_session(request("newXMLSystem3", model) + request("setOptions", "--seed " + seed) +
                           request("modelCheck", "Pr[<=3](<> P.B)") + request("modelCheck", "E[<=20; 50](max: r)") +
                           R"({"cmd":"concreteGetRandom","args":{"state":)" + state +
                           R"(,"semantics":1,"horizon":10}})" + "\n" + quit)
            .output;
    };
    const std::string first = session("5");
    EXPECT_EQ(first, session("5"));
    const std::string other = session("6");
    const std::vector<std::string> a = pieces_of(first);
    const std::vector<std::string> b = pieces_of(other);
    ASSERT_EQ(5u, a.size()) << first;
    ASSERT_EQ(5u, b.size()) << other;
    EXPECT_NE(field(a[2], "result"), field(b[2], "result"));
    EXPECT_NE(field(a[3], "result"), field(b[3], "result"));
    EXPECT_NE(a[4], b[4]);
}

TEST(StatisticalEndToEnd, TestsAndRunCountsGiveTheirVerdicts)
{
    const outcome result = run_session(
        request("newXMLSystem3", model_u) + request("modelCheck", "Pr[<=3](<> P.B) >= 0.5") +
        request("modelCheck", "Pr[<=3](<> P.B) >= 0.1") + request("setOptions", "--epsilon 0.01") +
        request("modelCheck", "Pr[<=3; 50](<> P.B)") + request("modelCheck", "Pr[<=3](<> P.B) >= 0.995") +
        request("modelCheck", "Pr[<=3](<> P.B) >= 1.5") + request("modelCheck", "Pr[<=3](<> P.B) >= 0.1") + quit);
    const std::vector<std::string> pieces = pieces_of(result.output);
    ASSERT_EQ(8u, pieces.size()) << result.output;
    EXPECT_EQ("F", field(pieces[1], "status")) << pieces[1];
    EXPECT_EQ("T", field(pieces[2], "status")) << pieces[2];
    // 50 runs cannot bring the interval within 0.01.
    EXPECT_EQ("F", field(pieces[4], "status")) << pieces[4];
    EXPECT_NE(std::string::npos, field(pieces[4], "message").find("/50 runs) ")) << pieces[4];
    // theta + delta at 1 or above is a fault of the query, placed in it: the session goes on.
    EXPECT_EQ(R"({"res":"ok","info":{"status":"E","error":{"path":"","begln":1,"begcol":1,"endln":1,"endcol":25,)"
              R"("msg":"Invalid theta+delta = 1.005","ctx":"Pr[<=3](<> P.B) >= 0.995"},"stat":false,"trace":null}})",
              pieces[5]);
    EXPECT_NE(std::string::npos, pieces[6].find(R"("msg":"Invalid theta+delta = 1.51","ctx":"Pr[<=3](<> P.B) >= 1.5")"))
        << pieces[6];
    EXPECT_EQ("T", field(pieces[7], "status")) << pieces[7];
    EXPECT_EQ(0, result.exit_code);
}

TEST(StatisticalEndToEnd, AnAlphaOfZeroIsRefusedAndTheLogSurvivesAFailedRun)
{
    const std::filesystem::path log =
        std::filesystem::temp_directory_path() / ("tolmar_e2e_probability_" + std::to_string(getpid()) + ".log");
    std::filesystem::remove(log);
    // Half the runs end in L, where time locks.
    const std::string locking =
        "<nta><declaration>clock x;</declaration><template><name>P</name>"
        "<location id='a'><name>A</name><label kind='invariant'>x &lt;= 1</label></location>"
        "<location id='b'><name>B</name></location>"
        "<location id='l'><name>L</name><label kind='invariant'>x &lt;= 2</label></location><init ref='a'/>"
        "<transition><source ref='a'/><target ref='b'/></transition>"
        "<transition><source ref='a'/><target ref='l'/></transition>"
        "<transition><source ref='l'/><target ref='b'/><label kind='guard'>x &gt;= 3</label></transition>"
        "</template><system>system P;</system></nta>";
    // Standard output carries only replies: the log's outcomes are shown on standard error.
    const outcome result = run_session(
        request("setOptions", "--alpha 0") + request("newXMLSystem3", model_u) +
            request("modelCheck", "Pr[<=3; 10](<> P.B)") + request("setOptions", "--probability-log " + log.string()) +
            request("newXMLSystem3", locking) + request("modelCheck", "Pr[<=5; 1000](<> P.B)") +
            request("modelCheck", "Pr[<=5](<> true) >= 0.5") + quit,
        "Simulations log: [" + std::string(74, '1') + "]\n");
    const std::vector<std::string> pieces = pieces_of(result.output);
    ASSERT_EQ(7u, pieces.size()) << result.output;
    // An alpha of 0 is outside the advertised range: refused before any query sees it.
    EXPECT_EQ(R"({"#error":"Invalid value 0.000000 used for --alpha"})", pieces[0]);
    EXPECT_NE(std::string::npos, field(pieces[2], "message").find("/10 runs) ")) << pieces[2];
    // The time lock fails the query; the server goes on and the next query logs anew.
    EXPECT_EQ(0u, pieces[5].rfind(R"({"#error":"Time-lock error:)", 0)) << pieces[5];
    EXPECT_EQ("T", field(pieces[6], "status")) << pieces[6];
    EXPECT_EQ(std::string(74, '1'), read_file(log.string()));
    EXPECT_EQ(0, result.exit_code);
    std::filesystem::remove(log);
}

// The server's working directory for the scope: the test's own, changed and restored.
// The y of every point of a text, in order.
std::vector<double> ys_of(const std::string& text)
{
    std::vector<double> ys;
    const std::string key = "\"y\":";
    for (size_t k = text.find(key); k != std::string::npos; k = text.find(key, k + 1)) {
        ys.push_back(std::strtod(text.c_str() + k + key.size(), nullptr));
    }
    return ys;
}

TEST(StatisticalEndToEnd, ExpectationsAnswerWithTheMeanAndItsHistogram)
{
    const outcome result =
        run_session(request("newXMLSystem3", model_u) + request("modelCheck", "E[<=10; 100](max: n)") +
                    request("modelCheck", "E[<=3; 2000](max: n)") + quit);
    const std::vector<std::string> pieces = pieces_of(result.output);
    ASSERT_EQ(3u, pieces.size()) << result.output;
    const std::string& ones = pieces[1];
    EXPECT_EQ("T", field(ones, "status")) << ones;
    EXPECT_EQ("\u2248 1", field(ones, "result")) << ones;
    const std::vector<std::string> five = {"Probability Density Distribution", "Probability Distribution",
                                           "Cumulative Probability Distribution",
                                           "Cumulative Probability Confidence Intervals", "Frequency Histogram"};
    EXPECT_EQ(five, plot_titles(ones)) << ones;
    const std::string frequency = ones.substr(ones.find(R"({"title":"count")"));
    EXPECT_EQ(0u, frequency.find(R"j({"title":"count","type":"b(1.000000)","color":"0x0000FF","points":[)j"
                                 R"({"x":1.000000000000000000e+00,"y":1.000000000000000000e+02}]})"))
        << frequency;
    EXPECT_NE(std::string::npos, ones.find(R"("xlabel":"max: n")")) << ones;

    // Each run reaches B by time 3 with probability 0.3.
    const std::string& mean = pieces[2];
    EXPECT_EQ("T", field(mean, "status")) << mean;
    double m = 0;
    double h = 0;
    ASSERT_EQ(2, std::sscanf(field(mean, "result").c_str(), "%lf \u00b1 %lf (95%% CI)", &m, &h)) << mean;
    EXPECT_LT(std::abs(m - 0.3), 0.06) << mean;
    EXPECT_EQ(0, result.exit_code);
}

TEST(StatisticalEndToEnd, SimulationsAnswerWithTheirCurves)
{
    const tolmar_test::ScratchDirectory scratch;
    const working_directory in(scratch.path());
    const outcome result =
        run_session(request("newXMLSystem3", model_u) + request("modelCheck", "simulate [<=10; 3] {n}") +
                    request("modelCheck", "simulate [<=2; 100] {n} : 1000 : P.B") +
                    request("modelCheck", "simulate [<=2; 100] {n} : 1000 : P.B && n == 0") + quit);
    const std::vector<std::string> pieces = pieces_of(result.output);
    ASSERT_EQ(4u, pieces.size()) << result.output;

    const std::string& curves = pieces[1];
    EXPECT_EQ("T", field(curves, "status")) << curves;
    EXPECT_EQ(std::vector<std::string>{"Simulations (3)"}, plot_titles(curves)) << curves;
    EXPECT_NE(std::string::npos, curves.find(R"j({"title":"Simulations (3)","xlabel":"time","ylabel":"value",)j"
                                             R"("data":[{"title":"n","type":"l","color":"0xff0000","points":[)"))
        << curves;
    EXPECT_NE(std::string::npos, curves.find(R"(]},{"title":"","type":"l","color":"0xff1e1e","points":[)")) << curves;
    const std::string data = curves.substr(curves.find("\"data\":"));
    size_t series = 0;
    for (size_t k = data.find("\"points\":["); k != std::string::npos; k = data.find("\"points\":[", k + 1)) {
        const std::vector<double> y = ys_of(data.substr(k, data.find("]", k) - k));
        ASSERT_FALSE(y.empty()) << curves;
        EXPECT_EQ(0, y.front()) << curves;
        EXPECT_EQ(1, y.back()) << curves;
        ++series;
    }
    EXPECT_EQ(3u, series);
    EXPECT_NE(std::string::npos, curves.find(R"(],"comments":""}],"trace":null}})")) << curves;

    // About one run in five reaches B by time 2.
    const std::string& filtered = pieces[2];
    EXPECT_EQ("T", field(filtered, "status")) << filtered;
    double m = 0;
    double h = 0;
    ASSERT_EQ(2, std::sscanf(field(filtered, "result").c_str(), "%lf \u00b1 %lf", &m, &h)) << filtered;
    EXPECT_LT(std::abs(m - 0.2), 0.2) << filtered;
    EXPECT_EQ(0u, field(filtered, "message").find("Tried 100 runs in total and found ")) << filtered;

    const std::string& none = pieces[3];
    EXPECT_EQ("F", field(none, "status")) << none;
    EXPECT_NE(std::string::npos, field(none, "message").find("Tried 100 runs in total and found 0 accepting runs."))
        << none;
    EXPECT_NE(std::string::npos, none.find(R"("plots":[],"trace":null}})")) << none;
    // Without a sampling time and TOLMAR_DUMP_STATE no file is written.
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
    EXPECT_EQ(0, result.exit_code);
}

TEST(StatisticalEndToEnd, SimulationLogsThatCannotBeWrittenFailTheQueryOnly)
{
    const tolmar_test::ScratchDirectory scratch;
    const working_directory in(scratch.path());
    // The tail log's name is taken by a directory, which no one may write as a file.
    std::filesystem::create_directory(scratch.path() / "simulation_tail.log");
    setenv("TOLMAR_DUMP_STATE", "", 1);
    const outcome result =
        run_session(request("newXMLSystem3", model_u) + request("modelCheck", "simulate [<=10; 3] {n}") +
                    request("setOptions", "--sampling-time -1") + request("modelCheck", "simulate [<=10; 3] {n}") +
                    request("getVersion", "") + quit);
    unsetenv("TOLMAR_DUMP_STATE");
    const std::vector<std::string> pieces = pieces_of(result.output);
    ASSERT_EQ(5u, pieces.size()) << result.output;
    EXPECT_EQ(R"({"#error":"Failed to write to simulation_tail.log: )" + std::string(std::strerror(EISDIR)) + "\"}",
              pieces[1]);
    // A negative sampling time is refused before any file is opened.
    EXPECT_NE(std::string::npos,
              pieces[3].find(std::string("\"msg\":\"") + "The option --sampling-time must not be "
                                                         "negative: the sampling of the runs would never end.\""))
        << pieces[3];
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "sampling.log"));
    EXPECT_NE(std::string::npos, pieces[4].find("\"res\":\"ok\"")) << pieces[4];
    EXPECT_EQ(0, result.exit_code);
}

// V: P leaves A at a time drawn uniformly from [0, 20], Q from [0, 5]; by time 10 P has
// left A with probability 0.5, Q for certain.
const std::string model_v =
    "<nta><template><name>T</name><parameter>const int L</parameter><declaration>clock x;</declaration>"
    "<location id='a'><name>A</name><label kind='invariant'>x &lt;= L</label></location>"
    "<location id='b'><name>B</name></location><init ref='a'/>"
    "<transition><source ref='a'/><target ref='b'/></transition></template>"
    "<system>P = T(20); Q = T(5); system P, Q;</system></nta>";

// The (x, y) of every point of a text, in order.
std::vector<std::pair<double, double>> points_of(const std::string& text)
{
    std::vector<std::pair<double, double>> points;
    const std::string key = "{\"x\":";
    for (size_t k = text.find(key); k != std::string::npos; k = text.find(key, k + 1)) {
        char* end = nullptr;
        const double x = std::strtod(text.c_str() + k + key.size(), &end);
        const double y = std::strtod(end + std::strlen(",\"y\":"), nullptr);
        points.emplace_back(x, y);
    }
    return points;
}

TEST(StatisticalEndToEnd, ComparisonsAnswerWithTheirVerdictAndPlot)
{
    const outcome result =
        run_session(request("newXMLSystem3", model_v) + request("modelCheck", "Pr[<=10](<> P.B) >= Pr[<=10](<> Q.B)") +
                    request("modelCheck", "Pr[<=10](<> Q.B) >= Pr[<=10](<> P.B)") +
                    request("modelCheck", "Pr[<=10](<> P.B) >= Pr[#<=10](<> Q.B)") +
                    request("setOptions", "--histogram-bar-width 30") +
                    request("modelCheck", "Pr[<=100](<> P.B) >= Pr[<=100](<> Q.B)") + quit);
    const std::vector<std::string> pieces = pieces_of(result.output);
    ASSERT_EQ(6u, pieces.size()) << result.output;

    const std::string& less = pieces[1];
    EXPECT_EQ("F", field(less, "status")) << less;
    EXPECT_EQ(0u, field(less, "message").find('(')) << less;
    EXPECT_NE(std::string::npos, field(less, "message").find(" runs) ")) << less;
    EXPECT_EQ(std::vector<std::string>{"Probability Comparison"}, plot_titles(less)) << less;
    EXPECT_NE(std::string::npos,
              less.find(R"({"title":"Probability Comparison","xlabel":"time","ylabel":"comparison","data":[)"
                        R"({"title":"Probability comparison","type":"b",)"))
        << less;
    const std::vector<std::pair<double, double>> points = points_of(less);
    ASSERT_EQ(200u, points.size()) << less;
    // Point k covers the k-th step of 0.05 up to 10, from its start.
    EXPECT_EQ(0.0, points.front().first);
    EXPECT_NEAR(9.95, points.back().first, 1e-12);
    EXPECT_EQ(0.0, points.back().second) << less;
    EXPECT_NE(std::string::npos, less.find("\"comments\":\"Value 0.0 means less-than is true.\n")) << less;

    const std::string& greater = pieces[2];
    EXPECT_EQ("T", field(greater, "status")) << greater;
    ASSERT_EQ(200u, points_of(greater).size()) << greater;
    EXPECT_EQ(1.0, points_of(greater).back().second) << greater;

    // A time bound against a step bound: one point, no plot.
    EXPECT_NE(std::string::npos, pieces[3].find(R"("plots":[],"trace":null}})")) << pieces[3];

    // Points at 30, 60, 90 and 120, where both have left A.
    const std::vector<std::pair<double, double>> wide = points_of(pieces[5]);
    const std::vector<std::pair<double, double>> equal = {{0, 0.5}, {30, 0.5}, {60, 0.5}, {90, 0.5}};
    EXPECT_EQ(equal, wide) << pieces[5];
    EXPECT_EQ("T", field(pieces[5], "status")) << pieces[5];
    EXPECT_EQ(0, result.exit_code);
}

TEST(StatisticalEndToEnd, ComparisonParametersAreCheckedBeforeAnyRun)
{
    const std::string comparison = request("modelCheck", "Pr[<=10](<> P.B) >= Pr[<=10](<> Q.B)");
    const auto refusal = [](const std::string& text) {
        return R"({"res":"error","info":{"path":"","begln":0,"begcol":0,"endln":0,"endcol":0,"msg":")" + text +
               R"(","ctx":""}})";
    };
    // Parameters of the tests that leave them no room, and options with which a point could
    // never be decided or which make too many points to tally, fail the query only; values
    // outside the advertised ranges are refused by "setOptions" and leave the options as they
    // were. Each failure is followed by a comparison that is answered.
    const outcome result = run_session(
        request("newXMLSystem3", model_v) + request("setOptions", "--u0 1.1 --u1 1.1") + comparison +
        request("setOptions", "--u0 2 --u1 1.5") + comparison + request("setOptions", "--u0 0") + comparison +
        request("setOptions", "--histogram-bar-width 1e-300") + comparison +
        request("setOptions", "--histogram-bar-count -5") + request("setOptions", "--alpha 0") +
        request("setOptions", "--upper-delta 0") + comparison + request("setOptions", "") + comparison + quit);
    const std::vector<std::string> pieces = pieces_of(result.output);
    ASSERT_EQ(15u, pieces.size()) << result.output;
    EXPECT_EQ(refusal("u0 and u1 must respect u0 < u1"), pieces[2]);
    EXPECT_EQ(refusal("u0 and u1 must respect u0 < u1"), pieces[4]);
    EXPECT_EQ(R"({"#error":"Invalid value 0.000000 used for --u0"})", pieces[5]);
    EXPECT_EQ(refusal("u0 and u1 must respect u0 < u1"), pieces[6]);
    EXPECT_EQ(refusal("The option --histogram-bar-width gives the comparison 1e+301 points; it needs 1 to 1048576."),
              pieces[8]);
    EXPECT_EQ(R"({"#error":"Invalid value -5 used for --histogram-bar-count"})", pieces[9]);
    EXPECT_EQ(R"({"#error":"Invalid value 0.000000 used for --alpha"})", pieces[10]);
    EXPECT_EQ(R"({"#error":"Invalid value 0.000000 used for --upper-delta"})", pieces[11]);
    EXPECT_EQ(refusal("The option --histogram-bar-width gives the comparison 1e+301 points; it needs 1 to 1048576."),
              pieces[12]);
    EXPECT_EQ("F", field(pieces[14], "status")) << pieces[14];
    EXPECT_EQ(0, result.exit_code);
}

}  // namespace
}  // namespace statistical_e2e_test
