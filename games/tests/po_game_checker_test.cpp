// Partially observable control queries through the game checker, with the session's registry
// and waiting lists: verdicts and strategy texts of the fixture games, a query without a
// strategy, the refusals, games whose answer depends on how zones are widened (the
// global-time clock left free, clocks widened only above their maximal constants), and games
// that a plain search for their deciding states settles.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>

#include "games/po_set_graph.h"
#include "games/po_strategy.h"
#include "games/tests/game_checker_fixture.h"
#include "model/concrete_state.h"
#include "model/exceptions.h"

namespace {

using games_testing::GameSession;
using CheckerAccess = games_testing::ZarnModelCheckerAccess;
using games_testing::letter;

std::string modelPath(const std::string& name)
{
    return GameSession::modelFile("tests/models/" + name);
}

// Each query asked of the model on a fresh session.
void expectVerdicts(const std::string& xml, std::initializer_list<const char*> queries, char verdict)
{
    for (const char* query : queries) {
        GameSession session;
        session.loadXmlText(xml);
        EXPECT_EQ(letter(*session.run(query)), verdict) << query << "\n" << xml;
    }
}

std::string strategyText(GameSession& session)
{
    std::ostringstream out;
    if (CheckerAccess::poStrategy(*session.checker) != nullptr)
        CheckerAccess::poStrategy(*session.checker)->printResult(out);
    return out.str();
}

TEST(POGameChecker, VerdictsAndStrategyTexts)
{
    struct Case
    {
        const char* model;
        const char* query;
        char verdict;
        const char* text;  // null: not compared
    };
    const Case cases[] = {
        {"po_choice.xml", "{ P.A } control: A<> P.Goal", 'T',
         "Displaying the strategies to win:\n\n"
         "Node n° 0\n  ==> right\n    ++ (  P.A  )\n    GOTO 1\n    ++ (  P.Goal  )\n    GOTO 2\n\n"
         "Node n° 1\n  ==> left\n    ++ (  P.Goal  )\n    -- (  P.A  )\n    GOTO 2\n\n"
         "Node n° 2\n  Observations: P.Goal  \n  End Of Strategy\n\n"},
        {"po_choice.xml", "{ P.Init } control: A<> P.Goal", 'F',
         "Displaying strategies that you can't win:\n\nNode n° 0\n  ==> delay\n    -- (  P.Init  )\n    GOTO 1\n\n"
         "Node n° 1\n  Observations: \n  End Of Strategy\n\n"},
        {"po_choice.xml", "{ P.A } control: A[] !P.Bad", 'T',
         "Displaying the strategies to not lose:\n\nNode n° 0\n  ==> delay\n    ++ (  P.A  )\n    GOTO 1\n\n"
         "Node n° 1\n  ==> left\n    -- (  P.A  )\n    GOTO 2\n\nNode n° 2\n  Observations: \n  End Of Strategy\n\n"},
        {"po_wait.xml", "{ P.Init } control: A<> P.Goal", 'T',
         "Displaying the strategies to win:\n\nNode n° 0\n  ==> go\n    ++ (  P.Goal  )\n    -- (  P.Init  )\n"
         "    GOTO 1\n\nNode n° 1\n  Observations: P.Goal  \n  End Of Strategy\n\n"},
        {"po_timing.xml", "{ x >= 2 } control: A<> P.Goal", 'T', nullptr},
        {"po_timing.xml", "{ P.Init } control: A<> P.Goal", 'F', nullptr},
        // Until and weak until: Bad is never passed through on the way to Goal.
        {"po_choice.xml", "{ P.A } control: A[ !P.Bad U P.Goal ]", 'T', nullptr},
        {"po_choice.xml", "{ P.Init } control: A[ !P.Bad W P.Goal ]", 'T', nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + ": " + c.query);
        GameSession session;
        session.loadFile(modelPath(c.model));
        EXPECT_EQ(letter(*session.run(c.query)), c.verdict);
        if (c.text != nullptr) {
            EXPECT_EQ(strategyText(session), c.text);
        }
    }
}

// --generate-strategy -1: the same verdict, no strategy. A partially observable query never
// replaces the strategy of the last won control game.
TEST(POGameChecker, WithoutAStrategyTheVerdictStays)
{
    Options options;
    options.generateStrategy = StrategyGeneration::NONE;
    GameSession session;
    session.loadFile(modelPath("po_choice.xml"), options);
    EXPECT_EQ(letter(*session.run("{ P.A } control: A[] !P.Bad")), 'T');
    EXPECT_EQ(CheckerAccess::poStrategy(*session.checker), nullptr);

    GameSession kept;
    kept.loadFile(modelPath("po_choice.xml"));
    EXPECT_EQ(letter(*kept.run("control: A<> P.Goal")), 'T');
    const auto strategy = CheckerAccess::lastStrategy(*kept.checker);
    ASSERT_NE(strategy, nullptr);
    EXPECT_EQ(letter(*kept.run("{ P.Init } control: A<> P.Goal")), 'F');
    EXPECT_EQ(CheckerAccess::lastStrategy(*kept.checker), strategy);
    EXPECT_NE(CheckerAccess::poStrategy(*kept.checker), nullptr);
}

// A name given to a won partially observable game stores that game's strategy, not the last
// fully observable one; it can be written but neither followed by a search nor played.
TEST(POGameChecker, ANamedGameStoresItsOwnStrategy)
{
    GameSession session;
    session.loadFile(modelPath("po_choice.xml"));
    EXPECT_EQ(letter(*session.run("control: A<> P.Goal")), 'T');
    ASSERT_NE(CheckerAccess::lastStrategy(*session.checker), nullptr);
    EXPECT_EQ(letter(*session.run("strategy S = { P.A } control: A[] !P.Bad")), 'T');
    const auto named = session.checker->getStrategies().at("S");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named,
              std::static_pointer_cast<pipeline::StrategyInterface>(CheckerAccess::poStrategy(*session.checker)));
    EXPECT_NE(named, CheckerAccess::lastStrategy(*session.checker));
    EXPECT_FALSE(named->isZoneStable());
    std::ostringstream text;
    named->write(text);
    std::ostringstream printed;
    CheckerAccess::poStrategy(*session.checker)->printResult(printed);
    EXPECT_FALSE(text.str().empty());
    EXPECT_EQ(text.str(), printed.str());
    EXPECT_THROW(named->nextDelay(*ConcreteState::createInitial(*session.checker->getSystem())), LogicError);
}

TEST(POGameChecker, RefusedGames)
{
    // 31 observations and the two predicates: more bits than a partition number has.
    std::string observations = "P.A";
    for (int i = 1; i < 31; ++i) observations += ", P.A";
    GameSession wide;
    wide.loadFile(modelPath("po_choice.xml"));
    try {
        wide.run("{ " + observations + " } control: A<> P.Goal");
        ADD_FAILURE() << "31 observations: no failure";
    } catch (const LogicError& e) {
        EXPECT_STREQ(e.what(), "Partially observable games support at most 30 observations");
    }
    // 30 fit.
    const std::string thirty = observations.substr(0, observations.size() - std::string(", P.A").size());
    EXPECT_EQ(letter(*wide.run("{ " + thirty + " } control: A<> P.Goal")), 'T');

    // The clock y stands still in W, which the game explores on its way to G.
    GameSession stopwatch;
    stopwatch.loadXmlText(R"(<nta><declaration>clock x, y;</declaration><template><name>P</name>
<location id="a"><name>A</name></location>
<location id="w"><name>W</name><label kind="invariant">x &lt;= 5 &amp;&amp; y' == 0</label></location>
<location id="g"><name>G</name></location><init ref="a"/><transition><source ref="a"/><target ref="w"/></transition>
<transition><source ref="w"/><target ref="g"/><label kind="guard">x &gt;= 3</label></transition></template>
<system>system P;</system></nta>)");
    try {
        stopwatch.run("{ P.A } control: A<> P.G");
        ADD_FAILURE() << "stop-watch: no failure";
    } catch (const LogicError& e) {
        EXPECT_STREQ(e.what(), "ZARN does not support stop-watches");
    }
    EXPECT_EQ(letter(*stopwatch.run("E<> P.W")), 'M');
}

// po_choice without the move B -right-> Goal: from B nothing reaches Goal, so waiting while A
// is not seen never wins. Extrapolation that frees a clock where no location reads it (the
// location-based kind, asked for here) would lose the moment B's waiting ends and answer T.
std::string trapModel()
{
    std::ifstream in(modelPath("po_choice.xml"));
    std::stringstream text;
    text << in.rdbuf();
    std::string model = text.str();
    const std::size_t begin = model.find("<transition id=\"id9\"");
    const std::size_t end = model.find("</transition>", begin) + std::string("</transition>").size();
    model.erase(begin, end - begin);
    return model;
}

// x is reset in every round while y and the global time run on; the game ends and is won
// once y >= 3 (action "go").
constexpr const char* LOOP_MODEL = R"(<nta><declaration>clock x, y;</declaration><template><name>P</name>
<location id="l"><name>L</name><label kind="invariant">x &lt;= 2</label></location>
<location id="g"><name>Goal</name></location><init ref="l"/>
<transition controllable="false"><source ref="l"/><target ref="l"/><label kind="guard">x &gt;= 1</label>
<label kind="assignment">x = 0</label></transition>
<transition action="go"><source ref="l"/><target ref="g"/><label kind="guard">y &gt;= 3</label></transition>
</template><system>system P;</system></nta>)";

// Whatever kind is asked for (4, lower/upper, included), these games widen zones by their
// maximal constants, so their verdicts are exact.
TEST(POGameChecker, ZonesAreWidenedOnlyAboveTheirMaximalConstants)
{
    for (const int8_t extrapolation : {0, 3, 4}) {
        SCOPED_TRACE(static_cast<int>(extrapolation));
        Options options;
        options.extrapolation = static_cast<Extrapolation>(extrapolation);
        GameSession trap;
        trap.loadXmlText(trapModel(), options);
        EXPECT_EQ(letter(*trap.run("{ P.A } control: A<> P.Goal")), 'F');

        GameSession loop;
        loop.loadXmlText(LOOP_MODEL, options);
        EXPECT_EQ(letter(*loop.run("{ P.L } control: A<> P.Goal")), 'T');
    }
}

// One location L { x <= 2 } left only for Goal; the environment may reset x in L from x >= 1
// on, again and again (each round takes at least one time unit, so time diverges).
std::string resetLoopModel(const std::string& decl, const std::string& edges)
{
    return R"(<nta><declaration>)" + decl + R"(</declaration><template><name>P</name>
<location id="l"><name>L</name><label kind="invariant">x &lt;= 2</label></location>
<location id="g"><name>Goal</name></location><init ref="l"/>
<transition controllable="false"><source ref="l"/><target ref="l"/><label kind="guard">x &gt;= 1</label>
<label kind="assignment">x = 0</label></transition>)" +
           edges + "</template><system>system P;</system></nta>";
}

std::string toGoal(const std::string& action, const std::string& guard)
{
    const std::string label = action.empty() ? R"( controllable="false")" : R"( action=")" + action + R"(")";
    return "<transition" + label + R"(><source ref="l"/><target ref="g"/><label kind="guard">)" + guard +
           "</label></transition>";
}

// Observing only the location, the controller wins exactly when it wins seeing everything:
// a choice that lets the environment repeat its loop inside the observation for ever loses,
// whether the controller waits for its action (which ties go to the environment) or only
// waits; a choice the environment cannot forestall wins. With x >= 1 observed the loop runs
// through two observations and the sets' own fixpoint finds it.
TEST(POGameChecker, ALoopInsideOneObservationLosesTheChoicesItRunsUnder)
{
    const struct
    {
        const char* name;
        std::string edges;
        char verdict;
    } cases[] = {
        {"go once x >= 2: reset before", toGoal("go", "x &gt;= 2"), 'F'},
        {"go once x >= 1: a tie", toGoal("go", "x &gt;= 1"), 'F'},
        {"go at once", toGoal("go", "x &gt;= 0"), 'T'},
        {"go once x >= 2, or hop at once", toGoal("go", "x &gt;= 2") + toGoal("hop", "x &gt;= 0"), 'T'},
        {"the environment may go to Goal, or loop", toGoal("", "x &gt;= 1"), 'F'},
        {"go once x >= 2 or the environment to Goal", toGoal("go", "x &gt;= 2") + toGoal("", "x &gt;= 1"), 'F'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string model = resetLoopModel("clock x;", c.edges);
        for (const char* query : {"control: A<> P.Goal", "{ P.L } control: A<> P.Goal",
                                  "{ P.L } control: A[ true U P.Goal ]", "{ x >= 1 } control: A<> P.Goal"}) {
            SCOPED_TRACE(query);
            GameSession session;
            session.loadXmlText(model);
            EXPECT_EQ(letter(*session.run(query)), c.verdict);
        }
    }
    // The environment's guard x > 1 lets the controller go at x = 1 first.
    GameSession first;
    first.loadXmlText(R"(<nta><declaration>clock x;</declaration><template><name>P</name>
<location id="l"><name>L</name><label kind="invariant">x &lt;= 2</label></location>
<location id="g"><name>Goal</name></location><init ref="l"/>
<transition controllable="false"><source ref="l"/><target ref="l"/><label kind="guard">x &gt; 1</label>
<label kind="assignment">x = 0</label></transition>)" +
                      toGoal("go", "x &gt;= 1") + "</template><system>system P;</system></nta>");
    EXPECT_EQ(letter(*first.run("{ P.L } control: A<> P.Goal")), 'T');
    // A move that lands where its guard still holds is taken again at once, for ever, time
    // standing still: the environment need never move to Goal.
    const std::string again = R"(<nta><declaration>clock x;</declaration><template><name>P</name>
<location id="l"><name>L</name></location><location id="g"><name>Goal</name></location><init ref="l"/>
<transition action="again"><source ref="l"/><target ref="l"/><label kind="guard">x &gt;= 1</label></transition>
<transition controllable="false"><source ref="l"/><target ref="g"/></transition></template>
<system>system P;</system></nta>)";
    expectVerdicts(again, {"control: A<> P.Goal", "{} control: A<> P.Goal", "{ x >= 2 } control: A<> P.Goal"}, 'F');
}

// y grows round the loop while the controller waits for go (x >= 2 and y >= 3): the parts of
// the waiting are widened like every delayed zone, so the exploration of L ends, and the
// environment's loop is found however little the controller sees.
TEST(POGameChecker, WaitingRoundALoopEnds)
{
    GameSession session;
    session.loadXmlText(resetLoopModel("clock x, y;", toGoal("go", "x &gt;= 2 &amp;&amp; y &gt;= 3")));
    for (const char* query : {"control: A<> P.Goal", "{ x >= 1 } control: A<> P.Goal", "{ P.L } control: A<> P.Goal",
                              "{} control: A<> P.Goal"}) {
        EXPECT_EQ(letter(*session.run(query)), 'F') << query;
    }
}

// A difference guard: the location-based kind would make the verdict of a plain game
// approximate; the maximal-constant kind these games use keeps it exact (no clock is reset to
// another value than 0).
constexpr const char* DIFFERENCE_MODEL = R"(<nta><declaration>clock x, y;</declaration><template><name>P</name>
<location id="i"><name>Init</name><label kind="invariant">x &lt;= 2</label></location>
<location id="g"><name>Goal</name></location><init ref="i"/>
<transition action="go"><source ref="i"/><target ref="g"/><label kind="guard">x - y &lt;= 0 &amp;&amp; x &gt;= 1</label>
</transition></template><system>system P;</system></nta>)";

TEST(POGameChecker, TheVerdictIsApproximateOnlyForTheKindTheGameUses)
{
    const struct
    {
        int8_t extrapolation;
        char verdict;
    } cases[] = {{0, 'T'}, {2, 'T'}, {3, 'T'}, {4, 'T'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.extrapolation));
        Options options;
        options.extrapolation = static_cast<Extrapolation>(c.extrapolation);
        GameSession session;
        session.loadXmlText(DIFFERENCE_MODEL, options);
        EXPECT_EQ(letter(*session.run("{ P.Init } control: A<> P.Goal")), c.verdict);
    }
}

// A stop from the job's progress ends the game, in the plain search for a deciding state or,
// with that search off, in the solving at the next set or entry: no verdict is claimed (safety
// included, which an exhausted search would call safe), no strategy is kept and no search is
// left running; the next game is answered in full.
TEST(POGameChecker, AnInterruptEndsTheSolving)
{
    const struct
    {
        const char* query;
        bool settle;
        bool settled;  // by the plain search
    } cases[] = {
        {"{ P.A } control: A<> P.Goal", false, false},
        {"{ P.A } control: A[] !P.Bad", false, false},
        {"{ P.A } control: A[] !P.Bad", true, false},
        {"{ P.A } control: A[] !(P.Init && x >= 2)", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.query) + (c.settle ? ", settled first" : ", the solver alone"));
        Options options;
        options.silenceProgress = false;
        GameSession session;
        session.loadFile(modelPath("po_choice.xml"), options);
        CheckerAccess::settleByReachability(*session.checker) = c.settle;
        const auto job = session.job(c.query);
        games_testing::interruptAtFirstTick(session, *job);
        session.run(job);
        EXPECT_EQ(job->steps, 1u);
        EXPECT_EQ(letter(*job), 'F');
        EXPECT_EQ(CheckerAccess::runningRoot(*session.checker), nullptr);
        EXPECT_EQ(CheckerAccess::poStrategy(*session.checker), nullptr);

        const auto next = session.run(c.query);
        EXPECT_EQ(letter(*next), 'T');
        EXPECT_GT(next->steps, 1u);
        EXPECT_EQ(CheckerAccess::poStrategy(*session.checker) == nullptr, c.settled);
    }
    // Silent progress: no tick, so nothing can stop the game.
    Options quiet;
    quiet.silenceProgress = true;
    GameSession silent;
    silent.loadFile(modelPath("po_choice.xml"), quiet);
    CheckerAccess::settleByReachability(*silent.checker) = false;
    const auto job = silent.job("{ P.A } control: A<> P.Goal");
    job->onProgress = [&] { silent.checker->stop("Interrupted by the user"); };
    EXPECT_EQ(letter(*silent.run(job)), 'T');
    EXPECT_EQ(job->steps, 0u);
}

}  // namespace

// At L0 the controller must leave for L1 by x = 2, and at L1, x = 3, the invariant forces
// on into L3; the opponent may move from L0 to the safe L2.
const std::string TIME_LOCK =
    R"(<nta><declaration>clock x;</declaration><template><name>P</name>)"
    R"(<location id="a"><name>L0</name><label kind="invariant">x &lt;= 2</label></location>)"
    R"(<location id="b"><name>L1</name><label kind="invariant">x &lt;= 3</label></location>)"
    R"(<location id="c"><name>L2</name></location><location id="d"><name>L3</name></location><init ref="a"/>)"
    R"(<transition action="go"><source ref="a"/><target ref="b"/><label kind="guard">x &gt;= 1</label></transition>)"
    R"(<transition action="on"><source ref="b"/><target ref="d"/><label kind="guard">x &gt;= 3</label></transition>)"
    R"(<transition controllable="false"><source ref="a"/><target ref="c"/><label kind="assignment">x = 0</label>)"
    R"(</transition></template><system>system P;</system></nta>)";

// A time-lock in the controller's own location: at L0, x = 2, the controller must leave for
// L1 however the opponent may move there; waiting is no choice where the observations tell
// L0 apart. Two complementary observations change at the same instant and the solving ends.
TEST(POGameChecker, TimeLocksAndComplementaryObservations)
{
    const struct
    {
        const char* query;
        char verdict;
    } cases[] = {
        {"control: A[] !P.L3", 'F'},
        {"{ P.L0, x >= 1, x >= 2 } control: A[] !P.L3", 'F'},
        {"{ P.L0, x >= 2 } control: A[] !P.L3", 'F'},
        {"{ x < 2, x >= 2 } control: A[] !P.L3 && !P.L1", 'F'},
        {"{ x < 1, x >= 1 } control: A<> P.L1 || P.L2", 'T'},
        {"{ x < 1, x >= 1 } control: A<> P.L1", 'F'},
    };
    GameSession session;
    session.loadXmlText(TIME_LOCK);
    for (const auto& c : cases) {
        EXPECT_EQ(letter(*session.run(c.query)), c.verdict) << c.query;
    }
}

// Who must move at a time-lock, as in the fully observable game: the edges of the location
// whose invariant stops time are forced, those of other processes are not.
// - TIME_LOCK: the controller commits to go at L0 before x = 2 (or at x = 2 itself, which it
//   observes) and reaches L1, where at x = 3 its own invariant forces on, an action it did
//   not choose, into L3. The opponent's escape to L2 does not save it.
// - other: the opponent may move to Goal until x = 2, where Timer's invariant stops time; it
//   is not forced, so the controller cannot win, unless the opponent's own location stops
//   time there (forced).
// - spin: a loop forced at a time-lock may run for ever.
// - still: Q's urgent location stops time for ever, and the opponent's move into Goal is not
//   forced, since its own location does not stop time: F (seeing little it answered T).
// - bystander: at x = 1 Q's invariant forces enter, and the controller committed to go wins;
//   R's edge into Trap (where the opponent may loop for ever), enabled there too, is not
//   forced (it was taken to be, and the game answered F seeing little).
TEST(POGameChecker, TimeLocksForceOnlyTheEdgesOfTheLocationThatStopsTime)
{
    auto other = [](const char* invariant) {
        return std::string(R"(<nta><declaration>clock x;</declaration><template><name>Timer</name>)"
                           R"(<location id="t"><name>T</name><label kind="invariant">x &lt;= 2</label></location>)"
                           R"(<init ref="t"/></template><template><name>Q</name><location id="b"><name>B</name>)") +
               invariant +
               R"(</location><location id="g"><name>Goal</name></location><location id="w"><name>W</name></location>)"
               R"(<init ref="b"/><transition controllable="false"><source ref="b"/><target ref="g"/>)"
               R"(<label kind="guard">x &lt;= 2</label></transition>)"
               R"(<transition action="idle"><source ref="w"/><target ref="w"/></transition>)"
               R"(</template><system>system Timer, Q;</system></nta>)";
    };
    // At x = 1 both invariants stop time: the opponent's move to Goal is forced, and so is the
    // controller's loop, which it may be made to take for ever, time standing still.
    const std::string spin =
        R"(<nta><declaration>clock x;</declaration><template><name>P</name><location id="a"><name>A</name>)"
        R"(<label kind="invariant">x &lt;= 1</label></location><location id="g"><name>Goal</name></location>)"
        R"(<init ref="a"/><transition controllable="false"><source ref="a"/><target ref="g"/></transition>)"
        R"(</template><template><name>Q</name><location id="q"><name>Q0</name><label kind="invariant">x &lt;= 1)"
        R"(</label></location><init ref="q"/><transition action="spin"><source ref="q"/><target ref="q"/>)"
        R"(<label kind="guard">x &gt;= 1</label></transition></template><system>system P, Q;</system></nta>)";
    const std::string bystander =
        R"(<nta><declaration>clock x;</declaration><template><name>Q</name><location id="q"><name>Q0</name>)"
        R"(<label kind="invariant">x &lt;= 1</label></location><location id="e"><name>E</name></location>)"
        R"(<location id="g"><name>Goal</name></location><init ref="q"/><transition action="enter">)"
        R"(<source ref="q"/><target ref="e"/></transition><transition action="go"><source ref="e"/>)"
        R"(<target ref="g"/></transition></template><template><name>R</name><location id="r"><name>R0</name>)"
        R"(</location><location id="t"><name>Trap</name></location><init ref="r"/><transition action="fall">)"
        R"(<source ref="r"/><target ref="t"/></transition><transition controllable="false"><source ref="t"/>)"
        R"(<target ref="t"/></transition></template><system>system Q, R;</system></nta>)";
    const std::string still =
        R"(<nta><declaration>clock x;</declaration><template><name>P</name><location id="a"><name>A</name>)"
        R"(</location><location id="b"><name>B</name></location><location id="g"><name>Goal</name></location>)"
        R"(<init ref="a"/><transition action="go"><source ref="a"/><target ref="b"/></transition>)"
        R"(<transition controllable="false"><source ref="b"/><target ref="g"/></transition></template>)"
        R"(<template><name>Q</name><location id="q"><name>Q0</name><urgent/></location><init ref="q"/>)"
        R"(</template><system>system P, Q;</system></nta>)";
    const std::string free = other("");
    const std::string forced = other(R"(<label kind="invariant">x &lt;= 2</label>)");
    const struct
    {
        const std::string* model;
        const char* query;
        char verdict;
    } cases[] = {
        {&TIME_LOCK, "control: A[] !P.L3", 'F'},
        {&TIME_LOCK, "{ x >= 2 } control: A[] !P.L3", 'F'},
        {&TIME_LOCK, "{ x >= 2, P.L2 } control: A[] !P.L3", 'F'},
        {&TIME_LOCK, "{ P.L1 } control: A[] !P.L3", 'F'},
        {&TIME_LOCK, "{} control: A[] !P.L3", 'F'},
        {&free, "control: A<> Q.Goal", 'F'},
        {&free, "{} control: A<> Q.Goal", 'F'},
        {&free, "{ x >= 1 } control: A<> Q.Goal", 'F'},
        {&forced, "control: A<> Q.Goal", 'T'},
        {&forced, "{} control: A<> Q.Goal", 'T'},
        {&forced, "{ x >= 1, x >= 2 } control: A<> Q.Goal", 'T'},
        {&spin, "control: A<> P.Goal", 'F'},
        {&spin, "{} control: A<> P.Goal", 'F'},
        {&spin, "{ x >= 1 } control: A<> P.Goal", 'F'},
        {&still, "control: A<> P.Goal", 'F'},
        {&still, "{} control: A<> P.Goal", 'F'},
        {&still, "{ P.B } control: A<> P.Goal", 'F'},
        {&bystander, "control: A<> Q.Goal", 'T'},
        {&bystander, "{} control: A<> Q.Goal", 'T'},
        {&bystander, "{ R.Trap } control: A<> Q.Goal", 'T'},
    };
    for (const auto& c : cases) {
        GameSession session;
        session.loadXmlText(*c.model);
        EXPECT_EQ(letter(*session.run(c.query)), c.verdict) << c.query << "\n" << *c.model;
    }
}

// A choice under which the play never leaves its observation is safe, however the other
// choices lose, as in the fully observable game (which, like it, does not ask time to
// diverge). In `loop`, at L0, x = 0, time stops and the controller must move, onto go into Bad
// or round the loop, which it may take for ever; in Wait nothing forces a move and waiting
// lasts for ever. In `spin`, the environment enters Bad from x = 3 on, unless the controller
// spins round its loop before.
TEST(POGameChecker, AChoiceThatStaysInsideItsObservationIsSafe)
{
    const std::string loop =
        R"(<nta><declaration>clock x;</declaration><template><name>P</name>)"
        R"(<location id="a"><name>L0</name><label kind="invariant">x &lt;= 0</label></location>)"
        R"(<location id="w"><name>Wait</name></location><location id="b"><name>Bad</name></location><init ref="a"/>)"
        R"(<transition action="loop"><source ref="a"/><target ref="a"/><label kind="assignment">x = 0</label>)"
        R"(</transition><transition action="go"><source ref="a"/><target ref="b"/></transition>)"
        R"(<transition controllable="false"><source ref="a"/><target ref="w"/></transition>)"
        R"(<transition action="out"><source ref="w"/><target ref="b"/></transition>)"
        R"(</template><system>system P;</system></nta>)";
    const std::string spin =
        R"(<nta><declaration>clock x;</declaration><template><name>P</name><location id="a"><name>L0</name>)"
        R"(</location><location id="b"><name>Bad</name></location><init ref="a"/>)"
        R"(<transition action="spin"><source ref="a"/><target ref="a"/></transition>)"
        R"(<transition controllable="false"><source ref="a"/><target ref="b"/><label kind="guard">x &gt;= 3</label>)"
        R"(</transition></template><system>system P;</system></nta>)";
    const struct
    {
        const std::string* model;
        const char* query;
    } cases[] = {
        {&loop, "control: A[] !P.Bad"},
        {&loop, "{} control: A[] !P.Bad"},
        {&loop, "{ P.L0 } control: A[] !P.Bad"},
        {&loop, "{ P.Wait, x >= 1 } control: A[] !P.Bad"},
        {&spin, "control: A[] !P.Bad"},
        {&spin, "{} control: A[] !P.Bad"},
        {&spin, "{ x >= 1, x >= 2, x >= 3 } control: A[] !P.Bad"},
    };
    for (const auto& c : cases) {
        GameSession session;
        session.loadXmlText(*c.model);
        EXPECT_EQ(letter(*session.run(c.query)), 'T') << c.query << "\n" << *c.model;
    }
}

// An action whose target's invariant never holds once time has passed is never enabled
// there: waiting for it, from x = 3 on, leaves the opponent free never to move to Goal.
TEST(POGameChecker, AnActionIsEnabledOnlyWhereItsTargetsInvariantHolds)
{
    const std::string never =
        R"(<nta><declaration>clock x;</declaration><template><name>P</name><location id="a"><name>L0</name>)"
        R"(</location><location id="b"><name>L1</name><label kind="invariant">x &lt;= 0</label></location>)"
        R"(<location id="g"><name>Goal</name></location><init ref="a"/>)"
        R"(<transition action="a"><source ref="a"/><target ref="b"/></transition>)"
        R"(<transition controllable="false"><source ref="a"/><target ref="g"/><label kind="guard">x &gt;= 3)"
        R"(</label></transition></template><system>system P;</system></nta>)";
    expectVerdicts(never, {"control: A<> P.Goal", "{} control: A<> P.Goal", "{ x >= 3 } control: A<> P.Goal"}, 'F');
}

// The controller must move at x = 1 exactly, the only instant L1's invariant lets it in; it
// sees that instant under x >= 1 whatever else it observes and in whichever order. With
// x >= 2 listed first, waiting from x = 0 was also taken to enter x >= 1 and x >= 2 together
// at x = 2 (a valuation whose global time lay below x), a set where the move is too late.
TEST(POGameChecker, TheVerdictDoesNotDependOnTheOrderOfTheObservations)
{
    const std::string once =
        R"(<nta><declaration>clock x;</declaration><template><name>P</name><location id="a"><name>L0</name>)"
        R"(</location><location id="b"><name>L1</name><label kind="invariant">x &lt;= 1</label></location>)"
        R"(<init ref="a"/><transition action="a"><source ref="a"/><target ref="b"/><label kind="guard">x &gt;= 1)"
        R"(</label></transition></template><system>system P;</system></nta>)";
    expectVerdicts(once,
                   {"control: A<> P.L1", "{ x >= 1 } control: A<> P.L1", "{ x >= 2, x >= 1 } control: A<> P.L1",
                    "{ x >= 1, x >= 2 } control: A<> P.L1", "{ x >= 3, x >= 2, x >= 1 } control: A<> P.L1",
                    "{ x >= 3, x >= 1, x >= 2 } control: A<> P.L1", "{ x >= 2, x >= 3, x >= 1 } control: A<> P.L1"},
                   'T');
}

// Time never passes in an urgent or committed location, nor while an urgent synchronisation is
// enabled, so there, as on an invariant's face, the controller must move: at A, x = 0, the only
// enabled move is a into Bad (with Q's receive, on the urgent channel), whatever action it
// committed to. With b enabled as well (x >= 0), it commits to b and stays safe.
TEST(POGameChecker, UrgencyForcesTheEdgesThatStopTime)
{
    struct Stop
    {
        const char* location;  // inside A
        const char* send;      // a's synchronisation
    };
    auto model = [](const Stop& stop, const char* guardOfB) {
        return std::string(R"(<nta><declaration>clock x; urgent chan u;</declaration><template><name>P</name>)"
                           R"(<location id="i"><name>I</name><label kind="invariant">x &lt;= 1</label></location>)"
                           R"(<location id="a"><name>A</name>)") +
               stop.location +
               R"(</location><location id="bad"><name>Bad</name></location><location id="g"><name>Good</name>)"
               R"(</location><init ref="i"/><transition action="s"><source ref="i"/><target ref="a"/>)"
               R"(<label kind="guard">x &gt;= 1</label><label kind="assignment">x = 0</label></transition>)"
               R"(<transition action="a"><source ref="a"/><target ref="bad"/>)" +
               stop.send +
               R"(</transition><transition action="b"><source ref="a"/><target ref="g"/><label kind="guard">)" +
               guardOfB +
               R"(</label></transition></template><template><name>Q</name><location id="q"><name>Q0</name>)"
               R"(</location><init ref="q"/><transition action="r"><source ref="q"/><target ref="q"/>)"
               R"(<label kind="synchronisation">u?</label></transition></template><system>system P, Q;</system></nta>)";
    };
    const Stop stops[] = {
        {"<urgent/>", ""},
        {"<committed/>", ""},
        {R"(<label kind="invariant">x &lt;= 0</label>)", ""},
        {"", R"(<label kind="synchronisation">u!</label>)"},
    };
    for (const Stop& stop : stops) {
        for (const auto& [guardOfB, verdict] : {std::pair{"x &gt;= 1", 'F'}, std::pair{"x &gt;= 0", 'T'}}) {
            expectVerdicts(model(stop, guardOfB),
                           {"control: A[] !P.Bad", "{} control: A[] !P.Bad", "{ x >= 1 } control: A[] !P.Bad",
                            "{ P.A } control: A[] !P.Bad", "{ P.A, x >= 1 } control: A[] !P.Bad"},
                           verdict);
        }
    }
}

// The environment can keep the play inside one observation for ever, and every answer is F as
// in the fully observable game:
// - `idle`: in L nothing forces a move (no invariant), so the environment need never take its
//   move to Goal. Waiting from x = 0 reaches x > 0, whose widened delay x >= 0 falls back onto
//   the first zone: that widening must not hide that waiting in x > 0 lasts for ever.
// - `preempt`: the controller's go would reach Goal at once, but the environment may move to
//   the dead end D first, where the same holds.
// - `round`: at x = 2 L's invariant forces the environment to move, to Goal or back to M with
//   x reset; in M the controller must take back at x = 1, and round again. The loop passes
//   through x = 1 in L, a zone inside the 0 < x <= 2 that the first waiting reached, and only
//   an entry of its own for it closes the loop.
// - `late`: the environment leaves L for W at any x up to 3, and go leads from W to Goal only
//   at x = 1 (Goal's invariant): entered later, W is waited in for ever. A set is first
//   explored under every action at once, and go, seen enabled at x = 1, must still be waited
//   for from the valuations beyond it.
TEST(POGameChecker, ThePlayCanStayInsideOneObservationForEver)
{
    auto model = [](const char* locations, const char* edges) {
        return std::string(R"(<nta><declaration>clock x;</declaration><template><name>P</name>)") + locations +
               R"(<location id="g"><name>Goal</name></location><init ref="l"/>)" + edges +
               R"(</template><system>system P;</system></nta>)";
    };
    const std::string idle = model(R"(<location id="l"><name>L</name></location>)",
                                   R"(<transition controllable="false"><source ref="l"/><target ref="g"/>)"
                                   R"(<label kind="guard">x &gt;= 0</label><label kind="assignment">x = 0</label>)"
                                   R"(</transition>)");
    const std::string preempt = model(R"(<location id="l"><name>L</name></location><location id="d"><name>D</name>)"
                                      R"(</location>)",
                                      R"(<transition action="go"><source ref="l"/><target ref="g"/>)"
                                      R"(<label kind="assignment">x = 0</label></transition>)"
                                      R"(<transition controllable="false"><source ref="l"/><target ref="d"/>)"
                                      R"(<label kind="guard">x &gt;= 0</label></transition>)");
    const std::string round =
        model(R"(<location id="l"><name>L</name><label kind="invariant">x &lt;= 2</label></location>)"
              R"(<location id="m"><name>M</name><label kind="invariant">x &lt;= 1</label></location>)",
              R"(<transition controllable="false"><source ref="l"/><target ref="g"/>)"
              R"(<label kind="guard">x &gt;= 1</label></transition>)"
              R"(<transition controllable="false"><source ref="l"/><target ref="m"/>)"
              R"(<label kind="guard">x &gt;= 2</label><label kind="assignment">x = 0</label></transition>)"
              R"(<transition action="back"><source ref="m"/><target ref="l"/><label kind="guard">x &gt;= 1</label>)"
              R"(</transition>)");
    const std::string late =
        R"(<nta><declaration>clock x;</declaration><template><name>P</name><location id="l"><name>L</name>)"
        R"(<label kind="invariant">x &lt;= 3</label></location><location id="w"><name>W</name></location>)"
        R"(<location id="g"><name>Goal</name><label kind="invariant">x &lt;= 1</label></location><init ref="l"/>)"
        R"(<transition controllable="false"><source ref="l"/><target ref="w"/></transition>)"
        R"(<transition action="go"><source ref="w"/><target ref="g"/><label kind="guard">x &gt;= 1</label>)"
        R"(</transition></template><system>system P;</system></nta>)";
    for (const std::string* xml : {&idle, &preempt, &round, &late}) {
        expectVerdicts(*xml,
                       {"control: A<> P.Goal", "{} control: A<> P.Goal", "{ P.L } control: A<> P.Goal",
                        "{ x >= 1 } control: A<> P.Goal", "{ x >= 2 } control: A<> P.Goal"},
                       'F');
    }
}

// Waiting from x = y = 0 enters x >= 1 at x = 1 only. y is never compared, so the widening
// sets it free of x; the border cut from the widened zone then also held y = 0 with x > 1,
// states that looked to enter the observation late, where go (x == 1 only) is never enabled:
// an observation more lost the won game.
TEST(POGameChecker, AClockNoGuardReadsMakesNoLateBorder)
{
    const std::string xml =
        R"(<nta><declaration>clock x, y;</declaration><template><name>P</name><location id="l"><name>L</name>)"
        R"(</location><location id="g"><name>Goal</name><label kind="invariant">x &lt;= 1</label></location>)"
        R"(<init ref="l"/><transition action="go"><source ref="l"/><target ref="g"/>)"
        R"(<label kind="guard">x == 1</label><label kind="assignment">x = 0</label></transition>)"
        R"(</template><system>system P;</system></nta>)";
    expectVerdicts(xml,
                   {"control: A<> P.Goal", "{} control: A<> P.Goal", "{ x >= 1 } control: A<> P.Goal",
                    "{ x >= 4, x >= 1 } control: A<> P.Goal", "{ x >= 1, y >= 1 } control: A<> P.Goal"},
                   'T');
}

// At x = 1 I's invariant forces a controllable move whatever the controller committed to: the
// waiting ends there, it is no standstill. Hand-solved:
// - enter, then go at y = 2: committed to go, enter is forced and go follows; T however
//   little the controller sees (it answered F: waiting in I was taken for a standstill).
// - a second move, into a trap, forced at the same instant: committed to go, the environment
//   picks the trap; committed to enter, enter is taken at x = 1, and in L go is forced at
//   y = 2. Still T under every observation set (it answered F: waiting in L under enter was
//   taken for a standstill).
// - the forced move only resets x, and the goal lies behind the environment's move, which it
//   need never take: whatever the controller commits to, the forced reset repeats inside one
//   observation for ever. F under every observation set.
TEST(POGameChecker, AMoveForcedAtATimeLockEndsTheWaiting)
{
    const std::string head =
        R"(<nta><declaration>clock x, y;</declaration><template><name>P</name><location id="i"><name>I</name>)"
        R"(<label kind="invariant">x &lt;= 1</label></location><location id="l"><name>L</name>)"
        R"(<label kind="invariant">y &lt;= 2</label></location><location id="t"><name>Trap</name></location>)"
        R"(<location id="g"><name>Goal</name></location><init ref="i"/>)";
    const std::string tail = "</template><system>system P;</system></nta>";
    const std::string enter =
        R"(<transition action="enter"><source ref="i"/><target ref="l"/>)"
        R"(<label kind="guard">x == 1</label><label kind="assignment">y = 0</label></transition>)"
        R"(<transition action="go"><source ref="l"/><target ref="g"/><label kind="guard">y == 2</label>)"
        R"(</transition>)";
    const std::string trap =
        R"(<transition action="fall"><source ref="i"/><target ref="t"/><label kind="guard">x == 1</label>)"
        R"(</transition>)";
    const std::string reset =
        R"(<transition action="reset"><source ref="i"/><target ref="i"/><label kind="guard">x == 1</label>)"
        R"(<label kind="assignment">x = 0</label></transition>)"
        R"(<transition controllable="false"><source ref="i"/><target ref="g"/></transition>)"
        R"(<transition action="go"><source ref="l"/><target ref="g"/></transition>)";
    const struct
    {
        std::string xml;
        char verdict;
    } cases[] = {{head + enter + tail, 'T'}, {head + enter + trap + tail, 'T'}, {head + reset + tail, 'F'}};
    for (const auto& c : cases) {
        expectVerdicts(c.xml,
                       {"control: A<> P.Goal", "{} control: A<> P.Goal", "{ P.L } control: A<> P.Goal",
                        "{ x >= 1 } control: A<> P.Goal", "{ P.I, y >= 1 } control: A<> P.Goal"},
                       c.verdict);
    }
}

// games/po_start.xml, P: L0 -(x >= 1)-> L1. A game that starts in its goal is won at once,
// and one that starts in a state to avoid is lost at once, even where the goal holds too,
// whatever the controller sees: the initial set's own states are judged like those of any
// other set (T and F by hand, as the fully observable game answers).
TEST(POGameChecker, TheInitialStatesAreJudgedLikeAnyOthers)
{
    std::ifstream in(modelPath("games/po_start.xml"));
    std::stringstream text;
    text << in.rdbuf();
    const std::string xml = text.str();
    expectVerdicts(
        xml,
        {"control: A<> P.L0", "{ } control: A<> P.L0", "{ P.L0 } control: A<> P.L0", "{ x >= 1 } control: A<> P.L0"},
        'T');
    expectVerdicts(xml,
                   {"control: A[] not P.L0", "{ } control: A[] not P.L0", "{ P.L0 } control: A[] not P.L0",
                    "{ x >= 1 } control: A[] not P.L0", "{ } control: A[ P.L1 U P.L1 ]",
                    "{ P.L0 } control: A[ P.L1 W P.L1 ]", "control: A[ P.L1 U P.L0 ]", "{ } control: A[ P.L1 U P.L0 ]",
                    "control: A[ P.L1 W P.L0 ]", "{ } control: A[ P.L1 W P.L0 ]", "control: A[ false W P.L0 ]",
                    "{ P.L0 } control: A[ false W P.L0 ]"},
                   'F');
    // The strategy of a game won at the start has nothing to do.
    GameSession session;
    session.loadXmlText(xml);
    EXPECT_EQ(letter(*session.run("{ } control: A<> P.L0")), 'T');
    EXPECT_EQ(strategyText(session), "Displaying the strategies to win:\n\nNode n° 0\n  Observations: P.L0  \n"
                                     "  End Of Strategy\n\n");
}

// Two processes synchronise on a binary channel a (P0 sends, P1 receives), the only move, into
// L1 of both. The synchronisation is the controller's only when both edges are controllable;
// otherwise it is the environment's, which nothing forces (no invariant), so by hand: the
// goal P1.L1 is reached exactly when both edges are controllable, and P1.L1 is avoided
// exactly when both are (the controller never sends).
TEST(POGameChecker, ASynchronisationIsTheControllersOnlyWhenEveryEdgeIs)
{
    auto model = [](bool sender, bool receiver) {
        auto edge = [](bool controllable, const char* source, const char* target, const char* sync) {
            return std::string("<transition") + (controllable ? "" : R"( controllable="false")") + R"(><source ref=")" +
                   source + R"("/><target ref=")" + target + R"("/><label kind="synchronisation">)" + sync +
                   "</label></transition>";
        };
        return std::string(R"(<nta><declaration>clock x; chan a;</declaration><template><name>P0</name>)"
                           R"(<location id="a0"><name>L0</name></location><location id="a1"><name>L1</name>)"
                           R"(</location><init ref="a0"/>)") +
               edge(sender, "a0", "a1", "a!") +
               R"(</template><template><name>P1</name><location id="b0"><name>L0</name></location>)"
               R"(<location id="b1"><name>L1</name></location><init ref="b0"/>)" +
               edge(receiver, "b0", "b1", "a?") + R"(</template><system>system P0, P1;</system></nta>)";
    };
    for (const bool sender : {true, false}) {
        for (const bool receiver : {true, false}) {
            SCOPED_TRACE(std::string("sender ") + (sender ? "controllable" : "uncontrollable") + ", receiver " +
                         (receiver ? "controllable" : "uncontrollable"));
            const char mine = sender && receiver ? 'T' : 'F';
            expectVerdicts(model(sender, receiver),
                           {"control: A<> P1.L1", "{ } control: A<> P1.L1",
                            "{ P0.L0, P0.L1, P1.L0, P1.L1 } control: A<> P1.L1", "{ x >= 1 } control: A<> P1.L1"},
                           mine);
            expectVerdicts(model(sender, receiver),
                           {"control: A[] not P1.L1", "{ } control: A[] not P1.L1",
                            "{ P0.L0, P0.L1, P1.L0, P1.L1 } control: A[] not P1.L1",
                            "{ x >= 1 } control: A[] not P1.L1"},
                           mine);
        }
    }
}

// Time stands still while a synchronisation on an urgent channel is enabled; there the urgent
// synchronisation is forced and the other edges of the processes it moves are not. By hand:
// - `broadcast`: urgent broadcast chan a; P0 may leave for L2 (controllable) or send a
//   (uncontrollable, back to L0), and P1 receives a into L1. The controller waits, so the
//   environment must send and P1 reaches L1: T. On a channel that is not urgent time passes
//   and the environment need never send: F. Before, P0's move to L2 was taken to be forced
//   too, because P0 takes part in the urgent synchronisation, and the partially observable
//   games answered F.
// - `forced`: urgent chan a; P0 sends a into Bad (controllable) and may go to Good once
//   x >= 1, which time never reaches: the send is forced, F for A[] not P0.Bad; with Good
//   open at x >= 0 the controller goes there, T.
// - `receiver`: chan a (not urgent); the receiver P1 sits in an urgent location, so time
//   stands still and the synchronisation, which moves P1, is forced even though its sending
//   edge leaves an ordinary location: F, and T when Good is open at once.
TEST(POGameChecker, AnUrgentSynchronisationIsForcedAndNothingElse)
{
    auto broadcast = [](const char* channel) {
        return std::string(R"(<nta><declaration>clock x; )") + channel +
               R"( chan a;</declaration><template><name>P0</name><location id="a0"><name>L0</name></location>)"
               R"(<location id="a1"><name>L1</name></location><location id="a2"><name>L2</name></location>)"
               R"(<init ref="a0"/><transition><source ref="a0"/><target ref="a2"/></transition>)"
               R"(<transition controllable="false"><source ref="a0"/><target ref="a0"/>)"
               R"(<label kind="synchronisation">a!</label></transition></template><template><name>P1</name>)"
               R"(<location id="b0"><name>L0</name></location><location id="b1"><name>L1</name></location>)"
               R"(<init ref="b0"/><transition><source ref="b0"/><target ref="b1"/>)"
               R"(<label kind="synchronisation">a?</label></transition></template>)"
               R"(<system>system P0, P1;</system></nta>)";
    };
    const std::initializer_list<const char*> reach = {"control: A<> P1.L1", "{ } control: A<> P1.L1",
                                                      "{ P0.L0, P0.L1, P0.L2, P1.L0, P1.L1 } control: A<> P1.L1",
                                                      "{ x >= 1 } control: A<> P1.L1"};
    expectVerdicts(broadcast("urgent broadcast"), reach, 'T');
    expectVerdicts(broadcast("broadcast"), reach, 'F');

    auto sendToBad = [](const char* channel, const char* receiverLocation, const char* guardOfGood) {
        return std::string(R"(<nta><declaration>clock x; )") + channel +
               R"( chan a;</declaration><template><name>P0</name><location id="a0"><name>L0</name></location>)"
               R"(<location id="bad"><name>Bad</name></location><location id="g"><name>Good</name></location>)"
               R"(<init ref="a0"/><transition action="send"><source ref="a0"/><target ref="bad"/>)"
               R"(<label kind="synchronisation">a!</label></transition><transition action="good">)"
               R"(<source ref="a0"/><target ref="g"/><label kind="guard">)" +
               guardOfGood +
               R"(</label></transition></template><template><name>P1</name><location id="b0"><name>R0</name>)" +
               receiverLocation +
               R"(</location><location id="b1"><name>R1</name></location><init ref="b0"/><transition>)"
               R"(<source ref="b0"/><target ref="b1"/><label kind="synchronisation">a?</label></transition>)"
               R"(</template><system>system P0, P1;</system></nta>)";
    };
    const std::initializer_list<const char*> avoid = {
        "{ } control: A[] not P0.Bad", "{ P0.L0 } control: A[] not P0.Bad", "{ x >= 1 } control: A[] not P0.Bad"};
    for (const auto& [guardOfGood, verdict] : {std::pair{"x &gt;= 1", 'F'}, std::pair{"x &gt;= 0", 'T'}}) {
        SCOPED_TRACE(guardOfGood);
        expectVerdicts(sendToBad("urgent", "", guardOfGood), avoid, verdict);
        expectVerdicts(sendToBad("urgent", "", guardOfGood), {"control: A[] not P0.Bad"}, verdict);
        expectVerdicts(sendToBad("", "<urgent/>", guardOfGood), avoid, verdict);
    }
}

// A state that is both to avoid and the goal loses, seen or not, as the fully observable
// solver has it: the opponent moves at once into L1, which "A[ !P.L1 W P.L1 ]" both avoids
// and reaches, so nothing wins; whoever sees less cannot win more. Where the two conditions
// do not meet, the opponent's L1 ends the weak until and the controller may wait in L0.
TEST(POGameChecker, AStateToAvoidLosesEvenAtTheGoal)
{
    const std::string fork =
        R"(<nta><declaration>clock x;</declaration><template><name>P</name><location id="a"><name>L0</name>)"
        R"(</location><location id="b"><name>L1</name></location><location id="c"><name>L2</name></location>)"
        R"(<init ref="a"/><transition controllable="false"><source ref="a"/><target ref="b"/></transition>)"
        R"(<transition action="a"><source ref="a"/><target ref="c"/></transition></template>)"
        R"(<system>system P;</system></nta>)";
    expectVerdicts(fork,
                   {"control: A[ !P.L1 W P.L1 ]", "{} control: A[ !P.L1 W P.L1 ]",
                    "{ P.L0 } control: A[ !P.L1 W P.L1 ]", "{ P.L1, P.L2 } control: A[ !P.L1 W P.L1 ]",
                    "control: A[ !P.L1 U P.L1 ]", "{} control: A[ !P.L1 U P.L1 ]",
                    "{ P.L1 } control: A[ !P.L1 U P.L1 ]"},
                   'F');
    expectVerdicts(fork, {"control: A[ !P.L2 W P.L1 ]", "{} control: A[ !P.L2 W P.L1 ]"}, 'T');
}

struct SettledCase
{
    const char* query;
    char verdict;
    bool settled;  // by the plain search, which leaves no strategy
};

// Each query on one session and on one whose checker has the plain search off (the solver
// alone): the same verdict.
void expectSettledAsAlone(const std::function<void(GameSession&)>& load, std::initializer_list<SettledCase> cases)
{
    GameSession session;
    load(session);
    GameSession alone;
    load(alone);
    CheckerAccess::settleByReachability(*alone.checker) = false;
    for (const SettledCase& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(letter(*session.run(c.query)), c.verdict);
        EXPECT_EQ(CheckerAccess::poStrategy(*session.checker) == nullptr, c.settled);
        EXPECT_EQ(letter(*alone.run(c.query)), c.verdict);
        EXPECT_NE(CheckerAccess::poStrategy(*alone.checker), nullptr);
    }
}

// po_choice.xml leaves Init by x = 1, so no state of Init with x >= 2 is reachable: a game
// deciding on such states is settled by a plain search (no strategy is kept, nothing is
// solved), one deciding on reachable states is solved. The verdicts are the solver's alone.
TEST(POGameChecker, GamesThatPlainReachabilitySettlesKeepTheSolversVerdicts)
{
    expectSettledAsAlone([](GameSession& session) { session.loadFile(modelPath("po_choice.xml")); },
                         {
                             {"{ P.A } control: A[] !(P.Init && x >= 2)", 'T', true},
                             {"{ P.A } control: A<> (P.Init && x >= 2)", 'F', true},
                             {"{ P.A } control: A[ !(P.Init && x >= 2) W P.Goal ]", 'T', true},
                             {"{ P.A } control: A[ !P.Bad U (P.Init && x >= 2) ]", 'F', true},
                             {"{ x >= 1 } control: A[] !(P.Init && x >= 2)", 'T', true},
                             {"{ P.A } control: A[] !P.Bad", 'T', false},
                             {"{ P.A } control: A<> P.Goal", 'T', false},
                             {"{ P.Init } control: A<> P.Goal", 'F', false},
                         });
}

// A record updated through a reference parameter, a clock array indexed by a variable, a
// select, a committed location and a broadcast with a guarded receiver: s.a steps 1, 2, 3, 0
// at each pick and s.b turns at each return, so s.b is false whenever s.a is 3 and P.Bad is
// never reached; nor is L0 with c[i] >= 3 (its invariant). Games on those are settled by the
// plain search, the others solved; the verdicts are the solver's alone.
TEST(POGameChecker, SettledGamesOverRecordsArraysAndSelects)
{
    const std::string model =
        R"(<nta><declaration>typedef struct { int[0,3] a; bool b; } rec_t;)"
        R"(rec_t s;)"
        R"(clock c[2];)"
        R"(int[0,1] i;)"
        R"(broadcast chan go;)"
        R"(void bump(int[0,3] &amp;v) { v = (v + 1) % 4; }</declaration>)"
        R"(<template><name>P</name>)"
        R"(<location id="p0"><name>L0</name><label kind="invariant">c[i] &lt;= 2</label></location>)"
        R"(<location id="p1"><name>L1</name><committed/></location>)"
        R"(<location id="p2"><name>Bad</name></location><init ref="p0"/>)"
        R"(<transition action="pick"><source ref="p0"/><target ref="p1"/>)"
        R"(<label kind="select">k : int[0,1]</label>)"
        R"(<label kind="guard">c[k] &gt;= 1</label><label kind="synchronisation">go!</label>)"
        R"(<label kind="assignment">i = k, bump(s.a), c[k] = 0</label></transition>)"
        R"(<transition controllable="false"><source ref="p1"/><target ref="p0"/>)"
        R"(<label kind="assignment">s.b = !s.b</label></transition>)"
        R"(<transition controllable="false"><source ref="p1"/><target ref="p2"/>)"
        R"(<label kind="guard">s.a == 3 &amp;&amp; s.b</label></transition>)"
        R"(</template>)"
        R"(<template><name>Q</name>)"
        R"(<location id="q0"><name>Q0</name></location><location id="q1"><name>Q1</name></location>)"
        R"(<init ref="q0"/>)"
        R"(<transition controllable="false"><source ref="q0"/><target ref="q1"/>)"
        R"(<label kind="guard">c[0] &gt;= 2</label><label kind="synchronisation">go?</label></transition>)"
        R"(<transition action="back"><source ref="q1"/><target ref="q0"/>)"
        R"(<label kind="guard">s.a != 2</label></transition>)"
        R"(</template><system>system P, Q;</system></nta>)";
    expectSettledAsAlone([&model](GameSession& session) { session.loadXmlText(model); },
                         {
                             {"{ P.L1 } control: A[] !P.Bad", 'T', true},
                             {"{ Q.Q1, i == 1 } control: A<> (P.L0 && c[i] >= 3)", 'F', true},
                             {"{ P.L0 } control: A[ !P.Bad W Q.Q1 ]", 'T', true},
                             {"{ s.a == 1 } control: A[ !(P.Bad && Q.Q0) U Q.Q1 ]", 'T', false},
                             {"{ Q.Q1 } control: A<> (Q.Q1 && s.a == 1 && i == 1)", 'F', false},
                             {"{ P.L1 } control: A[] !(Q.Q1 && s.a == 0)", 'F', false},
                             {"{ c[0] >= 1 } control: A[] !(Q.Q1 && c[1] >= 3)", 'T', false},
                         });
}

// A won safety game whose strategy the query names is solved in full, though no state to avoid
// is reachable: its strategy is the graph of every set, each move allowed, as the solver alone
// writes it.
TEST(POGameChecker, ANamedStrategyOfASettledSafetyGameIsTheSolversOwn)
{
    const std::string query = "strategy S = { P.A } control: A[] !(P.Init && x >= 2)";
    std::string texts[2];
    for (const bool settle : {true, false}) {
        GameSession session;
        session.loadFile(modelPath("po_choice.xml"));
        CheckerAccess::settleByReachability(*session.checker) = settle;
        EXPECT_EQ(letter(*session.run(query)), 'T');
        const auto named = session.checker->getStrategies().at("S");
        ASSERT_NE(named, nullptr);
        std::ostringstream text;
        named->write(text);
        texts[settle ? 0 : 1] = text.str();
    }
    EXPECT_EQ(texts[0], texts[1]);
    EXPECT_EQ(texts[0], "Displaying the strategies to not lose:\n\n"
                        "Node n° 0\n  ==> delay\n    ++ (  P.A  )\n    GOTO 1\n\n"
                        "Node n° 1\n  ==> left\n    -- (  P.A  )\n    GOTO 2\n\n"
                        "  ==> right\n    -- (  P.A  )\n    GOTO 3\n\n"
                        "Node n° 2\n  Observations: \n  End Of Strategy\n\n"
                        "Node n° 3\n  Observations: \n  End Of Strategy\n\n");
}

// The plain search meets a fault of the model (a[i + 5] after E) before the goal, a place the
// solver never goes: the controller commits to one action per observation, and E is entered
// only under "bad". The game is left to the solver, which wins it by "go".
TEST(POGameChecker, AFaultMetByThePlainSearchLeavesTheGameToTheSolver)
{
    const std::string model =
        R"(<nta><declaration>clock x; int a[2]; int i = 0;</declaration><template><name>P</name>)"
        R"(<location id="i"><name>Init</name></location><location id="m"><name>M</name></location>)"
        R"(<location id="g"><name>G</name></location><location id="e"><name>E</name></location>)"
        R"(<location id="f"><name>F</name></location><init ref="i"/>)"
        R"(<transition action="bad"><source ref="i"/><target ref="e"/></transition>)"
        R"(<transition action="go"><source ref="i"/><target ref="m"/></transition>)"
        R"(<transition action="on"><source ref="m"/><target ref="g"/></transition>)"
        R"(<transition action="on"><source ref="e"/><target ref="f"/>)"
        R"(<label kind="assignment">a[i + 5] = 1</label></transition>)"
        R"(</template><system>system P;</system></nta>)";
    GameSession session;
    session.loadXmlText(model);
    EXPECT_THROW(session.run("E<> P.G"), CannotEvaluateExpression);
    EXPECT_EQ(letter(*session.run("{ P.G, P.M } control: A<> P.G")), 'T');
    EXPECT_NE(CheckerAccess::poStrategy(*session.checker), nullptr);
}

// Two random games of three processes and two clocks where the sets the controller cannot tell
// apart grow into one another (tests/models/games/po_random_lost_safety.xml and
// po_random_clock_watch.xml): the solver leaves unexplored a set for which an undecided set
// stands (games/po_open_covers.h), and answers as the solver that explores every set, the
// letters below being that solver's; under safety a won set stands for the sets inside it, under
// reachability a set not won for the sets holding it (taken the other way round, the three games
// marked "sensitive" answer wrongly). Together the covers leave fewer sets to make.
TEST(POGameChecker, SetsLeftToTheirCoversKeepTheVerdictsOfEverySetExplored)
{
    const struct
    {
        const char* model;
        const char* query;
        char verdict;
    } cases[] = {
        {"games/po_random_lost_safety.xml", "{ y < 2, x >= 2 } control: A[] !P2.L1", 'F'},  // sensitive
        {"games/po_random_lost_safety.xml", "{ x >= 1 } control: A[] !P2.L1", 'F'},         // sensitive
        {"games/po_random_lost_safety.xml", "{ P2.L0, P0.L2, P0.L1 } control: A[] !P0.L1", 'T'},
        {"games/po_random_lost_safety.xml", "{ x >= 1, P0.L2 } control: A<> P1.L3", 'F'},
        {"games/po_random_clock_watch.xml", "{ x >= 2 } control: A<> P1.L2", 'T'},  // sensitive
        {"games/po_random_clock_watch.xml", "{ P1.L1, P0.L3, x >= 2 } control: A[] !P1.L2", 'T'},
        {"games/po_random_clock_watch.xml", "{ P1.L0, P0.L0 } control: A[] !P0.L2", 'T'},
    };
    size_t covering = 0;
    size_t exploring = 0;
    for (const auto& c : cases) {
        for (const bool covers : {true, false}) {
            GameSession session;
            session.loadFile(modelPath(c.model));
            CheckerAccess::openCovers(*session.checker) = covers;
            EXPECT_EQ(letter(*session.run(c.query)), c.verdict) << c.query << (covers ? "" : ", every set explored");
            ASSERT_NE(CheckerAccess::poStrategy(*session.checker), nullptr) << c.query;
            (covers ? covering : exploring) += CheckerAccess::poStrategy(*session.checker)->setGraph->size();
        }
    }
    EXPECT_LT(2 * covering, exploring);
}
