// The cells of static integer arrays, which live in one block per array: every kind of array
// cell keeps its name, initial value and range, and its writes stay range-checked; a block
// holds exactly the cells of one array, in order, and lives as long as any cell is held.
#include "compiler/tests/compiler_fixture.h"
#include "model/basic_expressions.h"
#include "model/discrete_state.h"
#include "model/evaluation_context.h"
#include "model/variable.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace compiler_testing {
namespace {

// The range of a plain int.
constexpr int32_t intMin = -32768;
constexpr int32_t intMax = 32767;

// Whether two pointers own the same object (one block, or one variable).
bool shareOwner(const std::shared_ptr<Variable>& a, const std::shared_ptr<Variable>& b)
{
    return !a.owner_before(b) && !b.owner_before(a);
}

class ArrayCellsTest : public CompilerTest
{
protected:
    std::shared_ptr<System> system;

    void compileModel(const std::string& declarations)
    {
        loadModel(declarations + "\nprocess P() { state A; init A; }\nsystem P;");
        system = compileTwice();
    }

    // The variable after the one at index, or an empty pointer after the last.
    std::shared_ptr<Variable> after(int32_t index) const
    {
        const auto next = static_cast<size_t>(index) + 1;
        return next < system->layout().variables.size() ? system->sharedVariableAt(static_cast<int32_t>(next))
                                                        : nullptr;
    }

    // The variable index of the variable with the name; -1 when there is none.
    int32_t indexOf(const std::string& name) const
    {
        for (size_t i = 0; i < system->layout().variables.size(); ++i) {
            if (system->layout().variables[i] != nullptr && system->layout().variables[i]->getName() == name) {
                return static_cast<int32_t>(i);
            }
        }
        return -1;
    }
};

struct CellCase
{
    std::string declarations;
    std::string cell;
    int32_t initial;
    int32_t min;
    int32_t max;
    // Laid out in its array's block (with the next cell of the array beside it).
    bool inBlock;
    // A write outside [min, max] is refused (a boolean cell takes any value as true).
    bool rangeChecked = true;
};

// The case as a test failure names it.
void PrintTo(const CellCase& c, std::ostream* os)
{
    *os << c.declarations << " " << c.cell;
}

class ArrayCellTest : public ArrayCellsTest, public ::testing::WithParamInterface<CellCase>
{};

// Cells across the language: plain and ranged arrays, nested arrays, arrays of records and
// arrays inside records, booleans (packed bits), meta arrays, single variables.
TEST_P(ArrayCellTest, KeepsItsNameValueAndRangeAndItsWritesAreChecked)
{
    const CellCase& c = GetParam();
    compileModel(c.declarations);
    const int32_t index = indexOf(c.cell);
    ASSERT_GE(index, 0);
    const std::shared_ptr<Variable>& cell = system->sharedVariableAt(index);
    EXPECT_EQ(cell->getInitial(), c.initial);
    EXPECT_EQ(cell->min, c.min);
    EXPECT_EQ(cell->max, c.max);
    const std::shared_ptr<Variable> next = after(index);
    EXPECT_EQ(shareOwner(cell, next), c.inBlock);
    if (c.inBlock) {
        // Side by side in one allocation, not one allocation each.
        EXPECT_EQ(static_cast<StateVariable*>(next.get()), static_cast<StateVariable*>(cell.get()) + 1);
    }

    DiscreteState state(*system);
    EvaluationContext context(&state, nullptr);
    EXPECT_TRUE(cell->setValue(context, c.initial));
    if (c.rangeChecked) {
        EXPECT_FALSE(cell->setValue(context, c.max + 1));
        EXPECT_EQ(cell->getValue(context), c.initial);
        EXPECT_FALSE(cell->setValue(context, c.min - 1));
        EXPECT_EQ(cell->getValue(context), c.initial);
    }
    EXPECT_TRUE(cell->setValue(context, c.max));
    EXPECT_EQ(cell->getValue(context), c.max);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, ArrayCellTest,
    ::testing::Values(
        CellCase{"int a[4] = {1, 2, 3, 4};", "a[2]", 3, intMin, intMax, true},
        CellCase{"int a[4] = {1, 2, 3, 4};", "a[0]", 1, intMin, intMax, true},
        CellCase{"int[-3,3] b[2][3] = {{1, 2, 3}, {-1, -2, -3}};", "b[1][1]", -2, -3, 3, true},
        CellCase{"int[1,9] d[3] = {7, 8, 9};", "d[1]", 8, 1, 9, true},
        CellCase{"int[2,9] e[3];", "e[2]", 2, 2, 9, false},  // the last cell: no neighbour after it
        CellCase{"typedef struct { int f[2]; int[0,5] h; } S; S s[2] = {{{1, 2}, 3}, {{4, 5}, 5}};", "s[1].f[0]", 4,
                 intMin, intMax, true},
        CellCase{"typedef struct { int f[2]; int[0,5] h; } S; S s[2] = {{{1, 2}, 3}, {{4, 5}, 5}};", "s[1].h", 5, 0, 5,
                 false},
        CellCase{"typedef int[0,3] small; small q[5] = {0, 1, 2, 3, 0};", "q[3]", 3, 0, 3, true},
        // Records past the first element share one block, a range for each cell.
        CellCase{"typedef struct { int[1,5] x; int[0,3] y[2]; bool z; } Rec; Rec r[3] = {{1, {0, 1}, true}, "
                 "{2, {2, 3}, false}, {5, {3, 0}, true}};",
                 "r[2].x", 5, 1, 5, true},
        CellCase{"typedef struct { int[1,5] x; int[0,3] y[2]; bool z; } Rec; Rec r[3] = {{1, {0, 1}, true}, "
                 "{2, {2, 3}, false}, {5, {3, 0}, true}};",
                 "r[1].y[1]", 3, 0, 3, true},
        CellCase{"typedef struct { int[1,5] x; int[0,3] y[2]; bool z; } Rec; Rec r[3] = {{1, {0, 1}, true}, "
                 "{2, {2, 3}, false}, {5, {3, 0}, true}};",
                 "r[1].z", 0, 0, 1, true, false},
        CellCase{"typedef struct { int[0,2] v[2]; } Inn; typedef struct { Inn inner[2]; int[-1,1] w; } "
                 "Tre; Tre t[3];",
                 "t[1].inner[1].v[0]", 0, 0, 2, true},
        CellCase{"typedef struct { int[0,2] v[2]; } Inn; typedef struct { Inn inner[2]; int[-1,1] w; } "
                 "Tre; Tre t[3];",
                 "t[2].w", 0, -1, 1, false},  // the last cell
        // A record with packed booleans keeps a variable each.
        CellCase{"typedef struct { bool b[2]; int x; } Bits; Bits k[3];", "k[1].x", 0, intMin, intMax, false},
        CellCase{"bool flags[40];", "flags[2]", 0, 0, 1, false, false},
        CellCase{"meta int m[3] = {4, 5, 6};", "m[1]", 5, intMin, intMax, false},
        CellCase{"int single = 4;", "single", 4, intMin, intMax, false}));

// Only the cells of one static array share a block: a second array, the variable declared
// between them and a process's local array each have their own.
TEST_F(ArrayCellsTest, ABlockHoldsTheCellsOfOneArray)
{
    loadModel("int a[3]; int between; int b[2];\n"
              "process Q(int &r[3]) { int loc[2]; state A; init A; }\nQ1 = Q(a);\nsystem Q1;");
    system = compileTwice();
    const auto at = [&](const std::string& name) { return system->sharedVariableAt(indexOf(name)); };
    EXPECT_TRUE(shareOwner(at("a[0]"), at("a[2]")));
    EXPECT_FALSE(shareOwner(at("a[2]"), at("between")));
    EXPECT_FALSE(shareOwner(at("a[0]"), at("b[0]")));
    EXPECT_TRUE(shareOwner(at("b[0]"), at("b[1]")));
    EXPECT_FALSE(shareOwner(at("b[1]"), at("Q1.loc[0]")));
    EXPECT_TRUE(shareOwner(at("Q1.loc[0]"), at("Q1.loc[1]")));
    // Every cell is listed once among the model's integers, in variable index order.
    std::vector<std::string> names;
    for (const Variable* v : system->declaredInts()) {
        names.push_back(v->getName());
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"a[0]", "a[1]", "a[2]", "between", "b[0]", "b[1]", "Q1.loc[0]", "Q1.loc[1]"}));
}

// In an array of records the elements after the first share one block; the first element's
// cells are made as it is compiled, before its layout is known.
TEST_F(ArrayCellsTest, RecordsAfterTheFirstShareOneBlock)
{
    compileModel("typedef struct { int[0,3] x; int y[2]; } Rec; Rec r[4];");
    const auto at = [&](const std::string& name) { return system->sharedVariableAt(indexOf(name)); };
    EXPECT_TRUE(shareOwner(at("r[1].x"), at("r[3].y[1]")));
    EXPECT_FALSE(shareOwner(at("r[0].x"), at("r[1].x")));
    std::vector<std::string> names;
    for (const Variable* v : system->declaredInts()) {
        names.push_back(v->getName());
    }
    std::vector<std::string> written;
    for (int e = 0; e < 4; ++e) {
        const std::string element = "r[" + std::to_string(e) + "]";
        for (const char* cell : {".x", ".y[0]", ".y[1]"}) {
            written.push_back(element + cell);
        }
    }
    EXPECT_EQ(names, written);
    EXPECT_EQ(system->sharedVariableAt(indexOf("r[3].x"))->max, 3);
    EXPECT_EQ(system->sharedVariableAt(indexOf("r[3].y[0]"))->max, intMax);
}

// A cell held after its system and compiler are gone keeps its whole block alive (the
// sanitized build reports a read of a freed block).
TEST_F(ArrayCellsTest, AHeldCellOutlivesItsSystem)
{
    compileModel("int[0,7] a[1000];");
    std::shared_ptr<Variable> kept = system->sharedVariableAt(indexOf("a[999]"));
    std::shared_ptr<Variable> first = system->sharedVariableAt(indexOf("a[0]"));
    system.reset();
    compiler.reset();
    EXPECT_EQ(kept->getName(), "a[999]");
    EXPECT_EQ(kept->max, 7);
    EXPECT_EQ(first->getName(), "a[0]");
    EXPECT_EQ(static_cast<StateVariable&>(*kept).slot - static_cast<StateVariable&>(*first).slot, 999u);
}

// A cell is an expression like any other: its negation reads the cell's slot, shares the
// cell's owner, the block, so that it outlives the system (the sanitized build reports a read
// of a freed block), and negated twice is the cell again.
TEST_F(ArrayCellsTest, ANegatedCellSharesItsBlock)
{
    compileModel("int[0,7] a[4];");
    const std::shared_ptr<Variable> cell = system->sharedVariableAt(indexOf("a[1]"));
    const std::shared_ptr<Expression> negated = negation(cell);
    EXPECT_EQ(negation(negated), cell);
    ASSERT_NE(std::dynamic_pointer_cast<NotExpression>(negated), nullptr);
    const std::shared_ptr<Expression> notZero = negation(system->sharedVariableAt(indexOf("a[2]")));
    DiscreteState state(*system);
    EvaluationContext context(&state, nullptr);
    ASSERT_TRUE(cell->setValue(context, 5));
    EXPECT_EQ(negated->evaluate(context), 0);
    EXPECT_EQ(notZero->evaluate(context), 1);
    const auto* negatedCell = dynamic_cast<const Variable*>(static_cast<NotExpression&>(*negated).operand.get());
    system.reset();
    compiler.reset();
    ASSERT_NE(negatedCell, nullptr);
    EXPECT_EQ(negatedCell->getName(), "a[1]");
    EXPECT_EQ(negatedCell->max, 7);
}

// What a million-cell array costs is mostly its cells (and a raw pointer each in `variables`):
// a cell holds its own fields and the expression's, no pointer to itself, and no gaps (on a
// 64-bit build, 48 bytes where a weak pointer to itself made 72 and padding 56).
TEST(ArrayCellSize, ACellHoldsNoPointerToItselfAndNoPadding)
{
    if constexpr (sizeof(void*) == 8) {
        EXPECT_LE(sizeof(StateVariable), 48U);
    }
}

struct ListingCase
{
    std::string declarations;
    // The words of the integer list: two per block's run of cells, one per other variable.
    size_t intEntries;
};

void PrintTo(const ListingCase& c, std::ostream* os)
{
    *os << c.declarations;
}

class ArrayListingTest : public ArrayCellsTest, public ::testing::WithParamInterface<ListingCase>
{};

// The integer and state lists name every static integer, bit, meta and double variable once,
// in variable index order, as a walk of all variables by kind finds them; the cells of an
// array's block cost the lists a run, not a word each.
TEST_P(ArrayListingTest, ListsEveryStateVariableOnceInIndexOrder)
{
    const ListingCase& c = GetParam();
    loadModel(c.declarations + "\nprocess P(int &r[4]) { int loc[3] = {1, 2, 3}; state A; init A; }\n"
                               "P1 = P(g);\nsystem P1;");
    system = compileTwice();
    std::vector<Variable*> ints;
    std::vector<Variable*> states;
    for (Variable* v : system->layout().variables) {
        const bool integer =
            dynamic_cast<StateVariable*>(v) != nullptr || dynamic_cast<StateBitVariable*>(v) != nullptr;
        if (integer) {
            ints.push_back(v);
        }
        if (integer || dynamic_cast<StateMetaVariable*>(v) != nullptr || dynamic_cast<FPVariable*>(v) != nullptr) {
            states.push_back(v);
        }
    }
    EXPECT_EQ(std::vector<Variable*>(system->layout().intVariables.begin(), system->layout().intVariables.end()), ints);
    EXPECT_EQ(std::vector<Variable*>(system->layout().stateVariables.begin(), system->layout().stateVariables.end()),
              states);
    for (size_t i = 0; i < ints.size(); ++i) {
        EXPECT_EQ(system->layout().intVariables[i], ints[i]) << i;
    }
    for (size_t i = 0; i < states.size(); ++i) {
        EXPECT_EQ(system->layout().stateVariables[i], states[i]) << i;
    }
    EXPECT_EQ(system->layout().intVariables.entryCount(), c.intEntries);

    // The state and the model's integers read the initial values in the same order.
    DiscreteState state(*system);
    EvaluationContext context(&state, nullptr);
    for (Variable* v : system->declaredInts()) {
        v->setValue(context, v->getInitial());
    }
    std::vector<int32_t> values;
    for (Variable* v : system->declaredInts()) {
        values.push_back(v->getValue(context));
    }
    std::vector<int32_t> initials;
    for (Variable* v : ints) {
        initials.push_back(v->getInitial());
    }
    EXPECT_EQ(values, initials);
}

// Every declaration list ends with g, the array the process takes by reference (a run), and
// the process adds a local array of three cells (a run of its own): 4 words besides the rest.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ArrayListingTest,
    ::testing::Values(ListingCase{"int g[4] = {1, 2, 3, 4};", 4},
                      ListingCase{"int[0,9] a[300]; int x = 2; int g[4];", 2 + 1 + 4},
                      ListingCase{"int[-3,3] b[20][30]; int g[4];", 2 * 20 + 4},
                      ListingCase{"typedef int[0,3] small; small q[100]; bool f[70]; int g[4];", 2 + 70 + 4},
                      ListingCase{"typedef struct { int x; int[0,3] y[5]; bool z; } S; S s[10]; int g[4];",
                                  (1 + 2 + 1) + 2 + 4},  // the first element, then one run for the others
                      ListingCase{"meta int m[6]; double d[3]; int k[50]; clock c[2]; int g[4];", 2 + 4},
                      ListingCase{"const int N = 5; int[0,N] v[N] = {1, 2, 3, 4, 5}; int g[4];", 2 + 4}));

}  // namespace
}  // namespace compiler_testing
