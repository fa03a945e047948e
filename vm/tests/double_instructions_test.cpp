// Floating-point instructions: arithmetic and conversions, the mathematical functions with
// their domain errors, powers by integers, comparisons and classification.
#include "program_testing.h"

#include "model/exceptions.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using vm_testing::positionOf;
using vm_testing::ProgramBench;

// NaN never compares equal, not even to itself, so rows that expect a NaN result cannot use an
// equality check and go through std::isnan instead.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Runs operands then op; returns the double-stack top after halt.
double runDouble(std::vector<double> operands, Opcode op, std::vector<int32_t> ints = {})
{
    // Operands are pushed in list order, so the last one ends on top and is the right-hand side:
    // {7, 2} with doubleMinus gives 7 - 2 = 5. Integers go to a separate stack, so pushing them
    // after the doubles leaves that order alone.
    ProgramBench b;
    for (double d : operands) {
        b.pushDouble(d);
    }
    for (int32_t i : ints) {
        b.emit(Opcode::push, {i});
    }
    b.emit(op);
    b.emit(Opcode::halt);
    b.program->execute(*b.context, 0);
    // doubleTop points one past the last value, so the instruction must leave a double behind for
    // index -1 to be its result. The value is copied out before the bench is destroyed.
    return b.program->doubleTop[-1];
}

// The result is compared bit for bit, so a row must give the exact double, including the sign of a
// zero.
struct DoubleCase
{
    std::vector<double> operands;
    Opcode op;
    double result;
};

TEST(DoubleInstructionsTest, FunctionsGiveTheirResults)
{
    // Several rows sit just inside a limit whose other side is in the error test: a divisor of
    // 1e-15 is accepted but 1e-17 is not, and atanh of 1 gives infinity while 1.01 raises. A
    // negative base is accepted with an infinite exponent or with 1e300, which is a whole number.
    // Halves round away from zero, so -2.5 gives -3.
    for (const DoubleCase& c : std::vector<DoubleCase>{
             {{7, 2}, Opcode::doubleMinus, 5},
             {{7, 2}, Opcode::doubleDiv, 3.5},
             {{1, 1e-15}, Opcode::doubleDiv, 1.0 / 1e-15},
             {{100}, Opcode::doubleLog, 2},
             {{100}, Opcode::doubleLog10, 2},
             {{1}, Opcode::doubleLn, 0},
             {{8}, Opcode::doubleLog2, 3},
             {{-0.5}, Opcode::doubleLog1P, std::log1p(-0.5)},
             {{-0.0}, Opcode::doubleSqrt, -0.0},
             {{8}, Opcode::doubleCbrt, 2},
             {{-2, 3}, Opcode::doublePow, -8},
             {{-2, inf}, Opcode::doublePow, std::pow(-2.0, inf)},
             {{-2, 1e300}, Opcode::doublePow, std::pow(-2.0, 1e300)},
             {{1, nan}, Opcode::doubleMin, 1},
             {{1, nan}, Opcode::doubleFMin, 1},
             {{nan, 1}, Opcode::doubleFMin, 1},
             {{2, 1}, Opcode::doubleMax, 2},
             {{1, 2}, Opcode::doubleMax, 2},
             {{2, 3, 4}, Opcode::doubleFMA, 10},
             {{3, -0.0}, Opcode::doubleCopySign, -3},
             {{1}, Opcode::doubleATanH, inf},
             {{2.5}, Opcode::doubleRound, 3},
             {{-2.5}, Opcode::doubleRound, -3},
             {{7, 4}, Opcode::doubleFMod, 3},
             {{3, 4}, Opcode::doubleHypot, 5},
         }) {
        const double result = runDouble(c.operands, c.op);
        // Comparing bits tells -0.0 from 0.0, which == treats as equal; the doubleSqrt row depends
        // on this.
        EXPECT_EQ(std::bit_cast<uint64_t>(result), std::bit_cast<uint64_t>(c.result))
            << mnemonic(c.op) << " gave " << result << ", expected " << c.result;
    }
    // doubleMin depends on operand order when one is NaN: {1, nan} gives 1 but {nan, 1} gives NaN,
    // as std::min does. doubleFMin gives 1 either way.
    EXPECT_TRUE(std::isnan(runDouble({nan, 1}, Opcode::doubleMin)));
    // NaN is no domain error: it must pass through the check for non-positive numbers and come out
    // as NaN.
    EXPECT_TRUE(std::isnan(runDouble({nan}, Opcode::doubleLn)));
    // Negation must flip the sign bit; computing 0 - x would turn 0.0 into 0.0 rather than -0.0.
    EXPECT_EQ(std::bit_cast<uint64_t>(runDouble({0.0}, Opcode::doubleNeg)), std::bit_cast<uint64_t>(-0.0));
}

TEST(DoubleInstructionsTest, DomainErrorsStopTheRunAtTheInstruction)
{
    struct ErrorCase
    {
        std::vector<double> operands;
        Opcode op;
        std::string message;
    };
    // The limits are tight: -1e-300 is refused by doubleSqrt although -0.0 is accepted, and 1e-310
    // is refused by doubleErf because it lies below the smallest normal double, about 2.2e-308. A
    // negative base with a fractional or NaN exponent is refused.
    for (const ErrorCase& c : std::vector<ErrorCase>{
             {{1, 1e-17}, Opcode::doubleDiv, "Division by zero"},
             {{1, -0.0}, Opcode::doubleDiv, "Division by zero"},
             {{0}, Opcode::doubleLn, "Ln of non-positive number"},
             {{-1}, Opcode::doubleLog, "Log of non-positive number"},
             {{0}, Opcode::doubleLog10, "Log10 of non-positive number"},
             {{0}, Opcode::doubleLog2, "Log2 of non-positive number"},
             {{-1}, Opcode::doubleLog1P, "Log1p of smaller than -1 number"},
             {{-1e-300}, Opcode::doubleSqrt, "Sqrt of negative number"},
             {{-8}, Opcode::doubleCbrt, "Cbrt of negative number"},
             {{1.5}, Opcode::doubleASin, "ASin of number outside [-1,1]"},
             {{-1.5}, Opcode::doubleACos, "ACos of number outside [-1,1]"},
             {{0.5}, Opcode::doubleACosH, "ACosH of number less than 1"},
             {{1.01}, Opcode::doubleATanH, "ATanH of number outside [-1,1]"},
             {{1e-310}, Opcode::doubleErf, "Erf of a subnormal number"},
             {{-8, 1.0 / 3}, Opcode::doublePow, "Bad values for pow"},
             {{-8, nan}, Opcode::doublePow, "Bad values for pow"},
         }) {
        ProgramBench b;
        for (double d : c.operands) {
            b.pushDouble(d);
        }
        const uint32_t at = b.emit(c.op);
        b.emit(Opcode::halt);
        try {
            b.program->execute(*b.context, 0);
            // ADD_FAILURE does not return from the test, so the remaining rows still run.
            ADD_FAILURE() << mnemonic(c.op) << " raised nothing";
        } catch (const CannotEvaluateExpression& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            // The error must carry the position of the failing instruction itself, not that of an
            // operand push or the halt.
            EXPECT_EQ(e.getPosition(), positionOf(at)) << mnemonic(c.op);
        }
    }
}

TEST(DoubleInstructionsTest, PowerByIntegerSquaresRepeatedly)
{
    EXPECT_EQ(runDouble({2}, Opcode::doublePowInt, {-2}), 0.25);
    EXPECT_EQ(runDouble({0}, Opcode::doublePowInt, {0}), 1.0);
    // An exponent of zero gives 1 whatever the base, so not even NaN propagates; std::pow has the
    // same rule.
    EXPECT_EQ(runDouble({nan}, Opcode::doublePowInt, {0}), 1.0);
    EXPECT_EQ(runDouble({3}, Opcode::doublePowInt, {5}), 243.0);
    // The magnitude of INT_MIN does not fit an int32; the loop must still end.
    EXPECT_EQ(runDouble({1}, Opcode::doublePowInt, {INT_MIN}), 1.0);
    // 2 to the power -2147483648 is far below the smallest subnormal, 2 to the power -1074, so the
    // result underflows to zero.
    EXPECT_EQ(runDouble({2}, Opcode::doublePowInt, {INT_MIN}), 0.0);
    EXPECT_EQ(runDouble({3}, Opcode::doubleLDExp, {4}), 48.0);
}

TEST(DoubleInstructionsTest, IntResultsArePushedAboveTheIntStack)
{
    struct IntCase
    {
        std::vector<double> operands;
        Opcode op;
        int32_t result;
    };
    // Conversion truncates toward zero, so -3.7 gives -3. Values out of range and NaN give
    // INT_MIN, where a plain C++ cast would be undefined. The classification codes are 0 for NaN,
    // 1 for infinite, 2 for zero, 3 for subnormal and 4 for normal, whatever the sign.
    for (const IntCase& c : std::vector<IntCase>{
             {{-3.7}, Opcode::double2Int, -3},     {{1e10}, Opcode::double2Int, INT_MIN},
             {{nan}, Opcode::double2Int, INT_MIN}, {{1e-310}, Opcode::doubleClassify, 3},
             {{nan}, Opcode::doubleClassify, 0},   {{-inf}, Opcode::doubleClassify, 1},
             {{-0.0}, Opcode::doubleClassify, 2},  {{1}, Opcode::doubleClassify, 4},
             {{nan}, Opcode::doubleIsNaN, 1},      {{inf}, Opcode::doubleIsFinite, 0},
             {{-inf}, Opcode::doubleIsInf, 1},     {{1e-310}, Opcode::doubleIsNormal, 0},
             {{-0.0}, Opcode::doubleSignBit, 1},   {{8}, Opcode::doubleILogB, 3},
             {{1, 1}, Opcode::doubleEQ, 1},        {{nan, nan}, Opcode::doubleEQ, 0},
             {{1, 2}, Opcode::doubleLT, 1},        {{2, 2}, Opcode::doubleLT, 0},
             {{2, 2}, Opcode::doubleLE, 1},        {{1, nan}, Opcode::doubleIsUnordered, 1},
         }) {
        ProgramBench b;
        // The 99 is a marker: it must survive beneath the result, which shows that the instruction
        // pushes a new int instead of overwriting one.
        b.emit(Opcode::push, {99});
        for (double d : c.operands) {
            b.pushDouble(d);
        }
        b.emit(c.op);
        b.emit(Opcode::halt);
        const int64_t index = b.program->execute(*b.context, 0);
        EXPECT_EQ(b.stackUpTo(index), (std::vector<int32_t>{0, 99, c.result})) << mnemonic(c.op);
        // The double stack must be empty again, so a unary instruction has to pop one operand and
        // a comparison two.
        EXPECT_EQ(b.program->doubleTop, b.program->doubleStack.data()) << mnemonic(c.op);
    }
}

TEST(DoubleInstructionsTest, IntConversionsConsumeTheIntStack)
{
    ProgramBench b;
    b.emit(Opcode::push, {99});
    b.emit(Opcode::push, {1});
    b.emit(Opcode::push, {4});
    // Takes numerator 1 and denominator 4 off the int stack and pushes 0.25. The later -3 becomes
    // -3.0, and the sum is -2.75, with only the marker 99 left among the ints.
    b.emit(Opcode::rational2Double);
    b.emit(Opcode::push, {-3});
    b.emit(Opcode::int2Double);
    b.emit(Opcode::doublePlus);
    b.emit(Opcode::halt);
    const int64_t index = b.program->execute(*b.context, 0);
    EXPECT_EQ(b.stackUpTo(index), (std::vector<int32_t>{0, 99}));
    EXPECT_EQ(b.program->doubleTop[-1], -2.75);

    ProgramBench z;
    z.emit(Opcode::push, {1});
    z.emit(Opcode::push, {0});
    // The denominator is on top of the int stack, so this is 1/0, which must raise an error at the
    // conversion instead of producing infinity.
    const uint32_t at = z.emit(Opcode::rational2Double);
    z.emit(Opcode::halt);
    try {
        z.program->execute(*z.context, 0);
        ADD_FAILURE() << "no error";
    } catch (const CannotEvaluateExpression& e) {
        EXPECT_EQ(std::string(e.what()), "Division by zero");
        EXPECT_EQ(e.getPosition(), positionOf(at));
    }
}

}  // namespace
