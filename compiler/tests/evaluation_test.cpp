// Compile-time evaluation and compiled expressions: values of constant expressions, the
// Program and variable table left as they were on every exit, and the constant cache.
#include "compiler_fixture.h"

#include "model/basic_expressions.h"
#include "model/evaluation_context.h"
#include "model/exceptions.h"
#include "model/program_expression.h"
#include <utility>

namespace {

using compiler_testing::CompilerTest;

// Evaluates expressions at compile time and checks that the compiler's state survives it. A
// footprint of the program and the variable table is taken after parsing, the expression is
// evaluated, and the footprint is compared again, on normal return as well as after an exception.
// Expressions built with compileExpression are different: their block stays in the program.
class EvaluationTest : public CompilerTest
{
protected:
    void SetUp() override { load("const int N = 4; int x; int big[2];"); }

    // Everything an evaluation must leave as it found it.
    struct Footprint
    {
        size_t code;
        size_t positions;
        std::vector<int32_t> window;
        size_t marks;
        size_t variables;
        bool operator==(const Footprint&) const = default;
    };

    Footprint footprint()
    {
        return {program().code.size(), program().positions.size(), program().window, program().markStack.size(),
                compiler->system->layout().variables.size()};
    }
};

TEST_F(EvaluationTest, ConstantExpressionsEvaluateAndLeaveNoTrace)
{
    struct Case
    {
        const char* text;
        int32_t value;
    };
    // The sum of i * i over -2..1 is 4 + 1 + 0 + 1 = 6. 10 / 3 truncates to 3, so the arithmetic
    // line gives 2 + 12 - 3 = 11. The last case wraps from the highest int32 to the lowest, which
    // is written as -2147483647 - 1 because 2147483648 does not fit an int literal.
    const Case cases[] = {
        {"sum (i : int[1,3]) i", 6},
        {"forall (i : int[3,2]) false", 1},
        {"exists (i : int[3,2]) true", 0},
        {"sum (i : int[3,2]) i", 0},
        {"forall (i : int[0,3]) i < 4", 1},
        {"forall (i : int[0,3]) i < 3", 0},
        {"exists (i : int[0,3]) i == 2", 1},
        {"exists (i : int[0,3]) i == 7", 0},
        {"forall (i : int[2,2]) i == 2", 1},
        {"sum (i : int[-2,1]) i * i", 6},
        {"2 + 3 * 4 - 10 / 3", 11},
        {"7 % 3 + (1 << 4) + (32 >> 2) + (6 & 3) + (6 | 1) + (6 ^ 3)", 1 + 16 + 8 + 2 + 7 + 5},
        {"(3 <? 5) + (3 >? 5)", 8},
        {"(1 < 2) + (2 <= 2) + (3 > 2) + (2 >= 3) + (2 == 2) + (2 != 2)", 4},
        {"true ? 3 : 4", 3},
        {"1 > 2 ? 3 : 4", 4},
        {"!true || (true && !false)", 1},
        {"-(5 - 8)", 3},
        {"abs(-7)", 7},
        {"2147483647 + 1", -2147483647 - 1},
    };
    for (const Case& c : cases) {
        const QORL::expression_t e = parse(c.text);
        const Footprint before = footprint();
        EXPECT_EQ(compiler->evaluate(e), c.value) << c.text;
        EXPECT_EQ(footprint(), before) << c.text;
    }
}

// Literals, constants and + - * / % over them are computed without code: the values must be
// the byte code's own, wrapping included, which the compiled expression run as code gives.
class ConstantFoldingTest : public EvaluationTest
{
protected:
    void SetUp() override
    {
        // M and L are the highest and lowest int32, S is negative to show which way division
        // rounds, Z is a zero divisor, and x is not constant and so cannot be folded.
        load("const int N = 4; const int M = 2147483647; const int L = -2147483647 - 1; const int S = -7;"
             "const bool B = true; const int Z = 0; int x;");
    }
};

TEST_F(ConstantFoldingTest, ArithmeticAgreesWithTheByteCode)
{
    const char* const texts[] = {
        "N",           "N - 1",  "N + 1",    "-N",        "N * N * N",  "M + 1",  "M * 2",  "L - 1",  "-L",
        "L / -1",      "L % -1", "S / 2",    "S % 2",     "7 / -2",     "7 % -2", "S / -2", "S % -2", "(N + 3) % N",
        "N / (N - 1)", "B + N",  "-(S * S)", "M + M + M", "N * -N + 1", "0 - L",  "L * -1",
    };
    for (const char* text : texts) {
        const QORL::expression_t e = parse(text);
        // Taken anew in each round, because the block compiled at the end of a round stays in the
        // program and would make an older footprint differ.
        const Footprint before = footprint();
        const int32_t folded = compiler->evaluate(e);
        EXPECT_EQ(footprint(), before) << text;
        // As a value (a bare name would compile to its address).
        const std::shared_ptr<Expression> code = compiler->compileExpression(parse(std::string("0 + (") + text + ")"));
        EXPECT_EQ(folded, code->evaluate(globalEvaluationContext)) << text;
    }
    // A few by hand, against a shared slip of both.
    EXPECT_EQ(compiler->evaluate(parse("N - 1")), 3);
    EXPECT_EQ(compiler->evaluate(parse("M + 1")), -2147483647 - 1);
    // Division truncates toward zero: -7 / 2 is -3 and the remainder is -7 + 6 = -1.
    EXPECT_EQ(compiler->evaluate(parse("S % 2")), -1);
    // The true quotient 2147483648 does not fit int32 and wraps back to the lowest value. The same
    // int32 division is undefined in C++, so the folding cannot simply apply the operator here.
    EXPECT_EQ(compiler->evaluate(parse("L / -1")), -2147483647 - 1);
}

TEST_F(ConstantFoldingTest, FaultsStayTheRunsFaults)
{
    // The text and the message of its fault; no message: a state read, placed at the expression.
    const std::pair<const char*, const char*> cases[] = {
        {"N / Z", "Division by zero"},
        {"N % (N - 4)", "Division by zero"},
        {"1 + N / Z", "Division by zero"},
        {"N + x", nullptr},
        {"x * 0", nullptr},
    };
    for (const auto& [text, message] : cases) {
        const QORL::expression_t e = parse(text);
        const Footprint before = footprint();
        try {
            compiler->evaluate(e);
            ADD_FAILURE() << text << ": no error";
        } catch (const CannotEvaluateExpression& error) {
            if (message != nullptr) {
                EXPECT_STREQ(error.what(), message) << text;
            } else {
                // x * 0 is refused although the product would be 0 for any x: an operand that
                // reads state is not dropped. The position is that of the whole expression and not
                // of x.
                EXPECT_EQ(error.getPosition(), e.getPosition()) << text;
            }
        }
        EXPECT_EQ(footprint(), before) << text;
    }
}

TEST_F(EvaluationTest, ShortCircuitSkipsTheRightOperand)
{
    // A division by zero on the right would fail if it ran.
    EXPECT_EQ(compiler->evaluate(parse("false && 1 / 0 == 0")), 0);
    EXPECT_EQ(compiler->evaluate(parse("true || 1 / 0 == 0")), 1);
    // i = 1 is settled by the left side, before 4 / 0 is reached. The other values give 4 / -1, 4
    // / 1 and 4 / 2, none of them 0, so the result is 1.
    EXPECT_EQ(compiler->evaluate(parse("forall (i : int[0,3]) i == 1 || 4 / (i - 1) != 0")), 1);
    EXPECT_THROW(compiler->evaluate(parse("true && 1 / 0 == 0")), CannotEvaluateExpression);
}

TEST_F(EvaluationTest, FailedEvaluationRollsBackAndTheCompilerStaysUsable)
{
    const Footprint before = footprint();
    const QORL::expression_t e = parse("1 / 0");
    try {
        compiler->evaluate(e);
        FAIL() << "no error";
    } catch (const CannotEvaluateExpression& error) {
        EXPECT_STREQ(error.what(), "Division by zero");
    }
    EXPECT_EQ(footprint(), before);
    EXPECT_EQ(compiler->evaluate(parse("2 + 3")), 5);
    EXPECT_EQ(footprint(), before);
}

TEST_F(EvaluationTest, EvaluationInsideEmissionContinuesWhereItWas)
{
    // A quantifier's bounds are evaluated while its enclosing expression is being emitted.
    const int32_t start = static_cast<int32_t>(program().code.size());
    // The sum starts from push 0 and adds 1 and 2, then the outer plus adds the first 1, giving 4.
    // Words left behind by the evaluation of the bounds would show up between push 1 and push 0.
    const std::shared_ptr<Expression> compiled = compiler->compileExpression(parse("1 + sum (i : int[1,2]) i"));
    EXPECT_EQ(compiled->evaluate(globalEvaluationContext), 4);
    EXPECT_EQ(codeFrom(start),
              (std::vector<int32_t>{op(Opcode::push), 1, op(Opcode::push), 0, op(Opcode::push), 1, op(Opcode::plus),
                                    op(Opcode::push), 2, op(Opcode::plus), op(Opcode::plus), op(Opcode::halt)}));
}

TEST_F(EvaluationTest, StateReadsAreEvaluationFaultsAtTheExpression)
{
    // x gets an address here, so that the code for x + 1 can be emitted and the fault comes from
    // reading the variable.
    layoutInt("x");
    const QORL::expression_t e = parse("x + 1");
    const Footprint before = footprint();
    try {
        compiler->evaluate(e);
        FAIL() << "no error";
    } catch (const CannotEvaluateExpression& error) {
        EXPECT_EQ(error.getPosition(), e.getPosition());
    }
    EXPECT_EQ(footprint(), before);
}

TEST_F(EvaluationTest, IndexOutOfRangeFailsAtRunTime)
{
    layoutConstant("N", 4);
    layoutArray("big", 0, 1);
    // The index is checked before the element would be read.
    try {
        compiler->evaluate(parse("big[N]"));
        FAIL() << "no error";
    } catch (const CannotEvaluateExpression& error) {
        EXPECT_STREQ(error.what(), "Index value 4 is out of range. Array range = 0..1");
    }
}

TEST_F(EvaluationTest, EmissionErrorsLeaveNoTraceEither)
{
    const QORL::expression_t e = parse("isnan(1.0)");
    const Footprint before = footprint();
    try {
        // The failure comes while emitting, before the code is run, so a CompileError passes
        // through evaluate, and partial code has to be taken back on that path too.
        compiler->evaluate(e);
        FAIL() << "no error";
    } catch (const CompileError& error) {
        EXPECT_STREQ(error.what(), "$Cannot_build_expression");
        EXPECT_EQ(error.getPosition(), e.getPosition());
    }
    EXPECT_EQ(footprint(), before);
}

TEST_F(EvaluationTest, ConstantExpressionsAreSharedAndEmittedOnce)
{
    const std::shared_ptr<Expression> first = compiler->getConstantExpression(7);
    const size_t length = program().code.size();
    const std::shared_ptr<Expression> second = compiler->getConstantExpression(7);
    // Same pointer and same code length: the second request for 7 is answered from the cache, and
    // both holders share one object.
    EXPECT_EQ(first, second);
    EXPECT_EQ(program().code.size(), length);
    EXPECT_NE(dynamic_cast<Constant*>(first.get()), nullptr);
    EXPECT_EQ(first->evaluate(globalEvaluationContext), 7);
    // The last position entry belongs to the block of 7, as the second request added no code. A
    // shared constant has no single place in the source, so its position is unknown.
    EXPECT_TRUE(program().positions.back().isUnknown());
    EXPECT_NE(compiler->getConstantExpression(8), first);
}

TEST_F(EvaluationTest, CompiledExpressionsKindsByTheirCode)
{
    Symbol& x = layoutInt("x", 9);
    // A bare variable compiles to its address, a constant block.
    const std::shared_ptr<Expression> address = compiler->compileExpression(parse("x"));
    EXPECT_NE(dynamic_cast<Constant*>(address.get()), nullptr);
    // The value is where x is stored and not what it holds. Code that wants the content must
    // compile an expression that loads it, such as 0 + (x).
    EXPECT_EQ(address->evaluate(globalEvaluationContext), x.getAbsoluteOffset());
    const std::shared_ptr<Expression> sum = compiler->compileExpression(parse("x * 2 + 3"));
    EXPECT_NE(dynamic_cast<ProgramExpression*>(sum.get()), nullptr);
}

// The sum leans left with 99,999 nested plus nodes, and one call per level could exhaust the
// stack. The conjunction repeats this for &&, whose code also has to skip right operands.
TEST_F(EvaluationTest, HundredThousandTermSumIsEmittedWithoutDeepRecursion)
{
    std::string text = "1";
    for (int i = 1; i < 100000; ++i) {
        text += " + 1";
    }
    const QORL::expression_t e = parse(text);
    EXPECT_EQ(compiler->evaluate(e), 100000);
    std::string conjunction = "true";
    for (int i = 1; i < 100000; ++i) {
        conjunction += " && true";
    }
    EXPECT_EQ(compiler->evaluate(parse(conjunction)), 1);
}

}  // namespace
