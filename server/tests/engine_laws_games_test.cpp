// The hand-written games of law 6 (engine_laws.h): games whose strategies the engine could
// not play, each played in both stores with what its strategy must avoid (and reach).
#include "server/tests/engine_laws.h"
#include "server/tests/engine_laws_play.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

namespace engine_laws {
namespace {

// The clock and integer names of a hand-written game: the learning query's objective is the
// first clock, and states an error prints are read by them.
struct GameNames
{
    // These names suit the games built by gameXml, which declares x before the caller's own
    // declarations. The order counts, since the first name is the one the learning query takes as
    // its objective, so x has to stay in front. The default lists y as well, although several
    // games, such as those of decision and stillDecision, declare x alone.
    std::vector<std::string> clocks = {"x", "y"};
    // The one integer variable that the hand-written models use is called v, with a range that
    // differs from row to row (int[0,2], int[0,3] or a plain int). Many rows declare no integer at
    // all and still keep this default.
    std::vector<std::string> ints = {"v"};
};

// Hand-written games whose strategies the engine could not play, each with what its
// strategy must avoid (and reach); every store plays each with a seed from 1 to 3.
struct StrategyRow
{
    // Text that a failing case prints ahead of its seed, so it should tell a reader which
    // behaviour of the engine the game exercises and, in short form, how the model looks. It is a
    // plain pointer and owns nothing; the rows point it at string literals, which live as long as
    // the program.
    const char* fault;
    // The rows fill this by position, so their values must follow the order of the members in
    // engine_laws.h: the model, the state to avoid, the state to reach, two numbers, a flag and,
    // in some rows, two strings and a last flag. A row that names a state to reach gives a
    // positive number and 0.95 after it; the others give 0 and 0. A value left out or swapped may
    // still compile, because neighbouring members have similar types.
    Game game;
    // A row that ends after its game gets the defaults x, y and v through the empty braces. The
    // first two rows pass CASE_NAMES instead, because their models are written out whole, with g0,
    // v0 and a local x0 in their processes, and have neither an x nor a v.
    GameNames names{};
};

// The names of the games written as random networks with local clocks (P0.x0 beside g0).
const GameNames CASE_NAMES = {{"g0", "P0.x0", "P1.x0", "P2.x0"}, {"v0"}};

// A model of one clock x with the declarations, the templates and the system line.
std::string gameXml(const std::string& declarations, const std::string& templates, const std::string& system)
{
    // The three texts go in as they are, with no escaping and no added punctuation. Declarations
    // therefore need their own closing semicolons, as in "clock y; int[0,3] v = 3;", the system
    // text must bring the word system and its semicolon, and a comparison inside a label must be
    // written as an XML entity. An empty declarations string leaves a model with the clock x
    // alone. Since x is declared here, a caller that declared it again would clash with it.
    return "<nta><declaration>clock x; " + declarations + "</declaration>" + templates + "<system>" + system +
           "</system></nta>";
}

// A template with its locations and transitions.
std::string templateXml(const std::string& name, const std::string& body)
{
    // The body has to come in the order the callers use: locations, then the init element, then
    // transitions. Location ids are read within their own template, which is why TS and TR of one
    // game can both call their first location l0. The name given here is that of the template, and
    // the system line makes the process from it, as in P = T(), so properties speak of P.Bad and
    // not of T.Bad.
    return "<template><name>" + name + "</name>" + body + "</template>";
}

// P's template TP: L0 (rate 1), from which the transitions given leave, and Bad.
std::string badTemplate(const std::string& transitions)
{
    // The transitions are appended after the init element and must refer to the ids l0 and bad,
    // which are fixed here. Whether Bad can be entered is up to the caller: one row passes just a
    // loop on L0 with a guard, so nothing leads to Bad, while another adds an edge from L0 to Bad
    // that the strategy has to leave alone. L0 has a rate because it has no invariant, and a stay
    // without an upper end needs one to draw a delay.
    return templateXml("TP", R"(
<location id="l0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="bad"><name>Bad</name></location><init ref="l0"/>
)" + transitions);
}

// P starts in D, where time cannot pass, and must pick between two controllable edges without
// guards, one to Good and one to Bad. The kind becomes the name of an XML element, so it has to be
// exactly committed or urgent. The rate is optional because a location that forbids delay has no
// wait to draw from it, and the strategy must choose Good at once in either case. The rows use
// committed without a rate, committed with one, and urgent without one.
std::string decision(const std::string& kind, bool rate)
{
    // The conditional is wrapped in std::string because the literal before it is a bare pointer,
    // and two pointers cannot be added; from there on the whole chain is string concatenation.
    // With kind "urgent" and no rate, D comes out with its name and the urgent element and nothing
    // else. Good and Bad have rates and no edges out, so a run that has made its choice stays
    // there while time goes on.
    return gameXml("",
                   templateXml("T", "<location id=\"d\"><name>D</name>" +
                                        std::string(rate ? "<label kind=\"exponentialrate\">1</label>" : "") + "<" +
                                        kind + "/></location>" + R"(
<location id="g"><name>Good</name><label kind="exponentialrate">1</label></location>
<location id="b"><name>Bad</name><label kind="exponentialrate">1</label></location><init ref="d"/>
<transition><source ref="d"/><target ref="g"/></transition>
<transition><source ref="d"/><target ref="b"/></transition>)"),
                   "P = T(); system P;");
}

// P: L0 (x <= 4) -> L1 (urgent, x <= 1) at x <= 1, from where the strategy takes Good, not
// Bad; the opponent E may move whenever time passes.
std::string stillDecision()
{
    // The edge from L0 does not reset x, so its guard x <= 1 is also what makes the invariant of
    // L1 hold on entry: leaving at x = 0.7 enters L1 at 0.7. If P waits past x = 1 the edge is
    // closed, and L0 then lets x run on to 4 with no other way out. In L1 time stands still, so
    // the choice of Good over Bad must come with no delay, even though the invariant by itself
    // would leave 0.3 to wait. E shares no channel or variable with P and just adds moves of its
    // own between P's.
    return gameXml("",
                   templateXml("T", R"(
<location id="l0"><name>L0</name><label kind="invariant">x &lt;= 4</label></location>
<location id="l1"><name>L1</name><label kind="invariant">x &lt;= 1</label><urgent/></location>
<location id="g"><name>Good</name><label kind="exponentialrate">1</label></location>
<location id="b"><name>Bad</name><label kind="exponentialrate">1</label></location><init ref="l0"/>
<transition><source ref="l0"/><target ref="l1"/><label kind="guard">x &lt;= 1</label></transition>
<transition><source ref="l1"/><target ref="g"/></transition>
<transition><source ref="l1"/><target ref="b"/></transition>)") +
                       templateXml("TE", R"(
<location id="e0"><name>E0</name><label kind="exponentialrate">1</label></location>
<location id="e1"><name>E1</name><label kind="exponentialrate">1</label></location><init ref="e0"/>
<transition controllable="false"><source ref="e0"/><target ref="e1"/></transition>)"),
                   "P = T(); E = TE(); system P, E;");
}

// S: L0 (rate 1) sends on the channel to L1 (rate 1) with the update; R: L0 (rate 1) receives
// it with the guard labels to the location r1 given, controllable or the opponent's. Clocks x, y.
std::string broadcastGame(const std::string& declaration, const std::string& channel, const std::string& update,
                          const std::string& target, const std::string& guard, bool receiverControllable)
{
    // One label serves both locations of S and the first of R, none of which has an invariant to
    // bound the stay. The receiver's second location does not get it: the caller writes that
    // location whole and gives it either a rate or an invariant.
    const std::string rate = R"(<label kind="exponentialrate">1</label>)";
    // The target must be a complete location element with the id r1, since the receiving edge
    // points there, and the guard is a complete label element or empty. The declaration must
    // declare the same channel that is passed by name. A broadcast receiver's guard is tested
    // before the sender's update. With update y = 0 and guard y >= 2, sending at y = 1.5 leaves R
    // in L0, while sending at y = 2.5 takes it along to Bad, although y is 0 afterwards. With
    // update y = 2 and a target bound of y <= 0, the joint move ends in a broken invariant.
    return gameXml(
        "clock y; " + declaration,
        templateXml("TS", R"(<location id="l0"><name>L0</name>)" + rate +
                              R"(</location><location id="l1"><name>L1</name>)" + rate +
                              R"(</location><init ref="l0"/><transition><source ref="l0"/><target ref="l1"/>)"
                              R"(<label kind="synchronisation">)" +
                              channel + R"(!</label><label kind="assignment">)" + update + "</label></transition>") +
            templateXml("TR", R"(<location id="l0"><name>L0</name>)" + rate + "</location>" + target +
                                  R"(<init ref="l0"/><transition)" +
                                  (receiverControllable ? "" : R"( controllable="false")") +
                                  R"(><source ref="l0"/><target ref="r1"/>)" + guard +
                                  R"(<label kind="synchronisation">)" + channel + "?</label></transition>"),
        "S = TS(); R = TR(); system S, R;");
}

// P0: L0 (rate 1) -> target (rate 1); P2: L0 (with label) -b!-> L1 on an urgent broadcast
// channel, enabled at once, or (guarded) once P0's move has set v = 1.
std::string urgentOutput(const std::string& target, const std::string& label, bool guarded = false)
{
    // P0's two locations and P2's L1 share this rate. P2's L0 takes the caller's label in its
    // place, which is either a rate or the invariant x <= 4, so the rows can set how long P2 could
    // stay there if its output were not urgent.
    const std::string rate = R"(<label kind="exponentialrate">1</label>)";
    // No process receives on b, and a broadcast send does not need a receiver, so the output is
    // enabled as soon as its guard holds, and on an urgent channel no time may then pass.
    // Unguarded, that is the case from the start, and a run that has P2 in L0 at x >= 1 has let
    // time go by wrongly. Guarded, v goes from 0 to 1 when P0 moves, and P0 has no way back, so P2
    // can be in L1 only after P0 has left L0. The guard and the assignment must stay in step,
    // since both hang on the same flag.
    return gameXml(
        guarded ? "urgent broadcast chan b; int v = 0;" : "urgent broadcast chan b;",
        templateXml("T0", R"(<location id="l0"><name>L0</name>)" + rate + R"(</location><location id="t"><name>)" +
                              target + "</name>" + rate +
                              R"(</location><init ref="l0"/><transition><source ref="l0"/><target ref="t"/>)" +
                              (guarded ? R"(<label kind="assignment">v = 1</label>)" : "") + "</transition>") +
            templateXml("T2", R"(<location id="l0"><name>L0</name>)" + label +
                                  R"(</location><location id="l1"><name>L1</name>)" + rate +
                                  R"(</location><init ref="l0"/><transition><source ref="l0"/><target ref="l1"/>)" +
                                  (guarded ? R"(<label kind="guard">v == 1</label>)" : "") +
                                  R"(<label kind="synchronisation">b!</label></transition>)"),
        "P0 = T0(); P2 = T2(); system P0, P2;");
}

// P1: L0 (rate 1) -> L1 (urgent, x <= 1); from L1 the opponent's edge to the given location
// (l0: back to L0, l2: on to L2) and the controller's back to L0 at x >= 1 with x = 0.
std::string onlyTheOpponentMoves(const std::string& opponentTarget)
{
    // The argument is a location id, not a name, and goes straight into the target attribute, so
    // it must be l0 or l2. Entering L1 at x = 0.4 stops time there, so the controller's guard x >=
    // 1 cannot become true and the opponent's edge is the one way on; at exactly x = 1 both edges
    // are enabled. The opponent's edge does not reset x, so with l0 the process is back in L0
    // still at 0.4. L2 is part of the model in both uses, but with l0 no edge leads to it.
    return gameXml("",
                   templateXml("T1", R"(
<location id="l0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="l1"><name>L1</name><label kind="invariant">x &lt;= 1</label><urgent/></location>
<location id="l2"><name>L2</name><label kind="exponentialrate">1</label></location><init ref="l0"/>
<transition><source ref="l0"/><target ref="l1"/></transition>
<transition controllable="false"><source ref="l1"/><target ref=")" +
                                         opponentTarget + R"("/></transition>
<transition><source ref="l1"/><target ref="l0"/><label kind="guard">x &gt;= 1</label><label kind="assignment">x = 0</label></transition>)"),
                   "P1 = T1(); system P1;");
}

// A row's position is its test number and, in a short run, also picks its seed, so a row put in
// the middle changes the seeds of those behind it; adding at the end leaves them as they are. The
// table is built during static initialisation and copies CASE_NAMES, which therefore has to be
// defined earlier in this file. Some rows avoid a state no run can be in, such as P.L0 && x < 0,
// as clocks do not go below zero. There the test lies in whether the runs can be played at all.
const std::vector<StrategyRow> STRATEGY_ROWS = {
    {"store 1's runs reached P0.L1: the decision diagrams cut P0's winning region along g0 - x0 = -5, and a "
     "run 1e-14 off the cut lay outside both halves, where the play offered no move",
     {R"(<nta><declaration>clock g0;
int[0,3] v0 = 3;
broadcast chan b0;
broadcast chan b1;</declaration><template><name>P0</name><declaration>clock x0;</declaration><location id="p0l0"><name>L0</name><label kind="invariant">g0 &lt;= 2</label><label kind="exponentialrate">3</label></location><location id="p0l1"><name>L1</name><label kind="invariant">x0 &gt;= 3 &amp;&amp; x0 &lt;= 7</label><label kind="exponentialrate">4 : 2</label></location><init ref="p0l0"/><transition controllable="false"><source ref="p0l0"/><target ref="p0l1"/><label kind="guard">g0 &gt;= 2</label></transition><transition><source ref="p0l0"/><target ref="p0l0"/><label kind="assignment">v0 = 0, g0 = 0</label></transition></template><template><name>P1</name><declaration>clock x0;</declaration><location id="p1l0"><name>L0</name><label kind="invariant">x0 &lt;= 5</label><label kind="exponentialrate">1</label></location><location id="p1l1"><name>L1</name><label kind="invariant">x0 &gt;= 2</label><label kind="exponentialrate">3</label></location><init ref="p1l0"/><transition><source ref="p1l0"/><target ref="p1l1"/><label kind="guard">x0 &gt;= 5</label></transition><transition controllable="false"><source ref="p1l1"/><target ref="p1l1"/><label kind="guard">g0 &gt; 1</label></transition><transition controllable="false"><source ref="p1l1"/><target ref="p1l0"/></transition></template><system>system P0, P1;</system></nta>)",
      "P0.L1", "", 0, 0, false},
     CASE_NAMES},
    {"a game won in every state: store 1's runs stopped as Zeno behaviour, P0's loop drawn ever shorter before "
     "P2's move at g0 = 3; store 0 refused a state whose clocks the model had put on a bound",
     {R"(<nta><declaration>clock g0;
int[0,3] v0 = 1;
broadcast chan b0;
broadcast chan b1;</declaration><template><name>P0</name><declaration>clock x0;</declaration><location id="p0l0"><name>L0</name><label kind="exponentialrate">1</label></location><location id="p0l1"><name>L1</name><urgent/></location><location id="p0l2"><name>L2</name><label kind="exponentialrate">2</label></location><location id="p0l3"><name>L3</name><label kind="invariant">x0 &gt;= 3 &amp;&amp; x0 &lt;= 5</label><label kind="exponentialrate">3</label></location><init ref="p0l0"/><transition><source ref="p0l0"/><target ref="p0l3"/></transition><transition><source ref="p0l0"/><target ref="p0l0"/></transition><transition><source ref="p0l3"/><target ref="p0l0"/></transition></template><template><name>P1</name><declaration>clock x0;</declaration><location id="p1l0"><name>L0</name><label kind="exponentialrate">1</label></location><location id="p1l1"><name>L1</name><committed/></location><location id="p1l2"><name>L2</name><label kind="invariant">x0 &lt;= 6</label><label kind="exponentialrate">3</label></location><location id="p1l3"><name>L3</name><label kind="invariant">x0 &gt;= 3</label><label kind="exponentialrate">3</label></location><init ref="p1l0"/><transition><source ref="p1l0"/><target ref="p1l3"/></transition></template><template><name>P2</name><declaration>clock x0;</declaration><location id="p2l0"><name>L0</name><label kind="invariant">g0 &lt;= 3</label><label kind="exponentialrate">1</label></location><location id="p2l1"><name>L1</name><label kind="exponentialrate">3</label></location><init ref="p2l0"/><transition><source ref="p2l0"/><target ref="p2l0"/><label kind="guard">g0 &gt;= 3</label><label kind="assignment">g0 = 0</label></transition></template><system>system P0, P1, P2;</system></nta>)",
      "P1.L1", "", 0, 0, false},
     CASE_NAMES},
    {"the play crashed when every window of the strategy's edges was empty: P0: L0 (rate 1) -> L1 (x <= 4) "
     "controllable with guard x <= 0, L1 -> L0 the opponent's",
     {gameXml("", templateXml("T", R"(
<location id="l0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="l1"><name>L1</name><label kind="invariant">x &lt;= 4</label></location><init ref="l0"/>
<transition><source ref="l0"/><target ref="l1"/><label kind="guard">x &lt;= 0</label><label kind="assignment">x = 0</label></transition>
<transition controllable="false"><source ref="l1"/><target ref="l0"/><label kind="assignment">x = 0</label></transition>)"),
              "P0 = T(); system P0;"),
      "P0.L0 && x < 0", "", 0, 0, true}},
    {"the play crashed in an urgent location without a way out: P: L0 (rate 1) -> L1 (urgent, x <= 1); Bad",
     {gameXml("", templateXml("T", R"(
<location id="l0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="l1"><name>L1</name><label kind="invariant">x &lt;= 1</label><urgent/></location>
<location id="bad"><name>Bad</name><label kind="exponentialrate">1</label></location><init ref="l0"/>
<transition><source ref="l0"/><target ref="l1"/></transition>)"),
              "P = T(); system P;"),
      "P.Bad", "", 0, 0, true}},
    {"a strategy's wait was drawn in a committed location without rate",
     {decision("committed", false), "P.Bad", "P.Good", 1, 0.95, true}},
    {"a strategy's wait was drawn in a committed location with a rate",
     {decision("committed", true), "P.Bad", "P.Good", 1, 0.95, true}},
    {"a strategy's wait was drawn in an urgent location",
     {decision("urgent", false), "P.Bad", "P.Good", 1, 0.95, true}},
    {"a controllable output that an uncontrollable edge receives belonged to nobody: S: L0 (x <= 2) -b!-> Goal; "
     "R: L0 (x <= 2) -b?-> L1, the opponent's",
     {gameXml("broadcast chan b;",
              templateXml("TS", R"(
<location id="l0"><name>L0</name><label kind="invariant">x &lt;= 2</label></location>
<location id="g"><name>Goal</name></location><init ref="l0"/>
<transition><source ref="l0"/><target ref="g"/><label kind="synchronisation">b!</label></transition>)") +
                  templateXml("TR", R"(
<location id="l0"><name>L0</name><label kind="invariant">x &lt;= 2</label></location>
<location id="l1"><name>L1</name></location><init ref="l0"/>
<transition controllable="false"><source ref="l0"/><target ref="l1"/><label kind="synchronisation">b?</label></transition>)"),
              "S = TS(); R = TR(); system S, R;"),
      "S.L0 && x > 2", "S.Goal", 5, 0.95, true}},
    {"a run under a strategy outran its own event times: the strategy's move came after an invariant's end "
     "and won the race against it",
     {gameXml("int[0,2] v = 0; broadcast chan b;",
              templateXml("P0T", R"(
<location id="P0_0"><name>L0</name><label kind="invariant">x &lt;= 2</label></location>
<location id="P0_1"><name>L1</name><label kind="exponentialrate">1</label></location>
<location id="P0_2"><name>L2</name><urgent/></location><init ref="P0_0"/>
<transition action="a0"><source ref="P0_0"/><target ref="P0_1"/><label kind="guard">x &gt;= 4</label><label kind="synchronisation">b!</label><label kind="assignment">x = 0, v = 0</label></transition>
<transition controllable="false"><source ref="P0_1"/><target ref="P0_2"/><label kind="guard">x &gt;= 2</label></transition>
<transition action="a1"><source ref="P0_1"/><target ref="P0_1"/><label kind="synchronisation">b?</label><label kind="assignment">x = 0</label></transition>)") +
                  templateXml("P1T", R"(
<location id="P1_0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="P1_1"><name>L1</name><label kind="invariant">x &lt;= 3</label></location>
<location id="P1_2"><name>L2</name><label kind="invariant">x &lt;= 1</label></location><init ref="P1_0"/>
<transition action="a2"><source ref="P1_0"/><target ref="P1_1"/><label kind="guard">x &gt;= 1 &amp;&amp; x &lt;= 3</label></transition>
<transition action="a3"><source ref="P1_1"/><target ref="P1_1"/><label kind="guard">x &gt;= 1 &amp;&amp; v &lt;= 1</label><label kind="synchronisation">b!</label></transition>
<transition action="a4"><source ref="P1_2"/><target ref="P1_2"/><label kind="guard">x &gt;= 1</label><label kind="assignment">x = 0</label></transition>
<transition action="a5"><source ref="P1_0"/><target ref="P1_2"/><label kind="assignment">x = 0</label></transition>
<transition action="a6"><source ref="P1_0"/><target ref="P1_0"/><label kind="guard">x &gt;= 4</label><label kind="assignment">x = 0, v = 1</label></transition>
<transition action="a7"><source ref="P1_2"/><target ref="P1_0"/><label kind="guard">x &gt;= 4</label></transition>)"),
              "P0 = P0T(); P1 = P1T(); system P0, P1;"),
      "P0.L1 || P0.L2", "", 0, 0, false}},
    {"runs under the strategy reached what it avoids: a controllable output that a receiver whose guard holds "
     "joins takes the receiver into bad (the solver stepped broadcasts back without the receivers they must "
     "take along): S: L0 (rate 1) -b!-> L1 with y = 0; R: L0 -b?-> Bad with guard y >= 2",
     {broadcastGame("broadcast chan b;", "b", "y = 0",
                    R"(<location id="r1"><name>Bad</name><label kind="exponentialrate">1</label></location>)",
                    R"(<label kind="guard">y &gt;= 2</label>)", true),
      "R.Bad", "", 0, 0, false}},
    // The solver counts a transition into a broken invariant as none; a run fires it and
    // stops with "Reached state with invalid invariant", under a strategy or without one.
    {"the law took a run that the environment's edge stopped at a broken invariant for a fault of the "
     "strategy: P: L0 (rate 1) -> L1 (x <= 1) the opponent's, L0 -> Bad",
     {gameXml("", templateXml("T", R"(
<location id="l0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="l1"><name>L1</name><label kind="invariant">x &lt;= 1</label></location>
<location id="bad"><name>Bad</name><label kind="exponentialrate">1</label></location><init ref="l0"/>
<transition controllable="false"><source ref="l0"/><target ref="l1"/></transition>
<transition><source ref="l0"/><target ref="bad"/></transition>)"),
              "P = T(); system P;"),
      "P.Bad", "", 0, 0, false}},
    {"the law took a run that a controllable output, received by the opponent's edge, stopped at a broken "
     "invariant for a fault of the strategy: S: L0 (rate 1) -c!-> L1 with y = 2; R: L0 -c?-> L1 (y <= 0), "
     "the opponent's",
     {broadcastGame("urgent broadcast chan c;", "c", "y = 2",
                    R"(<location id="r1"><name>L1</name><label kind="invariant">y &lt;= 0</label></location>)", "",
                    false),
      "R.L1", "", 0, 0, false}},
    {"a run stopped at a time-lock beside the strategy's move: asked again after time had passed, where its "
     "move due now had won the race, the strategy chose a later move, and the race run again took the won "
     "move's time for its process's own event, due now: P: L0 (rate 1) -b!-> L1 on an urgent channel, L0 -> L0 "
     "at x >= 1, L1 -> L0",
     {gameXml("urgent broadcast chan b;", templateXml("T", R"(
<location id="l0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="l1"><name>L1</name><label kind="exponentialrate">1</label></location><init ref="l0"/>
<transition><source ref="l0"/><target ref="l1"/><label kind="synchronisation">b!</label></transition>
<transition><source ref="l0"/><target ref="l0"/><label kind="guard">x &gt;= 1</label></transition>
<transition><source ref="l1"/><target ref="l0"/></transition>)"),
              "P = T(); system P;"),
      "P.L0 && x < 0", "", 0, 0, true}},
    {"a run stopped at a time-lock where the strategy could move: the controller's output, the opponent's while "
     "the opponent's edge could receive it, kept the time drawn over that edge's window after the opponent went "
     "elsewhere, and its process came due with nothing to take (network 704): C: L0 (rate 1) -a!-> L0; "
     "E: L0 (rate 1) -a?-> L0 at x >= 1, L0 -> L1 (rate 1), the opponent's",
     {gameXml("broadcast chan a;",
              templateXml("TC", R"(
<location id="c0"><name>L0</name><label kind="exponentialrate">1</label></location><init ref="c0"/>
<transition><source ref="c0"/><target ref="c0"/><label kind="synchronisation">a!</label></transition>)") +
                  templateXml("TE", R"(
<location id="e0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="e1"><name>L1</name><label kind="exponentialrate">1</label></location><init ref="e0"/>
<transition controllable="false"><source ref="e0"/><target ref="e0"/><label kind="guard">x &gt;= 1</label><label kind="synchronisation">a?</label></transition>
<transition controllable="false"><source ref="e0"/><target ref="e1"/></transition>)"),
              "C = TC(); E = TE(); system C, E;"),
      "C.L0 && x < 0", "", 0, 0, true}},
    {"the decision-diagram store waited from x = 0 towards its wait entry (4 <= x) through 3 < x < 4, where the "
     "opponent moves into Bad: C: L0 (rate 1) -> L1 (x <= 3) -> L0 at x >= 3 with x = 0; E: L0 -> Bad at 3 < x < 4, "
     "the opponent's",
     {gameXml("",
              templateXml("TC", R"(
<location id="l0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="l1"><name>L1</name><label kind="invariant">x &lt;= 3</label></location><init ref="l0"/>
<transition><source ref="l0"/><target ref="l1"/></transition>
<transition><source ref="l1"/><target ref="l0"/><label kind="guard">x &gt;= 3</label><label kind="assignment">x = 0</label></transition>)") +
                  templateXml("TE", R"(
<location id="e0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="bad"><name>Bad</name><label kind="exponentialrate">1</label></location><init ref="e0"/>
<transition controllable="false"><source ref="e0"/><target ref="bad"/><label kind="guard">x &gt; 3 &amp;&amp; x &lt; 4</label></transition>)"),
              "C = TC(); E = TE(); system C, E;"),
      "E.Bad", "", 0, 0, true}},
    {"the federation store stopped at a time-lock beside its move: a location with a receiving edge that no one "
     "can fire counted as one that only receives, and the wait ran to the invariant's bound: C: L0 (rate 1) -> L1 "
     "(rate 1), L1 -b?-> L2, L1 -> L0 with x = 0; T: L0 (x <= 1)",
     {gameXml(
          "broadcast chan b;",
          templateXml("TC", R"(
<location id="l0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="l1"><name>L1</name><label kind="exponentialrate">1</label></location>
<location id="l2"><name>L2</name></location><init ref="l0"/>
<transition><source ref="l0"/><target ref="l1"/></transition>
<transition><source ref="l1"/><target ref="l2"/><label kind="synchronisation">b?</label></transition>
<transition><source ref="l1"/><target ref="l0"/><label kind="assignment">x = 0</label></transition>)") +
              templateXml(
                  "TT",
                  R"(<location id="t0"><name>L0</name><label kind="invariant">x &lt;= 1</label></location><init ref="t0"/>)"),
          "C = TC(); T = TT(); system C, T;"),
      "C.L2", "", 0, 0, true}},
    {"the decision-diagram store, which has no wait entry here, took a self-loop under 1 < x < 3 after ever "
     "shorter delays (Zeno behaviour) where waiting is as safe: P: L0 (rate 1) -> L0 at 1 < x < 3; Q: Q0 -> Q1 "
     "(committed) -> Q2 -> Q2",
     {gameXml(
          "",
          badTemplate(
              R"(<transition><source ref="l0"/><target ref="l0"/><label kind="guard">x &gt; 1 &amp;&amp; x &lt; 3</label></transition>)") +
              templateXml("TQ", R"(
<location id="q0"><name>Q0</name><label kind="exponentialrate">1</label></location>
<location id="q1"><name>Q1</name><committed/></location>
<location id="q2"><name>Q2</name><label kind="exponentialrate">1</label></location><init ref="q0"/>
<transition><source ref="q0"/><target ref="q1"/></transition><transition><source ref="q1"/><target ref="q2"/></transition>
<transition><source ref="q2"/><target ref="q2"/></transition>)"),
          "P = TP(); Q = TQ(); system P, Q;"),
      "P.Bad", "", 0, 0, true}},
    // The model loops without time here, whatever S's window says: S moves at once while E
    // sits in its urgent location, and the runs stop in E.L0, where only E's enabled urgent
    // broadcast stops time.
    {"the law took the environment's zero-time loop, through an urgent broadcast and an urgent location, for "
     "Zeno behaviour of the strategy, whose window lets time pass: P: L0 (rate 1) -> L0, L0 -> Bad; E: L0 (rate 1) "
     "-b!-> L1 (urgent) -> L0, the opponent's, on an urgent broadcast channel",
     {gameXml("urgent broadcast chan b;",
              badTemplate(R"(<transition><source ref="l0"/><target ref="l0"/></transition>
<transition><source ref="l0"/><target ref="bad"/></transition>)") +
                  templateXml("TE", R"(
<location id="e0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="e1"><name>L1</name><urgent/></location><init ref="e0"/>
<transition controllable="false"><source ref="e0"/><target ref="e1"/><label kind="synchronisation">b!</label></transition>
<transition controllable="false"><source ref="e1"/><target ref="e0"/></transition>)"),
              "P = TP(); E = TE(); system P, E;"),
      "P.Bad", "", 0, 0, false}},
    {"learning under the strategy of a reachability game listed the wait that its zone allows in an urgent "
     "location, and handed the run the strategy's edge after a delay time cannot take there: a time-lock beside "
     "that edge: P: L0 (x <= 4) -> L1 (urgent, x <= 1) at x <= 1, L1 -> Good, L1 -> Bad; an opponent elsewhere",
     {stillDecision(), "P.Bad", "P.Good", 2, 0.95, false, "", "A<> P.Good"}},
    {"the play waited a drawn delay before its move, an output on an urgent channel enabled at once: runs let "
     "time pass in P2.L0 where the checker under the strategy finds none: P0: L0 (rate 1) -> Bad; P2: L0 (rate 1) "
     "-b!-> L1 on an urgent broadcast channel",
     {urgentOutput("Bad", "<label kind=\"exponentialrate\">1</label>"), "P0.Bad", "", 0, 0, true}},
    {"after its goal P0.L1 a reachability strategy only waited while P2's urgent output, the controller's, was "
     "enabled: runs let time pass there; then, proposing nothing, it stopped them at a time-lock the model does "
     "not have, where a run without a strategy takes the output at once",
     {urgentOutput("L1", "<label kind=\"invariant\">x &lt;= 4</label>"), "P2.L0 && x >= 1", "", 0, 0, true, "",
      "A<> P0.L1", true}},
    {"after its goal P0.L1 (its move sets v = 1) the runs take P2's urgent output, guarded v == 1, at once, where "
     "the checker under the reachability strategy refused every controllable edge the strategy has no entry for: "
     "runs passed through P2.L1, which \"E<> ... under S\" never reached",
     {urgentOutput("L1", "<label kind=\"invariant\">x &lt;= 4</label>", true), "P0.L0 && P2.L1", "", 0, 0, true, "",
      "A<> P0.L1", true}},
    {"the decision-diagram store offered P's loop only until its federation's first member ended (x = 1) and "
     "runs stopped at a time-lock at the bound x = 5 beside the loop: P: L (x <= 5) -> L at x >= 2 with x = 0; "
     "Q: Q0 -> Q1 the opponent's, Q1 -> Q0 at y >= 1 with v = 2",
     {gameXml("clock y; int[0,3] v = 3;",
              templateXml("TP", R"(
<location id="l"><name>L</name><label kind="invariant">x &lt;= 5</label><label kind="exponentialrate">1</label></location>
<location id="bad"><name>Bad</name><label kind="exponentialrate">1</label></location><init ref="l"/>
<transition><source ref="l"/><target ref="l"/><label kind="guard">x &gt;= 2</label><label kind="assignment">x = 0</label></transition>)") +
                  templateXml("TQ", R"(
<location id="q0"><name>Q0</name><label kind="exponentialrate">1</label></location>
<location id="q1"><name>Q1</name><label kind="exponentialrate">3</label></location><init ref="q0"/>
<transition controllable="false"><source ref="q0"/><target ref="q1"/></transition>
<transition><source ref="q1"/><target ref="q0"/><label kind="guard">y &gt;= 1</label><label kind="assignment">v = 2</label></transition>)"),
              "P = TP(); Q = TQ(); system P, Q;"),
      "P.Bad", "", 0, 0, true}},
    {"an output from an urgent location that a receiver guarded y < 5 joins was played by the window of its "
     "transition without the receiver (5 <= y): the play looped round P0's edge without time (Zeno behaviour): "
     "P0: L0 (rate 1) -> L0, L0 -> Bad; P1: L0 (rate 1) -> U (urgent) -b!-> L0; R: R0 -b?-> R1 at y < 5",
     {gameXml("clock y; broadcast chan b;",
              templateXml("T0", R"(
<location id="l0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="bad"><name>Bad</name><label kind="exponentialrate">1</label></location><init ref="l0"/>
<transition><source ref="l0"/><target ref="l0"/></transition>)") +
                  templateXml("T1", R"(
<location id="l0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="u"><name>U</name><urgent/></location><init ref="l0"/>
<transition><source ref="l0"/><target ref="u"/></transition>
<transition><source ref="u"/><target ref="l0"/><label kind="synchronisation">b!</label></transition>)") +
                  templateXml("TR", R"(
<location id="r0"><name>R0</name><label kind="exponentialrate">1</label></location>
<location id="r1"><name>R1</name><label kind="exponentialrate">1</label></location><init ref="r0"/>
<transition><source ref="r0"/><target ref="r1"/><label kind="guard">y &lt; 5</label><label kind="synchronisation">b?</label></transition>)"),
              "P0 = T0(); P1 = T1(); R = TR(); system P0, P1, R;"),
      "P0.Bad", "", 0, 0, true}},
    {"the federation store refused a state it wins where only the opponent can move (P1 in the urgent L1 at "
     "x < 1, where the controller's way back needs x >= 1): \"Strategies only work from winning states.\"; "
     "Büchi objective A[] A<> P1.L0",
     {onlyTheOpponentMoves("l0"), "P1.L2", "", 0, 0, true, "", "A[] A<> P1.L0"}},
    {"the same state under the reachability objective A<> P1.L2, where the opponent's move reaches the goal",
     {onlyTheOpponentMoves("l2"), "P1.L0 && x >= 2", "P1.L2", 10, 0.95, true, "", "A<> P1.L2"}},
};

// One case per row: together the rows play for minutes under the sanitizers, and the test's
// shards share the cases out.
class HandWrittenGame : public ::testing::TestWithParam<size_t>
{
public:
    // GoogleTest calls this once per process, after the last case of the suite that this process
    // runs. With the cases shared out over shards, each shard prints for its own part and no
    // process sees the whole table. The function must be static and have this exact name, or the
    // framework would call the empty one of the base class instead.
    static void TearDownTestSuite() { printStrategyCoverage(); }
};

// A case passes when playInBothStores reports no violation for any seed it plays. The body
// collects the reports into one text per seed and does not stop at the first, so a failure shows
// what went wrong in both stores together.
TEST_P(HandWrittenGame, StrategiesArePlayed)
{
    // The parameter is the row's index and not the row, which keeps the printed parameter a short
    // number and lets the seed be worked out from it. It runs from 0 to one less than the number
    // of rows, so the lookup below stays inside the table.
    const size_t r = GetParam();
    // A reference is enough here, since the table is constant and lives until the program ends,
    // and it spares copying a model's long XML text.
    const StrategyRow& row = STRATEGY_ROWS[r];
    // The network serves here as a carrier of names: its clock and integer names are set and its
    // other members keep their initial values. The model that is played comes from row.game, so
    // nothing in this object has to match the model's processes or edges.
    RandomNetwork names;
    // The order is kept in the copy, so a row's first clock remains the objective of the learning
    // query: x by default, g0 for the rows with CASE_NAMES.
    names.clockNames = row.names.clocks;
    // This has to be set along with the clocks, because a row with CASE_NAMES declares v0 and
    // would otherwise have its states read without that variable's name.
    names.intNames = row.names.ints;
    // The short run plays each row with one of the seeds 1 to 3 in turn; a long run
    // (TOLMAR_LAW_SEEDS set, as scripts/engine-laws sets it) plays each with all three.
    const bool everySeed = std::getenv("TOLMAR_LAW_SEEDS") != nullptr;
    // The presence of the variable is what counts, not its content, so TOLMAR_LAW_SEEDS=0 also
    // asks for the long run. The loop goes through the same three seeds in both modes and leaves
    // the choice to the test in its body, so a seed named in a failure means the same in a short
    // run and a long one.
    for (unsigned seed = 1; seed <= 3; ++seed) {
        // In a short run exactly one seed gets past this line: row 0 plays seed 1, row 1 seed 2,
        // row 2 seed 3, and row 3 starts again with 1 + 3 % 3 = 1. Neighbouring rows thus differ
        // in seed, and a given row plays the same one on each run as long as its index stays the
        // same.
        if (!everySeed && seed != 1 + r % 3) continue;
        // Declared inside the loop so that it starts empty for each seed; otherwise the violations
        // of seed 1 would also fail seeds 2 and 3 and be printed under their numbers.
        std::string found;
        // Each violation becomes an indented line of its own below the heading with the fault and
        // the seed. An empty result leaves the text empty, and that is what the check below takes
        // as success.
        for (const Violation& v : playInBothStores(seed, row.game, names)) found += "  " + v.what + "\n";
        // EXPECT_TRUE records the failure and lets the loop go on, so a long run still plays the
        // remaining seeds after one has failed, where ASSERT_TRUE would end the case. The text
        // behind it is printed on failure alone, and its seed together with the row's index is
        // what is needed to play the same case again.
        EXPECT_TRUE(found.empty()) << row.fault << ", seed " << seed << ":\n" << found;
    }
}

// The range leaves out its end, so the indices are 0 to size() - 1, and a new row gets its case
// without a change here. The type is spelled out because 0 is an int and size() is not, and the
// values must match the size_t that the fixture takes as its parameter. The test names end in the
// index, as in EngineLaws/HandWrittenGame.StrategiesArePlayed/0, so a filter can pick out a single
// row.
INSTANTIATE_TEST_SUITE_P(EngineLaws, HandWrittenGame, ::testing::Range<size_t>(0, STRATEGY_ROWS.size()));

}  // namespace
}  // namespace engine_laws
