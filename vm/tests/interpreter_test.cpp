// The machine all instructions share: results, jumps, calls and returns with their frame
// layout, the instruction limit, run-time growth for deep recursion, nested runs of the
// same Program, and the slots whose instructions have no handler yet.
#include "program_testing.h"

#include "model/exceptions.h"
#include "model/variable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vm_testing::positionOf;
using vm_testing::ProgramBench;

TEST(InterpreterTest, HaltReturnsTheIndexOfTheTop)
{
    ProgramBench b;
    b.emit(Opcode::halt);
    EXPECT_EQ(b.program->execute(*b.context, 0), 0);
    EXPECT_EQ(b.program->intStack[0], 0);

    b.emit(Opcode::push, {7});
    b.emit(Opcode::halt);
    const int64_t index = b.program->execute(*b.context, 1);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(b.stackUpTo(index), (std::vector<int32_t>{0, 7}));
    EXPECT_EQ(b.program->doubleTop, b.program->doubleStack.data());
}

TEST(InterpreterTest, JmpzPopsTheTestedValueEitherWay)
{
    for (const int32_t tested : {0, 5}) {
        ProgramBench b;
        b.emit(Opcode::push, {9});
        b.emit(Opcode::push, {tested});
        b.emit(Opcode::jmpz, {9});
        b.emit(Opcode::push, {1});
        b.emit(Opcode::halt);
        ASSERT_EQ(b.emit(Opcode::push, {2}), 9u);
        b.emit(Opcode::halt);
        const int64_t index = b.program->execute(*b.context, 0);
        EXPECT_EQ(b.stackUpTo(index), (std::vector<int32_t>{0, 9, tested == 0 ? 2 : 1}));
    }
}

TEST(InterpreterTest, JmpContinuesAtItsTarget)
{
    ProgramBench b;
    b.emit(Opcode::jmp, {5});
    b.emit(Opcode::push, {1});
    b.emit(Opcode::halt);
    b.emit(Opcode::push, {2});
    b.emit(Opcode::halt);
    EXPECT_EQ(b.run(), 2);
}

// Function ids are variables whose value is the entry address.
struct Functions
{
    int32_t outer = 0;
    int32_t inner = 0;
    int32_t halting = 0;
};

TEST(InterpreterTest, CallLeavesReturnAddressAndFrameAndReturnRestoresTheCaller)
{
    Functions f;
    ProgramBench b([&f](System& s) {
        f.outer = s.makeConstantVariable(6, false)->index;
        f.inner = s.makeConstantVariable(11, false)->index;
        f.halting = s.makeConstantVariable(19, false)->index;
    });
    // main: push 5, push f, call, halt
    b.emit(Opcode::push, {5});
    b.emit(Opcode::push, {f.outer});
    b.emit(Opcode::call);
    b.emit(Opcode::halt);
    // outer (6): push 7, push 8, return
    b.emit(Opcode::push, {7});
    b.emit(Opcode::push, {8});
    b.emit(Opcode::return_);
    // inner caller (11): push 1, push halting, call, push 2, return
    b.emit(Opcode::push, {1});
    b.emit(Opcode::push, {f.halting});
    b.emit(Opcode::call);
    b.emit(Opcode::push, {2});
    b.emit(Opcode::return_);
    // halting (19): push 7, push 8, halt
    b.emit(Opcode::push, {7});
    b.emit(Opcode::push, {8});
    b.emit(Opcode::halt);
    // second main (24): push 5, push inner, call, halt
    b.emit(Opcode::push, {5});
    b.emit(Opcode::push, {f.inner});
    b.emit(Opcode::call);
    b.emit(Opcode::halt);

    int64_t index = b.program->execute(*b.context, 0);
    EXPECT_EQ(b.stackUpTo(index), (std::vector<int32_t>{0, 5}));

    // Stopping inside two calls shows both frames: return address, then the caller's frame
    // pointer (0, then 3).
    index = b.program->execute(*b.context, 24);
    EXPECT_EQ(b.stackUpTo(index), (std::vector<int32_t>{0, 5, 29, 0, 1, 16, 3, 7, 8}));

    // A function that returns without pushing anything.
    ProgramBench e([&f](System& s) { f.outer = s.makeConstantVariable(6, false)->index; });
    e.emit(Opcode::push, {9});
    e.emit(Opcode::push, {f.outer});
    e.emit(Opcode::call);
    e.emit(Opcode::halt);
    e.emit(Opcode::return_);
    EXPECT_EQ(e.run(), 9);
}

TEST(InterpreterTest, InstructionLimitStopsAnEndlessLoopAtTheJump)
{
    ProgramBench b;
    b.emit(Opcode::push, {1});
    b.emit(Opcode::jmp, {2});
    try {
        b.program->execute(*b.context, 0);
        FAIL() << "no throw";
    } catch (const CannotEvaluateExpression& e) {
        EXPECT_STREQ(e.what(), "Instructions limit (4B) reached, infinite loop?");
        EXPECT_EQ(e.getPosition(), positionOf(2));
        EXPECT_EQ(e.getIndex(), -1);
        EXPECT_EQ(e.getContext(), "");
    }
}

TEST(InterpreterTest, DoubleRetHandsTheDoubleToTheContext)
{
    ProgramBench b;
    b.h.d->setDoubleValue(*b.context, nullptr, 1.5);
    b.emit(Opcode::push, {b.h.d->index});
    b.emit(Opcode::doubleLoad);
    b.emit(Opcode::doubleRet);
    b.emit(Opcode::halt);
    EXPECT_EQ(b.program->execute(*b.context, 0), 0);
    EXPECT_EQ(b.context->doubleResult, 1.5);
    EXPECT_EQ(b.program->doubleTop, b.program->doubleStack.data());
}

// f: if v != 0 { v := v - 1; f(); } at address 4, called from main at 0.
void emitCountdown(ProgramBench& b, int32_t f)
{
    const int32_t v = b.h.v->index;
    b.emit(Opcode::push, {f});
    b.emit(Opcode::call);
    b.emit(Opcode::halt);
    b.emit(Opcode::lid, {v});
    const uint32_t test = b.emit(Opcode::jmpz, {0});
    b.emit(Opcode::push, {v});
    b.emit(Opcode::lid, {v});
    b.emit(Opcode::push, {1});
    b.emit(Opcode::minus);
    b.emit(Opcode::store);
    b.emit(Opcode::pop);
    b.emit(Opcode::push, {f});
    b.emit(Opcode::call);
    b.program->setWord(test + 1, static_cast<int32_t>(b.emit(Opcode::return_)));
}

TEST(InterpreterTest, RecursionGrowsTheStacksWhenTheCodeLeavesLittleRoom)
{
    int32_t f = 0;
    ProgramBench b([&f](System& s) { f = s.makeConstantVariable(4, false)->index; });
    emitCountdown(b, f);
    // Unreached pushes bring the push count close to the stack size.
    while (b.program->intPushCount + 4 < b.program->intStackSize) {
        b.emit(Opcode::push, {0});
    }
    const uint64_t before = b.program->intStackSize;
    b.h.v->setValue(*b.context, 10);
    EXPECT_EQ(b.program->execute(*b.context, 0), 0);
    EXPECT_EQ(b.h.v->getValue(*b.context), 0);
    EXPECT_GT(b.program->intStackSize, before);
    EXPECT_EQ(b.program->intStack.size(), b.program->intStackSize);
}

TEST(InterpreterTest, EndlessRecursionStopsAtTheCallInsteadOfWritingPastTheStack)
{
    int32_t f = 0;
    ProgramBench b([&f](System& s) { f = s.makeConstantVariable(4, false)->index; });
    // f: f() forever.
    b.emit(Opcode::push, {f});
    b.emit(Opcode::call);
    b.emit(Opcode::halt);
    ASSERT_EQ(b.emit(Opcode::push, {f}), 4u);
    const uint32_t call = b.emit(Opcode::call);
    b.emit(Opcode::return_);
    try {
        b.program->execute(*b.context, 0);
        FAIL() << "no throw";
    } catch (const CannotEvaluateExpression& e) {
        EXPECT_STREQ(e.what(), "Stack overflow: function calls nested too deeply");
        EXPECT_EQ(e.getPosition(), positionOf(call));
    }
    // The next run starts afresh at the bottom.
    const uint32_t entry = b.emit(Opcode::push, {7});
    b.emit(Opcode::halt);
    EXPECT_EQ(b.program->execute(*b.context, entry), 1);
    EXPECT_EQ(b.program->intStack[1], 7);
}

// A variable whose value is the result of another block of the same Program, as
// DynamicEval and the compiler's spawn start nested runs.
class NestedRunVariable : public Variable
{
public:
    Program* program = nullptr;
    uint32_t entry = 0;

    NestedRunVariable() : Variable(false, 0, INT32_MIN, INT32_MAX, "nested") {}
    using Variable::accept;
    VariableKind getKind() const override { return VariableKind::State; }
    int32_t getValue(EvaluationContext& context) override
    {
        return program->intStack[static_cast<size_t>(program->execute(context, entry))];
    }
    void accept(VariableVisitor&) override {}
};

TEST(InterpreterTest, NestedRunLeavesTheSuspendedRunsStacksIntact)
{
    std::shared_ptr<NestedRunVariable> nested = std::make_shared<NestedRunVariable>();
    Variable* e = nullptr;
    ProgramBench b([&](System& s) {
        s.addVariable(nested, false);
        e = s.makeFPVariable("e", false, 4.0).get();
    });
    nested->program = b.program.get();
    b.h.d->setDoubleValue(*b.context, nullptr, 1.5);
    e->setDoubleValue(*b.context, nullptr, 4.0);

    // Outer: 10 + 20 + 30 + nested with d on the double stack, handed out at the end.
    b.emit(Opcode::push, {b.h.d->index});
    b.emit(Opcode::doubleLoad);
    b.emit(Opcode::push, {10});
    b.emit(Opcode::push, {20});
    b.emit(Opcode::push, {30});
    b.emit(Opcode::lid, {nested->index});
    b.emit(Opcode::plus);
    b.emit(Opcode::plus);
    b.emit(Opcode::plus);
    b.emit(Opcode::doubleRet);
    b.emit(Opcode::halt);
    // Inner: 1 + 2 + 3, with e pushed on and popped from the double stack.
    nested->entry = b.emit(Opcode::push, {e->index});
    b.emit(Opcode::doubleLoad);
    b.emit(Opcode::doubleRet);
    b.emit(Opcode::push, {1});
    b.emit(Opcode::push, {2});
    b.emit(Opcode::push, {3});
    b.emit(Opcode::plus);
    b.emit(Opcode::plus);
    b.emit(Opcode::halt);

    EXPECT_EQ(b.run(0), 66);
    EXPECT_EQ(b.context->doubleResult, 1.5);
    // Without a suspended run a run starts at the bottom again.
    const int64_t index = b.program->execute(*b.context, nested->entry);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(b.program->intStack[1], 6);
}

}  // namespace
