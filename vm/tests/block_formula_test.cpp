// Blocks of byte code that evaluate as formulas over the discrete part instead of running the
// interpreter (array elements at computed indices, division, calls of functions with value
// and reference parameters, locals, structs), against the interpreter itself: random
// expressions over a model with every integer kind, on random states, must give the same
// value or the same fault, and leave the same values in the functions' frames. The
// interpreter is reached through a context type the formulas do not serve.
#include "checker/tests/compiled_model.h"
#include "checker/tests/random_states.h"
#include "model/edge.h"
#include "model/process.h"
#include "model/program_expression.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/variable.h"
#include "vm/discrete_formula.h"
#include "vm/tests/random_blocks.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

// Named: the tests of a folder are compiled together, and their helpers must not meet.
namespace block_formula {

using checker_testing::CompiledModel;
using checker_testing::randomiseState;

const std::string model = std::string("<nta>\n<declaration>") + random_blocks::declarations + "</declaration>\n" +
                          random_blocks::processTemplate + "\n<system>system P;</system>\n</nta>";

using random_blocks::Generator;
using random_blocks::InterpreterContext;
using random_blocks::outcome;

// The model compiled, a generator of random expressions and a state to randomise.
struct RandomBlocks
{
    CompiledModel compiled{model, false};
    const System& system = *compiled.system;
    std::mt19937 random;
    Generator generator{random};
    SymbolicState* state = compiled.system->createInitialState();

    explicit RandomBlocks(unsigned seed) : random(seed) {}
    ~RandomBlocks() { state->release(); }
    RandomBlocks(const RandomBlocks&) = delete;
    RandomBlocks& operator=(const RandomBlocks&) = delete;

    // Expression n (integer- or boolean-valued by turns) as text, compiled; null where
    // compiling refuses it (a constant index out of its array's range).
    std::shared_ptr<Expression> expression(int n, int depth, std::string& text)
    {
        text = n % 2 == 0 ? generator.integer(depth) : generator.boolean(depth);
        try {
            return compiled.formula(text);
        } catch (const std::exception&) {
            compiled.doc.errors.clear();
            return nullptr;
        }
    }
};

TEST(BlockFormula, AgreesWithTheInterpreterOnRandomExpressionsAndStates)
{
    RandomBlocks fixture(2027);
    const System& system = fixture.system;
    SymbolicState* state = fixture.state;
    std::mt19937& random = fixture.random;
    int read = 0;
    int faults = 0;
    int blocks = 0;
    for (int n = 0; n < 1500; ++n) {
        std::string text;
        const std::shared_ptr<Expression> e = fixture.expression(n, 3, text);
        SCOPED_TRACE(text);
        if (e == nullptr) {
            continue;
        }
        const auto* block = dynamic_cast<const ProgramExpression*>(e.get());
        if (block != nullptr && typeid(*block) == typeid(ProgramExpression)) {
            ++blocks;
            read += vm::DiscreteFormula::compileValue(*block) != nullptr ? 1 : 0;
        }
        for (int s = 0; s < 12; ++s) {
            randomiseState(*state, system, random, -1, 4);
            // The interpreter first, then the formula; and again the other way round, so
            // that neither sees frames only the other one left.
            const std::string expected = outcome<InterpreterContext>(*e, *state, system);
            ASSERT_EQ(outcome<SymbolicEvalContext>(*e, *state, system), expected) << "state " << s;
            ASSERT_EQ(outcome<InterpreterContext>(*e, *state, system), expected) << "state " << s;
            faults += expected.find("out of range") != std::string::npos ? 1 : 0;
        }
    }
    // Most blocks are read as formulas, and faults occur.
    EXPECT_GT(read, blocks / 2);
    EXPECT_GT(faults, 100);
}

// Blocks that loop, branch inside a function, read a meta variable or write the state stay
// with the interpreter; those of the fragment are read.
// The shapes the formula reads without recursion (a comparison, sum or difference of two
// leaves, an element at such an index or at a call's result, an element of an element)
// agree with the interpreter, faults and frames included, where an index leaves its array.
TEST(BlockFormula, ShallowShapesAgreeWithTheInterpreter)
{
    RandomBlocks fixture(4051);
    const char* const cases[] = {
        "v == h(2)", "f(1) < v",  "v <= 3",       "v + a[2]", "a[1] - v", "a[v]",        "a[v - 1]",
        "a[1 + v]",  "k[v]",      "flags[v + 1]", "a[f(v)]",  "k[h(v)]",  "a[a[v + 1]]", "k[a[v - 2]]",
        "a[rx(v)]",  "recs[v].y", "grid[1][v]",   "h(v)",     "v",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        const std::shared_ptr<Expression> e = fixture.compiled.formula(text);
        const auto* block = dynamic_cast<const ProgramExpression*>(e.get());
        if (block != nullptr && typeid(*block) == typeid(ProgramExpression)) {
            EXPECT_NE(vm::DiscreteFormula::compileValue(*block), nullptr);
        }
        for (int s = 0; s < 40; ++s) {
            randomiseState(*fixture.state, fixture.system, fixture.random, -3, 6);
            const std::string expected = outcome<InterpreterContext>(*e, *fixture.state, fixture.system);
            ASSERT_EQ(outcome<SymbolicEvalContext>(*e, *fixture.state, fixture.system), expected) << "state " << s;
        }
    }
}

// Straight code: && and ?: are forward jumps over their right side and their branches, which
// may fault only where they are taken (an index out of range, a division or remainder by
// zero), and the queue's guards index an array by a remainder of a sum; calls write their
// frames as steps, and a long block keeps its registers off the runner's stack. Each agrees
// with the interpreter, value or fault, on random states whose values reach both sides of
// every test.
TEST(BlockFormula, StraightCodeAgreesWithTheInterpreter)
{
    RandomBlocks fixture(6113);
    const char* const cases[] = {
        "v > 0 && a[(v + P(1).local) % 5] == 1",
        "a[(v + P(1).local - 1) % 5] > 0",
        "v < 0 && a[v] > 0",
        "v >= 0 && (a[v] > 0 && a[v - 1] < 2)",
        "(v != 0 ? 10 / v : a[v + 3]) > 1",
        "(v > 2 ? k[v % 3] + 0 : a[v * 2]) + 1",
        "(v > 0 ? (P(0).local > 1 ? a[v] : 7 % v) : -v) - 1",
        "(v > 0 ? (P(0).local > 1 ? 7 % v : a[v]) : -v) - 1",
        "v % (P(0).local - 1) == 0 || a[v] > 2",
        "!(v > 0 && flags[v]) || recs[v % 3].y",
        "(v == 1 && P(2).local / (v - 1) > 0) || (v > 3 && grid[1][v - 2] < 0)",
        "h(v) > 0 && a[v] > 0",
        "forall (i : int[0,4]) forall (j : int[0,4]) a[i] != a[(j + v) % 5] + i",
    };
    int values = 0;
    int faults = 0;
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        const std::shared_ptr<Expression> e = fixture.compiled.formula(text);
        const auto* block = dynamic_cast<const ProgramExpression*>(e.get());
        ASSERT_NE(block, nullptr);
        const std::unique_ptr<vm::DiscreteFormula> formula = vm::DiscreteFormula::compileValue(*block);
        ASSERT_NE(formula, nullptr);
        for (int s = 0; s < 200; ++s) {
            randomiseState(*fixture.state, fixture.system, fixture.random, -3, 6);
            const std::string expected = outcome<InterpreterContext>(*e, *fixture.state, fixture.system);
            ASSERT_EQ(outcome<SymbolicEvalContext>(*e, *fixture.state, fixture.system), expected) << "state " << s;
            const bool valued = expected[0] == '-' || (expected[0] >= '0' && expected[0] <= '9');
            (valued ? values : faults) += 1;
        }
    }
    // Both values and faults were compared.
    EXPECT_GT(values, 1000);
    EXPECT_GT(faults, 100);
}

// Records holding arrays, functions with reference parameters that read them at computed
// indices, a function calling another twice, and a template whose edges select an index that
// their guards compute with: the blocks that write many frames and the long ones (unrolled
// quantifiers over records) run as straight code and agree with the interpreter.
const std::string recordsModel = R"(<nta>
<declaration>const int N = 3;
typedef int[0,N-1] id_t;
typedef struct { int[-4,7] w[4]; bool on; } cell_t;
int[-3,5] v;
int a[5];
cell_t cells[N];
int[0,4] pos[N];
int both(const int &amp;x, const int &amp;y) { return x - y; }
int wAt(const cell_t &amp;c, int i) { return c.w[i]; }
int weigh(id_t i) { int s = wAt(cells[i], pos[i]) + a[(i + v) % 5]; return s * 2 - both(a[i], a[i + 1]); }
int deep(int i) { return weigh(i % N) + weigh((i + 1) % N); }</declaration>
<template><name>S</name><parameter>const id_t me</parameter>
<location id="s"><name>L</name></location><init ref="s"/>
<transition><source ref="s"/><target ref="s"/>
<label kind="select">j : id_t</label>
<label kind="guard">wAt(cells[j], (pos[j] + me) % 4) + both(a[j], a[(j + v) % 5]) &gt; v</label></transition>
<transition><source ref="s"/><target ref="s"/>
<label kind="select">j : id_t, k : int[0,3]</label>
<label kind="guard">cells[(j + me) % N].w[(k + pos[j]) % 4] &lt; deep(j + k) - a[(v + k) % 5]</label></transition>
</template>
<system>system S;</system>
</nta>)";

// The value of e against the interpreter on random states; e must be read as a formula.
void expectAgreement(checker_testing::CompiledModel& compiled, std::mt19937& random, Expression& e, int& values,
                     int& faults)
{
    const auto* block = dynamic_cast<const ProgramExpression*>(&e);
    ASSERT_NE(block, nullptr);
    ASSERT_NE(vm::DiscreteFormula::compileValue(*block), nullptr);
    const System& system = *compiled.system;
    SymbolicState* state = compiled.system->createInitialState();
    for (int s = 0; s < 150; ++s) {
        randomiseState(*state, system, random, -3, 6);
        const std::string expected = outcome<InterpreterContext>(e, *state, system);
        ASSERT_EQ(outcome<SymbolicEvalContext>(e, *state, system), expected) << "state " << s;
        const bool valued = expected[0] == '-' || (expected[0] >= '0' && expected[0] <= '9');
        (valued ? values : faults) += 1;
    }
    state->release();
}

TEST(BlockFormula, FrameWritesAndLongBlocksAgreeWithTheInterpreter)
{
    CompiledModel compiled(recordsModel, false);
    std::mt19937 random(3217);
    int values = 0;
    int faults = 0;
    const char* const cases[] = {
        // Reference parameters at computed indices, a record by reference.
        "both(a[v], a[(v + 2) % 5]) > 0",
        "wAt(cells[(v + 3) % N], pos[1] + v) != 2",
        // Frames written by nested calls, read back across them.
        "deep(v) - weigh((v + 1) % N) > a[v]",
        "weigh(v) + wAt(cells[0], weigh(1) % 4)",
        // Long: unrolled quantifiers over record arrays, with calls before and after.
        "forall (i : int[0,4]) forall (j : int[0,3]) cells[i % N].w[(j + v) % 4] != a[(i + j + v) % 5] + pos[i % N]",
        ("deep(v) + ((exists (i : int[0,4]) exists (j : int[0,3]) cells[i % N].w[j] == a[(i + j + v) % 5]) ? 1 : 0) > "
         "both(a[v], a[(v + 1) % 5])"),
        "(sum (i : id_t) weigh(i) - a[(i + v) % 5]) > wAt(cells[(v + 3) % N], v)",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        expectAgreement(compiled, random, *compiled.formula(text), values, faults);
    }
    // The guards of every selected instance of the edges.
    int guards = 0;
    for (const std::shared_ptr<Process>& process : compiled.system->layout().processes) {
        for (const auto& edge : process->edges) {
            SCOPED_TRACE("edge " + std::to_string(guards));
            ++guards;
            expectAgreement(compiled, random, *edge->guard, values, faults);
        }
    }
    EXPECT_EQ(guards, 3 * (3 + 3 * 4));
    EXPECT_GT(values, 1000);
    EXPECT_GT(faults, 500);
}

TEST(BlockFormula, ReadsOnlyTheBlocksOfItsFragment)
{
    CompiledModel compiled(model, false);
    const char* const read[] = {
        "a[v + 1] > 0",
        "h(v) + g(a[v]) == twice(P(1).local)",
        "recs[v].x == rx(v)",
        "grid[v][P(0).local] % (v - 1) != 0",
        "k[v] + a[k[v]] > 1",
        "same(v, 2) == (clamp(a[v]) > 0)",
        "a[v] > 0 && a[v - 1] < 2",
        "g(v) + g(a[P(2).local]) < 4",
        "recs[v].y && grid[P(1).local][v] > 0",
        "(v > 0 && a[v] > 0) || flags[v]",
        "forall (i : id_t) a[i] > v",
        "exists (i : id_t) flags[a[i]] && recs[i].x < v",
        "(sum (i : id_t) a[i] * k[i]) > 2",
        "twice(twice(v)) != f(v) / (v + 1)",
    };
    const char* const refused[] = {
        // A constant written into a frame outside the variable's range: the interpreter
        // reports it.
        "clamp(7) > 0",
        "exists (i : id_t) h(i) > 0",
        "g(v) > 1 && g(a[P(2).local]) < 4",
        // A branch that designates one of two computed addresses.
        "(v > 0 ? a[v] : k[v + 3]) > 1",
        // A call inside a branch: its frame writes would depend on the branch.
        "same(v, 2) && clamp(a[v]) > 0",
        "pick(v) > 0",
        "total() > 3",
        "meta_read() > 0",
        "m > 0",
    };
    const auto readAs = [&compiled](const char* text) {
        const std::shared_ptr<Expression> e = compiled.formula(text);
        const auto* block = dynamic_cast<const ProgramExpression*>(e.get());
        if (block == nullptr) {
            ADD_FAILURE() << text << ": no block";
            return false;
        }
        return vm::DiscreteFormula::compileValue(*block) != nullptr;
    };
    for (const char* text : read) {
        EXPECT_TRUE(readAs(text)) << text;
    }
    for (const char* text : refused) {
        EXPECT_FALSE(readAs(text)) << text;
    }
}

// A formula that claims it never fails fails on no state whose values lie in their
// declared ranges (the interpreter neither reports a fault): random expressions on random
// states over the whole ranges; and the claim is made where the ranges show it.
TEST(BlockFormula, NeverFailsOnlyWhereNoStateFails)
{
    RandomBlocks fixture(2029);
    int sure = 0;
    int unsure = 0;
    for (int n = 0; n < 1500; ++n) {
        std::string text;
        const std::shared_ptr<Expression> e = fixture.expression(n, 2, text);
        SCOPED_TRACE(text);
        const auto* block = dynamic_cast<const ProgramExpression*>(e.get());
        if (block == nullptr || typeid(*block) != typeid(ProgramExpression)) {
            continue;
        }
        const std::unique_ptr<vm::DiscreteFormula> formula = vm::DiscreteFormula::compileValue(*block);
        if (formula == nullptr) {
            continue;
        }
        if (!formula->neverFails(fixture.system)) {
            ++unsure;
            continue;
        }
        ++sure;
        for (int s = 0; s < 30; ++s) {
            randomiseState(*fixture.state, fixture.system, fixture.random, s % 2 == 0 ? INT32_MIN : -1,
                           s % 2 == 0 ? INT32_MAX : 4);
            int32_t value = 0;
            ASSERT_TRUE(formula->tryValue(*fixture.state, value)) << "state " << s;
            const std::string interpreted = outcome<InterpreterContext>(*e, *fixture.state, fixture.system);
            ASSERT_EQ(interpreted.substr(0, interpreted.find(" |")), std::to_string(value)) << "state " << s;
        }
    }
    EXPECT_GT(sure, 100);
    EXPECT_GT(unsure, 100);

    const struct
    {
        const char* text;
        bool sure;
    } cases[] = {
        {"h(P(0).local) > 0", true},                      // a[0..3] of a[5]
        {"a[v] > 0", false},                              // v may be -3 or 5
        {"clamp(P(1).local) > 0", true},                  // 0..3 into int[0,3]
        {"clamp(v) > 0", false},                          // -3..5 into int[0,3]
        {"f(v) / (P(0).local + 1) > 0", true},            // a divisor of 1..4
        {"v % P(0).local == 0", false},                   // a divisor of 0..3
        {"k[P(0).local] + k[3 - P(2).local] > 0", true},  // constants at indices 0..3
        {"grid[1][P(2).local] > 0", false},               // index 3 of 3 columns
        {"same(P(0).local, P(1).local + 1)", true},       // a[0..4]
        {"same(P(0).local, P(1).local + 2)", false},      // a[5] is no element
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::shared_ptr<Expression> e = fixture.compiled.formula(c.text);
        const auto* block = dynamic_cast<const ProgramExpression*>(e.get());
        ASSERT_NE(block, nullptr);
        const std::unique_ptr<vm::DiscreteFormula> formula = vm::DiscreteFormula::compileValue(*block);
        ASSERT_NE(formula, nullptr);
        EXPECT_EQ(formula->neverFails(fixture.system), c.sure);
    }
}

}  // namespace block_formula
