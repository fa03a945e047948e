// Global model functions: compiled bodies run through compile-time evaluation (statements,
// locals, loops, recursion, results and reference parameters), the code of assignments and
// calls, the function table of read and write sets, and the checks of the hook functions.
#include "compiler_fixture.h"

#include "model/evaluation_context.h"
#include "model/exceptions.h"
#include "model/program_expression.h"
#include "model/variable.h"
#include "modeldoc/declarations.h"
#include "modeldoc/statement.h"
#include "tests/support/paths.h"

#include <algorithm>
#include <string>

namespace {

using compiler_testing::CompilerTest;
using Set = ExpressionAnalyser::indexrange_t;

class FunctionsTest : public CompilerTest
{
protected:
    size_t variables() const { return compiler->system->layout().variables.size(); }

    // The code of the function: from its entry (the value of its first cell) to the next
    // function's entry or the end of the code.
    std::vector<int32_t> functionCode(const std::string& name, const std::string& next = "")
    {
        const auto entryOf = [&](const std::string& f) {
            return compiler->variableAt(global(f).getAbsoluteOffset())->getValue(globalEvaluationContext);
        };
        const std::vector<int32_t>& code = program().code;
        const int32_t end = next.empty() ? static_cast<int32_t>(code.size()) : entryOf(next);
        return {code.begin() + entryOf(name), code.begin() + end};
    }

    // The language refuses recursion when parsing; the compiler must still run a recursive
    // function soundly (a document may be built by other means), so the parser's refusal is
    // dropped here and the rest of the model kept.
    void loadRecursive(const std::string& declarations)
    {
        const std::string text = declarations + "\nprocess P() { state a; init a; } system P;";
        QORL::loadModelText(text.c_str(), doc, true);
        for (const auto& error : doc.errors) {
            ASSERT_EQ(error.message, "$Recursion_is_not_allowed");
        }
        doc.errors.clear();
        compiler = std::make_unique<Compiler>(doc);
        compiler->compile(0);
        compiler->program->optimising = false;
    }

    // The message of the CompileError that compiling the declarations raises, in a document
    // of their own; empty when they compile.
    // The message of the compile error; its position in where, when given.
    static std::string compileError(const std::string& declarations, QORL::position_t* where = nullptr)
    {
        QORL::Document own;
        const std::string text = declarations + "\nprocess P() { state a; init a; } system P;";
        if (!QORL::loadModelText(text.c_str(), own, true)) {
            return "does not load: " + own.errors.front().message;
        }
        Compiler compiler(own);
        try {
            compiler.compile(0);
        } catch (const CompileError& error) {
            if (where != nullptr) {
                *where = error.getPosition();
            }
            return error.what();
        }
        return std::string();
    }

    // The instructions of the code, each its opcode word followed by its argument words.
    static std::vector<std::vector<int32_t>> decode(const std::vector<int32_t>& code)
    {
        std::vector<std::vector<int32_t>> instructions;
        for (size_t i = 0; i < code.size();) {
            const size_t words = 1 + Program::argumentCount(static_cast<Opcode>(code[i]));
            instructions.emplace_back(code.begin() + static_cast<std::ptrdiff_t>(i),
                                      code.begin() + static_cast<std::ptrdiff_t>(std::min(i + words, code.size())));
            i += words;
        }
        return instructions;
    }

    // Whether the instructions appear one right after the other in the code.
    static bool contains(const std::vector<int32_t>& code, const std::vector<std::vector<int32_t>>& run)
    {
        const std::vector<std::vector<int32_t>> instructions = decode(code);
        return std::search(instructions.begin(), instructions.end(), run.begin(), run.end()) != instructions.end();
    }

    static bool hasOpcode(const std::vector<int32_t>& code, Opcode opcode)
    {
        const std::vector<std::vector<int32_t>> instructions = decode(code);
        return std::any_of(instructions.begin(), instructions.end(),
                           [&](const std::vector<int32_t>& i) { return i.front() == op(opcode); });
    }
};

TEST_F(FunctionsTest, BodiesComputeTheirResults)
{
    load("int f(int a) { return a + 1; }"
         "int g() { int s = 0; for (i : int[1,3]) s += i; return s; }"
         "int g2() { int s = 0; for (i : int[3,2]) s += i; return s; }"
         "int h() { int t = 0; for (i : int[1,3]) { int k = 0; k++; t += k; } return t; }"
         "int p() { int a = 5; int b; b = a++; return b * 10 + a; }"
         "int q() { int a = 5; int b; b = ++a; return b * 10 + a; }"
         "int w() { int n = 0; while (n < 7) n = n + 2; return n; }"
         "int dw() { int n = 10; do { n -= 3; } while (n > 5); return n; }"
         "int c() { int s = 0; int i; for (i = 0; i < 4; i++) { if (i == 2) s += 10; else s += 1; } return s; }"
         "int m() { int s = 7; s *= 3; s %= 5; s <<= 2; s |= 1; s ^= 3; s -= 1; return s; }"
         "bool b() { bool v = 5; return v; }"
         "int lowest() { int n = 0; for (i : int[-2147483648,-2147483648]) n++; return n; }"
         "void nothing() { }");
    struct Case
    {
        const char* call;
        int32_t value;
    };
    const Case cases[] = {
        {"f(2)", 3},       {"g()", 6},
        {"g2()", 0},       {"h()", 3},
        {"p()", 56},       {"q()", 66},
        {"w()", 8},        {"dw()", 4},
        {"c()", 13},       {"m()", (((((7 * 3) % 5) << 2) | 1) ^ 3) - 1},
        {"b()", 1},        {"lowest()", 1},
        {"f(f(f(1)))", 4}, {"f(2) + f(3)", 7},
    };
    const size_t before = variables();
    const size_t codeBefore = program().code.size();
    for (const Case& c : cases) {
        EXPECT_EQ(compiler->evaluate(parse(c.call)), c.value) << c.call;
        EXPECT_EQ(variables(), before) << c.call;
        EXPECT_EQ(program().code.size(), codeBefore) << c.call;
    }
}

TEST_F(FunctionsTest, AnEmptyLoopRangeEmitsNothing)
{
    load("int s2() { int s = 0; for (i : int[3,2]) s += i; return s; }"
         "int s0() { int s = 0; return s; }"
         "int end() { return 0; }");
    EXPECT_EQ(functionCode("s2", "s0").size(), functionCode("s0", "end").size());
}

TEST_F(FunctionsTest, RecordResultsAreCopiedWhole)
{
    load("typedef struct { int a; int b; int c; } Rec;"
         "const Rec g0 = {1, 2, 3}; Rec make() { return g0; }");
    EXPECT_EQ(compiler->evaluate(parse("make().b")), 2);
    EXPECT_EQ(compiler->evaluate(parse("make().c")), 3);
    EXPECT_TRUE(contains(functionCode("make"), {{op(Opcode::assignN), 3}}));
}

// Every call shares the one frame: a value read before the inner call is already on the
// stack, and each return stores where its own call site's address pointed when it started.
TEST_F(FunctionsTest, RecursionSharesTheFrame)
{
    loadRecursive("typedef int[0, 10000000] big;"
                  "big fact(big n) { if (n <= 1) return 1; return n * fact(n - 1); }");
    EXPECT_EQ(compiler->evaluate(parse("fact(10)")), 3628800);
}

TEST_F(FunctionsTest, RunawayRecursionIsALocatedError)
{
    loadRecursive("int run(int n) { return run(n + 1); }");
    const QORL::expression_t call = parse("run(0)");
    try {
        compiler->evaluate(call);
        FAIL() << "runaway recursion returned";
    } catch (const CannotEvaluateExpression& error) {
        EXPECT_FALSE(error.getPosition().isUnknown()) << error.what();
    }
}

TEST_F(FunctionsTest, ValuesForReferenceParametersGetATemporaryPerCallSite)
{
    load("int x = 4; int r(const int &v) { return v + 1; }");
    const size_t before = variables();
    compiler->compileExpression(parse("r(3)"));
    // The result storage and one temporary.
    EXPECT_EQ(variables(), before + 2);
    compiler->compileExpression(parse("r(3)"));
    EXPECT_EQ(variables(), before + 4);
    const size_t withVariable = variables();
    const int32_t start = program().label();
    compiler->compileExpression(parse("r(x)"));
    EXPECT_EQ(variables(), withVariable + 1);
    // The parameter slot receives x's cell: its address is pushed and stored, never loaded.
    const std::vector<int32_t> code = codeFrom(start);
    EXPECT_TRUE(contains(code, {{op(Opcode::push), global("x").getAbsoluteOffset()}}));
    EXPECT_FALSE(hasOpcode(code, Opcode::loadN));
    EXPECT_FALSE(hasOpcode(code, Opcode::load));
    EXPECT_EQ(compiler->evaluate(parse("r(3)")), 4);
    EXPECT_EQ(variables(), withVariable + 1);
}

// Arguments are pushed with their parameter slots, then stored from the last to the first.
TEST_F(FunctionsTest, CallSitesFollowTheCallingConvention)
{
    load("int x; void f(int a, int b) { }");
    const int32_t f = global("f").getAbsoluteOffset();
    const int32_t x = global("x").getAbsoluteOffset();
    const int32_t start = program().label();
    compiler->compileExpression(parse("f(1, x)"));
    const std::vector<std::vector<int32_t>> expected = {
        {op(Opcode::push), f}, {op(Opcode::push), f},    {op(Opcode::push), 2}, {op(Opcode::plus)},
        {op(Opcode::push), 1}, {op(Opcode::push), f},    {op(Opcode::push), 3}, {op(Opcode::plus)},
        {op(Opcode::push), x}, {op(Opcode::assignN), 1}, {op(Opcode::pop)},     {op(Opcode::store)},
        {op(Opcode::pop)},     {op(Opcode::call)},       {op(Opcode::push), 0}, {op(Opcode::halt)},
    };
    EXPECT_EQ(decode(codeFrom(start)), expected);
}

TEST_F(FunctionsTest, AssignmentsStoreByTheTargetsType)
{
    load("clock c; double da[3]; double db[3]; int ia[4]; int ib[4]; bool b;"
         "typedef struct { int p; int q; } Pair; Pair r; Pair s;");
    struct Case
    {
        const char* text;
        std::vector<std::vector<int32_t>> run;
        Opcode absent;
    };
    const Case cases[] = {
        {"c = 0", {{op(Opcode::push), 0}, {op(Opcode::store)}}, Opcode::clockStore},
        {"c = 1.5", {{op(Opcode::clockStore)}}, Opcode::store},
        {"da = db", {{op(Opcode::doubleAssignN), 3}}, Opcode::assignN},
        {"ia = ib", {{op(Opcode::assignN), 4}}, Opcode::storeN},
        {"r = s", {{op(Opcode::assignN), 2}}, Opcode::doubleAssignN},
        {"b = 5", {{op(Opcode::not_)}, {op(Opcode::not_)}, {op(Opcode::store)}}, Opcode::increment},
        {"ia[1] -= 3", {{op(Opcode::uminus)}, {op(Opcode::increment)}}, Opcode::store},
    };
    for (const Case& c : cases) {
        const int32_t start = program().label();
        compiler->compileExpression(parse(c.text));
        const std::vector<int32_t> code = codeFrom(start);
        EXPECT_TRUE(contains(code, c.run)) << c.text;
        EXPECT_FALSE(hasOpcode(code, c.absent)) << c.text;
    }
}

TEST_F(FunctionsTest, ClockAssignmentsCopyOrLoad)
{
    load("clock x; clock y; double d; int i; int j;");
    const int32_t copyStart = program().label();
    compiler->compileExpression(parse("x = y"));
    EXPECT_TRUE(hasOpcode(codeFrom(copyStart), Opcode::clockCopy));
    EXPECT_TRUE(compiler->system->features().copiesClocks);

    const int32_t loadStart = program().label();
    compiler->system->compilerFeatures().copiesClocks = false;
    compiler->compileExpression(parse("d = x"));
    EXPECT_TRUE(contains(codeFrom(loadStart), {{op(Opcode::clockLoad)}, {op(Opcode::doubleStore)}}));
    EXPECT_FALSE(hasOpcode(codeFrom(loadStart), Opcode::clockCopy));
    EXPECT_FALSE(compiler->system->features().copiesClocks);

    const std::shared_ptr<Expression> update = compiler->compileExpression(parse("i = j + 1"));
    const auto* code = dynamic_cast<const ProgramExpression*>(update.get());
    ASSERT_NE(code, nullptr);
    const int32_t i = global("i").getAbsoluteOffset();
    const int32_t j = global("j").getAbsoluteOffset();
    EXPECT_EQ(code->reads, (Set{{j, j}}));
    EXPECT_EQ(code->writes, (Set{{i, i}}));
}

TEST_F(FunctionsTest, FunctionsRecordWhatTheyTouchOutsideTheirFrame)
{
    load("int x; int y; void w() { int t = y; x = t; } int pure(int a) { int b = a; return b; }");
    const int32_t x = global("x").getAbsoluteOffset();
    const int32_t y = global("y").getAbsoluteOffset();
    ASSERT_EQ(compiler->functionAccess.count("w"), 1u);
    // The type checker counts the assigned x among the symbols w depends on.
    EXPECT_TRUE(compiler->functionAccess["w"].reads.contains(y));
    EXPECT_EQ(compiler->functionAccess["w"].writes, (Set{{x, x}}));
    EXPECT_EQ(compiler->functionAccess.count("pure"), 0u);

    const std::shared_ptr<Expression> call = compiler->compileExpression(parse("w()"));
    const auto* code = dynamic_cast<const ProgramExpression*>(call.get());
    ASSERT_NE(code, nullptr);
    EXPECT_TRUE(code->reads.contains(y));
    EXPECT_EQ(code->writes, (Set{{x, x}}));
}

// Copies of one function (one per process of a template) accumulate under the plain name;
// each prefixed copy keeps the accumulated sets as they were when it was compiled.
TEST_F(FunctionsTest, FunctionCopiesAccumulateUnderThePlainName)
{
    load("int x; int y; void w() { x = y; } void none() { }");
    const Set writes{{global("x").getAbsoluteOffset(), global("x").getAbsoluteOffset()}};
    compiler->compileFunction(global("w"), false, "P.");
    EXPECT_EQ(compiler->functionAccess["P.w"].writes, writes);
    compiler->functionAccess["w"].writes.ranges.push_back({500, 500});
    compiler->compileFunction(global("w"), false, "Q.");
    EXPECT_EQ(compiler->functionAccess["P.w"].writes, writes);
    EXPECT_TRUE(compiler->functionAccess["Q.w"].writes.contains(500));
    EXPECT_EQ(compiler->functionAccess["Q.w"].writes, compiler->functionAccess["w"].writes);

    compiler->compileFunction(global("none"), false, "P.");
    EXPECT_EQ(compiler->functionAccess.count("none"), 0u);
    EXPECT_EQ(compiler->functionAccess.count("P.none"), 0u);
}

TEST_F(FunctionsTest, HooksAreCheckedAndHandedToTheSystem)
{
    struct Case
    {
        const char* declarations;
        const char* error;
    };
    const Case refused[] = {
        {"int __ON_BEGIN__(int a) { return 0; }", "$Initializer_and_deinitializers_must_be_void"},
        {"void __ON_END__(int a) { }", "$Initializer_and_deinitializers_must_not_accept_arguments"},
        {"clock c; void __ON_CONSTRUCT__() { double d; d = c; }",
         "$Constructor_and_destructor_must_not_read_or_write_state_variables"},
        {"int s; void __ON_DESTRUCT__() { s = 1; }",
         "$Constructor_and_destructor_must_not_read_or_write_state_variables"},
    };
    for (const Case& c : refused) {
        QORL::position_t where;
        EXPECT_EQ(compileError(c.declarations, &where), c.error) << c.declarations;
        // Placed at the hook's declaration.
        EXPECT_FALSE(where.isUnknown()) << c.declarations;
    }

    load("const int K = 3; meta int m; int s;"
         "void __ON_CONSTRUCT__() { m = K; } void __ON_BEGIN__() { s = 2; } void __ON_END__() { }");
    EXPECT_EQ(compiler->system->hooks().constructors.size(), 1u);
    EXPECT_EQ(compiler->system->hooks().beginHooks.size(), 1u);
    EXPECT_EQ(compiler->system->hooks().endHooks.size(), 1u);
    EXPECT_TRUE(compiler->system->hooks().destructors.empty());
}

TEST_F(FunctionsTest, ImportedFunctionsAreCalledThroughTheirFrame)
{
    const std::string library = tolmar_test::binaryPath("vm/ffi_fixture/libtolmar_ffi_fixture.so");
    load("import \"" + library +
         "\" { double ffi_multiply(int a, double b); void ffi_add_ten(int &x); };"
         "int t() { int v = 5; ffi_add_ten(v); return v; }");
    EXPECT_EQ(compiler->evaluateDouble(parse("ffi_multiply(3, 2.5)")), 7.5);
    EXPECT_EQ(compiler->evaluate(parse("t()")), 15);
    EXPECT_EQ(program().externalFunctions.size(), 2u);
}

// A result the declared return type refuses names the function it came from.
TEST_F(FunctionsTest, ARefusedResultNamesTheFunction)
{
    const std::string library = tolmar_test::binaryPath("vm/ffi_fixture/libtolmar_ffi_fixture.so");
    load("import \"" + library +
         "\" { int[0,3] ffi_sum_five_and_scribble(int &values[5]); };"
         "int[0,3] seven() { return 7; }"
         "int external() { int v[5] = {1, 2, 3, 4, 5}; return ffi_sum_five_and_scribble(v); }");
    const struct
    {
        const char* call;
        const char* message;
    } cases[] = {
        {"seven()", "Assignment of value '7' to variable 'seven::return value' is out of range"},
        {"external()",
         "Assignment of value '15' to variable 'ffi_sum_five_and_scribble::return value' is out of range"},
    };
    for (const auto& c : cases) {
        try {
            compiler->evaluate(parse(c.call));
            ADD_FAILURE() << c.call << " was not refused";
        } catch (const CannotEvaluateExpression& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

// Truth values are normalised wherever an integer meets a bool.
TEST_F(FunctionsTest, BooleansAreStoredAsZeroOrOne)
{
    load("int asInt(bool b) { return b; }"
         "int andEquals() { bool b = true; b &= 2; return b; }"
         "int assigned() { bool b; b = 5; return b; }");
    EXPECT_EQ(compiler->evaluate(parse("asInt(7)")), 1);
    EXPECT_EQ(compiler->evaluate(parse("andEquals()")), 0);
    EXPECT_EQ(compiler->evaluate(parse("assigned()")), 1);
}

// The parser always gives a for statement its three parts, but the document allows absent
// ones: an absent initialisation or step emits nothing, an absent condition never leaves.
TEST_F(FunctionsTest, AbsentPartsOfAForStatementEmitNothing)
{
    loadDocument("int open() { int n = 0; for (n = 5; n < 3; n++) { if (n == 4) return n * 10; } return n; }");
    ASSERT_EQ(doc.globals.functions.size(), 1u);
    QORL::ForStatement* loop = nullptr;
    for (const QORL::statement_ptr& statement : doc.globals.functions.front().body->statements) {
        if (auto* found = dynamic_cast<QORL::ForStatement*>(statement.get())) {
            loop = found;
        }
    }
    ASSERT_NE(loop, nullptr);
    loop->init = QORL::expression_t();
    loop->cond = QORL::expression_t();
    compiler->compile(0);
    EXPECT_EQ(compiler->evaluate(parse("open()")), 40);
}

// A failure inside a body leaves the compiler in the global scope, the analyser never left it.
TEST_F(FunctionsTest, TheScopeIsRestoredWhenABodyFails)
{
    loadDocument("const int Z = 0; void bad() { for (i : int[0, 1 / Z]) { } }");
    EXPECT_THROW(compiler->compile(0), CompileError);
    EXPECT_EQ(compiler->scope, compiler->rootSymbol);
    EXPECT_EQ(compiler->analyser->scope, compiler->rootSymbol);
}

}  // namespace
