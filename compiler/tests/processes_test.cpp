// Process compilation: names of processes and process sets, parameters and their texts, own
// variables, locations and their flags, the location limit, and the non-zero clock reset
// check.
#include "compiler_fixture.h"

#include "model/clock_expressions.h"
#include "model/edge.h"
#include "model/evaluation_context.h"
#include "model/exceptions.h"
#include "model/location.h"
#include "model/process.h"
#include "model/variable.h"

#include <algorithm>

namespace {

using compiler_testing::CompilerTest;

// Looks up compiled processes through compiler->system, so both helpers need a compilation to have
// run. Most tests load a small model, compile it twice and compare the layout with values worked
// out by hand.
class ProcessTest : public CompilerTest
{
protected:
    // Keeps the order of the layout, which the tests rely on to check expansion and slot order.
    std::vector<std::string> processNames() const
    {
        std::vector<std::string> names;
        for (const std::shared_ptr<Process>& process : compiler->system->layout().processes) {
            names.push_back(process->name);
        }
        return names;
    }

    // Throws on an unknown name, so callers get a reference they need not check. It refers into
    // the compiler's current system and must not outlive it.
    const Process& process(const std::string& name) const
    {
        const Process* found = compiler->system->findProcess(name);
        if (found == nullptr) {
            throw std::logic_error("no process " + name);
        }
        return *found;
    }
};

TEST_F(ProcessTest, ProcessSetsExpandWithTheFirstParameterSlowest)
{
    loadModel("process Q(const int[0,1] k, const int[1,2] m) { int v; state s; init s; } system Q;");
    compileTwice();
    // k stays at 0 while m runs through 1 and 2, then k moves on. Gantt charts expand the other
    // way round, with their first parameter fastest.
    EXPECT_EQ(processNames(), (std::vector<std::string>{"Q(0,1)", "Q(0,2)", "Q(1,1)", "Q(1,2)"}));
    EXPECT_NE(compiler->system->getVariable("Q(1,2).v"), nullptr);
    const Process& last = process("Q(1,2)");
    ASSERT_EQ(last.parameters.size(), 2U);
    EXPECT_EQ(last.parameters[0].name, "k");
    EXPECT_EQ(last.parameters[0].value, "1");
    EXPECT_EQ(last.parameters[1].value, "2");
    EXPECT_TRUE(last.parameters[1].isConstant);
    EXPECT_FALSE(last.parameters[1].isReference);
    // The set's own node spans the variables of all members.
    const Symbol& set = global("Q");
    // Q is the last thing declared, so the end of its block is also the end of the whole variable
    // table.
    EXPECT_EQ(set.getAbsoluteOffset() + set.size, static_cast<int32_t>(compiler->system->layout().variables.size()));
    // Every scope entered while expanding the set has been left again.
    EXPECT_EQ(compiler->scope, compiler->rootSymbol);
}

// Range bounds read the parameters of the instance being compiled: each member of a set
// has the ranges of its own values.
TEST_F(ProcessTest, RangesOfLocalsFollowEachInstancesParameters)
{
    // For k = 3 and j = 1, K is 7: v runs from 0 to 6, w from -3 to 3 % 3 = 0, and the cells of a
    // from 1 to 7 / 3 = 2. For k = 2 and j = 0, K is 4, giving 0 to 3, -2 to 1, and 0 to 2.
    loadModel("const int N = 3;\n"
              "process Q(const int[1,N] k, const int[0,1] j) { const int K = k * 2 + j; int[0, K - 1] v;\n"
              "  int[-k, N % k] w; int[j, K / k] a[2]; state s; init s; } system Q;");
    compileTwice();
    for (int32_t k = 1; k <= 3; ++k) {
        for (int32_t j = 0; j <= 1; ++j) {
            const std::string name = "Q(" + std::to_string(k) + "," + std::to_string(j) + ")";
            const int32_t constant = k * 2 + j;
            const std::shared_ptr<Variable> v = compiler->system->getVariable(name + ".v");
            ASSERT_NE(v, nullptr) << name;
            EXPECT_EQ(v->min, 0) << name;
            EXPECT_EQ(v->max, constant - 1) << name;
            const std::shared_ptr<Variable> w = compiler->system->getVariable(name + ".w");
            ASSERT_NE(w, nullptr) << name;
            EXPECT_EQ(w->min, -k) << name;
            EXPECT_EQ(w->max, 3 % k) << name;
            // Looks at the second cell, so the range must have reached the array's later elements
            // and not just its first.
            const std::shared_ptr<Variable> last = compiler->system->getVariable(name + ".a[1]");
            ASSERT_NE(last, nullptr) << name;
            EXPECT_EQ(last->min, j) << name;
            EXPECT_EQ(last->max, constant / k) << name;
        }
    }
}

TEST_F(ProcessTest, ProcessesOwnTheirVariablesAndLocations)
{
    loadModel("int g; clock x;\n"
              "process P() { int n; double d; clock y; state a, b { y <= 3 }, c; commit b; urgent c; init a;\n"
              "  trans a -> b { assign y = 0; }, b -> c {}, c -> a {}; }\n"
              "P1 = P(); P2 = P(); system P1 < P2;");
    System& system = *compileTwice();
    EXPECT_EQ(processNames(), (std::vector<std::string>{"P1", "P2"}));
    // In the system line P1 < P2 gives P2 the higher priority.
    EXPECT_GT(process("P2").priority, process("P1").priority);
    // Two processes of three locations each; a fatal check, as the lines below index into them.
    ASSERT_EQ(system.layout().locations.size(), 6U);
    const Process& second = process("P2");
    // The second process's locations follow all of the first's, under the same names.
    EXPECT_EQ(second.locations[0]->id, 3U);
    EXPECT_EQ(second.locations[0]->name, "a");
    EXPECT_EQ(second.initialLocation, second.locations[0]);
    EXPECT_TRUE(second.locations[1]->committed());
    EXPECT_FALSE(second.locations[1]->urgent());
    EXPECT_TRUE(second.locations[2]->urgent());
    EXPECT_FALSE(second.locations[2]->committed());
    EXPECT_FALSE(second.locations[0]->urgent() || second.locations[0]->committed());
    // No invariant: the constant true; no cost rate: one shared constant 0.
    EXPECT_EQ(second.locations[0]->invariant()->evaluate(globalEvaluationContext), 1);
    EXPECT_TRUE(second.locations[1]->invariant()->involvesClocks());
    // Compares the pointers, across two processes and two different locations, to show that the
    // constant is shared and not made anew for each.
    EXPECT_EQ(second.locations[0]->costRate, process("P1").locations[2]->costRate);
    EXPECT_EQ(second.locations[0]->costRate->evaluate(globalEvaluationContext), 0);

    // The result of the lookup is dereferenced unchecked, so only names the model declares may be
    // passed.
    const auto indexOf = [&](const std::string& name) { return system.getVariable(name)->index; };
    EXPECT_TRUE(second.localVariables.contains(indexOf("P2.n")));
    EXPECT_FALSE(second.localVariables.contains(indexOf("g")));
    // A range includes both its ends, so one that starts and ends at the same index holds a single
    // variable.
    EXPECT_EQ(second.localDoubles, (IndexRanges{{indexOf("P2.d"), indexOf("P2.d")}}));
    EXPECT_EQ(second.localClocks, (IndexRanges{{indexOf("P2.y"), indexOf("P2.y")}}));
    EXPECT_NE(second.locationExpression, nullptr);
    ASSERT_EQ(second.pendingEdges.size(), 3U);
    // The target must be P2's own b. P1 has a location of the same name, which the pointer
    // comparison tells apart.
    EXPECT_EQ(second.pendingEdges[0]->target, second.locations[1]);
}

// The compiled system lists the slots whose processes can be committed or urgent, which the
// per-state urgency queries look at alone.
TEST_F(ProcessTest, UrgencySlotsListTheProcessesThatHaveSuchLocations)
{
    // The system line deliberately differs from the order of declaration, since slots follow the
    // system line: Plain 0, Waits 1, Commits 2, Plain2 3, Mixed 4.
    loadModel("process Plain() { state a, b; init a; trans a -> b {}; }\n"
              "process Commits() { state a, b; commit b; init a; trans a -> b {}; }\n"
              "process Waits() { state a, b; urgent b; init a; trans a -> b {}; }\n"
              "process Mixed() { state a, b, c; commit b; urgent c; init a; trans a -> b {}, b -> c {}; }\n"
              "Plain2 = Plain();\n"
              "system Plain, Waits, Commits, Plain2, Mixed;");
    const System& system = *compileTwice();
    ASSERT_EQ(processNames(), (std::vector<std::string>{"Plain", "Waits", "Commits", "Plain2", "Mixed"}));
    EXPECT_TRUE(system.layout().committedListed);
    EXPECT_TRUE(system.layout().urgentOrCommittedListed);
    // Commits and Mixed have committed locations. Waits has only an urgent one, so slot 1 appears
    // in the second list alone, while Mixed, with both kinds, is listed once in each.
    EXPECT_EQ(system.layout().committedSlots, (std::vector<uint32_t>{2, 4}));
    EXPECT_EQ(system.layout().urgentOrCommittedSlots, (std::vector<uint32_t>{1, 2, 4}));
}

TEST_F(ProcessTest, ParameterTextsShowWhatTheProtocolLists)
{
    loadModel("int a[3]; int b[int[10,12]]; int m[2][2]; typedef struct { int f; int h; } Rec; Rec r[2]; chan c;\n"
              "process Q(const int i, const bool t, const double f, int &ra[3], int &rb[int[10,12]],\n"
              "          int &rm[2][2], Rec &rr[2], chan &rc, int n) { state s; init s; }\n"
              "Q1 = Q(-42, true, 0.1, a, b, m, r, c, 2 + 3); system Q1;");
    compileTwice();
    std::vector<std::pair<std::string, std::string>> texts;
    for (const ProcessParameter& parameter : process("Q1").parameters) {
        texts.emplace_back(parameter.name, parameter.value);
    }
    // Constant parameters show their value, so true becomes 1. References show the name of what
    // they are bound to. The plain by-value n shows the text of its argument, 2 + 3, and not the
    // sum 5.
    EXPECT_EQ(texts, (std::vector<std::pair<std::string, std::string>>{{"i", "-42"},
                                                                       {"t", "1"},
                                                                       {"f", "0.1"},
                                                                       {"ra", "a"},
                                                                       {"rb", "b"},
                                                                       {"rm", "m"},
                                                                       {"rr", "r"},
                                                                       {"rc", "c"},
                                                                       {"n", "2 + 3"}}));
    // n is passed by value without const, so neither flag is set; ra at index 3 is a reference.
    const ProcessParameter& byValue = process("Q1").parameters.back();
    EXPECT_FALSE(byValue.isConstant || byValue.isReference);
    EXPECT_TRUE(process("Q1").parameters[3].isReference);
}

// A reference parameter bound to an array element refers to that element, and a local
// initialised from one holds its value (the element, not the array and the index).
TEST_F(ProcessTest, ParametersAndLocalsFromArrayElementsTakeTheWholeElement)
{
    loadModel("int m[2][3]; typedef struct { int f; int g; } Rec; Rec r[2]; const Rec cr[2] = {{1, 2}, {3, 4}};\n"
              "process T(int &row[3], Rec &rr) { Rec ql = cr[1]; state s; init s; }\n"
              "T1 = T(m[1], r[1]); system T1;");
    compileTwice();
    const Symbol& process = global("T1");
    // Searches only the direct children of T1. The explicit return type matters: without it the
    // lambda would return a copy of the symbol.
    const auto child = [&](const std::string& name) -> const Symbol& {
        for (const std::shared_ptr<Symbol>& c : process.children) {
            if (c->name == name) {
                return *c;
            }
        }
        throw std::logic_error("no " + name);
    };
    // The cell of a reference parameter holds the offset of the variable it is bound to, so
    // evaluating it gives a position and not the contents of the array.
    const auto boundCell = [&](const std::string& name) {
        return compiler->variableAt(child(name).getAbsoluteOffset())->evaluate(globalEvaluationContext);
    };
    // Row 1 of m starts after the three cells of row 0, and r[1] after the two fields of r[0].
    EXPECT_EQ(boundCell("row"), global("m").getAbsoluteOffset() + 3);
    EXPECT_EQ(boundCell("rr"), global("r").getAbsoluteOffset() + 2);
    const int32_t local = child("ql").getAbsoluteOffset();
    // ql holds copies of the fields of cr[1], which is {3, 4}, in two neighbouring cells.
    EXPECT_EQ(compiler->variableAt(local)->getInitial(), 3);
    EXPECT_EQ(compiler->variableAt(local + 1)->getInitial(), 4);
}

TEST_F(ProcessTest, TooManyLocationsAreRefusedBeforeAnyProcess)
{
    // The range includes both ends, so it asks for 16,777,217 processes with one location each,
    // just one above the limit.
    loadModel("process P(const int[0,16777216] i) { state a; init a; } system P;");
    try {
        compiler->compile(0);
        // FAIL records the failure and returns from the test; the handler below sees only what
        // compile() throws.
        FAIL() << "16777217 locations were accepted";
    } catch (const LogicError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot handle systems with more than 16777216 locations");
    }
    // The refusal must come before the set is expanded, or millions of processes would be built
    // first.
    EXPECT_TRUE(compiler->system->layout().processes.empty());
}

TEST_F(ProcessTest, NonZeroClockResets)
{
    struct Case
    {
        const char* update;
        bool nonZero;
        // Declared in the process; a function counts wherever it is called.
        const char* functions = "";
    };
    // A copy of another clock does not count as a non-zero reset. A variable does, even if it may
    // be 0, and so does set(x, 0): the function's body assigns a parameter, whatever the call
    // passes. In the last case the edge never calls later(), yet its body alone gives true.
    const Case cases[] = {
        {"x = 0", false},
        {"x = y", false},
        {"x = 5", true},
        {"x = 0.5", true},
        {"x = i", true},
        {"i = 1, x = 3", true},
        {"zero(x)", false, "void zero(clock &c) { c = 0; }"},
        {"copy(x, y)", false, "void copy(clock &c, clock &d) { c = d; }"},
        {"set(x, 0)", true, "void set(clock &c, int v) { c = v; }"},
        {"i = 0", true, "void later(clock &c) { for (k : int[0,1]) c = 2; }"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.update);
        const std::string text = std::string("clock x, y; int[0,1] i;\nprocess P() { ") + c.functions +
                                 "\n  state a; init a; trans a -> a { assign " + c.update + "; }; } system P;";
        // Each case has its own document and compiler, so the x, y and P of one case cannot clash
        // with those of the next.
        QORL::Document model;
        ASSERT_TRUE(QORL::loadModelText(text.c_str(), model, true));
        Compiler modelCompiler(model);
        modelCompiler.compile(0);
        EXPECT_EQ(modelCompiler.hasNonZeroClockResets(), c.nonZero);
        // Checked after hasNonZeroClockResets() as well as after the compilation, so neither may
        // leave the scope inside P.
        EXPECT_EQ(modelCompiler.scope, modelCompiler.rootSymbol);
    }
}

TEST_F(ProcessTest, StaticProcessesSpawnDynamicOnes)
{
    loadModel("dynamic T(int w); process T(int w) { state s; init s; }\n"
              "process P() { state a, b; init a; trans a -> b { assign spawn T(1); }; }\n"
              "system P;");
    const std::shared_ptr<System> system = compileTwice();
    // The dynamic template is no process of its own until it is spawned.
    EXPECT_EQ(processNames(), (std::vector<std::string>{"P"}));
    // T is recorded among the dynamic parts instead, once, although it is both declared and
    // defined.
    ASSERT_EQ(system->dynamicParts().templates.size(), 1U);
    ASSERT_EQ(system->layout().processes.front()->pendingEdges.size(), 1U);
    // The spawn is compiled as the update of P's only edge.
    EXPECT_NE(system->layout().processes.front()->pendingEdges.front()->assign, nullptr);
}

}  // namespace
