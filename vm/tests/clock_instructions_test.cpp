// Clock instructions: reads, assignments and constraint tests all reach the context, with
// the operands and stack effects the byte code promises.
#include "program_testing.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace {

using vm_testing::ProgramBench;

// Answers clock reads with 10 + the clock number and records every call.
class RecordingContext : public EvaluationContext
{
public:
    using EvaluationContext::EvaluationContext;
    std::vector<std::string> calls;

    // The answer is the low bit of the bound, so the flag a test finds on the stack also shows
    // which bound arrived: 11 gives true, 10 gives false.
    bool satisfies(uint32_t i, uint32_t j, int32_t rawBound) override
    {
        calls.push_back("satisfies " + std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(rawBound));
        return rawBound % 2 == 1;
    }
    bool satisfiesDouble(uint32_t i, uint32_t j, bool strict, double bound) override
    {
        // std::to_string writes a bool as 0 or 1 and a double with six decimals, so the strict
        // bound 2.5 is logged as "1 2.500000".
        calls.push_back("satisfiesDouble " + std::to_string(i) + " " + std::to_string(j) + " " +
                        std::to_string(strict) + " " + std::to_string(bound));
        return !strict;
    }
    void assignClock(uint32_t clock, uint32_t source) override
    {
        calls.push_back("assignClock " + std::to_string(clock) + " " + std::to_string(source));
    }
    void assignValueDouble(uint32_t clock, const QORL::position_t* where, double value) override
    {
        // The " at" suffix records only that a position was passed, not which one.
        calls.push_back("assignValueDouble " + std::to_string(clock) + " " + std::to_string(value) +
                        (where != nullptr ? " at" : ""));
    }
    double getClockValue(uint32_t clock, const QORL::position_t* where) override
    {
        calls.push_back(std::string("getClockValue ") + std::to_string(clock) + (where != nullptr ? " at" : ""));
        return 10.0 + clock;
    }
};

struct ClockBench : ProgramBench
{
    // Points into the object that context owns, so it holds only while context is not replaced.
    RecordingContext* recording;
    int32_t x;

    ClockBench()
    {
        auto r = std::make_unique<RecordingContext>(state.get(), nullptr);
        // Taken before the move below, which leaves r null.
        recording = r.get();
        context = std::move(r);
        x = h.x->index;
    }

    // Emits the 64 bits as two words, low half first; the casts through uint32_t keep each half's
    // bits unchanged.
    void pushDouble(double value)
    {
        const auto bits = std::bit_cast<uint64_t>(value);
        emit(Opcode::doublePush, {static_cast<int32_t>(static_cast<uint32_t>(bits)),
                                  static_cast<int32_t>(static_cast<uint32_t>(bits >> 32))});
    }

    // Ends the code with halt and runs it from position 0, so a test emits everything else first.
    std::vector<int32_t> runStack()
    {
        emit(Opcode::halt);
        return stackUpTo(program->execute(*context, 0));
    }
};

TEST(ClockInstructionsTest, ConstraintTestsBuildTheRawBound)
{
    for (int32_t strict : {1, 0}) {
        ClockBench b;
        // A marker below the operands: finding 99 intact beneath the result shows that the
        // instruction took its own operands and no more.
        b.emit(Opcode::push, {99});
        b.emit(Opcode::push, {2});
        b.emit(Opcode::push, {0});
        b.emit(Opcode::push, {5});
        b.emit(Opcode::cexpr, {strict});
        // The raw bound is twice the constant, plus one when not strict: 5 becomes 10 for strict 1
        // and 11 for strict 0. The context refuses the even one and accepts the odd one.
        EXPECT_EQ(b.runStack(), (std::vector<int32_t>{0, 99, strict == 0 ? 1 : 0}));
        EXPECT_EQ(b.recording->calls, std::vector<std::string>{strict == 1 ? "satisfies 2 0 10" : "satisfies 2 0 11"});
    }
    ClockBench i;
    i.emit(Opcode::push, {99});
    // The immediate form passes its third argument on as the raw bound, so 7 arrives undoubled,
    // and being odd it leaves 1.
    i.emit(Opcode::cexpri, {2, 1, 7});
    EXPECT_EQ(i.runStack(), (std::vector<int32_t>{0, 99, 1}));
    EXPECT_EQ(i.recording->calls, std::vector<std::string>{"satisfies 2 1 7"});

    ClockBench d;
    d.emit(Opcode::push, {99});
    d.emit(Opcode::push, {2});
    d.emit(Opcode::push, {1});
    d.pushDouble(2.5);
    d.emit(Opcode::cdexpr, {1});
    EXPECT_EQ(d.runStack(), (std::vector<int32_t>{0, 99, 0}));
    EXPECT_EQ(d.recording->calls, std::vector<std::string>{"satisfiesDouble 2 1 1 2.500000"});
}

// Never emitted: the strictness comes from the word that follows (here halt, non-zero).
TEST(ClockInstructionsTest, DoubleConstantTestTakesItsStrictnessFromTheNextWord)
{
    ClockBench b;
    b.emit(Opcode::push, {99});
    const auto bits = std::bit_cast<uint64_t>(2.5);
    // No emitter takes four arguments: patch reserved words.
    const auto at = static_cast<uint32_t>(b.program->reserve(vm_testing::positionOf(2), 5));
    // The reserved words hold the opcode, the two clocks, then the low and high halves of the
    // double. The halt that runStack appends lands right behind them and is read as the
    // strictness, so nothing may be emitted in between.
    b.program->setOpcode(at, Opcode::cdexpri);
    b.program->setWord(at + 1, 2);
    b.program->setWord(at + 2, 1);
    b.program->setWord(at + 3, static_cast<int32_t>(static_cast<uint32_t>(bits)));
    b.program->setWord(at + 4, static_cast<int32_t>(static_cast<uint32_t>(bits >> 32)));
    EXPECT_EQ(b.runStack(), (std::vector<int32_t>{0, 99, 0}));
    EXPECT_EQ(b.recording->calls, std::vector<std::string>{"satisfiesDouble 2 1 1 2.500000"});
}

TEST(ClockInstructionsTest, ReadsPushDoublesInClockOrder)
{
    ClockBench b;
    b.emit(Opcode::push, {99});
    b.emit(Opcode::push, {0});
    // Starting at clock 0, this reads clocks 0, 1 and 2 and pushes 10, 11 and 12.
    b.emit(Opcode::clockLoadN, {3});
    b.emit(Opcode::push, {2});
    b.emit(Opcode::clockLoad);
    b.emit(Opcode::push, {1});
    // A count of zero still takes the clock number off the integer stack but reads no clock, so
    // four doubles remain, not five.
    b.emit(Opcode::clockLoadN, {0});
    EXPECT_EQ(b.runStack(), (std::vector<int32_t>{0, 99}));
    const double* doubles = b.program->doubleStack.data();
    EXPECT_EQ(b.program->doubleTop - doubles, 4);
    EXPECT_EQ((std::vector<double>(doubles, doubles + 4)), (std::vector<double>{10, 11, 12, 12}));
    EXPECT_EQ(b.recording->calls.front(), "getClockValue 0 at");
}

TEST(ClockInstructionsTest, AssignmentsKeepTheDestinationOnTheIntStack)
{
    ClockBench b;
    b.emit(Opcode::push, {99});
    // Destinations are variable indices, not clock numbers: x stands for clock 2 and x - 1 for
    // clock 1, as the expected calls show.
    b.emit(Opcode::push, {b.x});
    b.emit(Opcode::push, {1});
    b.emit(Opcode::clockCopy);
    // Drops the destination that clockCopy left behind.
    b.emit(Opcode::pop);
    b.emit(Opcode::push, {b.x - 1});
    b.pushDouble(3);
    b.pushDouble(4);
    // The doubles go to consecutive clocks in the order they were pushed: 3 to clock 1, 4 to clock
    // 2. The destination x - 1 stays, and clockStore below uses it again.
    b.emit(Opcode::clockStoreN, {2});
    b.pushDouble(5);
    b.emit(Opcode::clockStore);
    EXPECT_EQ(b.runStack(), (std::vector<int32_t>{0, 99, b.x - 1}));
    EXPECT_EQ(b.program->doubleTop, b.program->doubleStack.data());
    EXPECT_EQ(b.recording->calls,
              (std::vector<std::string>{"assignClock 2 1", "assignValueDouble 1 3.000000 at",
                                        "assignValueDouble 2 4.000000 at", "assignValueDouble 1 5.000000 at"}));

    ClockBench n;
    n.emit(Opcode::push, {n.x - 1});
    n.emit(Opcode::push, {n.x - 2});
    // Here the source is an index too: x - 2 is clock 0. The ranges overlap at clock 1, which is
    // assigned first and then serves as the source for clock 2, so the order of the calls matters.
    n.emit(Opcode::clockCopyN, {2});
    EXPECT_EQ(n.runStack(), (std::vector<int32_t>{0, n.x - 1}));
    EXPECT_EQ(n.recording->calls, (std::vector<std::string>{"assignClock 1 0", "assignClock 2 1"}));
}

}  // namespace
