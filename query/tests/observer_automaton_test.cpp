// The observer automaton of a chart: cut locations and region edges, ignore loops, cold exits,
// prechart resets, invariant restarts and the error location, and the endpoint stores in the
// model's edges.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "query/tests/observer_fixture.h"

namespace observer_test {
namespace {

// Each test loads a small model with a chart, lets the composer add the observer template to the
// document, and compares locations and edges as text. An edge reads "from->to [guard |
// synchronisation | assignment]". Guards on src and dst compare process numbers, so a message from
// the first process to the second is src == 1 && dst == 2.
class ObserverAutomaton : public ObserverFixture
{
protected:
    QORL::template_t& build(const std::string& xml, const std::string& chart)
    {
        load(xml, chart);
        composer->buildObserver();
        // The template is looked up under the name that the composer settled on, since that name
        // grows when the model already uses it.
        return templ(composer->observerTemplateName);
    }

    static std::vector<std::string> locationNames(const QORL::template_t& t)
    {
        std::vector<std::string> names;
        // The committed mark is part of the text, so one comparison covers order, names and
        // urgency of the locations.
        for (const QORL::location_t& l : t.locations)
            names.push_back(l.uid.getName() + (l.uid.getType().is(QORL::COMMITTED) ? " committed" : ""));
        return names;
    }

    // The guards of the edges from the location to the target that carry no synchronisation.
    static std::vector<std::string> silentGuards(const QORL::template_t& t, const std::string& from,
                                                 const std::string& to)
    {
        std::vector<std::string> guards;
        for (const QORL::edge_t& e : t.edges) {
            // Both ends are read without a null check, so this suits templates whose edges join
            // two locations. Edges without a guard are left out too, which drops the plain restart
            // step. An assignment is appended after a slash, so an unexpected reset makes the
            // comparison fail.
            if (e.src->uid.getName() == from && e.dst->uid.getName() == to && e.sync.empty() && !e.guard.empty())
                guards.push_back(e.guard.toString() + (e.assign.empty() ? "" : " / " + e.assign.toString()));
        }
        return guards;
    }
};

TEST_F(ObserverAutomaton, PingFollowsTheChartCutByCut)
{
    const QORL::template_t& observer = build(pingpong(), "Ping");
    // The chart is c from P to Q, then d back. lmin is the cut before both, id1 the cut after c,
    // and lmax the complete cut. Err follows the cut locations.
    EXPECT_EQ(locationNames(observer), (std::vector<std::string>{"lmin", "id1", "lmax committed", "Err committed"}));
    EXPECT_EQ(observer.init, observer.locations.front().uid);
    // First come the edges that advance a cut, then the restart from lmax, the ignore loops and
    // the violations. For one location and channel the guards exclude each other: in lmin a c from
    // 1 to 2 advances and any other c loops, while a d from 2 to 1 leads to Err and any other d
    // loops. Advancing edges and loops set src and dst back to 0, which is no process number here,
    // so old endpoints cannot match the next message. lmax and Err have no loops.
    EXPECT_EQ(edgeTexts(observer), (std::vector<std::string>{
                                       "id1->lmax [src == 2 && dst == 1 | d? | src = 0, dst = 0]",
                                       "lmin->id1 [src == 1 && dst == 2 | c? | src = 0, dst = 0]",
                                       "lmax->lmin [ |  | ]",
                                       "lmin->lmin [!(src == 1 && dst == 2) | c? | src = 0, dst = 0]",
                                       "id1->id1 [!(src == 1 && dst == 2) | c? | src = 0, dst = 0]",
                                       "lmin->lmin [!(src == 2 && dst == 1) | d? | src = 0, dst = 0]",
                                       "id1->id1 [!(src == 2 && dst == 1) | d? | src = 0, dst = 0]",
                                       "lmin->Err [src == 2 && dst == 1 | d? | ]",
                                       "id1->Err [src == 1 && dst == 2 | c? | ]",
                                   }));
    // The observer leaves no choice to a controller and has no branches. The empty probability
    // stays empty and is not filled with a constant here.
    for (const QORL::edge_t& e : observer.edges) {
        EXPECT_FALSE(e.controllable);
        EXPECT_EQ(e.actionName, "SKIP");
        EXPECT_TRUE(e.prob.empty());
    }
    EXPECT_EQ(doc->observerName, "obsTA");
    ASSERT_NE(composer->observer, nullptr);
    // The instance refers to the very template in the document, not to a copy, so later changes to
    // that template reach the process as well.
    EXPECT_EQ(composer->observer->templ, &observer);
    EXPECT_EQ(global("obsTA").getData(), composer->observer);
    // These indexes are positions in the template's location list, the same order as in the names
    // above.
    EXPECT_EQ(composer->lminIndex, 0);
    EXPECT_EQ(composer->lmaxIndex, 2);
    EXPECT_EQ(composer->errIndex, 3);
    EXPECT_EQ(errors(), std::vector<std::string>{});
}

// Messages on disjoint lines may come in either order; the cut that holds both is one
// location, and "id" names carry location numbers, not cut numbers.
TEST_F(ObserverAutomaton, CutsReachedInTwoOrdersShareALocation)
{
    // Four processes with one location and no edges are enough, because the chart needs their
    // names and numbers but no behaviour.
    std::string templates;
    for (const char* name : {"P", "Q", "R", "S"}) {
        templates += std::string("<template><name>") + name + "</name><location id=\"" + name +
                     "0\"><name>l</name>"
                     "</location><init ref=\"" +
                     name + "0\"/></template>";
    }
    // a runs from process 1 to 2 and b from 3 to 4. They share no line, so the chart puts no order
    // between them, although their positions are 1 and 2.
    const QORL::template_t& observer = build(
        nta("chan a, b;",
            templates +
                "<lsc><name>C</name><instance id=\"p\"><name>P</name></instance><instance id=\"q\"><name>Q</name></instance>"
                "<instance id=\"r\"><name>R</name></instance><instance id=\"s\"><name>S</name></instance>"
                "<message><source ref=\"p\"/><target ref=\"q\"/><lsclocation>1</lsclocation><label kind=\"message\">a</label></message>"
                "<message><source ref=\"r\"/><target ref=\"s\"/><lsclocation>2</lsclocation><label kind=\"message\">b</label></message>"
                "</lsc>",
            "system P, Q, R, S;"),
        "C");
    // The path that takes a first is followed to its end before b is tried first. So id1 and the
    // complete cut get numbers 1 and 2, and the cut with b alone comes out as id3.
    EXPECT_EQ(locationNames(observer),
              (std::vector<std::string>{"lmin", "id1", "lmax committed", "id3", "Err committed"}));
    const std::vector<std::string> texts = edgeTexts(observer);
    // The first five texts are the four advancing edges and the restart; loops and violations
    // behind them do not matter here. The range needs at least five edges to be valid.
    const std::vector<std::string> advancing(texts.begin(), texts.begin() + 5);
    EXPECT_EQ(advancing, (std::vector<std::string>{
                             "id1->lmax [src == 3 && dst == 4 | b? | src = 0, dst = 0]",
                             "lmin->id1 [src == 1 && dst == 2 | a? | src = 0, dst = 0]",
                             "id3->lmax [src == 1 && dst == 2 | a? | src = 0, dst = 0]",
                             "lmin->id3 [src == 3 && dst == 4 | b? | src = 0, dst = 0]",
                             "lmax->lmin [ |  | ]",
                         }));
    // The cuts are the empty one, a alone, b alone and both. If a cut were told apart by the order
    // of its messages, there would be five.
    EXPECT_EQ(composer->cutLocations.size(), 4u);
}

TEST_F(ObserverAutomaton, TakenNamesGrow)
{
    std::string xml = pingpong();
    // 11 is the length of the text searched for, so the two must change together. If the model no
    // longer held that text, find would return npos and replace would throw.
    xml.replace(xml.find("clock x, y;"), 11, "clock x, y; int obsTA, obsTA_o, obsTATemplate;");
    build(xml, "Ping");
    // obsTA and obsTA_o are both declared, so "_o" is added twice. The template name is tested on
    // its own and needs it once.
    EXPECT_EQ(doc->observerName, "obsTA_o_o");
    EXPECT_EQ(composer->observerTemplateName, "obsTATemplate_o");
}

TEST_F(ObserverAutomaton, ModelEdgesStoreTheirProcessNumbers)
{
    load(pingpong(), "Ping");
    composer->buildObserver();
    composer->recordMessageEndpoints();
    // An emission stores the number of its process in src and a reception stores it in dst, P
    // being 1 and Q being 2. These are the numbers that the observer's guards compare. The store
    // is put behind an existing assignment such as x = 0, and stands alone where the edge had
    // none.
    EXPECT_EQ(edgeTexts(templ("P")),
              (std::vector<std::string>{"p0->p1 [1 | c! | src = 1]", "p1->p0 [1 | d? | x = 0, dst = 1]"}));
    EXPECT_EQ(edgeTexts(templ("Q")),
              (std::vector<std::string>{"q0->q1 [1 | c? | y = 0, dst = 2]", "q1->q0 [1 | d! | src = 2]"}));
}

TEST_F(ObserverAutomaton, InvariantChartRestartsFromItsInitialLocation)
{
    const QORL::template_t& observer = build(pingpong(), "PingPre");
    // lpmin is the cut before the prechart's message, and lmin the cut where the main chart
    // begins. Both cuts with something left to observe thus have names of their own, and no "id"
    // location is needed.
    EXPECT_EQ(locationNames(observer), (std::vector<std::string>{"lpmin", "lmin", "lmax committed", "Err committed"}));
    std::vector<std::string> fromInitial;
    for (const std::string& text : edgeTexts(observer)) {
        if (text.rfind("lpmin->", 0) == 0) fromInitial.push_back(text);
    }
    // The last two loops have no guard, so they are open to a c from 1 to 2 as well. The observer
    // may follow that c into the main chart or let it pass and wait for a later one, and in this
    // way the chart is checked from whichever c it starts with. No edge leads from here to Err: a
    // message that does not fit the prechart is no violation.
    EXPECT_EQ(fromInitial, (std::vector<std::string>{
                               "lpmin->lmin [src == 1 && dst == 2 | c? | src = 0, dst = 0]",
                               "lpmin->lpmin [!(src == 1 && dst == 2) | c? | src = 0, dst = 0]",
                               "lpmin->lpmin [!(src == 2 && dst == 1) | d? | src = 0, dst = 0]",
                               "lpmin->lpmin [ | c? | src = 0, dst = 0]",
                               "lpmin->lpmin [ | d? | src = 0, dst = 0]",
                           }));
    // The complete cut waits for nothing: it is in neither phase's prechart part.
    ASSERT_EQ(composer->cutLocations.size(), 3u);
    // Each entry pairs a cut with the index of its location. The complete cut comes last and maps
    // to lmax.
    EXPECT_EQ(composer->cutLocations.back().second, composer->lmaxIndex);
    EXPECT_FALSE(composer->inPrechartPhase(composer->cutLocations.back().first));
    // Nothing has been observed in the first cut, so the prechart still waits for its c.
    EXPECT_TRUE(composer->inPrechartPhase(composer->cutLocations.front().first));
    // Only the main chart has violations.
    const std::vector<std::string> texts = edgeTexts(observer);
    // Once c has completed the prechart, d is due, and another c from 1 to 2 breaks the chart. The
    // same c in lpmin was harmless.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "lmin->Err [src == 1 && dst == 2 | c? | ]"), texts.end());
}

TEST_F(ObserverAutomaton, ARepeatedMessageIsNoViolationWhereItIsExpected)
{
    // This chart holds the same messages more than once. The c that lmin waits for turns up again
    // further down, and that later use must not make the first one a violation.
    const QORL::template_t& observer = build(pingpong(), "PingTwice");
    std::vector<std::string> errorEdges;
    for (const std::string& text : edgeTexts(observer)) {
        if (text.find("->Err") != std::string::npos) errorEdges.push_back(text);
    }
    for (const std::string& text : errorEdges) {
        // The searched text stops behind the channel, so it would find such an edge whatever its
        // assignment. The edge is printed on failure.
        EXPECT_EQ(text.find("lmin->Err [src == 1 && dst == 2 | c?"), std::string::npos) << text;
    }
    // Where d is expected, the c messages are violations, and the other way round.
    EXPECT_NE(std::find(errorEdges.begin(), errorEdges.end(), "lmin->Err [src == 2 && dst == 1 | d? | ]"),
              errorEdges.end());
    // After the first c the chart waits for d, so the c that was right in lmin is now out of
    // order.
    EXPECT_NE(std::find(errorEdges.begin(), errorEdges.end(), "id1->Err [src == 1 && dst == 2 | c? | ]"),
              errorEdges.end());
    EXPECT_EQ(locationNames(observer).size(), 6u);  // four cuts, lmax and Err
}

// A model over the variables that the conditions name; the chart holds one condition at 1
// (anchored on P) and a message m from P to Q at 2.
std::string conditionModel(const std::string& condition, bool hot)
{
    // The condition stands at 1, before the message, so it is the first region and its silent
    // edges leave lmin. The condition text goes into the XML as it is, so callers must write &lt;
    // and &amp; for the characters themselves.
    return nta(
        "int x, y, k, n; bool a, b, c, ok; chan m;",
        "<template><name>P</name><location id=\"p\"><name>p</name></location><init ref=\"p\"/>"
        "<transition><source ref=\"p\"/><target ref=\"p\"/><label kind=\"synchronisation\">m!</label></transition>"
        "</template>"
        "<template><name>Q</name><location id=\"q\"><name>q</name></location><init ref=\"q\"/>"
        "<transition><source ref=\"q\"/><target ref=\"q\"/><label kind=\"synchronisation\">m?</label></transition>"
        "</template>"
        "<lsc><name>C</name><instance id=\"i\"><name>P</name></instance><instance id=\"j\"><name>Q</name></instance>"
        "<message><source ref=\"i\"/><target ref=\"j\"/><lsclocation>2</lsclocation><label kind=\"message\">m</label></message>"
        "<condition><anchor instanceid=\"i\"/><lsclocation>1</lsclocation><temperature>" +
            std::string(hot ? "hot" : "cold") + "</temperature><label kind=\"condition\">" + condition +
            "</label></condition></lsc>",
        "system P, Q;");
}

TEST_F(ObserverAutomaton, EveryWayAColdConditionFailsRestarts)
{
    struct Case
    {
        // Written for XML, with escaped characters.
        const char* condition;
        // The guards of the restarting edges, one for each way to fail, in the order the edges are
        // added.
        std::vector<std::string> guards;
    };
    // An edge carries one conjunction, so the negated condition is spread into alternatives with
    // an edge for each. a && k >= 3 fails through !a or through k < 3, which makes two edges. x <=
    // 2 || y == 1 fails when both parts do, which makes one. a || (b && c) becomes !a && (!b ||
    // !c), and spreading it gives !a && !b and !a && !c. Comparisons turn into their opposites
    // instead of getting a "not" in front.
    const Case cases[] = {
        {"x &lt; 5", {"x >= 5"}},
        {"x &lt;= 2 || y == 1", {"x > 2 && y != 1"}},
        {"a &amp;&amp; k &gt;= 3", {"!a", "k < 3"}},
        {"!ok", {"ok"}},
        {"a || (b &amp;&amp; c)", {"!a && !b", "!a && !c"}},
        {"ok", {"!ok"}},
        {"x != 1 &amp;&amp; (x == 2 || y &gt; 3)", {"x == 1", "x != 2 && y <= 3"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.condition);
        const QORL::template_t& observer = build(conditionModel(test.condition, false), "C");
        // The guards come without a slash part, so a restart through a failed condition assigns
        // nothing.
        EXPECT_EQ(silentGuards(observer, "lmin", "lmin"), test.guards);
        // A cold condition that fails ends this run through the chart without an error.
        EXPECT_EQ(silentGuards(observer, "lmin", "Err"), std::vector<std::string>{});
        // The silent step out of the initial cut is taken at once.
        EXPECT_TRUE(observer.locations.front().uid.getType().is(QORL::COMMITTED));
    }
}

TEST_F(ObserverAutomaton, AFailedHotConditionIsAViolation)
{
    const QORL::template_t& observer = build(conditionModel("n == 0", true), "C");
    // The negation is built as for a cold condition, but the edge goes to Err and no restart is
    // offered.
    EXPECT_EQ(silentGuards(observer, "lmin", "Err"), std::vector<std::string>{"n != 0"});
    EXPECT_EQ(silentGuards(observer, "lmin", "lmin"), std::vector<std::string>{});
    const std::vector<std::string> texts = edgeTexts(observer);
    // The fulfilled condition moves to the next cut by a silent edge. Its guard and the one above
    // are opposites, so exactly one of the two is open.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "lmin->id1 [n == 0 |  | ]"), texts.end());
}

TEST_F(ObserverAutomaton, IgnoreLoopsLetEveryOtherPairThrough)
{
    // P emits m and an element of c chosen by a select variable, R emits m too, and Q receives m
    // and c[1]. The chart uses m from 1 to 2 twice, m from 3 to 1 once, and c[1] from 1 to 2.
    const std::string model = nta(
        "chan m; chan c[3];",
        "<template><name>P</name><location id=\"p\"><name>p</name></location><init ref=\"p\"/>"
        "<transition><source ref=\"p\"/><target ref=\"p\"/><label kind=\"synchronisation\">m!</label></transition>"
        "<transition><source ref=\"p\"/><target ref=\"p\"/><label kind=\"select\">i : int[0,2]</label>"
        "<label kind=\"synchronisation\">c[i]!</label></transition>"
        "<transition><source ref=\"p\"/><target ref=\"p\"/><label kind=\"synchronisation\">m?</label></transition></template>"
        "<template><name>Q</name><location id=\"q\"><name>q</name></location><init ref=\"q\"/>"
        "<transition><source ref=\"q\"/><target ref=\"q\"/><label kind=\"synchronisation\">m?</label></transition>"
        "<transition><source ref=\"q\"/><target ref=\"q\"/><label kind=\"synchronisation\">c[1]?</label></transition></template>"
        "<template><name>R</name><location id=\"r\"><name>r</name></location><init ref=\"r\"/>"
        "<transition><source ref=\"r\"/><target ref=\"r\"/><label kind=\"synchronisation\">m!</label></transition></template>"
        "<lsc><name>C</name><instance id=\"i\"><name>P</name></instance><instance id=\"j\"><name>Q</name></instance>"
        "<instance id=\"k\"><name>R</name></instance>"
        "<message><source ref=\"i\"/><target ref=\"j\"/><lsclocation>1</lsclocation><label kind=\"message\">m</label></message>"
        "<message><source ref=\"k\"/><target ref=\"i\"/><lsclocation>2</lsclocation><label kind=\"message\">m</label></message>"
        "<message><source ref=\"i\"/><target ref=\"j\"/><lsclocation>3</lsclocation><label kind=\"message\">m</label></message>"
        "<message><source ref=\"i\"/><target ref=\"j\"/><lsclocation>4</lsclocation><label kind=\"message\">c[1]</label></message>"
        "</lsc>",
        "system P, Q, R;");
    load(model, "C");
    // The scenario is prepared without building the observer, so the collected list can be looked
    // at by itself. The build below loads the model again.
    composer->prepareScenario();
    std::vector<std::string> collected;
    for (const QORL::expression_t& sync : composer->collectSynchronisations()) collected.push_back(sync.toString());
    // Emissions are collected, not receptions. The select range 0 to 2 turns c[i]! into three
    // elements, and the m! of R equals the one of P and is listed once.
    EXPECT_EQ(collected, (std::vector<std::string>{"m!", "c[0]!", "c[1]!", "c[2]!"}));

    const QORL::template_t& observer = build(model, "C");
    std::vector<std::string> loops;
    for (const QORL::edge_t& e : observer.edges) {
        // Comparing addresses picks the loops on the first location, where nothing has been
        // observed yet.
        if (e.src == &observer.locations.front() && e.dst == e.src) loops.push_back(edgeText(e));
    }
    // On m both pairs of the chart are excluded, and the pair 1 to 2 appears once although two
    // messages have it. Without that guard the observer could ignore the very message it waits
    // for. No message uses c[0] or c[2], so their loops have no guard and no reset. c[1] excludes
    // its own pair even though its message comes last in the chart.
    EXPECT_EQ(loops, (std::vector<std::string>{
                         "lmin->lmin [!(src == 1 && dst == 2) && !(src == 3 && dst == 1) | m? | src = 0, dst = 0]",
                         "lmin->lmin [ | c[0]? | ]",
                         "lmin->lmin [!(src == 1 && dst == 2) | c[1]? | src = 0, dst = 0]",
                         "lmin->lmin [ | c[2]? | ]",
                     }));
}

TEST_F(ObserverAutomaton, ChartsWithoutAnOrderToFollowAreRefused)
{
    // The chart has a line but nothing on it, so there is no first cut to advance from.
    const std::string noRegions =
        nta("chan m;",
            "<template><name>P</name><location id=\"p\"><name>p</name></location><init ref=\"p\"/></template>"
            "<lsc><name>C</name><instance id=\"i\"><name>P</name></instance></lsc>",
            "system P;");
    load(noRegions, "C");
    // The lambda uses the composer of the latest load, so it serves both charts. A build that does
    // not throw gives a text that matches neither message, and the comparison then fails readably.
    const auto refusal = [this]() -> std::string {
        try {
            composer->buildObserver();
        } catch (const std::logic_error& error) {
            return error.what();
        }
        return "no exception";
    };
    EXPECT_EQ(refusal(), "The scenario has no messages, conditions or updates");

    // A condition anchored on no line (made so by hand: the reader refuses it) never becomes
    // enabled.
    const std::string unanchored = nta(
        "chan m; int n;",
        "<template><name>P</name><location id=\"p\"><name>p</name></location><init ref=\"p\"/>"
        "<transition><source ref=\"p\"/><target ref=\"p\"/><label kind=\"synchronisation\">m!</label></transition></template>"
        "<lsc><name>C</name><instance id=\"i\"><name>P</name></instance>"
        "<message><source ref=\"i\"/><target ref=\"i\"/><lsclocation>2</lsclocation><label kind=\"message\">m</label></message>"
        "<condition><anchor instanceid=\"i\"/><lsclocation>1</lsclocation><temperature>cold</temperature>"
        "<label kind=\"condition\">n == 0</label></condition></lsc>",
        "system P;");
    load(unanchored, "C");
    for (QORL::template_t& t : doc->templates) {
        // The anchors are removed after loading and before the observer is built, since the cuts
        // are worked out from them during the build.
        for (QORL::condition_t& condition : t.conditions) condition.anchors.clear();
    }
    // The condition still belongs to the chart, so a cut without it is not complete, yet nothing
    // can extend that cut. The build must throw instead of leaving a location without a way on.
    EXPECT_EQ(refusal(), "The scenario has a cut with no region that can be observed next");
}

}  // namespace
}  // namespace observer_test
