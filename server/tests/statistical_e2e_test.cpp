// End to end: probability and MITL queries answered by the real tolmar-server: estimates with
// their interval as the result, hypothesis tests, run counts, refused parameters and the
// probability log; and randomized exploration.
//
// U: P leaves A at a time drawn uniformly from [0, 10] (invariant x <= 10, no guard), so a run
// reaches B by time 3 with probability 0.3. The server seeds its generators from the clock:
// the margins below are five standard deviations wide or more.
#include "session_runner.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using session_runner::outcome;
using session_runner::quit;
using session_runner::read_file;
using session_runner::request;
using session_runner::run_session;

const std::string model_u =
    "<nta><declaration>int n = 0; clock x;</declaration><template><name>P</name>"
    "<location id='a'><name>A</name><label kind='invariant'>x &lt;= 10</label></location>"
    "<location id='b'><name>B</name></location><init ref='a'/>"
    "<transition><source ref='a'/><target ref='b'/><label kind='assignment'>n = 1</label></transition>"
    "</template><system>system P;</system></nta>";

// The pieces of the output after "json": each reply object whole (strings may hold line
// breaks, and an error object ends without one), and each line of other text between them.
std::vector<std::string> pieces_of(const std::string& output)
{
    std::vector<std::string> pieces;
    size_t k = output.rfind("json\n", 0) == 0 ? 5 : 0;
    while (k < output.size()) {
        if (output[k] == '\n') {
            ++k;
        } else if (output[k] == '{') {
            const size_t start = k;
            int depth = 0;
            bool quoted = false;
            for (; k < output.size(); ++k) {
                const char c = output[k];
                if (quoted) {
                    if (c == '\\') ++k;
                    else if (c == '"') quoted = false;
                } else if (c == '"') {
                    quoted = true;
                } else if (c == '{') {
                    ++depth;
                } else if (c == '}' && --depth == 0) {
                    break;
                }
            }
            pieces.push_back(output.substr(start, ++k - start));
        } else {
            const size_t end = std::min(output.find('\n', k), output.size());
            pieces.push_back(output.substr(k, end - k));
            k = end;
        }
    }
    return pieces;
}

// The text of a string field of a reply line ("" when it has none).
std::string field(const std::string& reply, const std::string& name)
{
    const std::string key = "\"" + name + "\":\"";
    const size_t start = reply.find(key);
    if (start == std::string::npos) return "";
    const size_t from = start + key.size();
    return reply.substr(from, reply.find('"', from) - from);
}

TEST(StatisticalEndToEnd, AnEstimateAnswersWithItsInterval)
{
    const outcome result = run_session(request("setOptions", "--epsilon 0.02") + request("newXMLSystem3", model_u) +
                                       request("modelCheck", "Pr[<=3](<> P.B)") + quit);
    const std::vector<std::string> pieces = pieces_of(result.output);
    ASSERT_EQ(3u, pieces.size()) << result.output;
    const std::string& reply = pieces[2];
    EXPECT_EQ("T", field(reply, "status")) << reply;
    EXPECT_NE(std::string::npos, reply.find(R"("stat":true,"plots":[],"trace":null}})")) << reply;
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
    EXPECT_EQ(0, result.exit_code);
}

// Randomized exploration answers E<> and A[] by random walks; a search that finds nothing
// ends at its time-out with "maybe not satisfied".
TEST(StatisticalEndToEnd, RandomizedExplorationSearchesForARunToTheGoal)
{
    const auto start = std::chrono::steady_clock::now();
    const outcome result = run_session(
        request("setOptions", "--exploration 1") + request("newXMLSystem3", model_u) +
        request("modelCheck", "E<> P.B") + request("modelCheck", "A<> P.B") +
        request("setOptions", "--exploration 1 --rtimeout 1") + request("modelCheck", "E<> P.B && n == 0") + quit);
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

TEST(StatisticalEndToEnd, TestsAndRunCountsGiveTheirVerdicts)
{
    const outcome result = run_session(
        request("newXMLSystem3", model_u) + request("modelCheck", "Pr[<=3](<> P.B) >= 0.5") +
        request("modelCheck", "Pr[<=3](<> P.B) >= 0.1") + request("setOptions", "--epsilon 0.01") +
        request("modelCheck", "Pr[<=3; 50](<> P.B)") + request("modelCheck", "Pr[<=3](<> P.B) >= 0.995") +
        request("getVersion", ""));
    const std::vector<std::string> pieces = pieces_of(result.output);
    ASSERT_EQ(6u, pieces.size()) << result.output;
    EXPECT_EQ("F", field(pieces[1], "status")) << pieces[1];
    EXPECT_EQ("T", field(pieces[2], "status")) << pieces[2];
    // 50 runs cannot bring the interval within 0.01.
    EXPECT_EQ("F", field(pieces[4], "status")) << pieces[4];
    EXPECT_NE(std::string::npos, field(pieces[4], "message").find("/50 runs) ")) << pieces[4];
    // theta + delta at 1 or above ends the server.
    EXPECT_EQ(R"({"#error":"Invalid theta+delta = 1.005"})", pieces[5]);
    EXPECT_EQ(1, result.exit_code);
}

TEST(StatisticalEndToEnd, EndlessParametersAreRefusedAndTheLogSurvivesAFailedRun)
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
    const outcome result = run_session(
        request("setOptions", "--alpha 0") + request("newXMLSystem3", model_u) +
        request("modelCheck", "Pr[<=3](<> P.B)") + request("setOptions", "--probability-log " + log.string()) +
        request("newXMLSystem3", locking) + request("modelCheck", "Pr[<=5; 1000](<> P.B)") +
        request("modelCheck", "Pr[<=5](<> true) >= 0.5") + quit);
    const std::vector<std::string> pieces = pieces_of(result.output);
    ASSERT_EQ(8u, pieces.size()) << result.output;
    EXPECT_EQ(R"({"res":"error","info":{"path":"","begln":0,"begcol":0,"endln":0,"endcol":0,)"
              R"("msg":"The option --alpha must be above 0 for this query: with 0 its runs would never end.",)"
              R"("ctx":""}})",
              pieces[2]);
    // The time lock fails the query; the server goes on and the next query logs anew.
    EXPECT_EQ(0u, pieces[5].rfind(R"({"#error":"Time-lock error:)", 0)) << pieces[5];
    EXPECT_EQ("Simulations log: [" + std::string(74, '1') + "]", pieces[6]);
    EXPECT_EQ("T", field(pieces[7], "status")) << pieces[7];
    EXPECT_EQ(std::string(74, '1'), read_file(log.string()));
    EXPECT_EQ(0, result.exit_code);
    std::filesystem::remove(log);
}

}  // namespace
