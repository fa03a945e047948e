// End to end: learning queries through the real tolmar-server on the choice model
// (tests/models/choice.xml: two controllable edges from S to G, cost 1 or 10). The learning
// report and verdict, the learned strategy followed by a later symbolic query and an
// expectation and saved to a strategy file, every learning method (the external one through the test plug-in), no
// iteration at all, and imitation without evaluation runs; strategy files loaded, followed
// and saved again, also when they lack the wait move or name edges the model lacks; and
// strategies of every feature shape that play alike once loaded back in a fresh server.
#include "game_replies.h"
#include "learning/tests/choice_model.h"
#include "session_runner.h"
#include "tests/support/paths.h"
#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace learning_e2e_test {
namespace {

using game_replies::game_result;
using game_replies::ok_options;
using session_runner::quit;
using session_runner::read_file;
using session_runner::request;
using session_runner::run_session;

const std::string choice = "tests/models/choice.xml";

const std::string ok_choice =
    R"({"res":"ok","info":{"warnings":[],"supportedMethods":{"stochastic":true,"concrete":true,"symbolic":true},)"
    R"j("vars":["cost"],"clocks":["#t(0)","#time"],"procs":[{"name":"P","templ":"P","args":[]}],"gantt":[]}})j"
    "\n";

// Without progress reports, which would wait for an answer between the requests.
std::string set_options(const std::string& options)
{
    return request("setOptions", "-s " + options);
}

// Options first: the first option string after a model is loaded would make the checker
// anew (it clears the reuse switch), and the names of learned strategies with it.
std::string start(const std::string& options = "")
{
    return set_options(options) + request("newXMLSystem3", read_file(tolmar_test::sourcePath(choice)));
}

std::string learn_query(const std::string& name, const std::string& tail = "")
{
    return request("modelCheck", "strategy " + name + " = minE(cost) [<=10] {cost} -> {} : <> P.G" + tail);
}

// The reply of a learning query: the report is its message.
std::string learned(const std::string& status, const std::string& runs, int resets, int in_reset, int total)
{
    return R"({"res":"ok","info":{"status":")" + status + R"(","message":"()" + runs +
           " runs)\nLearning statistics for best strategy: \n\tNumber of resets: " + std::to_string(resets) +
           "\n\tNumber of iterations in last reset: " + std::to_string(in_reset) +
           "\n\tNumber of iterations in total: " + std::to_string(total) +
           "\n\n"
           R"(","result":"","stat":true,"plots":[],"trace":null}})"
           "\n";
}

const std::string only_cheap = request("modelCheck", "A[] (P.G imply cost == 1) under S");

std::string save(const std::string& path, const std::string& name)
{
    return request("modelCheck", "saveStrategy(\"" + path + "\", " + name + ")");
}

std::string load(const std::string& name, const std::string& path)
{
    return request("modelCheck", "strategy " + name + " = loadStrategy {cost} -> {} (\"" + path + "\")");
}

std::string under(const std::string& name)
{
    return request("modelCheck", "A[] (P.G imply cost == 1) under " + name);
}

// Solves the game of the model into S, learns L under S, and checks that both answer T and
// that every run of Pr[<=10](<> goal) under L reaches the goal.
void expect_learned_under_s_reaches(const std::string& options, const std::string& model, const std::string& control,
                                    const std::string& learning, const std::string& goal)
{
    const auto result = run_session(set_options(options) + request("newXMLSystem3", model) +
                                        request("modelCheck", "strategy S = control: " + control) +
                                        request("modelCheck", "strategy L = " + learning + " under S") +
                                        request("modelCheck", "Pr[<=10](<> " + goal + ") under L") + quit,
                                    "", std::chrono::minutes(2));
    const std::vector<std::string> pieces = session_runner::pieces_of(result.output);
    ASSERT_EQ(5u, pieces.size()) << result.output;
    EXPECT_EQ("T", session_runner::field(pieces[2], "status")) << pieces[2];
    EXPECT_EQ("T", session_runner::field(pieces[3], "status")) << pieces[3];
    EXPECT_NE(pieces[4].find("\"message\":\"(72/72 runs)"), std::string::npos) << pieces[4];
}

// The reply of saving or loading a strategy file.
const std::string saved_reply = R"({"res":"ok","info":{"status":"T","message":"$v_gameInfoCounterPlay)"
                                "\n"
                                R"(","result":"","stat":true,"plots":[],"trace":null}})"
                                "\n";

TEST(LearningEndToEnd, TheCheapEdgeIsLearnedFollowedAndSaved)
{
    const tolmar_test::ScratchDirectory directory;
    const std::string saved = directory.file("s.json");
    const auto result = run_session(start() + learn_query("S") + only_cheap +
                                    request("modelCheck", "A[] (P.G imply cost == 1)") + save(saved, "S") + quit);
    // 30 iterations of 200 training and 100 evaluation runs; the first evaluation stays best.
    EXPECT_EQ(result.output, "json\n" + ok_options + ok_choice + learned("T", "9000", 0, 1, 1) + game_result("T", "") +
                                 game_result("F", "") + saved_reply);
    EXPECT_EQ(result.exit_code, 0);
    const std::string text = read_file(saved);
    EXPECT_EQ(text, learning_test::choiceStrategyFile(true));
}

TEST(LearningEndToEnd, TheLargestCostUnderTheLearnedStrategyIsOne)
{
    const auto result =
        run_session(start() + learn_query("S") + request("modelCheck", "E[<=10; 100] (max: cost) under S") + quit);
    const std::string head = "json\n" + ok_options + ok_choice + learned("T", "9000", 0, 1, 1);
    ASSERT_EQ(result.output.rfind(head, 0), 0u) << result.output;
    const std::string estimate = R"({"res":"ok","info":{"status":"T","message":"(100 runs) E(max) = ≈ 1)"
                                 "\n"
                                 R"(","result":"≈ 1","stat":true,"plots":[)";
    EXPECT_EQ(result.output.compare(head.size(), estimate.size(), estimate), 0) << result.output.substr(head.size());
    EXPECT_EQ(result.exit_code, 0);
}

TEST(LearningEndToEnd, EveryLearningMethodLearnsTheCheapEdge)
{
    const std::string plugin = tolmar_test::binaryPath("learning/tests/plugin/test_learner/libtolmar_test_learner.so");
    // The server inherits the variable.
    ASSERT_EQ(setenv("TOLMAR_EXTERNAL_LEARNER_LIBRARY", plugin.c_str(), 1), 0);
    for (const char* method : {"0", "1", "2", "3", "5", "-1"}) {
        SCOPED_TRACE(method);
        const auto result =
            run_session(start(std::string("--learning-method=") + method) + learn_query("S") + only_cheap + quit);
        const std::string head = "json\n" + ok_options + ok_choice + R"({"res":"ok","info":{"status":"T",)";
        EXPECT_EQ(result.output.rfind(head, 0), 0u) << result.output;
        const std::string tail = game_result("T", "");
        ASSERT_GE(result.output.size(), tail.size()) << result.output;
        EXPECT_EQ(result.output.substr(result.output.size() - tail.size()), tail) << result.output;
        EXPECT_EQ(result.exit_code, 0);
    }
    unsetenv("TOLMAR_EXTERNAL_LEARNER_LIBRARY");
}

// No iteration and no evaluation run (zarn_smc_test.cpp learns nothing with either) are
// outside the ranges the server advertises: refused, and the session's options, model and
// learned strategy stay as they were.
TEST(LearningEndToEnd, CountsOfNoIterationOrNoEvaluationAreRefused)
{
    const auto result = run_session(start() + learn_query("S") + set_options("--max-iterations 0") +
                                    set_options("--max-imitation 2 --eval-runs 0") + learn_query("R", " imitate S") +
                                    only_cheap + under("R") + quit);
    EXPECT_EQ(result.output, "json\n" + ok_options + ok_choice + learned("T", "9000", 0, 1, 1) +
                                 "{\"#error\":\"Invalid value 0 used for --max-iterations\"}"
                                 "{\"#error\":\"Invalid value 0 used for --eval-runs\"}" +
                                 learned("T", "9000", 0, 1, 1) + game_result("T", "") + game_result("T", ""));
    EXPECT_EQ(result.exit_code, 0);
}

TEST(LearningEndToEnd, AStrategyFileIsLoadedFollowedAndWrittenBackUnchanged)
{
    const tolmar_test::ScratchDirectory directory;
    const std::string s_json = directory.file("s.json");
    const std::string t_json = directory.file("t.json");
    const auto first = run_session(start() + learn_query("S") + save(s_json, "S") + load("T", s_json) + under("T") +
                                   save(t_json, "T") + quit);
    EXPECT_EQ(first.output, "json\n" + ok_options + ok_choice + learned("T", "9000", 0, 1, 1) + saved_reply +
                                saved_reply + game_result("T", "") + saved_reply);
    const std::string text = read_file(s_json);
    EXPECT_EQ(read_file(t_json), text);

    // Without the wait move (waiting is the only move at P.G), and with the expensive edge's
    // action named "WAIT" a second time (the file's numbers stay within the model's actions),
    // so that the edge is no action of the file and waiting takes the first "WAIT".
    const std::string wait = ",\n\t\t\"2\":\"WAIT\"";
    const std::string dear = "\"P.S->P.G { 1, tau, cost := 10 }\"";
    ASSERT_NE(text.find(wait), std::string::npos);
    ASSERT_NE(text.find(dear), std::string::npos);
    std::string no_wait = text;
    no_wait.erase(no_wait.find(wait), wait.size());
    std::string renamed = text;
    renamed.replace(renamed.find(dear), dear.size(), "\"WAIT\"");
    const std::string u_json = directory.file("u.json");
    const std::string v_json = directory.file("v.json");
    std::ofstream(u_json, std::ios::binary) << no_wait;
    std::ofstream(v_json, std::ios::binary) << renamed;
    const auto second = run_session(start() + load("U", u_json) + under("U") + load("V", v_json) + under("V") + quit,
                                    "Could not match \"P.S->P.G { 1, tau, cost := 10 }\"\n");
    // The load names the file and the edge left without an action in its reply.
    std::string warned = saved_reply;
    warned.insert(warned.find(R"(","result")"),
                  "Could not match \\\"P.S->P.G { 1, tau, cost := 10 }\\\" with an action of the strategy file \\\"" +
                      v_json + "\\\".\n");
    EXPECT_EQ(second.output,
              "json\n" + ok_options + ok_choice + saved_reply + game_result("T", "") + warned + game_result("T", ""));
    EXPECT_EQ(second.exit_code, 0);
}

// A learned strategy saved and loaded back in a fresh server plays as it did: the same
// estimate from the same seed, for every shape of the features and every learning method
// whose file holds what it learned (the covariance and logistic clouds write no regressor).
// The game has a clock, an invariant and an opponent: in L (x <= 4) the opponent may leave at
// a uniform time (cost 5), b costs 4 at any time and a costs 1 from x = 2 on; so the strategy
// waits, and decides again where a opens, where b is listed first.
TEST(LearningEndToEnd, EveryShapeOfFeaturesLoadsBackToTheSameEstimate)
{
    const std::string model =
        R"(<nta><declaration>clock x; int cost;</declaration><template><name>P</name>)"
        R"(<location id="l"><name>L</name><label kind="invariant">x &lt;= 4</label></location>)"
        R"(<location id="g"><name>G</name></location><init ref="l"/>)"
        R"(<transition controllable="false"><source ref="l"/><target ref="g"/>)"
        R"(<label kind="assignment">cost = 5</label></transition>)"
        R"(<transition><source ref="l"/><target ref="g"/><label kind="assignment">cost = 4</label></transition>)"
        R"(<transition><source ref="l"/><target ref="g"/><label kind="guard">x &gt;= 2</label>)"
        R"(<label kind="assignment">cost = 1</label></transition>)"
        R"(</template><system>system P;</system></nta>)";
    const tolmar_test::ScratchDirectory directory;
    const std::string estimate = request("modelCheck", "E[<=10; 400](max: cost) under S");
    int files = 0;
    for (const char* method : {"1", "3", "4", "5"}) {
        for (const char* shape : {"{} -> {}", "{cost} -> {}", "{P.location} -> {x}", "{P.location, cost} -> {x}",
                                  "{} -> {x}", "{P.location} -> {}"}) {
            SCOPED_TRACE(std::string("method ") + method + ", " + shape);
            const std::string options =
                set_options(std::string("--seed 5 --max-iterations 6 --learning-method ") + method);
            const std::string path = directory.file("s" + std::to_string(++files) + ".json");
            const auto learned = run_session(
                options + request("newXMLSystem3", model) +
                request("modelCheck", std::string("strategy S = minE(cost) [<=10] ") + shape + " : <> P.G") +
                save(path, "S") + options + estimate + quit);
            const auto loaded = run_session(
                options + request("newXMLSystem3", model) +
                request("modelCheck", std::string("strategy S = loadStrategy ") + shape + " (\"" + path + "\")") +
                options + estimate + quit);
            // The last reply is the estimate.
            const auto last = [](const std::string& output) { return output.substr(output.rfind("{\"res\":")); };
            const std::string mean = "E(max) = ";
            const std::string reply = last(learned.output);
            const std::size_t at = reply.find(mean);
            ASSERT_NE(at, std::string::npos) << learned.output;
            EXPECT_EQ(last(loaded.output), reply) << loaded.output;
            // What was learned: wait, then take a where it opens (3); at worst b at once (4).
            const std::size_t from = at + mean.size() + (reply.compare(at + mean.size(), 4, "≈ ") == 0 ? 4 : 0);
            EXPECT_LE(std::strtod(reply.c_str() + from, nullptr), 4.0) << reply;
        }
    }
}

// Learning under a won safety strategy: in A (x <= 5) the controller resets x from x = 1 on,
// and the opponent may move to Bad from x = 4 on, so the game's strategy wins by resetting x
// before 4. Learning under it, every method keeps its runs inside that strategy's winning
// region (the learned strategy, however long it learned to wait, resets x before 4), and
// the learned strategy followed later never lets the opponent reach Bad.
TEST(LearningEndToEnd, LearningUnderAWonSafetyStrategyStaysInItsWinningRegion)
{
    const std::string model = R"(<nta><declaration>clock x; int[0,5] n;</declaration><template><name>P</name>)"
                              R"(<location id="a"><name>A</name><label kind="invariant">x &lt;= 5</label></location>)"
                              R"(<location id="bad"><name>Bad</name></location><init ref="a"/>)"
                              R"(<transition><source ref="a"/><target ref="a"/><label kind="guard">x &gt;= 1</label>)"
                              R"(<label kind="assignment">n = (n &lt; 5 ? n + 1 : 5), x = 0</label></transition>)"
                              R"(<transition controllable="false"><source ref="a"/><target ref="bad"/>)"
                              R"(<label kind="guard">x &gt;= 4</label></transition>)"
                              R"(</template><system>system P;</system></nta>)";
    // Both stores of game strategies: the decision diagrams end a wait zone just before the
    // zone of the edge that follows it (by their tolerance), the federations do not.
    const std::pair<const char*, const char*> sessions[] = {{"0", "minE"}, {"0", "maxE"}, {"1", "maxE"}};
    for (const auto& [store, objective] : sessions) {
        for (const char* method : {"0", "1", "2", "3", "4", "5"}) {
            SCOPED_TRACE(std::string("store ") + store + ", " + objective + " method " + method);
            // Some methods learn for more than the default 20 seconds on a loaded two-core machine.
            const auto result = run_session(
                set_options(std::string("--seed 3 --strategy-store ") + store + " --learning-method " + method) +
                    request("newXMLSystem3", model) + request("modelCheck", "strategy Safe = control: A[] !P.Bad") +
                    request("modelCheck",
                            std::string("strategy L = ") + objective + "(x) [<=30] {n} -> {x} : <> n == 5 under Safe") +
                    request("modelCheck", "E[<=30; 500](max: P.Bad) under L") + quit,
                "", std::chrono::minutes(2));
            EXPECT_EQ(result.output.find("#error"), std::string::npos) << result.output;
            // Every iteration's runs reached the goal: the learning went on to its end.
            EXPECT_NE(result.output.find("\"status\":\"T\",\"message\":\"(9000 runs)\n"), std::string::npos)
                << result.output;
            EXPECT_NE(result.output.find("(500 runs) E(max) = ≈ 0\n"), std::string::npos) << result.output;
            EXPECT_EQ(result.exit_code, 0);
        }
    }
}

// In L (x <= 5) a loop and the goal's edge open together at x = 2, and the loop adds to the
// objective: a maximising learner that cannot tell its loops apart learns to loop, and its
// strategy never reaches the goal. The goal is reachable (the checker says so, and training
// runs reach it), so "F", no strategy, is wrong: every method either learns a strategy whose
// runs reach the goal or says that it found none. Where the goal is unreachable, no run
// reaches it and the answer is F.
TEST(LearningEndToEnd, ALearnerWhoseStrategyLoopsAwayFromAReachableGoalSaysSo)
{
    const auto model = [](const std::string& goal) {
        return R"(<nta><declaration>clock x; int[0,10] n;</declaration><template><name>P</name>)"
               R"(<location id="l"><name>L</name><label kind="invariant">x &lt;= 5</label></location>)"
               R"(<location id="g"><name>G</name></location><init ref="l"/>)"
               R"(<transition><source ref="l"/><target ref="l"/><label kind="guard">x &gt;= 2</label>)"
               R"(<label kind="assignment">n = (n &lt; 10 ? n + 1 : 10), x = 0</label></transition>)"
               R"(<transition><source ref="l"/><target ref="g"/><label kind="guard">)" +
               goal + R"(</label></transition></template><system>system P;</system></nta>)";
    };
    const std::string learn = "strategy S = maxE(n) [<=10] {} -> {x} : <> P.G";
    for (const char* method : {"0", "1", "2", "3", "4", "5"}) {
        SCOPED_TRACE(std::string("method ") + method);
        const auto result =
            run_session(set_options(std::string("--seed 1 --learning-method ") + method) +
                        request("newXMLSystem3", model("x &gt;= 2")) + request("modelCheck", "E<> P.G") +
                        request("modelCheck", learn) + request("modelCheck", "Pr[<=10](<> P.G) under S") + quit);
        const std::vector<std::string> pieces = session_runner::pieces_of(result.output);
        ASSERT_EQ(5u, pieces.size()) << result.output;
        EXPECT_EQ("T", session_runner::field(pieces[2], "status")) << pieces[2];
        const std::string& learned = pieces[3];
        if (learned.find("#error") != std::string::npos) {
            EXPECT_NE(learned.find("Learning found no strategy that reaches the goal"), std::string::npos) << learned;
        } else {
            EXPECT_EQ("T", session_runner::field(learned, "status")) << learned;
            EXPECT_EQ(pieces[4].find("(0/"), std::string::npos) << pieces[4];
        }
    }
    const auto unreachable =
        run_session(set_options("--seed 1") + request("newXMLSystem3", model("x &gt;= 2 &amp;&amp; n &lt; 0")) +
                    request("modelCheck", "E<> P.G") + request("modelCheck", learn) + quit);
    const std::vector<std::string> pieces = session_runner::pieces_of(unreachable.output);
    ASSERT_EQ(4u, pieces.size()) << unreachable.output;
    EXPECT_EQ("F", session_runner::field(pieces[2], "status")) << pieces[2];
    EXPECT_EQ("F", session_runner::field(pieces[3], "status")) << pieces[3];
}

// Learning under a won reachability strategy where the strategy moves at once: P0 enters L1,
// urgent or committed, and leaves it by the strategy's edge; an opponent beside it may move
// whenever time passes. The game strategy's zones know nothing of urgency, so its wait window
// at L1 lasts as long as the invariant; a learner that listed that wait handed the run its
// edge after a delay that time cannot take there, and the run stopped at a time-lock beside
// the strategy's move (in the urgent location; the committed one is held to the same).
TEST(LearningEndToEnd, LearningUnderAStrategyMovesWhereTimeStandsStill)
{
    const auto model = [](const std::string& kind) {
        return R"(<nta><declaration>clock x;</declaration><template><name>P0</name>)"
               R"(<location id="a0"><name>L0</name><label kind="invariant">x &lt;= 4</label></location>)"
               R"(<location id="a1"><name>L1</name><label kind="invariant">x &lt;= 1</label>)"
               "<" +
               kind +
               R"(/></location><location id="a2"><name>L2</name><label kind="exponentialrate">1</label></location>)"
               R"(<init ref="a0"/><transition><source ref="a0"/><target ref="a1"/><label kind="guard">x &lt;= 1)"
               R"(</label></transition><transition><source ref="a1"/><target ref="a2"/><label kind="assignment">)"
               R"(x = 0</label></transition></template><template><name>P2</name><location id="c0"><name>L0</name>)"
               R"(<label kind="exponentialrate">1</label></location><location id="c1"><name>L1</name>)"
               R"(<label kind="exponentialrate">1</label></location><init ref="c0"/>)"
               R"(<transition controllable="false"><source ref="c0"/><target ref="c1"/></transition></template>)"
               R"(<system>system P0, P2;</system></nta>)";
    };
    for (const char* kind : {"urgent", "committed"}) {
        for (const char* objective : {"minE", "maxE"}) {
            for (const char* method : {"0", "1", "2", "3", "4", "5"}) {
                SCOPED_TRACE(std::string(kind) + " L1, " + objective + " method " + method);
                // Every run under the learned strategy reaches L2.
                expect_learned_under_s_reaches(std::string("--seed 1 --learning-method ") + method, model(kind),
                                               "A<> P0.L2", std::string(objective) + "(x) [<=10] {} -> {x} : <> P0.L2",
                                               "P0.L2");
            }
        }
    }
}

// A learner lists the moves a run may take: an edge whose firing leaves an invariant broken
// (L0 -(x == 3)-> L1 where x <= 1, or an update that breaks another process's invariant) is
// refused by runs, and was the learner's move, which stopped learning with "Reached state
// with invalid invariant". Waiting for it was no decision either: the learner waits for the
// edge to L2 at x = 5.
TEST(LearningEndToEnd, ALearnerTakesNoEdgeIntoABrokenInvariant)
{
    const std::string target =
        R"(<nta><declaration>clock x;</declaration><template><name>P</name>)"
        R"(<location id="a0"><name>L0</name><label kind="exponentialrate">1</label></location>)"
        R"(<location id="a1"><name>L1</name><label kind="invariant">x &lt;= 1</label></location>)"
        R"(<location id="a2"><name>L2</name><label kind="exponentialrate">1</label></location>)"
        R"(<init ref="a0"/><transition><source ref="a0"/><target ref="a1"/>)"
        R"(<label kind="guard">x &gt;= 3 &amp;&amp; x &lt;= 3</label></transition>)"
        R"(<transition><source ref="a0"/><target ref="a2"/><label kind="guard">x &gt;= 5)"
        R"(</label></transition></template><system>system P;</system></nta>)";
    const std::string other = R"(<nta><declaration>clock x; int n;</declaration><template><name>P</name>)"
                              R"(<location id="a0"><name>L0</name><label kind="exponentialrate">1</label></location>)"
                              R"(<location id="a1"><name>L1</name><label kind="exponentialrate">1</label></location>)"
                              R"(<location id="a2"><name>L2</name><label kind="exponentialrate">1</label></location>)"
                              R"(<init ref="a0"/><transition><source ref="a0"/><target ref="a1"/>)"
                              R"(<label kind="guard">x &gt;= 3</label><label kind="assignment">n = 1</label>)"
                              R"(</transition><transition><source ref="a0"/><target ref="a2"/>)"
                              R"(<label kind="guard">x &gt;= 5</label></transition></template>)"
                              R"(<template><name>Q</name><location id="q"><name>Q0</name>)"
                              R"(<label kind="invariant">n == 0</label><label kind="exponentialrate">1</label>)"
                              R"(</location><init ref="q"/></template><system>system P, Q;</system></nta>)";
    for (const auto& [name, model] : {std::pair{"the target's invariant", target}, std::pair{"another's", other}}) {
        for (const char* objective : {"minE", "maxE"}) {
            for (const char* method : {"0", "1", "2", "3", "4", "5"}) {
                SCOPED_TRACE(std::string(name) + ", " + objective + " method " + method);
                const auto result =
                    run_session(set_options(std::string("--seed 1 --learning-method ") + method) +
                                    request("newXMLSystem3", model) + request("modelCheck", "E<> P.L1") +
                                    request("modelCheck", std::string("strategy L = ") + objective +
                                                              "(x) [<=10] {} -> {x} : <> P.L2") +
                                    request("modelCheck", "Pr[<=10](<> P.L2 && x < 5.5) under L") + quit,
                                "", std::chrono::minutes(2));
                const std::vector<std::string> pieces = session_runner::pieces_of(result.output);
                ASSERT_EQ(5u, pieces.size()) << result.output;
                EXPECT_EQ("F", session_runner::field(pieces[2], "status")) << pieces[2];
                EXPECT_EQ("T", session_runner::field(pieces[3], "status")) << pieces[3];
                // Every run under the learned strategy reaches L2 at x = 5, where its edge opens.
                EXPECT_NE(pieces[4].find("\"message\":\"(72/72 runs)"), std::string::npos) << pieces[4];
            }
        }
    }
}

// A learner whose own moves loop without time must still let time pass: P's controllable
// self-loop on L0 (or its way out to L1 and back, L1 without invariant) is enabled at every
// moment and nothing bounds time in L0, and the goal comes only after time has passed (the
// edge to G opens at x = 2, or the goal is x >= 2 itself). Runs without a strategy draw their
// delays; a learner that only took its loop, the edge winning every tie with waiting, looped
// at one instant until the Zeno test stopped learning. Every method learns, and every run
// under the learned strategy reaches the goal.
TEST(LearningEndToEnd, ALearnerWhoseMovesLoopWithoutTimeLetsTimePass)
{
    const auto model = [](const std::string& loop, const std::string& out) {
        return R"(<nta><declaration>clock x; int[0,3] n;</declaration><template><name>P</name>)"
               R"(<location id="l0"><name>L0</name></location><location id="l1"><name>L1</name></location>)"
               R"(<location id="g"><name>G</name></location><init ref="l0"/>)" +
               loop + out + R"(</template><system>system P;</system></nta>)";
    };
    const std::string selfLoop = R"(<transition><source ref="l0"/><target ref="l0"/></transition>)";
    const std::string outAndBack = R"(<transition><source ref="l0"/><target ref="l1"/></transition>)"
                                   R"(<transition><source ref="l1"/><target ref="l0"/></transition>)";
    const std::string toG = R"(<transition><source ref="l0"/><target ref="g"/><label kind="guard">x &gt;= 2)"
                            R"(</label></transition>)";
    struct Case
    {
        const char* name;
        std::string model;
        const char* goal;
    };
    const Case cases[] = {
        {"a self-loop, G opening at x = 2", model(selfLoop, toG), "P.G"},
        {"a self-loop, the goal x >= 2", model(selfLoop, ""), "x >= 2"},
        {"out to L1 and back, G opening at x = 2", model(outAndBack, toG), "P.G"},
    };
    for (const Case& c : cases) {
        for (const char* method : {"0", "1", "2", "3", "4", "5"}) {
            SCOPED_TRACE(std::string(c.name) + ", method " + method);
            const std::string goal = std::string(" : <> ") + c.goal;
            const auto result = run_session(
                set_options(std::string("--seed 1 --learning-method ") + method) + request("newXMLSystem3", c.model) +
                    request("modelCheck", "strategy L = minE(x) [<=10] {} -> {x}" + goal) +
                    request("modelCheck", std::string("Pr[<=10](<> ") + c.goal + ") under L") + quit,
                "", std::chrono::minutes(2));
            const std::vector<std::string> pieces = session_runner::pieces_of(result.output);
            ASSERT_EQ(4u, pieces.size()) << result.output;
            EXPECT_EQ("T", session_runner::field(pieces[2], "status")) << pieces[2];
            EXPECT_NE(pieces[3].find("\"message\":\"(72/72 runs)"), std::string::npos) << pieces[3];
        }
    }
}

// A learner under a safety strategy whose loop takes no time: Q's broadcast self-loop (the
// controller's) comes back to where the run stood, at the same instant, and ties with P's way
// to the goal (every run that reaches G ends with x = 0). Waiting there leads to no move of
// the controller's own: only the opponent's reset of z ends it, which brings the run back to
// the same discrete state, where the learner loops again. A run back at one instant takes
// the move it has not tried there, so every run under the learned strategy reaches G; the
// learner once waited there for ever and answered that no learned strategy reached the goal.
TEST(LearningEndToEnd, ALearnerBackAtOneInstantTriesTheMoveItHasNotTaken)
{
    const std::string model =
        R"(<nta><declaration>clock x, z; broadcast chan b;</declaration><template><name>P</name>)"
        R"(<location id="p0"><name>L0</name><label kind="exponentialrate">1</label></location>)"
        R"(<location id="g"><name>G</name></location><init ref="p0"/><transition><source ref="p0"/>)"
        R"(<target ref="g"/><label kind="guard">z &lt;= 2</label><label kind="assignment">x = 0</label>)"
        R"(</transition></template><template><name>Q</name><location id="q0"><name>L0</name>)"
        R"(<label kind="exponentialrate">1</label></location><location id="bad"><name>Bad</name></location>)"
        R"(<init ref="q0"/><transition><source ref="q0"/><target ref="q0"/>)"
        R"(<label kind="synchronisation">b!</label></transition><transition controllable="false">)"
        R"(<source ref="q0"/><target ref="q0"/><label kind="guard">z &gt;= 1</label>)"
        R"(<label kind="assignment">z = 0</label></transition><transition><source ref="q0"/>)"
        R"(<target ref="bad"/></transition></template><system>system P, Q;</system></nta>)";
    for (const char* seed : {"1", "2", "3", "4", "5", "6"}) {
        for (const char* method : {"0", "1", "2", "3", "4", "5"}) {
            SCOPED_TRACE(std::string("seed ") + seed + ", method " + method);
            expect_learned_under_s_reaches(std::string("--seed ") + seed + " --learning-method " + method +
                                               " --good-runs 10 --total-runs 20 --eval-runs 10 --max-iterations 2"
                                               " --reset-no-better 1 --max-reset-learning 1",
                                           model, "A[] !Q.Bad", "minE(x) [<=10] {} -> {} : <> P.G", "P.G");
        }
    }
}

// Urgency that the opponent's edge brings stops time for the controller too: E's urgent
// broadcast to Bad is refused while x < 5 (Bad's lower bound), yet, enabled, it lets no time
// pass, as the checker counts it. C reaches G only by looping at A three times. A learner that
// listed a wait there (the opponent has an edge) handed the run a delay that time cannot take,
// and the learning stopped at a time-lock beside C's moves: also under a won safety strategy,
// whose zones know nothing of urgency.
TEST(LearningEndToEnd, TheOpponentsUrgentOutputLeavesTheLearnerNoWait)
{
    const std::string model =
        R"(<nta><declaration>clock x; urgent broadcast chan b; int n;</declaration>)"
        R"(<template><name>E</name><location id="e0"><name>L0</name></location><location id="e1"><name>Bad)"
        R"(</name><label kind="invariant">x &gt;= 5</label></location><init ref="e0"/>)"
        R"(<transition controllable="false"><source ref="e0"/><target ref="e1"/>)"
        R"(<label kind="synchronisation">b!</label></transition></template>)"
        R"(<template><name>C</name><location id="a"><name>A</name></location><location id="g"><name>G</name>)"
        R"(</location><init ref="a"/><transition><source ref="a"/><target ref="a"/><label kind="guard">n &lt; 3)"
        R"(</label><label kind="assignment">n = n + 1</label></transition><transition><source ref="a"/>)"
        R"(<target ref="g"/><label kind="guard">n == 3</label></transition></template>)"
        R"(<system>system E, C;</system></nta>)";
    const std::string learning = "minE(n) [<=10] {} -> {} : <> C.G";
    for (const char* seed : {"1", "2", "3"}) {
        for (const char* method : {"0", "1", "2", "3", "4", "5"}) {
            SCOPED_TRACE(std::string("seed ") + seed + ", method " + method);
            const std::string options = std::string("--seed ") + seed + " --learning-method " + method;
            const auto result =
                run_session(set_options(options) + request("newXMLSystem3", model) +
                                request("modelCheck", "E<> x > 0") + request("modelCheck", "strategy L = " + learning) +
                                request("modelCheck", "Pr[<=10](<> C.G) under L") + quit,
                            "", std::chrono::minutes(2));
            const std::vector<std::string> pieces = session_runner::pieces_of(result.output);
            ASSERT_EQ(5u, pieces.size()) << result.output;
            EXPECT_EQ("F", session_runner::field(pieces[2], "status")) << pieces[2];
            EXPECT_EQ("T", session_runner::field(pieces[3], "status")) << pieces[3];
            EXPECT_NE(pieces[4].find("\"message\":\"(72/72 runs)"), std::string::npos) << pieces[4];
            expect_learned_under_s_reaches(options, model, "A[] !E.Bad", learning, "C.G");
        }
    }
}

// A won safety game whose only safe play loops without time: P1 must never take its edge to
// L1, which opens at x = 1 where P1's invariant x <= 1 stops time, and only the opponent's
// edge of P2 resets x. At x = 1 the strategy's one move is P2's loop L0 -> L1 -> L0 (through
// M, urgent or committed, in some rows; its edge out of L0 a broadcast that P0 refuses in
// others), so runs under S that meet x = 1 end "Probably Zeno", and learning under S does
// too: its learner waited in P2.L1 to just short of x = 1, went back to L0, and listed
// nothing where the strategy's wait window was shorter than twice its margin, although the
// strategy opens the loop at that window's end; the run let time pass to x = 1 and stopped
// with a time-lock beside the strategy's move, on about half the seeds in both stores.
std::string zero_time_loop_model(bool three, const std::string& middle, bool broadcast)
{
    const std::string p0 =
        R"(<template><name>P0</name><location id="p0"><name>L0</name><label kind="exponentialrate">1</label>)"
        R"(</location><location id="p1"><name>L1</name><label kind="invariant">x &lt;= 4</label></location>)"
        R"(<init ref="p0"/><transition><source ref="p0"/><target ref="p1"/><label kind="guard">x &gt;= 3 &amp;&amp; )"
        R"(x &lt;= 3</label><label kind="assignment">x = 0</label></transition>)" +
        std::string(broadcast ? R"(<transition controllable="false"><source ref="p0"/><target ref="p0"/>)"
                                R"(<label kind="guard">x &gt;= 3</label><label kind="synchronisation">b?</label>)"
                                R"(</transition>)"
                              : "") +
        "</template>";
    const std::string p1 =
        R"(<template><name>P1</name><location id="q0"><name>L0</name><label kind="invariant">x &lt;= 1</label>)"
        R"(</location><location id="q1"><name>L1</name><label kind="invariant">x &lt;= 1</label></location>)"
        R"(<init ref="q0"/><transition><source ref="q0"/><target ref="q1"/><label kind="guard">x &gt;= 1</label>)"
        R"(</transition><transition controllable="false"><source ref="q1"/><target ref="q0"/></transition></template>)";
    const std::string back = middle.empty() ? R"(<transition><source ref="r1"/><target ref="r0"/></transition>)"
                                            : R"(<transition><source ref="r1"/><target ref="m"/></transition>)"
                                              R"(<transition><source ref="m"/><target ref="r0"/></transition>)";
    const std::string p2 =
        R"(<template><name>P2</name><location id="r0"><name>L0</name><label kind="exponentialrate">1</label>)"
        R"(</location><location id="r1"><name>L1</name><label kind="invariant">x &lt;= 4</label></location>)" +
        (middle.empty() ? "" : R"(<location id="m"><name>M</name><)" + middle + "/></location>") +
        R"(<init ref="r0"/><transition controllable="false"><source ref="r0"/><target ref="r1"/>)"
        R"(<label kind="assignment">x = 0</label></transition><transition><source ref="r0"/><target ref="r1"/>)"
        R"(<label kind="guard">x &gt;= 1</label>)" +
        (broadcast ? R"(<label kind="synchronisation">b!</label>)" : "") +
        R"(</transition><transition><source ref="r1"/><target ref="r1"/><label kind="guard">x &lt;= 0</label>)"
        "</transition>" +
        back + "</template>";
    return std::string("<nta><declaration>clock x;") + (broadcast ? " broadcast chan b;" : "") + "</declaration>" +
           (three ? p0 : "") + p1 + p2 + "<system>system " + (three ? "P0, " : "") + "P1, P2;</system></nta>";
}

// One session per store that solves S and learns under it with each seed in turn (the
// options, given anew, make the checker anew, so S is solved again each time): the reply
// pieces after the model's: those of first, then four a seed (the options, S, the minE and
// the maxE learning).
std::vector<std::string> learned_under_s_each_seed(const std::string& model, const std::string& store,
                                                   const std::string& goal, const std::string& options, int seeds,
                                                   const std::string& first = "")
{
    const std::string learning = "(x) [<=10] {} -> {x} : <> " + goal + " under S";
    std::string session = request("newXMLSystem3", model) + first;
    for (int seed = 1; seed <= seeds; ++seed) {
        session += set_options("--seed " + std::to_string(seed) + " --strategy-store " + store + options) +
                   request("modelCheck", "strategy S = control: A[] !P1.L1") +
                   request("modelCheck", "strategy L = minE" + learning) +
                   request("modelCheck", "strategy M = maxE" + learning);
    }
    const auto result = run_session(session + quit, "", std::chrono::minutes(2));
    EXPECT_EQ(result.exit_code, 0);
    std::vector<std::string> pieces = session_runner::pieces_of(result.output);
    if (!pieces.empty()) {
        pieces.erase(pieces.begin());
    }
    return pieces;
}

// The Zeno test stops learning under S, and runs under S, where S loops at x = 1.
void expect_stopped_where_s_loops(const std::string& reply)
{
    EXPECT_EQ(reply.rfind(R"({"#error":"Probably Zeno behavior)", 0), 0u) << reply;
    EXPECT_NE(reply.find(" P1.L0 "), std::string::npos) << reply;
    EXPECT_NE(reply.find(" x=1\n"), std::string::npos) << reply;
}

// The goal x >= 5 lies beyond P1's invariant: runs under S end only at the bound or in the
// loop, and learning under S ends as they do, in both stores.
TEST(LearningEndToEnd, LearningUnderAStrategyWhoseOnlyPlayLoopsWithoutTimeEndsAsItsRunsDo)
{
    const std::string model = zero_time_loop_model(true, "", false);
    const std::string runs = set_options("--seed 1") + request("modelCheck", "strategy S = control: A[] !P1.L1") +
                             request("modelCheck", "Pr[<=10](<> x >= 5) under S");
    for (const char* store : {"0", "1"}) {
        SCOPED_TRACE(std::string("store ") + store);
        const std::vector<std::string> pieces = learned_under_s_each_seed(model, store, "x >= 5", "", 3, runs);
        // The options, S and the runs; then the options, S, L and M of each seed.
        ASSERT_EQ(3u + 4 * 3, pieces.size());
        EXPECT_EQ("T", session_runner::field(pieces[1], "status")) << pieces[1];
        expect_stopped_where_s_loops(pieces[2]);
        for (size_t seed = 0; seed < 3; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed + 1));
            const size_t at = 3 + 4 * seed;
            EXPECT_EQ("T", session_runner::field(pieces[at + 1], "status")) << pieces[at + 1];
            expect_stopped_where_s_loops(pieces[at + 2]);
            expect_stopped_where_s_loops(pieces[at + 3]);
        }
    }
}

// Where the loop starts (P2 in L1 at x = 1, after S's edge out of L0) is a goal that learning
// under S reaches: every seed and store learns, where the learner stopped with a time-lock on
// every seed before the loop's edge. Also with two processes, with P2 back to L0 through an
// urgent or committed M, and with the loop's edge a broadcast that P0 refuses (its receiving
// guard x >= 3 never holds there).
TEST(LearningEndToEnd, LearningUnderAZeroTimeLoopStrategyReachesWhereTheLoopStarts)
{
    struct Shape
    {
        bool three;
        const char* middle;
        bool broadcast;
    };
    const Shape shapes[] = {
        {true, "", false},         {false, "", false},         {false, "urgent", false}, {false, "committed", false},
        {true, "urgent", false},   {true, "committed", false}, {true, "", true},         {true, "urgent", true},
        {true, "committed", true},
    };
    const std::string small = " --good-runs 10 --total-runs 20 --eval-runs 10 --max-iterations 2"
                              " --reset-no-better 1 --max-reset-learning 1";
    const int seeds = 10;
    for (const Shape& shape : shapes) {
        const std::string model = zero_time_loop_model(shape.three, shape.middle, shape.broadcast);
        for (const char* store : {"0", "1"}) {
            SCOPED_TRACE(std::string(shape.three ? "three" : "two") + " processes, M " +
                         (*shape.middle != 0 ? shape.middle : "none") + (shape.broadcast ? ", broadcast" : "") +
                         ", store " + store);
            const std::vector<std::string> pieces =
                learned_under_s_each_seed(model, store, "P2.L1 && x >= 1", small, seeds);
            ASSERT_EQ(static_cast<size_t>(4 * seeds), pieces.size());
            for (size_t i = 0; i < pieces.size(); ++i) {
                // The options' reply, then S, L and M.
                if (i % 4 != 0) {
                    EXPECT_EQ("T", session_runner::field(pieces[i], "status")) << "seed " << i / 4 + 1 << pieces[i];
                }
            }
        }
    }
}

}  // namespace
}  // namespace learning_e2e_test
