// Global declarations compiled into the System's variables: initial values from initialisers
// and defaults, ranges, packed booleans, channels, records, clocks and declaration faults.
#include "compiler/tests/compiler_fixture.h"

#include "model/evaluation_context.h"
#include "model/exceptions.h"
#include "model/variable.h"
#include "modeldoc/declarations.h"

#include <optional>
#include <string>

namespace compiler_testing {
namespace {

// Compiles short model texts and checks the variables that their global declarations leave in the
// System. A test calls load, then reaches a cell through its symbol's absolute offset and compares
// its value, name, range or class with what is expected. Faulty declarations go through
// compileError, which turns the exception into a value whose message and text span can be
// compared, once textOffset has been taken off the span. Some tests instead hand a symbol straight
// to compileSymbol or compileFrameSymbol; they still load a text first, because loading is what
// creates the compiler and its System.
class DeclarationsTest : public CompilerTest
{
protected:
    // The fault of compiling the declarations, or nothing when they compile.
    std::optional<CompileError> compileError(const std::string& declarations)
    {
        // Only CompileError is turned into a result. A text that the loader itself refuses raises
        // std::runtime_error, which passes through here and fails the test, so a case with a
        // syntax or type error cannot pass for a compile fault.
        try {
            load(declarations);
        } catch (const CompileError& error) {
            return error;
        }
        return std::nullopt;
    }

    // The position of the first occurrence of the text in the model text.
    static QORL::position_t positionOf(const std::string& declarations, const std::string& text)
    {
        const auto start = static_cast<uint32_t>(declarations.find(text));
        return {start, static_cast<uint32_t>(start + text.size())};
    }

    // Where positions of the model text start: measured on an initialiser at a known place.
    static uint32_t textOffset()
    {
        // A document of its own keeps the probe's symbols and errors out of the fixture's doc,
        // which the calling test may already have filled.
        QORL::Document probe;
        const char* const text = "int probe = 1; process P() { state a; init a; } system P;";
        if (!QORL::loadModelText(text, probe, true)) {
            throw std::runtime_error("probe model does not load");
        }
        QORL::symbol_t symbol;
        // resolve reports through its result whether the name is in the global frame and fills
        // symbol on success, so symbol may be read only after this check.
        if (!probe.globals.frame.resolve("probe", symbol)) {
            throw std::runtime_error("probe symbol not found");
        }
        // The cast is unchecked: it relies on the probe being declared as a variable, whose symbol
        // carries a variable_t as its data.
        const auto* variable = static_cast<const QORL::variable_t*>(symbol.getData());
        // The initialiser 1 is the character at index 12 of the probe text, so what remains after
        // subtracting 12 is the position of the text's first character. If the 1 were reported at
        // 512, the offset would be 500. A change to the probe text before the 1 must change this
        // number too.
        return variable->init.getPosition().start - 12;
    }

    // Finds a cell by the symbol's absolute offset plus the cell number, so the declarations must
    // have been compiled first. The cell is not checked against the symbol's size: a number past
    // the end names a neighbouring declaration's variable. An unknown name throws from global.
    Variable& variableOf(const std::string& name, int32_t cell = 0)
    {
        return *compiler->variableAt(global(name).getAbsoluteOffset() + cell);
    }
};

// Without an initialiser, an integer starts at 0 if its range holds 0 and otherwise at its lower
// bound.
TEST_F(DeclarationsTest, DefaultsStartInRangeAtZeroOrTheLowerBound)
{
    load("int[3,7] a; int[-2,3] b; int[-5,-2] c; bool d; double e; clock f;");
    EXPECT_EQ(variableOf("a").getInitial(), 3);
    EXPECT_EQ(variableOf("b").getInitial(), 0);
    // The range [-5,-2] separates the lower bound from the value nearest to zero: the start is -5,
    // not -2.
    EXPECT_EQ(variableOf("c").getInitial(), -5);
    EXPECT_EQ(variableOf("d").getInitial(), 0);
    EXPECT_EQ(variableOf("e").getFPInitial(), 0.0);
    EXPECT_EQ(variableOf("f").getFPInitial(), 0.0);
    const System& system = *compiler->system;
    // Two hidden clocks come before the declared ones, so f is the third entry although the model
    // declares a single clock.
    ASSERT_EQ(system.layout().clocks.size(), 3U);
    EXPECT_EQ(system.layout().clocks[0]->getName(), "#t(0)");
    EXPECT_EQ(system.layout().clocks[1]->getName(), "#time");
    EXPECT_EQ(system.layout().clocks[2]->getName(), "f");
    EXPECT_EQ(compiler->referenceClockSymbol->name, "#t(0)");
    EXPECT_EQ(compiler->timeSymbol->name, "#time");
    // Every global has one cell, in declaration order after the hidden clocks.
    EXPECT_GE(global("a").getAbsoluteOffset(), 2);
    // Integers, booleans, doubles and clocks share one numbering of variables. From a to f there
    // are five steps of one cell each, whatever the type.
    EXPECT_EQ(global("f").getAbsoluteOffset(), global("a").getAbsoluteOffset() + 5);
    EXPECT_EQ(global("f").size, 1);
}

TEST_F(DeclarationsTest, InitialisersGiveTheValues)
{
    // K + 2 needs the value of an earlier constant and gives 5; i is a double with an integer
    // initialiser, which must arrive as the floating value 3.0.
    load("const int K = 3; int[0,10] x = K + 2; double d = 3.5; double i = 3; int a[3] = {4, 5, 6};");
    Variable& k = variableOf("K");
    // A constant also takes a cell in the variable list; it is told from state variables by its
    // flag, and its index equals the symbol's offset.
    EXPECT_TRUE(k.constant);
    EXPECT_EQ(k.index, global("K").getAbsoluteOffset());
    EXPECT_EQ(k.getInitial(), 3);
    EXPECT_EQ(variableOf("x").getInitial(), 5);
    EXPECT_EQ(variableOf("d").getFPInitial(), 3.5);
    EXPECT_EQ(variableOf("i").getFPInitial(), 3.0);
    for (int32_t cell = 0; cell < 3; ++cell) {
        EXPECT_EQ(variableOf("a", cell).getInitial(), 4 + cell);
        EXPECT_EQ(variableOf("a", cell).getName(), "a[" + std::to_string(cell) + "]");
    }
    EXPECT_EQ(global("a").size, 3);
}

// One faulty text with the message and the place expected for it.
struct FaultCase
{
    std::string declarations;
    // An empty message means that the wording is not compared, only that a fault occurs and where.
    std::string message;
    // The piece of the declarations that the fault must cover. It is searched from the front, so
    // its first occurrence has to be the faulty one: in "int[0,5] x = 7;" the 7 is found at index
    // 13.
    std::string at;
};

// Combines the fixture's helpers with a FaultCase parameter, so that the one test body below runs
// once for each row of the suite.
class DeclarationFaultTest : public DeclarationsTest, public ::testing::WithParamInterface<FaultCase>
{};

TEST_P(DeclarationFaultTest, IsReportedAtItsPosition)
{
    const FaultCase& c = GetParam();
    const std::optional<CompileError> error = compileError(c.declarations);
    // Stops here when the text compiled, since the lines below dereference the optional.
    ASSERT_TRUE(error.has_value()) << c.declarations;
    if (!c.message.empty()) {
        EXPECT_EQ(std::string(error->what()), c.message);
    }
    // Model texts are read after the built-in declarations: positions count from those.
    const auto offset = static_cast<int64_t>(textOffset());
    // Signed 64-bit values keep the subtractions below from wrapping: a fault reported before the
    // model text gives a negative difference and a readable failure.
    const auto start = static_cast<int64_t>(c.declarations.find(c.at));
    EXPECT_EQ(error->getPosition().start - offset, start);
    // The end is exclusive: the 7 at index 13 spans 13 to 14.
    EXPECT_EQ(error->getPosition().end - offset, start + static_cast<int64_t>(c.at.size()));
}

// The range faults point at the value alone, even inside a list: 2 + 4 is 6, above the upper bound
// 5, and the whole sum is marked but not the list. Reversed bounds are placed at the type, not at
// the name, also when the type is an array's element type. A list that is too long gets the same
// message as an incomplete one: three values for two cells.
INSTANTIATE_TEST_SUITE_P(
    Declarations, DeclarationFaultTest,
    ::testing::Values(FaultCase{"int[0,5] x = 7;", "$Initial_value_out_of_range", "7"},
                      FaultCase{"int[0,5] v[2] = {1, 2 + 4};", "$Initial_value_out_of_range", "2 + 4"},
                      FaultCase{"int[5,0] y;", "$Upper_bound_must_be_larger_than_lower_bound", "int[5,0]"},
                      FaultCase{"int[2,1] z[3];", "$Upper_bound_must_be_larger_than_lower_bound", "int[2,1]"},
                      FaultCase{"const int Z = 0; int a[1/Z];", "", "1/Z"},
                      FaultCase{"int a[2] = {1, 2, 3};", "$Incomplete_initialiser", "{1, 2, 3}"},
                      // Faults that constant folding finds are placed at the folded expression.
                      FaultCase{"double d = 2.0 * ln(0.0);", "ln of non-positive", "ln(0.0)"},
                      FaultCase{"double d = 1.0 + 1.0 / 0.0;", "Division by zero", "1.0 / 0.0"},
                      FaultCase{"double d[2] = {1.0, sqrt(-1.0)};", "Sqrt of negative number", "sqrt(-1.0)"}));

// A compound value taken from an array element (m[1], r[1], nested[1][0].inner) is the whole
// element, not its parts; a function returning the same element, or the list of its parts, is
// the oracle.
TEST_F(DeclarationsTest, CompoundInitialisersFromArrayElementsTakeTheWholeElement)
{
    // Each declaration under test has a partner ending in f that reaches the same value by another
    // route. For example, o[1][0] is {7, {8, 9}}, so in and inf both hold 8, 9; o[0][1] gives 4,
    // 5, 6 to whole and wholef; list and listf hold 3, 4, 1, 2.
    load("typedef struct { int f; int g; } Rec; const Rec r[2] = {{1, 2}, {3, 4}};"
         "typedef int Row[3]; const Row m[2] = {{1, 2, 3}, {4, 5, 6}};"
         "typedef struct { int k; Rec inner; } Outer; const Outer o[2][2] = {{{1, {2, 3}}, {4, {5, 6}}},"
         "  {{7, {8, 9}}, {10, {11, 12}}}};"
         "Rec pick(int i) { return r[i]; }"
         "Rec innerOf(int i, int j) { return o[i][j].inner; } Outer outerOf(int i, int j) { return o[i][j]; }"
         "Rec q = r[1]; Rec qf = pick(1);"
         "Row row = m[1]; Row rowf = {m[1][0], m[1][1], m[1][2]};"
         "Rec in = o[1][0].inner; Rec inf = innerOf(1, 0);"
         "Outer whole = o[0][1]; Outer wholef = outerOf(0, 1);"
         "Rec list[2] = {r[1], pick(0)}; Rec listf[2] = {pick(1), pick(0)};"
         "Rec chosen = true ? r[1] : r[0]; Rec chosenf = pick(1);");
    // The cell counts include nested parts: an Outer is k plus the two fields of inner, so 3, and
    // a list of two Rec values is 4.
    const struct
    {
        const char* taken;
        const char* oracle;
        int32_t cells;
    } cases[] = {{"q", "qf", 2},         {"row", "rowf", 3},   {"in", "inf", 2},
                 {"whole", "wholef", 3}, {"list", "listf", 4}, {"chosen", "chosenf", 2}};
    for (const auto& c : cases) {
        // The size is asserted first, because the loop below would read cells of another
        // declaration if the value were laid out shorter.
        ASSERT_EQ(global(c.taken).size, c.cells) << c.taken;
        for (int32_t cell = 0; cell < c.cells; ++cell) {
            EXPECT_EQ(variableOf(c.taken, cell).getInitial(), variableOf(c.oracle, cell).getInitial())
                << c.taken << " cell " << cell;
        }
    }
    // Comparing partners alone would miss a fault that both routes share, so two cells are also
    // checked against the numbers written in the model: r[1].f is 3 and m[1][2] is 6.
    EXPECT_EQ(variableOf("q", 0).getInitial(), 3);
    EXPECT_EQ(variableOf("row", 2).getInitial(), 6);
}

// An element of a state array is a StateBitVariable, while an element of a constant array is an
// ordinary constant cell. Either way each element keeps a cell number of its own, so callers
// address both kinds alike.
TEST_F(DeclarationsTest, BooleanArraysArePackedUnlessConstant)
{
    load("bool b[3] = {true, false, true}; const bool k[2] = {true, false};");
    const int32_t values[] = {1, 0, 1};
    for (int32_t cell = 0; cell < 3; ++cell) {
        Variable& element = variableOf("b", cell);
        EXPECT_NE(dynamic_cast<StateBitVariable*>(&element), nullptr) << cell;
        EXPECT_EQ(element.getName(), "b[" + std::to_string(cell) + "]");
        EXPECT_EQ(element.getInitial(), values[cell]);
    }
    // Packing does not reduce the size counted in cells: three booleans are still three.
    EXPECT_EQ(global("b").size, 3);
    EXPECT_TRUE(variableOf("k", 0).constant);
    EXPECT_EQ(variableOf("k", 0).getInitial(), 1);
    EXPECT_TRUE(variableOf("k", 1).constant);
    EXPECT_EQ(variableOf("k", 1).getInitial(), 0);
}

TEST_F(DeclarationsTest, ChannelArraysGetConsecutiveNumbers)
{
    // The three single channels come first, so the array starts at 4. A channel's number is the
    // initial value of its cell and also the code by which channelOfCode finds it.
    load("chan p, q, r; chan c[2];");
    EXPECT_EQ(variableOf("c", 0).getInitial(), 4);
    EXPECT_EQ(variableOf("c", 1).getInitial(), 5);
    EXPECT_EQ(compiler->system->channelOfCode(4).name, "c[0]");
    EXPECT_EQ(compiler->system->channelOfCode(5).name, "c[1]");

    std::vector<int32_t> list;
    std::vector<bool> bits;
    // Naming the whole array yields one number for each element. The call adds to list and marks
    // the same numbers in bits.
    compiler->evaluateChannels(parse("c"), list, bits);
    EXPECT_EQ(list, (std::vector<int32_t>{4, 5}));
    // An empty expression, which names no channel, adds 0. The 4 and 5 from the call before stay,
    // so a caller who wants a fresh result must clear the containers itself.
    compiler->evaluateChannels(QORL::expression_t(), list, bits);
    EXPECT_EQ(list, (std::vector<int32_t>{4, 5, 0}));
    // bits is indexed by channel number: 0, 4 and 5 were collected, while 1 belongs to a channel
    // that neither call named.
    EXPECT_TRUE(bits[0] && bits[4] && bits[5] && !bits[1]);
}

TEST_F(DeclarationsTest, RecordArraysAreLaidOutFieldByField)
{
    // The fields of one element lie together before the next element begins. With two fields, r[i]
    // starts at cell 2 * i, so r[1].a is cell 2.
    load("typedef struct { int a; int b; } Rec; Rec r[2];");
    const std::string names[] = {"r[0].a", "r[0].b", "r[1].a", "r[1].b"};
    for (int32_t cell = 0; cell < 4; ++cell) {
        EXPECT_EQ(variableOf("r", cell).getName(), names[cell]);
        // A variable's own index must agree with its place counted from the symbol's offset, since
        // both are used to address it.
        EXPECT_EQ(variableOf("r", cell).index, global("r").getAbsoluteOffset() + cell);
    }
    EXPECT_EQ(global("r").size, 4);
}

TEST_F(DeclarationsTest, LongElementNamesAreKeptWhole)
{
    // The name is long enough to show any cut, and the indices 1 and 11 check suffixes of one and
    // two digits; 11 is the last element of twelve.
    const std::string name(300, 'n');
    load("int " + name + "[12];");
    EXPECT_EQ(variableOf(name, 1).getName(), name + "[1]");
    EXPECT_EQ(variableOf(name, 11).getName(), name + "[11]");
}

// Every kind of array cell across the language keeps the name written out for it, whether
// its elements share their array's names or own their text: the list below is the server's
// variable list for this model as it stood before elements shared their names.
TEST_F(DeclarationsTest, EveryCellKeepsItsWrittenName)
{
    // The two instances differ on purpose: N is 2 in P1 and 1 in P2, so loc and lb have two cells
    // in one and a single cell in the other.
    loadModel("typedef struct { int f[2]; bool g; int[0,5] h; } S;\n"
              "typedef scalar[2] Sc;\n"
              "int a[3]; int[-3,3] b[2][2]; S s[2]; bool flags[3]; int a2[2]; meta int m[2];\n"
              "const int k[2] = {1,2}; clock c[2]; int sc[Sc]; double d[2]; int last;\n"
              "process P(const int N, int &r[2]) { int loc[N]; bool lb[N]; S ls[1]; state A; init A;\n"
              "  trans A -> A { select i : int[0,1]; assign r[i] = (r[i] + 1) % 3, loc[i % N] = i; }; }\n"
              "P1 = P(2, a2); P2 = P(1, s[1].f);\nsystem P1, P2;");
    // loadModel only creates the compiler, so the model has to be compiled here before the System
    // can be read.
    const std::shared_ptr<System> system = compiler->compile(0);
    std::vector<std::string> names;
    for (const Variable* v : system->declaredInts()) {
        names.push_back(v->getName());
    }
    // The order is part of the check: globals as declared, then the locals of each instance in the
    // order of the system line. The constant k, the meta array m and the parameters N and r are
    // absent; r is a reference to cells that are already listed under a2 or s[1].f.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "a[0]",       "a[1]",      "a[2]",      "b[0][0]",       "b[0][1]",       "b[1][0]",
                         "b[1][1]",    "s[0].f[0]", "s[0].f[1]", "s[0].g",        "s[0].h",        "s[1].f[0]",
                         "s[1].f[1]",  "s[1].g",    "s[1].h",    "flags[0]",      "flags[1]",      "flags[2]",
                         "a2[0]",      "a2[1]",     "sc[0]",     "sc[1]",         "last",          "P1.loc[0]",
                         "P1.loc[1]",  "P1.lb[0]",  "P1.lb[1]",  "P1.ls[0].f[0]", "P1.ls[0].f[1]", "P1.ls[0].g",
                         "P1.ls[0].h", "P2.loc[0]", "P2.lb[0]",  "P2.ls[0].f[0]", "P2.ls[0].f[1]", "P2.ls[0].g",
                         "P2.ls[0].h"}));
    // Doubles and clocks are kept in lists of their own. Among the clocks, the two hidden ones
    // precede the declared array.
    std::vector<std::string> others;
    for (const Variable* v : system->layout().fpVariables) {
        others.push_back(v->getName());
    }
    for (const ClockVariable* v : system->layout().clocks) {
        others.push_back(v->getName());
    }
    EXPECT_EQ(others, (std::vector<std::string>{"d[0]", "d[1]", "#t(0)", "#time", "c[0]", "c[1]"}));
    // Looked up by its variable index as the byte code does.
    EXPECT_EQ(system->variableAt(global("b").getAbsoluteOffset() + 2)->getName(), "b[1][0]");
}

// A model's memory must not grow with a million cells' names: the integer and boolean
// elements of static arrays share their array's names, wherever the array stands, and so do
// the cells of the records of an array after the first; single variables and the fields of
// the first record own theirs.
TEST_F(DeclarationsTest, StaticArrayElementsShareTheirNames)
{
    // The model puts arrays in each position that matters: global with one and two dimensions,
    // packed booleans, a field inside an array of records, and a process local.
    loadModel("typedef struct { int f[3]; int x; } S;\n"
              "int a[2000]; int[0,3] g[3][40]; bool bits[100]; S s[2]; int single;\n"
              "process P() { int loc[50]; state A; init A; }\nsystem P;");
    const std::shared_ptr<System> system = compiler->compile(0);
    size_t shared = 0;
    for (const Variable* v : system->declaredInts()) {
        const std::string name = v->getName();
        // These two are the exceptions: a plain variable, and the scalar field of the first
        // record. The same field in the second record, s[1].x, shares its name.
        const bool ownsName = name == "single" || name == "s[0].x";
        EXPECT_EQ(v->name.isArrayElement(), !ownsName) << name;
        shared += ownsName ? 0 : 1;
    }
    // The total is 2277: a has 2000 cells, g has 3 * 40, bits has 100, the two f fields have 3
    // each, s[1].x adds 1 and loc 50. Without it, the loop would also pass over a list with cells
    // missing.
    EXPECT_EQ(shared, 2000u + 120u + 100u + 6u + 1u + 50u);
}

TEST_F(DeclarationsTest, IntegralClockStartsKeepIntegerClocks)
{
    // What counts is the value, not the way it is written: 2.0 is a floating-point literal but
    // integral, so it does not turn the feature on.
    load("clock y = 2.0; clock z = 2;");
    EXPECT_FALSE(compiler->system->features().fpClocks);
    EXPECT_EQ(variableOf("y").getFPInitial(), 2.0);
    EXPECT_EQ(variableOf("z").getFPInitial(), 2.0);
}

TEST_F(DeclarationsTest, FractionalClockStartMakesFloatingPointClocks)
{
    // The feature belongs to the System, so one clock with a fractional start is enough to set it.
    load("clock x = 0.5;");
    EXPECT_TRUE(compiler->system->features().fpClocks);
    EXPECT_EQ(variableOf("x").getFPInitial(), 0.5);
}

TEST_F(DeclarationsTest, StringsMustBeConstant)
{
    load("");
    // Made-up positions: the symbol is built by hand, not read from a text, and the fault must
    // carry exactly the position given to its type.
    const QORL::position_t at{10, 16};
    const std::shared_ptr<Symbol> text = Symbol::create("s", QORL::type_t::createPrimitive(QORL::STRING, at));
    // A value is supplied so that the fault seen is the missing const and not the missing initial
    // value, which the next test covers.
    compiler->initialValues.push_back(InitialValue::fromInt(0, {}));
    try {
        compiler->compileSymbol(nullptr, "", *text, false);
        FAIL() << "a string without const was accepted";
    } catch (const CompileError& error) {
        EXPECT_EQ(std::string(error.what()), "$Strings_should_always_be_const");
        EXPECT_EQ(error.getPosition().start, at.start);
        EXPECT_EQ(error.getPosition().end, at.end);
    }
}

TEST_F(DeclarationsTest, MissingInitialValuesAreReported)
{
    load("");
    const std::shared_ptr<Symbol> number = Symbol::create("n", QORL::type_t::createPrimitive(QORL::INT, {3, 6}));
    // compileSymbol takes its values from this list, so with the list empty the integer finds none
    // and must be refused instead of starting at some arbitrary number.
    compiler->initialValues.clear();
    EXPECT_THROW(compiler->compileSymbol(nullptr, "", *number, false), CompileError);
}

TEST_F(DeclarationsTest, RecordFieldsAreCheckedOneByOne)
{
    // The initialisers are expressions matched to the fields in order: 5 > 1 becomes 1 in the
    // boolean field, whose range ends at 1.
    load("typedef struct { int[0,3] i; bool f; } Pair; Pair x = {2, 5 > 1}; meta int[0,5] m = 4;");
    EXPECT_EQ(variableOf("x", 0).getInitial(), 2);
    EXPECT_EQ(variableOf("x", 1).getInitial(), 1);
    EXPECT_EQ(variableOf("x", 1).getName(), "x.f");
    EXPECT_EQ(variableOf("x", 1).max, 1);
    // A meta integer keeps its own value, set at once.
    EXPECT_EQ(variableOf("m").getValue(globalEvaluationContext), 4);
}

TEST_F(DeclarationsTest, DynamicBooleanArraysAreLaidOutElementByElement)
{
    load("bool b[3] = {true, false, true};");
    System& system = *compiler->system;
    // Puts one dynamic variable in place first, so that the array below cannot start at the very
    // beginning of the dynamic part and its offset shows whether existing dynamic variables are
    // counted.
    system.makeConstantVariable(7, true);
    const size_t statics = system.layout().variables.size();
    Symbol& b = global("b");
    // The order matters: sizes first, then the initial values, which compileSymbol uses up as it
    // creates the cells. The same symbol was already laid out statically by load; this second run
    // moves its offset to the new cells.
    compiler->computeSizes(b);
    compiler->computeInitialValues(b);
    // The last argument asks for dynamic variables, and the prefix is put in front of every
    // element's name.
    compiler->compileSymbol(nullptr, "I.", b, true);
    // The dynamic declaration comes after the static and the dynamic variables.
    EXPECT_EQ(b.getAbsoluteOffset(), static_cast<int32_t>(statics + 1));
    EXPECT_EQ(b.size, 3);
    // The constant made above and the three elements make four; the static list keeps its length.
    ASSERT_EQ(system.dynamicParts().variables.size(), 4U);
    EXPECT_EQ(system.layout().variables.size(), statics);
    const int32_t values[] = {1, 0, 1};
    for (int32_t cell = 0; cell < 3; ++cell) {
        // variableAt takes numbers beyond the static variables as dynamic ones. With 6 statics,
        // the constant would be number 6 and the array's cells 7 to 9.
        Variable& element = *compiler->variableAt(b.getAbsoluteOffset() + cell);
        EXPECT_EQ(element.getName(), "I.b[" + std::to_string(cell) + "]");
        EXPECT_EQ(element.getInitial(), values[cell]);
    }
}

TEST_F(DeclarationsTest, ModelsWithoutScalarsetsHaveNoSymmetry)
{
    // An array indexed by plain integers does not count as a scalarset.
    load("int a[3]; clock c;");
    EXPECT_FALSE(compiler->hasScalarsets());
}

TEST_F(DeclarationsTest, FunctionFramesAreOwnValuedSlots)
{
    loadDocument("int[0,9] g; int f(int &p, int[1,4] q, bool b, double d, int a[2]) { return q; }");
    // The slots are laid out once more after f's own ones, so that they can be read in order.
    compiler->compile(0);
    Symbol& f = global("f");
    System& system = *compiler->system;
    // Taken before the loop, so that the new slots can be found from here on, behind everything
    // that compile created.
    const auto first = static_cast<int32_t>(system.layout().variables.size());
    // The function's children start with the return value, followed by the parameters in order;
    // each gets its slots directly after the previous one.
    for (const std::shared_ptr<Symbol>& slot : f.children) {
        compiler->compileFrameSymbol("f::", *slot, false);
    }
    struct Slot
    {
        std::string name;
        int32_t min;
        int32_t max;
        int32_t value;
    };
    // A plain int has the document's default range [-32768, 32767] and starts at its lower bound.
    const Slot slots[] = {{"f::return value", -32768, 32767, -32768},
                          {"f::p", 0, 2147483647, 0},
                          {"f::q", 1, 4, 1},
                          {"f::b", 0, 1, 0},
                          {"f::d", 0, 0, 0},
                          {"f::a[0]", -32768, 32767, -32768},
                          {"f::a[1]", -32768, 32767, -32768}};
    // Six children give seven slots, because the array a takes one for each element.
    ASSERT_EQ(system.layout().variables.size(), static_cast<size_t>(first) + std::size(slots));
    for (size_t i = 0; i < std::size(slots); ++i) {
        Variable& variable = *system.layout().variables[static_cast<size_t>(first) + i];
        EXPECT_EQ(variable.getName(), slots[i].name);
        // The double is checked by its class only; the zeros in its row are placeholders for
        // bounds that are not compared.
        if (slots[i].name == "f::d") {
            EXPECT_NE(dynamic_cast<SystemMetaFPVariable*>(&variable), nullptr);
            continue;
        }
        EXPECT_NE(dynamic_cast<SystemMetaVariable*>(&variable), nullptr) << slots[i].name;
        // The slot of the reference p does not have the range of an int but accepts any
        // non-negative number. The slot of q keeps its declared range [1,4].
        EXPECT_EQ(variable.min, slots[i].min) << slots[i].name;
        EXPECT_EQ(variable.max, slots[i].max) << slots[i].name;
        // Slots start at their lower bound even where the range holds 0, unlike the globals tested
        // above: the return value starts at -32768.
        EXPECT_EQ(variable.getValue(globalEvaluationContext), slots[i].value) << slots[i].name;
    }
    EXPECT_EQ(f.children.back()->size, 2);
    // The return value, p, q, b and d take one slot each, which puts a at the sixth.
    EXPECT_EQ(f.children.back()->getAbsoluteOffset(), first + 5);
}

// Values of these types cannot be stored in a frame, so the model's author gets a CompileError at
// the type's position, with a wording for each kind.
TEST_F(DeclarationsTest, FrameSlotsRefuseValueTypesWithoutStorage)
{
    load("");
    const QORL::position_t at{4, 9};
    const std::pair<QORL::kind_t, std::string> cases[] = {
        {QORL::STRING, "$String_type_not_allowed,_please_use_a_reference"},
        {QORL::CLOCK, "$Clock_type_not_allowed,_please_use_a_reference"},
        {QORL::CHANNEL, "$Channel_type_not_allowed,_please_use_a_reference"},
    };
    for (const auto& [kind, message] : cases) {
        const std::shared_ptr<Symbol> slot = Symbol::create("x", QORL::type_t::createPrimitive(kind, at));
        try {
            compiler->compileFrameSymbol("f::", *slot, false);
            // Records the failure without leaving the test, so the remaining kinds are still
            // tried.
            ADD_FAILURE() << message;
        } catch (const CompileError& error) {
            EXPECT_EQ(std::string(error.what()), message);
            EXPECT_EQ(error.getPosition().start, at.start);
        }
    }
    // A kind that has no message of its own ends in Bug, the exception for internal errors, and
    // not in a CompileError.
    const std::shared_ptr<Symbol> other = Symbol::create("x", QORL::type_t::createPrimitive(QORL::COST, at));
    EXPECT_THROW(compiler->compileFrameSymbol("f::", *other, false), Bug);
}

}  // namespace
}  // namespace compiler_testing
