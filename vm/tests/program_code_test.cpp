// Program code: the opcode table, emission with positions, push accounting and stack
// growth, word access and patching, the peephole window across labels, marks and
// rollbacks, and the compile-time evaluation a compiler runs through them.
#include "program_testing.h"

#include "model/exceptions.h"
#include "model/variable.h"
#include "vm/program_compiler.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

using vm_testing::positionOf;
using vm_testing::ProgramBench;

// Pins the number, argument count and mnemonic of chosen opcodes. Four of the enumerators end in
// an underscore because their plain names are C++ keywords or operator names, and mnemonic drops
// it, so and_ prints as "and". The numbers matter outside this test as well: other tests compare
// emitted code with literal words such as 24 for storeI and 47 for halt, so renumbering an opcode
// breaks them too.
TEST(ProgramCodeTest, OpcodeTableNumbersArgumentsAndMnemonics)
{
    struct Case
    {
        Opcode opcode;
        int32_t number;
        uint32_t arguments;
        const char* text;
    };
    for (const Case& c : std::vector<Case>{{Opcode::push, 0, 1, "push"},
                                           {Opcode::and_, 15, 0, "and"},
                                           {Opcode::xor_, 16, 0, "xor"},
                                           {Opcode::storeI, 24, 2, "storeI"},
                                           {Opcode::not_, 30, 0, "not"},
                                           {Opcode::clockCopyN, 39, 1, "clockCopyN"},
                                           {Opcode::cexpri, 42, 3, "cexpri"},
                                           {Opcode::cdexpri, 43, 4, "cdexpri"},
                                           {Opcode::array, 44, 3, "array"},
                                           {Opcode::halt, 47, 0, "halt"},
                                           {Opcode::call, 48, 0, "call"},
                                           {Opcode::return_, 50, 0, "return"},
                                           {Opcode::doublePush, 52, 2, "doublePush"},
                                           {Opcode::spawn, 125, 0, "spawn"},
                                           {Opcode::doubleAssignN, 137, 1, "doubleAssignN"},
                                           {Opcode::nop, 138, 0, "nop"}}) {
        EXPECT_EQ(static_cast<int32_t>(c.opcode), c.number) << c.text;
        EXPECT_EQ(Program::argumentCount(c.opcode), c.arguments) << c.text;
        EXPECT_STREQ(mnemonic(c.opcode), c.text);
    }
    // Runs over the whole table, so an opcode absent from the cases above still shifts the sum
    // when it gains or loses its single argument.
    uint32_t oneWord = 0;
    for (uint32_t op = 0; op < opcodeCount; ++op) {
        oneWord += Program::argumentCount(static_cast<Opcode>(op)) == 1 ? 1 : 0;
    }
    EXPECT_EQ(oneWord, 17u);
}

// Fixes the starting state on which the growth tests build their arithmetic.
TEST(ProgramCodeTest, NewProgramHasItsStacksAndReservedCode)
{
    ProgramBench b;
    const Program& p = *b.program;
    EXPECT_EQ(p.intStackSize, 1024u);
    EXPECT_EQ(p.intStack.size(), 1024u);
    EXPECT_EQ(p.doubleStackSize, 512u);
    ASSERT_EQ(p.doubleStack.size(), 512u);
    // The bits are compared because a NaN is unequal to itself, so EXPECT_EQ on the double would
    // fail even for the right fill value.
    EXPECT_EQ(std::bit_cast<uint64_t>(p.doubleStack[511]), 0x7FF8000000000000u);
    // Both counts start at 1 rather than 0, since the bottom element of each stack is counted like
    // a push.
    EXPECT_EQ(p.intPushCount, 1u);
    EXPECT_EQ(p.doublePushCount, 1u);
    // A lower bound, because a vector may reserve more than it was asked for.
    EXPECT_GE(p.code.capacity(), 4000u);
    EXPECT_EQ(p.doubleTop, nullptr);
    EXPECT_EQ(p.compiler, nullptr);
}

// Keeps code and positions parallel: an instruction's argument words get the position of their
// instruction, so a position can be looked up by the address of any word.
TEST(ProgramCodeTest, EmittersAppendWordsWithTheirPositionAndAdvanceByTheArgumentCount)
{
    ProgramBench b;
    Program& p = *b.program;
    const QORL::position_t where(10, 20);
    p.emit2(where, Opcode::storeI, 3, 4);
    p.emit3(where, Opcode::array, 4, 1, 2);
    p.emit1(QORL::position_t(30, 31), Opcode::push, -5);
    // storeI (24) with two arguments fills words 0 to 2, array (44) with three fills 3 to 6, and
    // push (0) fills 7 and 8. The window below therefore holds the starts 0, 3 and 7, not the
    // argument words.
    EXPECT_EQ(p.code, (std::vector<int32_t>{24, 3, 4, 44, 4, 1, 2, 0, -5}));
    ASSERT_EQ(p.positions.size(), p.code.size());
    EXPECT_EQ(p.positions[6], where);
    EXPECT_EQ(p.positions[8], QORL::position_t(30, 31));
    EXPECT_EQ(p.window, (std::vector<int32_t>{0, 3, 7}));
}

// The opcode word is appended before the count is checked, so a failed emission leaves one word
// and its position behind. Code that catches the error has to truncate or roll back if it wants to
// go on emitting.
TEST(ProgramCodeTest, WrongArgumentCountThrowsAndKeepsTheOpcodeWord)
{
    ProgramBench b;
    Program& p = *b.program;
    try {
        p.emit1(positionOf(0), Opcode::halt, 1);
        FAIL() << "no throw";
    } catch (const std::logic_error& e) {
        // The number in the message is the count that was passed, here 1, and not the 0 that halt
        // takes.
        EXPECT_STREQ(e.what(), "Wrong number of instruction arguments: 1");
    }
    EXPECT_EQ(p.code, (std::vector<int32_t>{47}));
    EXPECT_EQ(p.positions.size(), 1u);
    EXPECT_THROW(p.emit0(positionOf(1), Opcode::push), std::logic_error);
    // The failed push has left its opcode word as well, next to the halt word.
    EXPECT_EQ(p.code.size(), 2u);
}

// The window lists the instruction starts the peephole may look back on. It must be empty wherever
// control can arrive from elsewhere or cannot fall through, or instructions on both sides of that
// point could be joined.
TEST(ProgramCodeTest, HaltReturnLabelReserveAndMarkStartFreshWindows)
{
    ProgramBench b;
    Program& p = *b.program;
    p.emit1(positionOf(0), Opcode::push, 1);
    p.emit1(positionOf(2), Opcode::push, 2);
    EXPECT_EQ(p.window, (std::vector<int32_t>{0, 2}));
    b.emit(Opcode::halt);
    EXPECT_TRUE(p.window.empty());
    b.emit(Opcode::push, {3});
    // Two pushes fill words 0 to 3 and halt word 4, so this push starts at 5 and is the first
    // entry of the new window.
    EXPECT_EQ(p.window, (std::vector<int32_t>{5}));
    b.emit(Opcode::return_);
    EXPECT_TRUE(p.window.empty());

    b.emit(Opcode::push, {4});
    // return_ sits at 7 and the push at 8 and 9, so the label is 10, the address of the next word
    // to be emitted.
    EXPECT_EQ(p.label(), 10);
    EXPECT_TRUE(p.window.empty());

    b.emit(Opcode::push, {5});
    // Reserving zero words adds no code but still empties the window, which is why the next call
    // gets the same address 12.
    EXPECT_EQ(p.reserve(positionOf(12), 0), 12);
    EXPECT_TRUE(p.window.empty());
    EXPECT_EQ(p.reserve(positionOf(12), 3), 12);
    EXPECT_EQ(p.code.size(), 15u);
    // The reserved words are entered one by one, since it is not yet known which of them will be
    // opcodes.
    EXPECT_EQ(p.window, (std::vector<int32_t>{12, 13, 14}));
    // Three reserved words become a load and a jump.
    p.setOpcode(12, Opcode::load);
    // jmp takes one argument, so it owns words 13 and 14, and the word set next is its target.
    p.setOpcode(13, Opcode::jmp);
    p.setWord(14, 40);
    EXPECT_EQ(p.getOpcode(13), Opcode::jmp);
    EXPECT_EQ(p.getWord(14), 40);
    *p.wordAt(14) = 41;
    EXPECT_EQ(p.code[14], 41);
}

// The argument is the new code length: words and positions from that address on go, and so do
// window entries that start there. With 2, the first push stays and the window keeps its start 0.
TEST(ProgramCodeTest, TruncateDropsWordsPositionsAndWindowEntries)
{
    ProgramBench b;
    Program& p = *b.program;
    p.emit1(positionOf(0), Opcode::push, 1);
    p.emit1(positionOf(2), Opcode::push, 2);
    p.emit0(positionOf(4), Opcode::div);
    p.truncate(2);
    EXPECT_EQ(p.code, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(p.positions.size(), 2u);
    EXPECT_EQ(p.window, (std::vector<int32_t>{0}));
    // A length beyond the end changes nothing; the code is not padded up to it.
    p.truncate(10);
    EXPECT_EQ(p.code.size(), 2u);
}

// A mark saves the window and push counts and starts an empty window; rolling back to it restores
// them and cuts the code. Marks are undone innermost first, at the address that mark returned.
TEST(ProgramCodeTest, MarksNestAndRollbackRestoresCodeWindowAndPushCounts)
{
    ProgramBench b;
    Program& p = *b.program;
    b.emit(Opcode::push, {1});
    const int32_t outer = p.mark();
    EXPECT_EQ(outer, 2);
    EXPECT_TRUE(p.window.empty());
    b.emit(Opcode::push, {2});
    // Two pushes of two words each precede this mark, so inner is 4.
    const int32_t inner = p.mark();
    b.emit(Opcode::push, {3});
    b.emit(Opcode::int2Double);
    b.emit(Opcode::halt);
    // One for the bottom element and three for the pushes; int2Double adds one to the double
    // count.
    EXPECT_EQ(p.intPushCount, 4u);
    EXPECT_EQ(p.doublePushCount, 2u);
    p.rollback(static_cast<uint32_t>(inner));
    EXPECT_EQ(p.code.size(), 4u);
    // This is the window as it stood at the inner mark: the push at 2 is back, while the push at 0
    // still belongs to the outer mark's saved window.
    EXPECT_EQ(p.window, (std::vector<int32_t>{2}));
    // The counts are those of the code that is left: the bottom element and two pushes.
    EXPECT_EQ(p.intPushCount, 3u);
    EXPECT_EQ(p.doublePushCount, 1u);
    p.rollback(static_cast<uint32_t>(outer));
    EXPECT_EQ(p.code, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(p.positions.size(), 2u);
    EXPECT_EQ(p.window, (std::vector<int32_t>{0}));
    // Each of the two rollbacks has taken its own mark off the stack.
    EXPECT_TRUE(p.markStack.empty());
    EXPECT_EQ(p.intPushCount, 2u);
}

// One compile-time evaluation per cell of a large array: the evaluations come and go, so the
// stacks keep their size however many there are; a stack that grew with each would cost
// bytes per cell of the model.
TEST(ProgramCodeTest, RolledBackCodeDoesNotGrowTheStacks)
{
    ProgramBench b;
    Program& p = *b.program;
    b.emit(Opcode::push, {1});
    const uint64_t intStack = p.intStackSize;
    const uint64_t doubleStack = p.doubleStackSize;
    for (int i = 0; i < 5000; ++i) {
        const int32_t start = p.mark();
        b.emit(Opcode::push, {i});
        b.emit(Opcode::int2Double);
        b.emit(Opcode::halt);
        p.rollback(static_cast<uint32_t>(start));
    }
    // The bottom element and the one push before the loop. If the rollbacks did not restore the
    // counts, they would end at 5002 and 5001, and the int stack would have grown to 2050, 4102
    // and then 8206 elements.
    EXPECT_EQ(p.intPushCount, 2u);
    EXPECT_EQ(p.doublePushCount, 1u);
    EXPECT_EQ(p.intStackSize, intStack);
    EXPECT_EQ(p.doubleStackSize, doubleStack);
    EXPECT_EQ(p.intStack.size(), intStack);
}

// Growth happens during emission, when a count passes the stack size, and the new size is twice
// that count.
TEST(ProgramCodeTest, PushCountsGrowTheStacksToTwiceTheCount)
{
    ProgramBench b;
    Program& p = *b.program;
    // A marker value, checked after the growth to show that the existing elements are kept.
    p.intStack[5] = 42;
    for (int i = 0; i < 1023; ++i) {
        b.emit(Opcode::push, {i});
    }
    // The bottom element and 1023 pushes make 1024, which still fits: the stack grows when the
    // count exceeds the size, not when it reaches it.
    EXPECT_EQ(p.intPushCount, 1024u);
    EXPECT_EQ(p.intStackSize, 1024u);
    b.emit(Opcode::push, {0});
    EXPECT_EQ(p.intPushCount, 1025u);
    EXPECT_EQ(p.intStackSize, 2050u);
    ASSERT_EQ(p.intStack.size(), 2050u);
    EXPECT_EQ(p.intStack[5], 42);
    EXPECT_EQ(p.intStack[2049], 0);
    // loadN counts its argument; the next growth comes when the count passes 2050.
    b.emit(Opcode::loadN, {1025});
    EXPECT_EQ(p.intPushCount, 2050u);
    EXPECT_EQ(p.intStackSize, 2050u);
    // lid adds one, so the count is 2051 and the stack grows to 2 * 2051 = 4102.
    b.emit(Opcode::lid, {3});
    EXPECT_EQ(p.intStackSize, 4102u);

    // The double stack follows the same rule: 1 + 511 = 512 still fits, and one more makes 513 and
    // a size of 1026. New elements are NaN here, where the int stack has 0.
    for (int i = 0; i < 511; ++i) {
        b.emit(Opcode::doubleLoad);
    }
    EXPECT_EQ(p.doubleStackSize, 512u);
    b.emit(Opcode::doubleLoadN, {1});
    EXPECT_EQ(p.doublePushCount, 513u);
    EXPECT_EQ(p.doubleStackSize, 1026u);
    EXPECT_TRUE(std::isnan(p.doubleStack[1025]));
}

TEST(ProgramCodeTest, DoubleArgumentsAreLowWordFirst)
{
    ProgramBench b;
    Program& p = *b.program;
    // The pairs are 1.0, -1.0 and 0.5 with the low word, 0, first. 1072693248 is 0x3FF00000, the
    // high word of 1.0, and 3220176896 is 0xBFF00000, that of -1.0. getDouble takes the address of
    // the low word.
    p.code = {0, 1072693248, 0, static_cast<int32_t>(3220176896u), 0, 0x3FE00000};
    EXPECT_EQ(p.getDouble(0), 1.0);
    EXPECT_EQ(p.getDouble(2), -1.0);
    EXPECT_EQ(p.getDouble(4), 0.5);
}

TEST(ProgramCodeTest, GetOpcodeRejectsWordsOutsideTheSet)
{
    ProgramBench b;
    Program& p = *b.program;
    p.code.assign(58, 0);
    // nop is 138, so 139 is the number right after it; -1 below tests the other side of the range.
    p.code[57] = 139;
    p.code[3] = -1;
    try {
        p.getOpcode(57);
        FAIL() << "no throw";
    } catch (const Bug& e) {
        EXPECT_STREQ(e.what(), "Bad opcode 139 at 57");
    }
    try {
        p.getOpcode(3);
        FAIL() << "no throw";
    } catch (const Bug& e) {
        // rfind with start 0 returns 0 exactly when the message begins with this text, so the rest
        // of the message is left open.
        EXPECT_EQ(std::string(e.what()).rfind("Bad opcode -1", 0), 0u);
    }
    // setOpcode does not look at the old word, so it can replace one that getOpcode rejects.
    p.setOpcode(57, Opcode::nop);
    EXPECT_EQ(p.code[57], 138);
    EXPECT_EQ(p.getOpcode(57), Opcode::nop);
}

// A compiler's compile-time evaluation: it marks, emits the expression and halt, runs
// on the global context, reads the result and rolls back.
class FakeCompiler : public ProgramCompiler
{
public:
    // The program keeps a plain pointer to the compiler, so the compiler has to live as long as
    // anything calls it through program.compiler.
    explicit FakeCompiler(Program& program, int32_t doubleVariable) : program(program), doubleVariable(doubleVariable)
    {
        program.compiler = this;
    }

    // Multiplies the constant by 3 in code appended to the program, so a result of value * 3
    // proves that the code ran. execute returns the index of the top int element, which can still
    // be read after the rollback because that undoes code and counts, not stack contents.
    int32_t evaluate(const QORL::expression_t& expression) override
    {
        const int32_t start = program.mark();
        program.emit1(expression.getPosition(), Opcode::push, expression.getValue());
        program.emit1(expression.getPosition(), Opcode::push, 3);
        program.emit0(expression.getPosition(), Opcode::mult);
        program.emit0(expression.getPosition(), Opcode::halt);
        const int64_t index = runAndRollBack(start);
        return program.intStack[static_cast<size_t>(index)];
    }

    // Uses the expression for its position alone; the value comes from the variable whose index is
    // pushed.
    double evaluateDouble(const QORL::expression_t& expression) override
    {
        const int32_t start = program.mark();
        program.emit1(expression.getPosition(), Opcode::push, doubleVariable);
        program.emit0(expression.getPosition(), Opcode::doubleLoad);
        program.emit0(expression.getPosition(), Opcode::halt);
        runAndRollBack(start);
        // doubleTop points one past the last double, so the result lies just below it.
        return program.doubleTop[-1];
    }

    void spawn(int32_t, const std::vector<int32_t>&, EvaluationContext&, QORL::position_t) override {}

private:
    Program& program;
    int32_t doubleVariable;

    // Expects the address returned by the latest mark. The rollback is done on both paths: if an
    // exception skipped it, the temporary words and the mark would stay in the program that is
    // being compiled.
    int64_t runAndRollBack(int32_t start)
    {
        try {
            const int64_t index = program.execute(globalEvaluationContext, static_cast<uint32_t>(start));
            program.rollback(static_cast<uint32_t>(start));
            return index;
        } catch (...) {
            program.rollback(static_cast<uint32_t>(start));
            throw;
        }
    }
};

TEST(ProgramCodeTest, CompileTimeEvaluationLeavesTheEnclosingCodeAsItWas)
{
    ProgramBench b([](System& s) { s.makeConstantFPVariable(false, 2.5); });
    Program& p = *b.program;
    // The constant added by the hook is taken to be the last static variable, hence size - 1.
    FakeCompiler compiler(p, static_cast<int32_t>(b.h.system->layout().variables.size() - 1));
    b.emit(Opcode::push, {1});
    b.emit(Opcode::push, {2});
    // Copies, not references, because the evaluations change both vectors before restoring them.
    const std::vector<int32_t> code = p.code;
    const std::vector<int32_t> window = p.window;

    // 14 * 3 = 42, called through the program's compiler pointer as code that holds just the
    // program would do it.
    EXPECT_EQ(p.compiler->evaluate(QORL::expression_t::createConstant(14, QORL::position_t(5, 7))), 42);
    EXPECT_EQ(p.compiler->evaluateDouble(QORL::expression_t::createConstant(0, QORL::position_t(5, 7))), 2.5);
    EXPECT_EQ(p.code, code);
    EXPECT_EQ(p.positions.size(), code.size());
    EXPECT_EQ(p.window, window);
    EXPECT_TRUE(p.markStack.empty());
}

}  // namespace
