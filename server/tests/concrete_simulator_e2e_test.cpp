// End to end: the concrete simulator commands through the real tolmar-server.
#include "session_runner.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using session_runner::ask;
using session_runner::object_request;
using session_runner::outcome;
using session_runner::request;
using session_runner::run_session;

// Runs sessions against a real server process and checks its replies to the concrete state
// commands, as whole strings or as numbers read out of them. Most tests join a session in advance,
// a model upload, then commands, then quit, and split the output into replies afterwards; the test
// of random steps keeps one process open and asks it in turn. The request helpers paste in a
// state, so a step starts from the state it names and not from the reply before it.
const std::string quit = request("quit", "");

// int n = 0; clock x; P in A (invariant and kind given) with an edge to B guarded by x >= 2
// that sets n to 1.
std::string model_c(const std::string& invariant = "x &lt;= 5", const std::string& kind = "",
                    const std::string& declaration = "int n = 0; clock x;")
{
    // The arguments go into the XML as they are, so comparison signs must arrive already escaped,
    // as in the default invariant. An empty invariant or kind leaves its whole element out. The
    // order of the locations matters: states in the tests name A as 0 and B as 1.
    return "<nta><declaration>" + declaration +
           "</declaration><template><name>P</name><location id='a'><name>A</name>" +
           (invariant.empty() ? "" : "<label kind='invariant'>" + invariant + "</label>") +
           (kind.empty() ? "" : "<" + kind + "/>") +
           "</location><location id='b'><name>B</name></location><init ref='a'/><transition><source ref='a'/>"
           "<target ref='b'/><label kind='guard'>x &gt;= 2</label><label kind='assignment'>n = 1</label>"
           "</transition></template><system>system P;</system></nta>";
}

// Splits at line breaks and drops them; a last line without a break still counts. Element 0 is the
// json greeting, so after one model upload replies[1] answers the upload and replies[2] the first
// command.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

TEST(ConcreteSimulatorEndToEnd, WithoutAModelTheServerEnds)
{
    const outcome result = run_session(request("concreteGetInitial", "") + request("getVersion", ""));
    EXPECT_EQ("json\n{\"#error\":\"Model Checker requested when not initialized\"}", result.output);
    EXPECT_EQ(1, result.exit_code);
}

TEST(ConcreteSimulatorEndToEnd, TheInitialStateWithTheDelayItsInvariantsAllow)
{
    const std::string initial = request("concreteGetInitial", "");
    const outcome result =
        run_session(request("newXMLSystem3", model_c()) + initial + request("newXMLSystem3", model_c("x &lt; 5")) +
                    initial + request("newXMLSystem3", model_c("x &lt;= 5", "committed")) + initial +
                    request("newXMLSystem3", model_c("")) + initial + quit);
    // The model declares one clock but the list has three values: #t(0), #time and x, in the order
    // in which the horizon test finds their series.
    const std::string state =
        R"({"res":"ok","info":{"locs":[0],"vars":[0],"fpvars":[],"clocks":[0.000000000000000000e+00,)"
        R"(0.000000000000000000e+00,0.000000000000000000e+00],)";
    const std::vector<std::string> replies = lines(result.output);
    ASSERT_EQ(9u, replies.size()) << result.output;
    EXPECT_EQ(state + R"("lim":{"max":5.000000000000000000e+00,"strict":false}}})", replies[2]);
    EXPECT_EQ(state + R"("lim":{"max":5.000000000000000000e+00,"strict":true}}})", replies[4]);
    // No time passes in a committed location, so the limit is 0 in spite of x <= 5, and not strict
    // because a delay of exactly 0 is allowed.
    EXPECT_EQ(state + R"("lim":{"max":0.000000000000000000e+00,"strict":false}}})", replies[6]);
    // Without an invariant the limit is the largest finite double with the strict flag set, not
    // the token Infinity.
    EXPECT_EQ(state + R"("lim":{"max":1.797693134862315708e+308,"strict":true}}})", replies[8]);
    EXPECT_EQ(0, result.exit_code);
}

TEST(ConcreteSimulatorEndToEnd, AnUndefinedInitialStateIsLocatedInTheModel)
{
    const outcome result = run_session(request("newXMLSystem3", model_c("x &lt;= 0", "", "int n; clock x = 1;")) +
                                       request("concreteGetInitial", "") + request("getVersion", "") + quit);
    const std::string reply = R"({"res":"error","info":{"path":"/nta/template[1]/location[1]/label[1]",)";
    // The line break in the search text makes the error start a line. The searches below begin at
    // this position, so an ok given earlier to the model upload cannot count as the answer to
    // getVersion.
    const std::size_t at = result.output.find("\n" + reply);
    ASSERT_NE(std::string::npos, at) << result.output;
    EXPECT_NE(std::string::npos, result.output.find(R"("msg":"$The_initial_state_is_not_defined")", at));
    EXPECT_NE(std::string::npos, result.output.find("\"res\":\"ok\"", at)) << "the server goes on";
    EXPECT_EQ(0, result.exit_code);
}

// The initial state of model_c() as "concreteGetInitial" gives it (S0), and the same state in B.
const std::string s0 =
    R"({"locs":[0],"vars":[0],"fpvars":[],"clocks":[0.000000000000000000e+00,0.000000000000000000e+00,)"
    R"(0.000000000000000000e+00],"lim":{"max":5.000000000000000000e+00,"strict":false}})";
// The clocks are plain 0, which the reader takes as well as the long form in s0. No edge leaves B,
// which the test of random steps uses to get a deadlock.
const std::string in_b =
    R"({"locs":[1],"vars":[0],"fpvars":[],"clocks":[0,0,0],"lim":{"max":1.797693134862315708e+308,"strict":true}})";
// The edge from A to B.
const std::string edge = R"([{"parts":[{"procnum":0,"eid":0,"sel_vals":[]}]}])";

std::string successor(const std::string& delay, const std::string& edges)
{
    return object_request("concreteGetSuccessor",
                          R"({"state":)" + s0 + R"(,"delay":)" + delay + R"(,"edges":)" + edges + R"(,"interval":10})");
}

std::string random_step(const std::string& state, int semantics)
{
    return object_request("concreteGetRandom", R"({"state":)" + state + R"(,"semantics":)" + std::to_string(semantics) +
                                                   R"(,"horizon":10})");
}

// h is text so that the bare token Infinity can be sent, which std::to_string would not produce
// for a double.
std::string horizon(const std::string& state, const std::string& h)
{
    return object_request("concreteGetHorizon", R"({"state":)" + state + R"(,"horizon":)" + h + "}");
}

// The number after "key": in text, from position at on.
double number_after(const std::string& text, const std::string& key, std::size_t at = 0)
{
    const std::size_t found = text.find("\"" + key + "\":", at);
    EXPECT_NE(std::string::npos, found) << key << " in " << text;
    // The 3 skips the two quotes and the colon: with key x found at 10, the number starts at 10 +
    // 1 + 3 = 14. A missing key records a failure and gives 0 instead of reading at a meaningless
    // offset.
    return found == std::string::npos ? 0 : std::strtod(text.c_str() + found + key.size() + 3, nullptr);
}

// The points of the series titled title in a horizon reply.
std::vector<std::pair<double, double>> points_of(const std::string& reply, const std::string& title)
{
    std::vector<std::pair<double, double>> result;
    // The closing quote keeps x from matching a longer title that starts with x. When the title is
    // missing, begin and the searches from it are npos, so the loop does not start and the result
    // is empty.
    const std::size_t begin = reply.find("{\"title\":\"" + title + "\"");
    EXPECT_NE(std::string::npos, begin) << title;
    const std::size_t end = reply.find("]}", begin);
    // The first ]} behind the title closes this series, since its points hold no brackets. The
    // test against end therefore keeps the points of the next series out, and npos ends the loop
    // as well.
    for (std::size_t at = reply.find("{\"x\":", begin); at < end; at = reply.find("{\"x\":", at + 1)) {
        result.emplace_back(number_after(reply, "x", at), number_after(reply, "y", at));
    }
    return result;
}

TEST(ConcreteSimulatorEndToEnd, EachSimulatorCommandNeedsAModel)
{
    // Each command gets a process of its own, because the refusal ends the process and a second
    // command would get no answer.
    for (const std::string& command : {successor("0", "[]"), random_step(s0, 0), horizon(s0, "1")}) {
        const outcome result = run_session(command + request("getVersion", ""));
        EXPECT_EQ("json\n{\"#error\":\"Model Checker requested when not initialized\"}", result.output);
        EXPECT_EQ(1, result.exit_code);
    }
}

TEST(ConcreteSimulatorEndToEnd, TheSuccessorAfterAChosenDelayAndTransition)
{
    const outcome result =
        run_session(request("newXMLSystem3", model_c()) + successor("0", "[]") + successor("3", edge) +
                    successor("1", edge) + successor("-1", edge) + successor("0", "[]") + successor("6", edge) + quit);
    const std::vector<std::string> replies = lines(result.output);
    // The error object ends without a line break: the reply after it shares its line.
    ASSERT_EQ(7u, replies.size()) << result.output;
    // From s0 the guard x >= 2 opens the edge at a delay of 2 and the invariant x <= 5 closes it
    // at 5, which gives both the range and maxDelay.
    const std::string listed = R"({"res":"ok","info":{"state":)" + s0 + R"(,"transitions":[{"edges":)" + edge +
                               R"(,"ranges":[{"start":2.000000000000000000e+00,"finish":5.000000000000000000e+00}]}],)"
                               R"("maxDelay":5.000000000000000000e+00,"gantt":[]}})";
    EXPECT_EQ(listed, replies[2]);
    // After a delay of 3, #time and x are both 3 while the first clock stays at 0, and the edge
    // has set n to 1. Having no bound shows in two forms within one reply: the largest double in
    // lim, the bare Infinity in maxDelay.
    EXPECT_EQ(R"({"res":"ok","info":{"state":{"locs":[1],"vars":[1],"fpvars":[],"clocks":[0.000000000000000000e+00,)"
              R"(3.000000000000000000e+00,3.000000000000000000e+00],"lim":{"max":1.797693134862315708e+308,)"
              R"("strict":true}},"transitions":[],"maxDelay":Infinity,"gantt":[]}})",
              replies[3]);
    EXPECT_NE(std::string::npos, replies[4].find(R"("msg":"Clock guard not satisfied")")) << replies[4];
    EXPECT_EQ(0u, replies[4].find(R"({"res":"error",)")) << replies[4];
    // A negative delay is refused; the server goes on as before.
    EXPECT_EQ(R"({"#error":"Invalid delay: Cannot be negative"})" + listed, replies[5]);
    // A delay of 6 would take x past A's invariant x <= 5: refused at the invariant.
    EXPECT_EQ(0u, replies[6].find(R"({"res":"error",)")) << replies[6];
    EXPECT_NE(std::string::npos, replies[6].find(R"("msg":"Reached state with invalid invariant")")) << replies[6];
    EXPECT_EQ(0, result.exit_code);
}

TEST(ConcreteSimulatorEndToEnd, RandomStepsUnderBothSemantics)
{
    child_process server({session_runner::server_path()});
    server.read_output_until("json\n");
    ask(server, request("newXMLSystem3", model_c()));
    const std::string head = R"({"res":"ok","info":{"edges":)" + edge + R"(,"delay":)";
    const int draws = 1000;
    double sum = 0;
    for (int k = 0; k < draws; ++k) {
        const std::string reply = ask(server, random_step(s0, 0));
        ASSERT_EQ(0u, reply.find(head)) << reply;
        const double delay = number_after(reply, "delay");
        // Guard and invariant leave the delays from 2 to 5. Semantics 0 excludes the upper end;
        // semantics 1, further down, admits it.
        ASSERT_LE(2.0, delay) << reply;
        ASSERT_LT(delay, 5.0) << reply;
        sum += delay;
    }
    // Five standard deviations of the mean of 1000 uniform draws over [2, 5) is 0.14.
    EXPECT_NEAR(3.5, sum / draws, 0.15);
    for (int k = 0; k < 100; ++k) {
        const std::string reply = ask(server, random_step(s0, 1));
        ASSERT_EQ(0u, reply.find(head)) << reply;
        const double delay = number_after(reply, "delay");
        ASSERT_LE(2.0, delay) << reply;
        ASSERT_LE(delay, 5.0) << reply;
    }
    // The refusal of semantics 2 ends without a line break, so the two requests are sent together
    // and their replies compared as one text.
    EXPECT_EQ(R"({"#error":"Unknown random semantics selected"})"
              R"({"res":"error","info":{"path":"","begln":0,"begcol":0,"endln":0,"endcol":0,)"
              R"("msg":"Deadlock: There are no outgoing transitions to choose from","ctx":""}})",
              ask(server, random_step(s0, 2) + random_step(in_b, 0)));
    session_runner::quit_cleanly(server);
}

TEST(ConcreteSimulatorEndToEnd, TheValuesOverTimeUpToAHorizon)
{
    // x <= 5 holds A: a horizon of 10 would take x past it and is refused at the invariant.
    const outcome result = run_session(request("newXMLSystem3", model_c()) + horizon(s0, "Infinity") +
                                       horizon(s0, "-1") + horizon(s0, "10") + horizon(s0, "5") + quit);
    const std::vector<std::string> replies = lines(result.output);
    // Five requests before quit give three lines after the greeting: the two refusals have no line
    // break and share replies[2] with the answer to horizon 10.
    ASSERT_EQ(4u, replies.size()) << result.output;
    const std::string refusals =
        R"({"#error":"Invalid horizon: Cannot be infinite or NaN"}{"#error":"Invalid horizon: Cannot be negative"})";
    EXPECT_EQ(0u, replies[2].find(refusals + R"({"res":"error",)")) << replies[2];
    EXPECT_NE(std::string::npos, replies[2].find(R"("msg":"Reached state with invalid invariant")")) << replies[2];
    const std::string& series = replies[3];
    // The delimiter j is needed because #t(0) is followed by a quote, and a closing parenthesis
    // before a quote would end a plain raw string.
    ASSERT_EQ(0u, series.find(R"j({"res":"ok","info":[{"title":"#t(0)","type":"pl","color":"red",)j")) << series;
    std::vector<std::string> titles;
    for (std::size_t at = series.find("\"title\":\""); at != std::string::npos;
         at = series.find("\"title\":\"", at + 1)) {
        // 9 is the length of the quoted key, the colon and the quote that opens the value. For at
        // = 10 and the title x, the value starts at 19, its closing quote is at 20, and the length
        // is 20 - 9 - 10 = 1.
        titles.push_back(series.substr(at + 9, series.find('"', at + 9) - at - 9));
    }
    EXPECT_EQ((std::vector<std::string>{"#t(0)", "#time", "x", "n"}), titles);
    // x grows at rate 1, so the two ends of the run, (0, 0) and (5, 5), describe it. The horizon 5
    // just meets the invariant x <= 5, which still allows it.
    EXPECT_NE(
        std::string::npos,
        series.find(R"({"title":"x","type":"pl","color":"red","points":[{"x":0.000000000000000000e+00,)"
                    R"("y":0.000000000000000000e+00},{"x":5.000000000000000000e+00,"y":5.000000000000000000e+00}]})"))
        << series;
    EXPECT_EQ(series.size() - 2, series.rfind("]}")) << "the reply ends with the series array";
}

// A fault of a later edge belongs to taking that edge. P moves from L0 (x <= 1) to L1
// (x <= 3), and from L1 to L2 once x >= 2, where the edge or its target fails with an index
// out of range (i = 5 into int a[2]): in its update, in a function that takes the cell by
// reference, or in L2's invariant. The move to L1 is taken and lists the faulty edge where its
// guard holds; taking that edge reports the fault at its place; random steps and runs reach L1.
TEST(ConcreteSimulatorEndToEnd, AFaultOfALaterEdgeIsReportedWhenThatEdgeIsTaken)
{
    // The extra declaration comes after the shared ones and in these cases adds a function at
    // most, no variable. The values of a[0], a[1] and i thus keep their places, and one state text
    // fits all three models.
    const auto model = [](const std::string& declaration, const std::string& update, const std::string& l2_invariant) {
        const auto invariant = [](const std::string& text) {
            return text.empty() ? "" : "<label kind='invariant'>" + text + "</label>";
        };
        return "<nta><declaration>int a[2]; int i = 5; clock x;" + declaration +
               "</declaration><template><name>P</name><location id='l0'><name>L0</name>" + invariant("x &lt;= 1") +
               "</location><location id='l1'><name>L1</name>" + invariant("x &lt;= 3") +
               "</location><location id='l2'><name>L2</name>" + invariant(l2_invariant) +
               "</location><init ref='l0'/><transition><source ref='l0'/><target ref='l1'/></transition>"
               "<transition><source ref='l1'/><target ref='l2'/><label kind='guard'>x &gt;= 2</label>" +
               (update.empty() ? "" : "<label kind='assignment'>" + update + "</label>") +
               "</transition></template><system>system P;</system></nta>";
    };
    // Labels are counted within their element: the guard is label[1] of the second transition, so
    // the update is label[2], while L2's invariant is the only label of the third location.
    const struct
    {
        const char* name;
        std::string model;
        const char* place;  // the path of the fault
    } cases[] = {
        {"an update", model("", "a[i] = 1", ""), "/nta/template[1]/transition[2]/label[2]"},
        {"a function's reference parameter", model("void set(int &amp;cell) { cell = 1; }", "set(a[i])", ""),
         "/nta/template[1]/transition[2]/label[2]"},
        {"the target's invariant", model("", "", "x &lt;= a[i]"), "/nta/template[1]/location[3]/label[1]"},
    };
    // Hides the s0 of the whole file, so the random steps below start from this state too. Its
    // variables are the two cells of a and then i.
    const std::string s0 = R"({"locs":[0],"vars":[0,0,5],"fpvars":[],"clocks":[0,0,0],)"
                           R"("lim":{"max":1.000000000000000000e+00,"strict":false}})";
    const std::string to_l1 = R"([{"parts":[{"procnum":0,"eid":0,"sel_vals":[]}]}])";
    const std::string to_l2 = R"([{"parts":[{"procnum":0,"eid":1,"sel_vals":[]}]}])";
    const auto step = [](const std::string& state, const std::string& delay, const std::string& edges) {
        return object_request("concreteGetSuccessor", R"({"state":)" + state + R"(,"delay":)" + delay + R"(,"edges":)" +
                                                          edges + R"(,"interval":10})");
    };
    // At x = 0.5 in L1: the edge to L2 from delay 1.5 (x = 2) to 2.5 (x = 3, L1's bound).
    const std::string in_l1 =
        R"({"locs":[1],"vars":[0,0,5],"fpvars":[],"clocks":[0.000000000000000000e+00,5.000000000000000000e-01,)"
        R"(5.000000000000000000e-01],"lim":{"max":2.500000000000000000e+00,"strict":false}})";
    const std::string moved = R"({"res":"ok","info":{"state":)" + in_l1 + R"(,"transitions":[{"edges":)" + to_l2 +
                              R"(,"ranges":[{"start":1.500000000000000000e+00,"finish":2.500000000000000000e+00}]}],)"
                              R"("maxDelay":2.500000000000000000e+00,"gantt":[]}})";
    for (const auto& c : cases) {
        // The replies are taken by index, so the order of the requests matters: 0 is the upload, 1
        // and 2 the two steps, 3 and 4 the random steps, 5 the probability query and 6 the
        // simulation. The greeting is not among these pieces, unlike in the result of lines.
        const outcome result =
            run_session(request("newXMLSystem3", c.model) + step(s0, "0.5", to_l1) + step(in_l1, "2", to_l2) +
                        random_step(s0, 0) + random_step(s0, 1) + request("modelCheck", "Pr[<=10; 200](<> P.L1)") +
                        request("modelCheck", "simulate [<=10; 1] {x}") + quit);
        const std::vector<std::string> replies = session_runner::pieces_of(result.output);
        ASSERT_EQ(7u, replies.size()) << c.name << ": " << result.output;
        EXPECT_EQ(moved, replies[1]) << c.name;
        const std::string fault = R"({"res":"error","info":{"path":")" + std::string(c.place) + R"(",)";
        // The delay of 2 takes x from 0.5 to 2.5, where the guard x >= 2 and L1's bound x <= 3
        // both hold, so the index is what stops the step.
        EXPECT_EQ(0u, replies[2].find(fault)) << c.name << ": " << replies[2];
        EXPECT_NE(std::string::npos, replies[2].find("out of range")) << c.name << ": " << replies[2];
        for (const std::size_t k : {3, 4}) {
            EXPECT_EQ(0u, replies[k].find(R"({"res":"ok","info":{"edges":)" + to_l1 + R"(,"delay":)"))
                << c.name << ": " << replies[k];
        }
        // L0's bound x <= 1 sends a run to L1 within the first time unit, far inside the bound of
        // 10, so the 200 runs satisfy the query before the edge to L2 matters.
        EXPECT_NE(std::string::npos, replies[5].find(R"("status":"T","message":"(200/200 runs))"))
            << c.name << ": " << replies[5];
        // A run goes on from L1 and takes the faulty edge.
        EXPECT_EQ(0u, replies[6].find(fault)) << c.name << ": " << replies[6];
        EXPECT_EQ(0, result.exit_code) << c.name;
    }
}

TEST(ConcreteSimulatorEndToEnd, AHorizonRunIntegratesAClockThatDecays)
{
    // x' == -x from x = 1.
    const std::string model =
        "<nta><declaration>clock x = 1;</declaration><template><name>P</name><location id='a'><name>A</name>"
        "<label kind='invariant'>x' == -x</label></location><init ref='a'/></template><system>system P;</system></nta>";
    const std::string state =
        R"({"locs":[0],"vars":[],"fpvars":[],"clocks":[0,0,1],"lim":{"max":1.797693134862315708e+308,"strict":true}})";
    const outcome result = run_session(request("newXMLSystem3", model) + horizon(state, "1") + quit);
    const std::vector<std::string> replies = lines(result.output);
    ASSERT_EQ(3u, replies.size()) << result.output;
    const std::vector<std::pair<double, double>> x = points_of(replies[2], "x");
    // How many points the run gives is left open: the ends and the direction are checked. Two
    // points at least are needed, since front and back would otherwise be undefined or the same
    // point.
    ASSERT_GE(x.size(), 2u) << replies[2];
    EXPECT_EQ(std::make_pair(0.0, 1.0), x.front());
    EXPECT_EQ(1.0, x.back().first);
    // x(1) = e^-1, within the default truncation error and well within a thousandth.
    EXPECT_NEAR(std::exp(-1.0), x.back().second, 1e-3);
    // The comparison is strict, so a point repeated with the same value would fail as well as a
    // rise.
    for (std::size_t k = 1; k < x.size(); ++k) {
        EXPECT_LT(x[k].second, x[k - 1].second) << "falling";
    }
}

}  // namespace
