// Integer, logic and stack instructions: wrapped arithmetic, truncating division with the
// unrepresentable quotient defined, shifts by the low five bits, booleans as 0 and 1, the
// stack shuffles, and the errors with the failing instruction's position.
#include "program_testing.h"

#include "model/exceptions.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using vm_testing::positionOf;
using vm_testing::ProgramBench;

// The row reads as a op b: a is pushed first and b lies on top when op runs, so {3, minus, 5}
// expects -2, not 2.
struct Binary
{
    int32_t a;
    Opcode op;
    int32_t b;
    int32_t result;
};

// push 99 below the operands shows that exactly the two operands were consumed.
TEST(IntegerInstructionsTest, BinaryOperationsOnTheTwoTopElements)
{
    // INT_MIN / -1 would be 2147483648, which int32_t cannot hold and which C++ leaves undefined,
    // so those rows pin the quotient to INT_MIN and the remainder to 0. A shift by 33 uses 33 & 31
    // = 1 and turns 1 into 2. The row 5 and_ -3 expects 1, where the bitwise and of the same
    // operands would be 5.
    for (const Binary& c : std::vector<Binary>{
             {2147483647, Opcode::plus, 1, INT_MIN},
             {INT_MIN, Opcode::minus, 1, INT_MAX},
             {3, Opcode::minus, 5, -2},
             {65536, Opcode::mult, 65536, 0},
             {-3, Opcode::mult, 7, -21},
             {7, Opcode::div, -2, -3},
             {-7, Opcode::div, 2, -3},
             {7, Opcode::mod, -2, 1},
             {-7, Opcode::mod, 2, -1},
             {INT_MIN, Opcode::div, -1, INT_MIN},
             {INT_MIN, Opcode::mod, -1, 0},
             {12, Opcode::band, 10, 8},
             {12, Opcode::bor, 10, 14},
             {12, Opcode::bxor, 10, 6},
             {1, Opcode::blsh, 31, INT_MIN},
             {1, Opcode::blsh, 32, 1},
             {1, Opcode::blsh, 33, 2},
             {-8, Opcode::brsh, 1, -4},
             {-1, Opcode::brsh, 40, -1},
             {5, Opcode::and_, -3, 1},
             {5, Opcode::and_, 0, 0},
             {5, Opcode::xor_, -3, 0},
             {0, Opcode::xor_, -3, 1},
             {-1, Opcode::lt, 0, 1},
             {0, Opcode::lt, 0, 0},
             {0, Opcode::le, 0, 1},
             {1, Opcode::le, 0, 0},
             {4, Opcode::eq, 4, 1},
             {4, Opcode::eq, 5, 0},
             {3, Opcode::min, -4, -4},
             {6, Opcode::min, 6, 6},
             {3, Opcode::max, -4, 3},
             {6, Opcode::max, 6, 6},
         }) {
        ProgramBench b;
        b.emit(Opcode::push, {99});
        b.emit(Opcode::push, {c.a});
        b.emit(Opcode::push, {c.b});
        b.emit(c.op);
        b.emit(Opcode::halt);
        const int64_t index = b.program->execute(*b.context, 0);
        // The index execute returns is that of the top element, here 2: the 0 at the bottom is
        // there before the first push, then come 99 and the result.
        EXPECT_EQ(b.stackUpTo(index), (std::vector<int32_t>{0, 99, c.result}))
            << c.a << " " << mnemonic(c.op) << " " << c.b;
    }
}

TEST(IntegerInstructionsTest, UnaryOperationsReplaceTheTop)
{
    struct Unary
    {
        Opcode op;
        int32_t a;
        int32_t result;
    };
    // Negating INT_MIN wraps back to INT_MIN, so abs can leave a negative value.
    for (const Unary& c : std::vector<Unary>{{Opcode::uminus, 5, -5},
                                             {Opcode::uminus, INT_MIN, INT_MIN},
                                             {Opcode::not_, 5, 0},
                                             {Opcode::not_, 0, 1},
                                             {Opcode::abs, -7, 7},
                                             {Opcode::abs, 7, 7},
                                             {Opcode::abs, INT_MIN, INT_MIN}}) {
        ProgramBench b;
        b.emit(Opcode::push, {c.a});
        b.emit(c.op);
        b.emit(Opcode::halt);
        const int64_t index = b.program->execute(*b.context, 0);
        EXPECT_EQ(b.stackUpTo(index), (std::vector<int32_t>{0, c.result})) << mnemonic(c.op) << " " << c.a;
    }
}

TEST(IntegerInstructionsTest, StackShufflesAndAssert)
{
    ProgramBench b;
    b.emit(Opcode::push, {1});
    b.emit(Opcode::push, {2});
    b.emit(Opcode::copy);
    b.emit(Opcode::push, {3});
    // The top two differ here (2 below 3), so the exchange shows: 1 2 2 3 becomes 1 2 3 2.
    b.emit(Opcode::swap);
    b.emit(Opcode::push, {4});
    b.emit(Opcode::pop);
    b.emit(Opcode::push, {2});
    // The tested value is popped, and a nonzero value other than 1 passes too; the stack is again
    // as swap left it.
    b.emit(Opcode::assert);
    b.emit(Opcode::halt);
    const int64_t index = b.program->execute(*b.context, 0);
    EXPECT_EQ(b.stackUpTo(index), (std::vector<int32_t>{0, 1, 2, 3, 2}));
}

TEST(IntegerInstructionsTest, ErrorsCarryThePositionOfTheFailingInstruction)
{
    struct Case
    {
        int32_t a;
        Opcode op;
        int32_t b;
        const char* message;
    };
    // The low five bits of -1 would be 31, so the shift rows show that the sign is tested before
    // the count is masked. In the assert row the 0 is on top and the 1 below it, so a test of the
    // wrong element would not throw.
    for (const Case& c : std::vector<Case>{{7, Opcode::div, 0, "Division by zero"},
                                           {7, Opcode::mod, 0, "Division by zero"},
                                           {1, Opcode::blsh, -1, "Left shift count is negative"},
                                           {1, Opcode::brsh, -1, "Right shift count is negative"},
                                           {1, Opcode::assert, 0, "Assertion failure"}}) {
        ProgramBench b;
        b.emit(Opcode::push, {c.a});
        b.emit(Opcode::push, {c.b});
        // Each push takes two words, so this instruction is at address 4; the error must name it
        // and not the pushes or the halt.
        const uint32_t failing = b.emit(c.op);
        b.emit(Opcode::halt);
        try {
            b.program->execute(*b.context, 0);
            // Without this a run that throws nothing would pass unnoticed; being non-fatal, it
            // lets the remaining rows run.
            ADD_FAILURE() << mnemonic(c.op) << " did not throw";
        } catch (const CannotEvaluateExpression& e) {
            // Compares the text; EXPECT_EQ on two char pointers would compare addresses.
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(e.getPosition(), positionOf(failing));
            EXPECT_EQ(e.getContext(), "");
            EXPECT_EQ(e.getIndex(), -1);
        }
    }
}

}  // namespace
