// The whole composition: the suffix of the copy channels, the split of monitored emissions
// into an emission and a relay, the observer on the copies, the committed-step flag, the
// endpoint stores, and the observer process appended last.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "query/tests/observer_fixture.h"
#include "typecheck/type_checker.h"

namespace observer_test {
namespace {

// Replaces the first occurrence and nothing more.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    // A missing text throws. Otherwise a change in the shared model would leave the text as it
    // was, and a test would pass on a model it did not mean to use.
    if (at == std::string::npos) throw std::logic_error("no " + from);
    return text.replace(at, from.size(), to);
}

// The helpers turn the added globals and locations into plain values. Most tests count the globals
// or note texts before a composing step and compare afterwards, so what the model itself declares
// stays out of the lists.
class ObserverComposition : public ObserverFixture
{
protected:
    // "type name" or "type name = init" of the globals from the index on.
    std::vector<std::string> globalsFrom(std::size_t first) const
    {
        std::vector<std::string> texts;
        std::size_t i = 0;
        for (const QORL::variable_t& v : doc->globals.variables) {
            // Skips the globals that were there before. Callers pass the size taken ahead of the
            // step under test, and new globals are expected behind the old ones.
            if (i++ < first) continue;
            texts.push_back(v.uid.getType().toDeclarationString() + " " + v.uid.getName() +
                            (v.init.empty() ? "" : " = " + v.init.toString()));
        }
        return texts;
    }

    bool committed(const QORL::template_t& t, const std::string& location) const
    {
        for (const QORL::location_t& l : t.locations) {
            if (l.uid.getName() == location) return l.uid.getType().is(QORL::COMMITTED);
        }
        // An unknown name throws rather than returning false, which would read as a location that
        // is not committed.
        throw std::logic_error("no location " + location);
    }
};

TEST_F(ObserverComposition, PingIsRelayedToTheObserver)
{
    load(pingpong(), "Ping");
    // Taken before composing, so the list below holds just what the composition adds.
    const std::size_t globals = doc->globals.variables.size();
    composer->compose();

    // src and dst come with the observer and nxtCmt with the last steps. Between them stand
    // mayFire and the copies, which the split of the emissions declares. mayFire must start as
    // true, or no monitored emission could ever happen.
    EXPECT_EQ(globalsFrom(globals), (std::vector<std::string>{"int src", "int dst", "bool mayFire = true", "chan c_o",
                                                              "chan d_o", "bool nxtCmt = false"}));
    EXPECT_EQ(processNames(), (std::vector<std::string>{"P", "Q", "obsTA"}));
    // The observer is the last process, so the numbers of P and Q, which the guards and stores
    // rely on, do not shift.
    EXPECT_EQ(doc->processes.back().templ, composer->observer->templ);
    EXPECT_EQ(global("obsTA").getType().getKind(), QORL::PROCESS);
    EXPECT_EQ(doc->getProcPriority("obsTA"), 0);
    // Entering the observer with priority 0 must not make the model one with declared priorities.
    EXPECT_FALSE(doc->hasPriorityDeclaration());

    // The c! edge from p0 to p1 becomes two edges by way of o_id0, placed behind the edges that
    // stay. The first half emits c and sets mayFire to false, which shuts out other monitored
    // emissions until the relay has sent c_o and set it back to true. The endpoint goes with the
    // first half. The relay stores none, so src and dst still describe c when the observer reads
    // them on c_o.
    EXPECT_EQ(edgeTexts(templ("P")), (std::vector<std::string>{
                                         "p1->p0 [1 | d? | x = 0, dst = 1]",
                                         "p0->o_id0 [mayFire | c! | mayFire = false, src = 1]",
                                         "o_id0->p1 [1 | c_o! | mayFire = true]",
                                     }));
    // The location between the halves is committed, so no time passes before the observer hears of
    // the message.
    EXPECT_TRUE(committed(templ("P"), "o_id0"));
    // For d the roles are swapped: Q emits and relays, while its reception of c just stores dst.
    EXPECT_EQ(edgeTexts(templ("Q")), (std::vector<std::string>{
                                         "q0->q1 [1 | c? | y = 0, dst = 2]",
                                         "q1->o_id0 [mayFire | d! | mayFire = false, src = 2]",
                                         "o_id0->q0 [1 | d_o! | mayFire = true]",
                                     }));
    // The new location holds the target's invariant.
    EXPECT_EQ(templ("Q").locations.back().invariant, templ("Q").locations.front().invariant);

    // These are the edges of the observer built alone, now listening on the copies. The edges into
    // lmax and Err also set nxtCmt, because those locations are committed, and the step out of
    // lmax clears it again. Nothing leaves Err, so the flag stays set there.
    EXPECT_EQ(edgeTexts(*composer->observer->templ),
              (std::vector<std::string>{
                  "id1->lmax [src == 2 && dst == 1 | d_o? | src = 0, dst = 0, nxtCmt = true]",
                  "lmin->id1 [src == 1 && dst == 2 | c_o? | src = 0, dst = 0]",
                  "lmax->lmin [ |  | nxtCmt = false]",
                  "lmin->lmin [!(src == 1 && dst == 2) | c_o? | src = 0, dst = 0]",
                  "id1->id1 [!(src == 1 && dst == 2) | c_o? | src = 0, dst = 0]",
                  "lmin->lmin [!(src == 2 && dst == 1) | d_o? | src = 0, dst = 0]",
                  "id1->id1 [!(src == 2 && dst == 1) | d_o? | src = 0, dst = 0]",
                  "lmin->Err [src == 2 && dst == 1 | d_o? | nxtCmt = true]",
                  "id1->Err [src == 1 && dst == 2 | c_o? | nxtCmt = true]",
              }));
    EXPECT_EQ(errors(), std::vector<std::string>{});
}

TEST_F(ObserverComposition, TheSuffixAvoidsEveryGlobalChannelName)
{
    struct Case
    {
        const char* declarations;  // added to the globals
        const char* localChannel;  // declared in P, or empty
        const char* copies;        // the copies' names
    };
    // The suffix is judged by the endings of global channel names, not by whether a copy would
    // clash. a_o has no counterpart in this model, yet it moves all copies to "_o0", and with b_o0
    // declared as well they get "_o1". A one-dimensional channel array counts like a plain
    // channel. An array of two dimensions, an int, and a channel local to P do not count.
    const Case cases[] = {
        {"", "", "c_o d_o"},
        {"chan a_o;", "", "c_o0 d_o0"},
        {"chan a_o, b_o0;", "", "c_o1 d_o1"},
        {"urgent broadcast chan a_o[2];", "", "c_o0 d_o0"},
        {"chan a_o[2][2]; int n_o;", "", "c_o d_o"},
        {"", "chan t_o;", "c_o d_o"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.declarations + std::string(" / ") + test.localChannel);
        std::string xml = replaced(pingpong(), "clock x, y;", std::string("clock x, y; ") + test.declarations);
        // An empty name leaves the template without a declaration. Otherwise the declaration is
        // placed directly behind the name of P.
        if (*test.localChannel != '\0')
            xml = replaced(xml, "<name>P</name>",
                           std::string("<name>P</name><declaration>") + test.localChannel + "</declaration>");
        load(xml, "Ping");
        composer->compose();
        std::string copies;
        // The edge out of o_id0 is the relay, and the first part of its synchronisation is the
        // channel it sends on. The c comes from P and the d from Q, which fixes the order in the
        // joined text.
        for (const QORL::edge_t& e : templ("P").edges) {
            if (e.src->uid.getName() == "o_id0") copies += e.sync[0].toString();
        }
        for (const QORL::edge_t& e : templ("Q").edges) {
            if (e.src->uid.getName() == "o_id0") copies += " " + e.sync[0].toString();
        }
        EXPECT_EQ(copies, test.copies);
    }
}

// A: two monitored emissions, one on a channel no message uses and a reception; B already has
// a location o_id0 and a controllable emission with an action; C1 emits on an element of a
// channel array chosen by its parameter, Sel by a select variable, Ref through a reference
// parameter; Br emits into a branchpoint.
const std::string SPLIT_MODEL = nta(
    "chan c, d, e; chan g[3]; clock x; int n;",
    "<template><name>A</name><location id=\"a0\"><name>a0</name></location><location id=\"a1\"><name>a1</name></location>"
    "<location id=\"a2\"><name>a2</name><label kind=\"invariant\">x &lt;= 3</label></location><init ref=\"a0\"/>"
    "<transition><source ref=\"a0\"/><target ref=\"a1\"/><label kind=\"synchronisation\">c!</label></transition>"
    "<transition><source ref=\"a1\"/><target ref=\"a2\"/><label kind=\"synchronisation\">d!</label>"
    "<label kind=\"assignment\">n = 1</label></transition>"
    "<transition><source ref=\"a2\"/><target ref=\"a0\"/><label kind=\"synchronisation\">e!</label></transition>"
    "<transition><source ref=\"a0\"/><target ref=\"a0\"/><label kind=\"synchronisation\">c?</label></transition>"
    "</template>"
    "<template><name>B</name><location id=\"b0\"><name>o_id0</name></location><location id=\"b1\"><name>b1</name></location>"
    "<init ref=\"b0\"/>"
    "<transition controllable=\"true\" action=\"go\"><source ref=\"b0\"/><target ref=\"b1\"/>"
    "<label kind=\"guard\">n &gt; 0</label><label kind=\"synchronisation\">c!</label></transition>"
    "<transition><source ref=\"b1\"/><target ref=\"b0\"/><label kind=\"synchronisation\">d?</label></transition>"
    "</template>"
    "<template><name>C</name><parameter>const int[0,2] i</parameter><location id=\"k0\"><name>k0</name></location>"
    "<init ref=\"k0\"/>"
    "<transition><source ref=\"k0\"/><target ref=\"k0\"/><label kind=\"synchronisation\">g[i]!</label></transition>"
    "</template>"
    "<template><name>Sel</name><location id=\"s0\"><name>s0</name></location><init ref=\"s0\"/>"
    "<transition><source ref=\"s0\"/><target ref=\"s0\"/><label kind=\"select\">j : int[0,2]</label>"
    "<label kind=\"synchronisation\">g[j]!</label><label kind=\"assignment\">n = j</label></transition>"
    "</template>"
    "<template><name>Ref</name><parameter>chan &amp;out</parameter><location id=\"r0\"><name>r0</name></location>"
    "<init ref=\"r0\"/>"
    "<transition><source ref=\"r0\"/><target ref=\"r0\"/><label kind=\"synchronisation\">out!</label></transition>"
    "</template>"
    "<template><name>Br</name><location id=\"q0\"><name>q0</name></location><location id=\"q1\"><name>q1</name></location>"
    "<branchpoint id=\"bp\"/><init ref=\"q0\"/>"
    "<transition><source ref=\"q0\"/><target ref=\"bp\"/><label kind=\"synchronisation\">c!</label></transition>"
    "<transition><source ref=\"bp\"/><target ref=\"q0\"/><label kind=\"probability\">1</label></transition>"
    "<transition><source ref=\"bp\"/><target ref=\"q1\"/><label kind=\"probability\">2</label></transition>"
    "</template>"
    "<lsc><name>Chart</name><instance id=\"i\"><name>A</name></instance><instance id=\"j\"><name>B</name></instance>"
    "<instance id=\"k\"><name>C1</name></instance>"
    "<message><source ref=\"i\"/><target ref=\"j\"/><lsclocation>1</lsclocation><label kind=\"message\">c</label></message>"
    "<message><source ref=\"i\"/><target ref=\"j\"/><lsclocation>2</lsclocation><label kind=\"message\">d</label></message>"
    "<message><source ref=\"k\"/><target ref=\"i\"/><lsclocation>3</lsclocation><label kind=\"message\">g[0]</label></message>"
    "</lsc>",
    "C1 = C(1); Ref1 = Ref(d); system A, B, C1, Sel, Ref1, Br;");

TEST_F(ObserverComposition, EveryMonitoredEmissionIsSplitIntoTheEmissionAndARelay)
{
    load(SPLIT_MODEL, "Chart");
    // Kept as text before the split, for comparison with the invariant of the location that the
    // split inserts before a2.
    const std::string invariant = templ("A").locations[2].invariant.toString();
    composer->buildObserver();
    // The copies are named with the suffix, so it is chosen before the split. Endpoint stores are
    // not part of these steps, and the expected edges show none.
    composer->chooseSuffix();
    // Counted after the observer is built, so src and dst are not among the globals compared below
    // and mayFire comes first.
    const std::size_t globals = doc->globals.variables.size();
    composer->splitMonitoredEmissions();

    struct Case
    {
        const char* templateName;
        // An edge out of a branchpoint is shown with "_" and the name of the branchpoint as its
        // source.
        std::vector<std::string> edges;  // number, then the edge
    };
    // A starts with edges 0 to 3. The emissions 0 and 1 go, and their halves get 4 to 7. e! stays
    // whole because no message uses e. In B the name o_id0 is taken, so the new location is
    // o_o_id0. The relay of Sel cannot name j, so the first half saves it in o_index0 ahead of the
    // other assignments. A parameter such as i is visible on both halves and needs no saving. Ref
    // emits on d through its parameter, so its relay names d_o. In Br the relay enters the
    // branchpoint and the branches stay.
    const Case cases[] = {
        {"A",
         {"2 a2->a0 [1 | e! | 1]", "3 a0->a0 [1 | c? | 1]", "4 a0->o_id0 [mayFire | c! | mayFire = false]",
          "5 o_id0->a1 [1 | c_o! | mayFire = true]", "6 a1->o_id1 [mayFire | d! | n = 1, mayFire = false]",
          "7 o_id1->a2 [1 | d_o! | mayFire = true]"}},
        {"B",
         {"1 b1->o_id0 [1 | d? | 1]", "2 o_id0->o_o_id0 [n > 0 && mayFire | c! | mayFire = false]",
          "3 o_o_id0->b1 [1 | c_o! | mayFire = true]"}},
        {"C", {"1 k0->o_id0 [mayFire | g[i]! | mayFire = false]", "2 o_id0->k0 [1 | g_o[i]! | mayFire = true]"}},
        {"Sel",
         {"1 s0->o_id0 [mayFire | g[j]! | o_index0 = j, n = j, mayFire = false]",
          "2 o_id0->s0 [1 | g_o[o_index0]! | mayFire = true]"}},
        {"Ref", {"1 r0->o_id0 [mayFire | out! | mayFire = false]", "2 o_id0->r0 [1 | d_o! | mayFire = true]"}},
        {"Br",
         {"1 _bp->q0 [1 |  | 1]", "2 _bp->q1 [1 |  | 1]", "3 q0->o_id0 [mayFire | c! | mayFire = false]",
          "4 o_id0->_bp [1 | c_o! | mayFire = true]"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.templateName);
        const QORL::template_t& t = templ(test.templateName);
        std::vector<std::string> edges;
        for (const QORL::edge_t& e : t.edges) {
            edges.push_back(std::to_string(e.nr) + " " + edgeText(e));
            // Edges out of a branchpoint have no source location, hence the null check. The search
            // also finds the location o_id0 that B brings along, and its emission passes the same
            // checks.
            if (e.src != nullptr && e.src->uid.getName().find("o_id") != std::string::npos) {
                EXPECT_FALSE(e.controllable);
                EXPECT_EQ(e.actionName, "SKIP");
                EXPECT_EQ(e.select.getSize(), 0u) << "the relay selects nothing";
            }
        }
        EXPECT_EQ(edges, test.edges);
    }
    // This half comes from the edge marked controllable with the action "go". Both are given up in
    // the split, so a controller cannot decide on a monitored emission.
    EXPECT_FALSE(templ("B").edges[1].controllable);
    EXPECT_EQ(templ("B").edges[1].actionName, "SKIP");
    EXPECT_TRUE(templ("B").edges[1].prob.empty());
    // The first half keeps the edge's select variable, which its labels name.
    EXPECT_EQ(templ("Sel").edges[0].select.getSize(), 1u);
    // The index must be the symbol that this edge selects, not another one of the same name. Both
    // would print as j, so the text comparison above could not tell them apart.
    EXPECT_EQ(templ("Sel").edges[0].sync[0][1].getSymbol(), templ("Sel").edges[0].select[0]);
    EXPECT_TRUE(committed(templ("A"), "o_id1"));
    // o_id1 stands before a2 and takes over its x <= 3. An emission that a2 would not admit is
    // then already blocked at the first half, instead of leaving the process in a committed
    // location it cannot leave.
    EXPECT_EQ(templ("A").locations.back().invariant.toString(), invariant);
    EXPECT_TRUE(templ("A").locations[3].invariant.empty());  // o_id0, before a1 without invariant
    // e has no copy because no message names it. The message on g[0] copies the whole array, since
    // other emitters choose their element by a parameter or a select variable.
    EXPECT_EQ(globalsFrom(globals),
              (std::vector<std::string>{"bool mayFire = true", "chan c_o", "chan d_o", "chan[3] g_o"}));
    EXPECT_EQ(global("g_o").getType().getArraySize(), global("g").getType().getArraySize());  // the same bounds
    EXPECT_EQ(errors(), std::vector<std::string>{});
}

TEST_F(ObserverComposition, AnEmissionOutOfABranchpointIsRefused)
{
    // The first replacement takes c! off the edge into the branchpoint, and the second puts it on
    // one of the branches.
    std::string xml = replaced(
        SPLIT_MODEL, "<transition><source ref=\"q0\"/><target ref=\"bp\"/><label kind=\"synchronisation\">c!</label>",
        "<transition><source ref=\"q0\"/><target ref=\"bp\"/>");
    xml = replaced(xml, "<label kind=\"probability\">2</label>",
                   "<label kind=\"synchronisation\">c!</label><label kind=\"probability\">2</label>");
    load(xml, "Chart");
    composer->buildObserver();
    composer->chooseSuffix();
    // A stands before Br in the model and has emissions to split, so it shows whether anything was
    // changed before the refusal.
    const std::vector<std::string> before = edgeTexts(templ("A"));
    try {
        composer->splitMonitoredEmissions();
        // Reached when nothing was thrown; it records the failure and leaves the test.
        FAIL() << "no exception";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(),
                     "A scenario cannot monitor an emission on an edge out of a branchpoint (template Br)");
    }
    // All emissions have to be checked before the first one is split. Checking while splitting
    // would leave A half composed when Br is refused.
    EXPECT_EQ(edgeTexts(templ("A")), before);
}

TEST_F(ObserverComposition, EmissionsFromCommittedLocationsWaitForTheObserver)
{
    // P emits c out of the committed p1, Q out of the ordinary q0. With a single message in the
    // chart, one c from P to Q already brings the observer to its committed lmax.
    const std::string model = nta(
        "chan c; clock x;",
        "<template><name>P</name><location id=\"p0\"><name>p0</name></location>"
        "<location id=\"p1\"><name>p1</name><committed/></location><init ref=\"p0\"/>"
        "<transition><source ref=\"p0\"/><target ref=\"p1\"/></transition>"
        "<transition><source ref=\"p1\"/><target ref=\"p0\"/><label kind=\"guard\">x &gt; 0</label>"
        "<label kind=\"synchronisation\">c!</label></transition>"
        "<transition><source ref=\"p1\"/><target ref=\"p0\"/><label kind=\"synchronisation\">c?</label></transition>"
        "</template>"
        "<template><name>Q</name><location id=\"q0\"><name>q0</name></location><init ref=\"q0\"/>"
        "<transition><source ref=\"q0\"/><target ref=\"q0\"/><label kind=\"synchronisation\">c?</label></transition>"
        "<transition><source ref=\"q0\"/><target ref=\"q0\"/><label kind=\"synchronisation\">c!</label></transition>"
        "</template>"
        "<lsc><name>C</name><instance id=\"i\"><name>P</name></instance><instance id=\"j\"><name>Q</name></instance>"
        "<message><source ref=\"i\"/><target ref=\"j\"/><lsclocation>1</lsclocation><label kind=\"message\">c</label></message>"
        "</lsc>",
        "system P, Q;");
    load(model, "C");
    composer->compose();
    // While the observer is in lmax, P can be in p1, and being committed gives neither of them the
    // right to go first. !nxtCmt makes P wait until the observer has left. It is joined behind the
    // edge's own guard and mayFire. The reception out of p1 gets no such guard.
    EXPECT_EQ(edgeTexts(templ("P")), (std::vector<std::string>{
                                         "p0->p1 [1 |  | 1]",
                                         "p1->p0 [1 | c? | dst = 1]",
                                         "p1->o_id0 [x > 0 && mayFire && !nxtCmt | c! | mayFire = false, src = 1]",
                                         "o_id0->p0 [1 | c_o! | mayFire = true]",
                                     }));
    // q0 is not committed, so its emission waits for mayFire alone.
    EXPECT_EQ(edgeTexts(templ("Q")), (std::vector<std::string>{
                                         "q0->q0 [1 | c? | dst = 2]",
                                         "q0->o_id0 [mayFire | c! | mayFire = false, src = 2]",
                                         "o_id0->q0 [1 | c_o! | mayFire = true]",
                                     }));
}

// Once its empty labels are filled (the model checker does that), the composed document is a
// model the type checker accepts and the compiler compiles: every relay and hand-over names
// only what its scope declares.
TEST_F(ObserverComposition, TheComposedModelChecksAndCompiles)
{
    struct Case
    {
        std::string model;
        const char* chart;
        std::vector<std::size_t> edges;  // compiled edges per process, the observer last
    };
    // In the first row P and Q have a reception and two halves each, and the observer has the nine
    // edges listed for Ping. In Sel the first half counts three times, for j from 0 to 2, and the
    // relay once, which makes 4.
    const Case cases[] = {
        {pingpong(), "Ping", {3, 3, 9}},
        {pingpong(), "PingPre", {3, 3, 10}},
        // A: 6; B: 3; C1: 2; Sel: the first half once per value of j; Ref1: 2; Br: the entering
        // relay joined with both branches, and the first half.
        {SPLIT_MODEL, "Chart", {6, 3, 2, 4, 2, 3, 25}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.chart);
        load(test.model, test.chart);
        composer->compose();
        for (QORL::template_t& t : doc->templates) {
            for (QORL::edge_t& e : t.edges) {
                // The synchronisation is not in this list: left empty, it marks a silent step, and
                // the restart out of lmax has to remain one.
                for (QORL::expression_t* label : {&e.guard, &e.assign, &e.prob}) {
                    if (label->empty()) *label = QORL::expression_t::createConstant(1, QORL::position_t::unknown());
                }
            }
        }
        QORL::TypeChecker checker(*doc, false);
        doc->accept(checker);
        // Stops here on errors, since compiling a document that failed the check would say nothing
        // about the composition.
        ASSERT_EQ(errors(), std::vector<std::string>{});
        // A compiler of its own for the changed document, which now holds the observer, the copies
        // and the split edges.
        Compiler again(*doc);
        const std::shared_ptr<System> composed = again.compile(0);
        EXPECT_EQ(errors(), std::vector<std::string>{});
        std::vector<std::size_t> edges;
        // One count per process in the order of the system line, with the observer at the end.
        for (const auto& process : composed->layout().processes) edges.push_back(process->pendingEdges.size());
        EXPECT_EQ(edges, test.edges);
    }
}

}  // namespace
}  // namespace observer_test
