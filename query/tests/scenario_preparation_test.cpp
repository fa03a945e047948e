// Scenario preparation: instance lines named after processes, process sets made explicit,
// private template copies, and the translator's building blocks on a prepared model.
#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/process.h"
#include "modeldoc/type_exception.h"
#include "query/tests/observer_fixture.h"

namespace observer_test {
namespace {

using QORL::expression_t;

// T is a process set over two parameters; S has a reference parameter, two select variables,
// a branchpoint with probabilities, a rate and a committed location; U is a set instantiating S.
const std::string PREPARED_MODEL =
    nta("const int N = 2; chan c[3]; chan d; int n; int c_o;",
        "<template><name>T</name><parameter>const int[0,1] a, const int[0,2] b</parameter>"
        "<location id=\"t0\"><name>t0</name></location><init ref=\"t0\"/>"
        "<transition><source ref=\"t0\"/><target ref=\"t0\"/><label kind=\"synchronisation\">c[b]!</label></transition>"
        "</template>"
        "<template><name>S</name><parameter>chan &amp;out, int k</parameter>"
        "<location id=\"s0\"><name>s0</name><label kind=\"exponentialrate\">2</label></location>"
        "<location id=\"s1\"><name>s1</name><committed/></location>"
        "<location id=\"s2\"><name>s2</name><urgent/></location>"
        "<branchpoint id=\"b\"/><init ref=\"s0\"/>"
        "<transition><source ref=\"s0\"/><target ref=\"s1\"/>"
        "<label kind=\"select\">i : int[0,1], e : int[0,2]</label><label kind=\"guard\">i + e &gt; k</label>"
        "<label kind=\"synchronisation\">out!</label><label kind=\"assignment\">n = i</label></transition>"
        "<transition><source ref=\"s1\"/><target ref=\"b\"/></transition>"
        "<transition><source ref=\"b\"/><target ref=\"s0\"/><label kind=\"probability\">1</label></transition>"
        "<transition><source ref=\"b\"/><target ref=\"s2\"/><label kind=\"probability\">3</label></transition>"
        "<transition><source ref=\"s2\"/><target ref=\"s0\"/><label kind=\"synchronisation\">d?</label></transition>"
        "</template>"
        "<lsc><name>Chart</name><instance id=\"i1\"><name>T(N - 1,2)</name></instance>"
        "<instance id=\"i2\"><name>S1</name></instance>"
        "<message><source ref=\"i2\"/><target ref=\"i1\"/><lsclocation>1</lsclocation>"
        "<label kind=\"message\">c[1]</label></message></lsc>"
        "<lsc><name>Ghost</name><instance id=\"g1\"><name>S1</name></instance>"
        "<instance id=\"g2\"><name>Z</name></instance>"
        "<message><source ref=\"g1\"/><target ref=\"g2\"/><lsclocation>1</lsclocation>"
        "<label kind=\"message\">d</label></message></lsc>",
        "S1 = S(c[0], 2 + 3); S2 = S(c[1], 4); U(const int[0,1] j) = S(c[j], j + 1); system T, S1, S2, U;");

// Loads PREPARED_MODEL with Chart as the scenario but leaves prepareScenario() to the tests, so
// that some can work on the document as it was loaded, with T and U still process sets. Chart is
// chosen because Ghost has an instance line for Z, which is not a process.
class ScenarioPreparation : public ObserverFixture
{
protected:
    void SetUp() override { load(PREPARED_MODEL, "Chart"); }

    std::vector<std::string> lineNames()
    {
        std::vector<std::string> names;
        for (const QORL::instance_line_t& line : composer->scenario->templ->instanceLines)
            names.push_back(line.uid.getName());
        return names;
    }

    // Everything a copy must keep, as text: locations with flags, rates and the initial mark,
    // branchpoints, and edges with their selects and probabilities.
    static std::string shape(const QORL::template_t& t)
    {
        std::string text;
        for (const QORL::location_t& l : t.locations) {
            // The initial mark compares symbols, not names: if a copy's init still designated the
            // original's location, the copy's text would show no init and the comparison with the
            // original would fail.
            text += l.uid.getName() + (l.uid == t.init ? " init" : "") +
                    (l.uid.getType().is(QORL::COMMITTED) ? " C" : "") + (l.uid.getType().is(QORL::URGENT) ? " U" : "") +
                    " inv(" + l.invariant.toString() + ") rate(" + l.exponentialRate.toString() + ")\n";
        }
        for (const QORL::branchpoint_t& b : t.branchpoints) text += "bp " + b.uid.getName() + "\n";
        for (const QORL::edge_t& e : t.edges) {
            text += std::to_string(e.nr) + " " + edgeText(e) + " prob(" + e.prob.toString() + ") select(";
            for (const QORL::symbol_t& s : e.select)
                text += s.getName() + ":" + s.getType().toDeclarationString() + " ";
            text += ")\n";
        }
        return text;
    }
};

// T over [0,1] and [0,2] gives 2 * 3 = 6 processes, U over [0,1] gives 2, and with S1 and S2 that
// makes 10. The new names join the arguments with an underscore, so T(1,2) becomes T1_2.
TEST_F(ScenarioPreparation, ProcessSetsBecomeNumberedProcessesWithPrivateTemplates)
{
    std::map<std::string, std::vector<ProcessParameter>> before;
    for (const auto& p : system->layout().processes) before[p->name] = p->parameters;
    const std::size_t globalsBefore = doc->globals.variables.size();

    composer->prepareScenario();

    EXPECT_EQ(processNames(),
              (std::vector<std::string>{"S1", "S2", "T0_0", "T0_1", "T0_2", "T1_0", "T1_1", "T1_2", "U0", "U1"}));
    // Numbers start at 1 and follow the order of processNames(): S1 has 1 and U1 has 10.
    std::int32_t expected = 1;
    for (const std::string& name : processNames()) EXPECT_EQ(composer->processNumbers.at(name), expected++) << name;
    // N is 2, so the line T(N - 1,2) stands for T(1,2) and takes the name T1_2; S1 is no set and
    // keeps its name.
    EXPECT_EQ(lineNames(), (std::vector<std::string>{"T1_2", "S1"}));

    ASSERT_EQ(doc->globals.variables.size(), globalsBefore + 2);
    const auto last = std::prev(doc->globals.variables.end());
    for (const auto& [variable, name] : {std::pair{std::prev(last), "src"}, std::pair{last, "dst"}}) {
        EXPECT_EQ(variable->uid.getName(), name);
        EXPECT_EQ(variable->uid.getType().toDeclarationString(), "int");  // the full range prints so
        const auto [lower, upper] = variable->uid.getType().getRange();
        EXPECT_EQ(lower.getValue(), -32768);
        EXPECT_EQ(upper.getValue(), 32767);
        EXPECT_TRUE(variable->init.empty());
    }
    EXPECT_EQ(composer->regions.size(), 1u);

    // Private copies for all sharers but the last.
    const std::map<std::string, std::string> templates = {
        {"S1", "S1Template"},     {"S2", "S2Template"},     {"U0", "U0Template"}, {"U1", "S"},
        {"T0_0", "T0_0Template"}, {"T1_1", "T1_1Template"}, {"T1_2", "T"}};
    // S1, S2, U0 and U1 share S, so three copies are made and U1 keeps S itself; of T's six
    // processes T1_2, the last, keeps T. A copy is named after its process, with Template
    // appended.
    for (const auto& [processName, templateName] : templates)
        EXPECT_EQ(process(processName).templ->uid.getName(), templateName) << processName;
    for (const char* copy : {"S1Template", "S2Template", "U0Template"})
        EXPECT_EQ(shape(templ(copy)), shape(templ("S"))) << copy;
    EXPECT_EQ(shape(templ("T0_0Template")), shape(templ("T")));
    // These searches show that shape() does write flags, probabilities and selects; without them
    // the equalities above could hold between texts that omit the very things a copy has to keep.
    EXPECT_NE(shape(templ("S")).find("s1 C"), std::string::npos);
    EXPECT_NE(shape(templ("S")).find("prob(3) select()"), std::string::npos);
    EXPECT_NE(shape(templ("S")).find("select(i:"), std::string::npos);
    EXPECT_NE(shape(templ("S")).find("select(i:const int[0,1] e:const int[0,2] )"), std::string::npos);
    EXPECT_EQ(errors(), std::vector<std::string>{});

    // The copy's labels designate the copy's own select variables.
    const QORL::edge_t& copied = templ("S1Template").edges.front();
    // The guard is i + e > k, so [0] is the sum and [0][0] is i, the first select variable. Copy
    // and original print alike, so only comparing symbols tells whose i is meant.
    EXPECT_EQ(copied.guard[0][0].getSymbol(), copied.select[0]);
    EXPECT_NE(copied.guard[0][0].getSymbol(), templ("S").edges.front().select[0]);

    // Compiled again, every process has the parameters of the member it stands for.
    Compiler again(*doc);
    compiler.reset();
    const std::shared_ptr<System> first = again.compile(0);
    // The first compilation serves to count clocks: the second takes the total of its clocks and
    // hybrid clocks as argument, and the processes of the second are the ones examined.
    const std::shared_ptr<System> second =
        again.compile(static_cast<int32_t>(first->layout().clocks.size() + first->layout().hybridClocks.size()));
    const std::map<std::string, std::string> members = {
        {"T1_2", "T(1,2)"}, {"T0_0", "T(0,0)"}, {"U0", "U(0)"}, {"U1", "U(1)"}, {"S1", "S1"}};
    for (const auto& [name, member] : members) {
        const Process* compiled = nullptr;
        for (const auto& p : second->layout().processes) {
            if (p->name == name) compiled = p.get();
        }
        ASSERT_NE(compiled, nullptr) << name;
        ASSERT_EQ(compiled->parameters.size(), before.at(member).size()) << name;
        for (std::size_t i = 0; i < compiled->parameters.size(); ++i) {
            EXPECT_EQ(compiled->parameters[i].name, before.at(member)[i].name) << name;
            EXPECT_EQ(compiled->parameters[i].value, before.at(member)[i].value) << name;
        }
    }
    EXPECT_EQ(second->layout().processes.size(), 10u);
}

// Bound values replace parameters while other names stay. For U1, j is 1, so out is c[1] and k is
// 1 + 1 = 2; for S1, k is 2 + 3 = 5. The select variables i and e and the channel d are not
// parameters and remain as written.
TEST_F(ScenarioPreparation, InstantiationSubstitutesEveryBoundParameter)
{
    composer->prepareScenario();
    // After preparation S belongs to U1, yet its labels are also instantiated below for S1, S2 and
    // U0, whose templates are copies. That works only if those processes still bind the parameters
    // the original labels designate.
    const expression_t tSync = templ("T").edges.front().sync;    // c[b]!
    const expression_t sSync = templ("S").edges.front().sync;    // out!
    const expression_t sGuard = templ("S").edges.front().guard;  // i + e > k
    struct Case
    {
        const char* process;
        expression_t expression;
        const char* text;
    };
    const Case cases[] = {{"T1_2", tSync[0], "c[2]"},  {"T0_1", tSync[0], "c[1]"},
                          {"U0", sSync[0], "c[0]"},    {"U1", sSync[0], "c[1]"},
                          {"U1", sGuard, "i + e > 2"}, {"S1", sGuard, "i + e > 5"},
                          {"S2", sSync[0], "c[1]"},    {"S2", templ("S").edges.back().sync[0], "d"}};
    for (const Case& test : cases) {
        // The text is kept because one expression serves several cases: a substitution made in
        // place would turn c[b] into c[2] for T1_2 and spoil the row for T0_1.
        const std::string original = test.expression.toString();
        EXPECT_EQ(composer->instantiate(test.expression, process(test.process)).toString(), test.text) << test.process;
        EXPECT_EQ(test.expression.toString(), original) << "the argument is not changed";
    }

    // A channel array counts whatever its index; another channel only by its text.
    EXPECT_TRUE(composer->isMessageChannel(composer->instantiate(tSync[0], process("T1_2"))));
    EXPECT_FALSE(composer->isMessageChannel(templ("S").edges.back().sync[0]));
}

TEST_F(ScenarioPreparation, ChannelCopiesAreReusedAndNeverTakeAForeignName)
{
    const std::size_t before = doc->globals.variables.size();
    // prepareScenario() has not run here, so T is still a set, b has no value and the element
    // stays c[b]!.
    const expression_t element = composer->instantiate(templ("T").edges.front().sync, process("T"));  // c[b]!
    // The model already has an int c_o, so the wanted name grows by the suffix _o to c_o_o.
    const QORL::symbol_t copy = composer->ensureChannel(element, "c_o");
    EXPECT_EQ(copy.getName(), "c_o_o");
    EXPECT_EQ(copy.getType().toDeclarationString(), "chan[3]");
    // Asking for c_o again meets the int once more and must then recognise c_o_o as the earlier
    // copy, not go on to c_o_o_o.
    EXPECT_EQ(composer->ensureChannel(element, "c_o"), copy);
    EXPECT_EQ(composer->ensureChannel(element, "c_o_o"), copy);

    const QORL::symbol_t plain = composer->ensureChannel(templ("S").edges.back().sync, "d_o");
    EXPECT_EQ(plain.getName(), "d_o");
    EXPECT_TRUE(plain.getType().is(QORL::CHANNEL));
    EXPECT_FALSE(plain.getType().is(QORL::ARRAY));
    EXPECT_EQ(doc->globals.variables.size(), before + 2);
    EXPECT_EQ(global("c_o").getType().toDeclarationString(), "int");
}

TEST_F(ScenarioPreparation, InstanceLinesMustNameProcesses)
{
    QORL::symbol_t ghost;
    ASSERT_TRUE(doc->globals.frame.resolve("Ghost", ghost));
    // The fixture's composer is bound to Chart, so a second one is made for Ghost. The cast relies
    // on the data of a chart's symbol being its instance.
    Composer other(*doc, compiler.get(), static_cast<QORL::instance_t*>(ghost.getData()), system);
    try {
        other.prepareScenario();
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "$No_such_TA_process: Z");
    }
}

// getMapping() reads the arguments back from the text of the process name, so that text must be
// well formed as a whole: digits followed by a letter, an empty last argument, missing parentheses
// and a blank before a number are refused.
TEST_F(ScenarioPreparation, MembersArgumentsComeFromTheCompiledName)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> values;  // empty: the name is refused
    };
    const Case cases[] = {{"T(1,2)", {"1", "2"}}, {"P(-1)", {"-1"}}, {"P(x)", {}}, {"P(7x)", {}},
                          {"P(1,)", {}},          {"P", {}},         {"P( 7)", {}}};
    for (const Case& test : cases) {
        const Process member(test.name, "T", 1);
        if (test.values.empty()) {
            try {
                composer->getMapping(member);
                ADD_FAILURE() << test.name;
            } catch (const std::logic_error& error) {
                EXPECT_STREQ(error.what(), "Error in Translator::getMapping().") << test.name;
            }
            continue;
        }
        std::vector<std::string> values;
        for (const expression_t& e : composer->getMapping(member)) values.push_back(e.toString());
        EXPECT_EQ(values, test.values) << test.name;
    }
}

TEST_F(ScenarioPreparation, GuardsUpdatesAndNames)
{
    // This test does not call prepareScenario(), and makeSrcDstReset() below writes to both
    // variables, so they are declared here.
    composer->declareIntVariable(composer->srcName);
    composer->declareIntVariable(composer->dstName);
    Translator& t = *composer;
    const expression_t one = t.makeEquals("n", 1)[1];  // the constant 1
    const expression_t zero = t.makeAssign("n", 0)[1];
    const expression_t x = t.makeEquals("N", 2);
    struct Case
    {
        expression_t result;
        const char* text;
    };
    // An empty guard and the constant 1 are neutral in a conjunction and vanish, while 0 is kept
    // because it changes the result. As an update a bare constant does nothing, so 0 and 1 both
    // vanish when an assignment is joined to them.
    const Case cases[] = {
        {t.joinGuard(expression_t(), x), "N == 2"},
        {t.joinGuard(one, x), "N == 2"},
        {t.joinGuard(zero, x), "0 && N == 2"},
        {t.addEquals(x, "n", 3), "N == 2 && n == 3"},
        {t.joinUpdate(expression_t(), t.makeAssign("n", 1)), "n = 1"},
        {t.joinUpdate(zero, t.makeAssign("n", 1)), "n = 1"},
        {t.joinUpdate(one, t.makeAssign("n", 1)), "n = 1"},
        {t.addAssign(t.makeAssign("n", 1), "n", 2), "n = 1, n = 2"},
        {t.makeSrcDstReset(), "src = 0, dst = 0"},
        {t.addFlagTest(x, "n", false), "N == 2 && !n"},
        {t.addBoolAssign(expression_t(), "n", true), "n = true"},
    };
    for (const Case& test : cases) EXPECT_EQ(test.result.toString(), test.text);

    const std::size_t before = doc->globals.variables.size();
    // The unary plus turns each lambda into a function pointer; three lambdas have three different
    // types and could not share one initialiser list.
    for (const auto& make :
         {+[](Translator& tr) { tr.makeAssign("nowhere", 1); }, +[](Translator& tr) { tr.makeEquals("nowhere", 1); },
          +[](Translator& tr) { tr.makeFlagTest("nowhere", true); }}) {
        try {
            make(t);
            ADD_FAILURE() << "no exception";
        } catch (const std::logic_error& error) {
            EXPECT_STREQ(error.what(), "Unresolved symbol");
        }
    }
    EXPECT_EQ(doc->globals.variables.size(), before);
    EXPECT_EQ(numberedName("id", 12), "id12");
    EXPECT_EQ(numberedName("id", -3), "id-3");
}

class OtherModels : public ObserverFixture
{};

// A name gets _o appended until it is free: src and src_o are taken, which gives src_o_o. dst
// stays as it is, because only the wanted name itself counts and dst_o being taken does not
// matter.
TEST_F(OtherModels, TakenNamesGrowByTheSuffix)
{
    load(nta("int src, src_o, dst_o, mayFire; chan c;",
             "<template><name>P</name><location id=\"p\"><name>p</name></location><init ref=\"p\"/></template>"
             "<lsc><name>C</name><instance id=\"i\"><name>P</name></instance>"
             "<message><source ref=\"i\"/><target ref=\"i\"/><lsclocation>1</lsclocation>"
             "<label kind=\"message\">c</label></message></lsc>",
             "system P;"),
         "C");
    Translator& t = *composer;
    // Each call writes the name it settled on back into the member it was given, so later code has
    // to use srcName and the like, not the literal names.
    t.declareIntVariable(t.srcName);
    t.declareIntVariable(t.dstName);
    t.declareBoolVariable(t.mayFireName, true);
    t.declareBoolVariable(t.nxtCmtName, false);
    EXPECT_EQ(t.srcName, "src_o_o");
    EXPECT_EQ(t.dstName, "dst");
    EXPECT_EQ(t.mayFireName, "mayFire_o");
    EXPECT_EQ(t.nxtCmtName, "nxtCmt");
    EXPECT_EQ(global("mayFire_o").getType().toDeclarationString(), "bool");
    const auto last = std::prev(doc->globals.variables.end());
    EXPECT_EQ(last->uid.getName(), "nxtCmt");
    EXPECT_EQ(last->init.toString(), "false");
    EXPECT_EQ(std::prev(last)->init.toString(), "true");

    // Location names: the initial test comes first.
    doc->templates.back().hasPrechart = true;
    // Index 0 is set as lminIndex too, yet lpmin is expected, not lmin, so the test for the
    // initial location has to precede the one for lmin. Index 4 equals none of the three indices
    // and falls back to id4.
    t.lminIndex = 0;
    t.lmaxIndex = 2;
    t.errIndex = 3;
    EXPECT_EQ(t.locationName(0), "lpmin");
    EXPECT_EQ(t.locationName(2), "lmax");
    EXPECT_EQ(t.locationName(3), "Err");
    EXPECT_EQ(t.locationName(4), "id4");
}

// Edges of an open template: queries and removals by label.
TEST_F(ScenarioPreparation, EdgesAreFoundAndRemovedByTheirLabels)
{
    Translator& t = *composer;
    t.beginTemplateFrom(templ("T"), "Obs");
    for (const char* name : {"l0", "l1"}) t.procState(name, false, false);
    const expression_t sync = templ("S").edges.back().sync;  // d?
    // Guard and sync are set straight on the edge that procEdgeBegin() has just appended, before
    // procEdgeEnd() completes it. Edges are numbered in the order of these calls, from 0.
    const auto edge = [&](const char* from, const char* to, expression_t guard, expression_t label) {
        t.procEdgeBegin(from, to, false, "SKIP");
        QORL::edge_t& e = doc->templates.back().edges.back();
        e.guard = guard;
        e.sync = label;
        t.procEdgeEnd(from, to);
    };
    const expression_t one = t.makeEquals("n", 1)[1];
    edge("l0", "l1", one, sync);                   // 0: removed
    edge("l0", "l1", expression_t(), sync);        // 1: empty guard, kept
    edge("l1", "l0", one, sync);                   // 2: other direction, kept
    edge("l0", "l1", one, sync.cloneDeep());       // 3: an equal sync, removed
    edge("l0", "l1", t.makeEquals("n", 2), sync);  // 4: another guard, kept
    edge("l0", "l1", one, expression_t());         // 5: no sync, kept

    EXPECT_TRUE(t.hasEdge("l0", "l1", sync));
    // The one edge from l1 to l0 carries d?, so passing an empty label does not ask for an edge
    // without a sync.
    EXPECT_TRUE(t.hasEdge("l1", "l0", expression_t()));
    EXPECT_FALSE(t.hasEdge("l1", "l1", expression_t()));
    // Removal needs the same direction, an equal sync and the constant 1 as guard. Syncs are
    // compared by structure, since edge 3 holds a clone. Of the six edges, 0 and 3 go.
    t.removeEdge("l0", "l1", sync);
    std::vector<std::int32_t> numbers;
    for (const QORL::edge_t& e : doc->templates.back().edges) numbers.push_back(e.nr);
    EXPECT_EQ(numbers, (std::vector<std::int32_t>{1, 2, 4, 5}));
    // Edges 1 and 4 still run from l0 to l1 with d?, but their guards are empty and n == 2, so
    // hasEdge() looks at the guard as well.
    EXPECT_FALSE(t.hasEdge("l0", "l1", sync));
    EXPECT_THROW(t.hasEdge("l0", "nowhere", sync), std::logic_error);
    // Removes by number, not by position: position 2 holds edge 4 by now, and it is edge 2 that
    // goes.
    Translator::removeEdgesNumbered(doc->templates.back(), 2);
    numbers.clear();
    for (const QORL::edge_t& e : doc->templates.back().edges) numbers.push_back(e.nr);
    EXPECT_EQ(numbers, (std::vector<std::int32_t>{1, 4, 5}));

    // The next location's name and number.
    EXPECT_EQ(t.cutLocationName(false, false), std::make_pair(std::string("id2"), 2));
    // The template has two locations, so the next number is 2 in all three calls; they choose a
    // name without adding a location, or the number would rise.
    EXPECT_EQ(t.cutLocationName(true, false), std::make_pair(std::string("lmin"), 2));
    EXPECT_EQ(t.cutLocationName(true, true), std::make_pair(std::string("lmax"), 2));
    EXPECT_EQ(t.lminIndex, 2);
    EXPECT_EQ(t.lmaxIndex, 2);

    EXPECT_TRUE(Translator::containsSameOperand({sync}, sync.cloneDeep()));
    EXPECT_FALSE(Translator::containsSameOperand({templ("T").edges.front().sync}, sync));
    t.procEnd();
}

// A copy re-binds its labels to its own functions, keeps shared variables and quantified
// variables, and keeps invariants.
TEST_F(OtherModels, CopiesDesignateTheirOwnDeclarations)
{
    load(nta("chan c;",
             "<template><name>R</name><declaration>clock x; int v; int g() { return v + 1; }</declaration>"
             "<location id=\"r0\"><name>r0</name><label kind=\"invariant\">x &lt;= g()</label></location>"
             "<init ref=\"r0\"/>"
             "<transition><source ref=\"r0\"/><target ref=\"r0\"/>"
             "<label kind=\"guard\">g() &gt; 0 &amp;&amp; forall (q : int[0,1]) q &gt;= v</label>"
             "<label kind=\"synchronisation\">c!</label></transition></template>"
             "<lsc><name>C</name><instance id=\"i\"><name>R1</name></instance>"
             "<message><source ref=\"i\"/><target ref=\"i\"/><lsclocation>1</lsclocation>"
             "<label kind=\"message\">c</label></message></lsc>",
             "R1 = R(); R2 = R(); system R1, R2;"),
         "C");
    // The name goes in as the process name and comes back as the name of the copy, so it has to be
    // a variable.
    std::string name = "R1";
    const QORL::template_t& original = templ("R");
    const QORL::template_t& copy = *composer->copyTemplate(original, name);
    EXPECT_EQ(name, "R1Template");
    EXPECT_EQ(copy.uid.getName(), "R1Template");

    QORL::symbol_t copiedG;
    ASSERT_TRUE(copy.frame.resolve("g", copiedG));
    EXPECT_NE(copiedG, original.functions.front().uid);
    ASSERT_EQ(copy.functions.size(), 1u);
    EXPECT_EQ(copy.functions.front().uid, copiedG);

    const expression_t guard = copy.edges.front().guard;
    EXPECT_EQ(guard.toString(), original.edges.front().guard.toString());
    // The guard is a conjunction: [0][0] is the call in g() > 0, and [1][0] is the variable bound
    // by forall.
    EXPECT_EQ(guard[0][0].getSymbol(), copiedG);                                         // g()
    EXPECT_EQ(guard[1][0].getSymbol(), original.edges.front().guard[1][0].getSymbol());  // q
    // Two empty symbols would also compare equal, so the line above proves something only if this
    // one holds.
    EXPECT_FALSE(guard[1][0].getSymbol().empty());
    // The checker's form of the invariant: 1 && x <= g().
    const expression_t invariant = copy.locations.front().invariant;
    EXPECT_EQ(invariant.toString(), original.locations.front().invariant.toString());
    // With the leading 1, [1] is x <= g(), so [1][0] is the clock x, shared with the original, and
    // [1][1] is the call of g, which must be the copy's own.
    EXPECT_EQ(invariant[1][0].getSymbol(), original.locations.front().invariant[1][0].getSymbol());
    EXPECT_EQ(invariant[1][1].getSymbol(), copiedG);
    EXPECT_THROW(composer->procState("late", false, false), QORL::TypeException);  // no template open
    EXPECT_EQ(errors(), std::vector<std::string>{});
}

}  // namespace
}  // namespace observer_test
