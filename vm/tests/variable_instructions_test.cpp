// Variable and array instructions on a block of three state variables a [0, 10],
// b [0, 1], c [0, 10] and a second block d1..d3 [0, 10], plus double variables: reads,
// range-checked writes that stop at the refused one, copies and comparisons of blocks,
// array addressing with the model's own index range, and process locations.
#include "program_testing.h"

#include "model/exceptions.h"
#include "model/location.h"
#include "model/variable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vm_testing::positionOf;
using vm_testing::ProgramBench;

// Set by the system extension: a base initialised before ProgramBench runs it.
struct BlockVariables
{
    Variable* a = nullptr;
    Variable* b = nullptr;
    Variable* c = nullptr;
    Variable* d1 = nullptr;
    Variable* d2 = nullptr;
    Variable* d3 = nullptr;
    Variable* e = nullptr;
    Variable* f = nullptr;
};

// The order of the bases matters. With ProgramBench first, its constructor would fill the pointers
// through the lambda and the nullptr initialisers of BlockVariables would then wipe them out.
struct Blocks : BlockVariables, ProgramBench
{
    Blocks()
        : ProgramBench([this](System& s) {
              // The block instructions take one index and go on to its neighbours, so the tests
              // need a, b, c created one after the other, and likewise d1 to d3. The narrow range
              // of b puts a refusal in the middle of the first block.
              a = s.makeStateVariable("a", 0, 10, 0, false).get();
              b = s.makeStateVariable("b", 0, 1, 0, false).get();
              c = s.makeStateVariable("c", 0, 10, 0, false).get();
              d1 = s.makeStateVariable("d1", 0, 10, 0, false).get();
              d2 = s.makeStateVariable("d2", 0, 10, 0, false).get();
              d3 = s.makeStateVariable("d3", 0, 10, 0, false).get();
              // Created side by side as well: doubleLoadN and doubleStoreN with a count of 2 start
              // at e and reach f.
              e = s.makeFPVariable("e", false, 0.0).get();
              f = s.makeFPVariable("f", false, 0.0).get();
          })
    {
    }

    int32_t value(Variable* v) { return v->getValue(*context); }
    double doubleValue(Variable* v) { return v->getDoubleValue(*context, nullptr); }
    // A failed ASSERT_TRUE leaves only this helper, so a test whose setup value is refused is
    // marked as failed but still runs on.
    void set(Variable* v, int32_t x) { ASSERT_TRUE(v->setValue(*context, x)); }
    void setDouble(Variable* v, double x) { v->setDoubleValue(*context, nullptr, x); }

    // Runs from 0 and returns the message of the CannotEvaluateExpression raised at the
    // instruction at failing.
    std::string failure(uint32_t failing)
    {
        try {
            program->execute(*context, 0);
        } catch (const CannotEvaluateExpression& error) {
            EXPECT_EQ(error.getPosition(), positionOf(failing));
            return error.what();
        }
        // Reached only when the program ran to its end. The text equals none of the expected
        // messages, so a missing exception fails the caller's comparison.
        return "no error";
    }
};

// storeN takes its three values from the top of the stack and the first index from below them. The
// lowest value goes to a: a := 1 is accepted, b := 2 exceeds [0, 1], and c is never reached.
TEST(VariableInstructionsTest, StoreNStopsAtTheRefusedValueAndKeepsEarlierWrites)
{
    Blocks t;
    // 7 differs from the 3 that storeN would write, so the last check shows that c was left alone.
    t.set(t.c, 7);
    t.emit(Opcode::push, {t.a->index});
    t.emit(Opcode::push, {1});
    t.emit(Opcode::push, {2});
    t.emit(Opcode::push, {3});
    const uint32_t store = t.emit(Opcode::storeN, {3});
    t.emit(Opcode::halt);
    EXPECT_EQ(t.failure(store), "Assignment of value '2' to variable 'b' is out of range");
    EXPECT_EQ(t.value(t.a), 1);
    EXPECT_EQ(t.value(t.b), 0);
    EXPECT_EQ(t.value(t.c), 7);
}

TEST(VariableInstructionsTest, WritesLeaveTheFirstIndexAsAnLValue)
{
    Blocks t;
    t.emit(Opcode::push, {t.a->index});
    t.emit(Opcode::push, {4});
    t.emit(Opcode::store);  // a := 4, leaves a
    t.emit(Opcode::push, {1});
    t.emit(Opcode::push, {9});
    // No index is pushed for this instruction: it uses the one the store above left behind. That a
    // changes from 4 to 1 before 9 is refused for b shows that the index was still there.
    const uint32_t refused = t.emit(Opcode::storeN, {2});  // a, b := 1, 9
    t.emit(Opcode::halt);
    EXPECT_EQ(t.failure(refused), "Assignment of value '9' to variable 'b' is out of range");
    EXPECT_EQ(t.value(t.a), 1);

    Blocks u;
    u.emit(Opcode::push, {u.a->index});
    u.emit(Opcode::push, {4});
    u.emit(Opcode::store);
    u.emit(Opcode::push, {5});
    u.emit(Opcode::push, {1});
    u.emit(Opcode::push, {6});
    u.emit(Opcode::storeN, {3});                  // a, b, c := 5, 1, 6
    u.emit(Opcode::storeN, {0});                  // nothing
    u.emit(Opcode::storeI, {u.c->index, 8});      // c := 8, pushes c
    u.emit(Opcode::storeIPop, {u.d1->index, 3});  // d1 := 3
    u.emit(Opcode::halt);
    const int64_t index = u.program->execute(*u.context, 0);
    // The 0 at the bottom is the stack's entry below the program's first push. Above it, a's index
    // has served store and both storeN in turn, storeI added c's, and storeIPop added nothing.
    EXPECT_EQ(u.stackUpTo(index), (std::vector<int32_t>{0, u.a->index, u.c->index}));
    EXPECT_EQ(u.value(u.a), 5);
    EXPECT_EQ(u.value(u.b), 1);
    EXPECT_EQ(u.value(u.c), 8);
    EXPECT_EQ(u.value(u.d1), 3);

    Blocks w;
    const uint32_t refusedImmediate = w.emit(Opcode::storeIPop, {w.b->index, 2});
    w.emit(Opcode::halt);
    EXPECT_EQ(w.failure(refusedImmediate), "Assignment of value '2' to variable 'b' is out of range");
}

// The pushes in order: load gives 9 for c, loadN replaces a's index by 4, 1, 9 for a, b, c, and
// lid reads b from its operand without an index on the stack.
TEST(VariableInstructionsTest, ReadsPushValuesInIndexOrder)
{
    Blocks t;
    t.set(t.a, 4);
    t.set(t.b, 1);
    t.set(t.c, 9);
    t.emit(Opcode::push, {t.c->index});
    t.emit(Opcode::load);
    t.emit(Opcode::push, {t.a->index});
    t.emit(Opcode::loadN, {3});
    t.emit(Opcode::push, {-5});
    t.emit(Opcode::loadN, {0});  // only removes the index
    t.emit(Opcode::lid, {t.b->index});
    t.emit(Opcode::halt);
    const int64_t index = t.program->execute(*t.context, 0);
    EXPECT_EQ(t.stackUpTo(index), (std::vector<int32_t>{0, 9, 4, 1, 9, 1}));
}

// The target index is pushed before the source index, and only the target stays on the stack
// afterwards. In the second program a := 7 is done before d2's 2 is refused for b, so a keeps 7.
TEST(VariableInstructionsTest, AssignNCopiesABlockAndStopsAtARefusedValue)
{
    Blocks t;
    t.set(t.a, 4);
    t.set(t.b, 1);
    t.set(t.c, 9);
    t.emit(Opcode::push, {t.d1->index});
    t.emit(Opcode::push, {t.a->index});
    t.emit(Opcode::assignN, {3});
    t.emit(Opcode::halt);
    const int64_t index = t.program->execute(*t.context, 0);
    EXPECT_EQ(t.stackUpTo(index), (std::vector<int32_t>{0, t.d1->index}));
    EXPECT_EQ(t.value(t.d1), 4);
    EXPECT_EQ(t.value(t.d2), 1);
    EXPECT_EQ(t.value(t.d3), 9);

    Blocks u;
    u.set(u.d1, 7);
    u.set(u.d2, 2);
    u.emit(Opcode::push, {u.a->index});
    u.emit(Opcode::push, {u.d1->index});
    const uint32_t assign = u.emit(Opcode::assignN, {2});
    u.emit(Opcode::halt);
    EXPECT_EQ(u.failure(assign), "Assignment of value '2' to variable 'b' is out of range");
    EXPECT_EQ(u.value(u.a), 7);
}

// The range applies to the sum, not to the amount added: 4 + 3 = 7 fits a, while 0 + 2 = 2 exceeds
// b's upper bound of 1 and leaves b at 0.
TEST(VariableInstructionsTest, IncrementIsRangeChecked)
{
    Blocks t;
    t.set(t.a, 4);
    t.emit(Opcode::push, {t.a->index});
    t.emit(Opcode::push, {3});
    t.emit(Opcode::increment);
    t.emit(Opcode::push, {t.b->index});
    t.emit(Opcode::push, {2});
    const uint32_t refused = t.emit(Opcode::increment);
    t.emit(Opcode::halt);
    EXPECT_EQ(t.failure(refused), "Increment variable 'b' is out of range");
    EXPECT_EQ(t.value(t.a), 7);
    EXPECT_EQ(t.value(t.b), 0);
}

TEST(VariableInstructionsTest, CompareNComparesBlocksPairwise)
{
    struct Case
    {
        // The value given to d2, which is compared with b = 1. With 0 the blocks differ in their
        // second pair only, so n = 3 yields 0 while n = 1 stops before the difference and yields
        // 1.
        int32_t d2;
        int32_t n;
        int32_t equal;
    };
    for (const Case& c : std::vector<Case>{{1, 3, 1}, {0, 3, 0}, {0, 1, 1}}) {
        Blocks t;
        t.set(t.a, 4);
        t.set(t.b, 1);
        t.set(t.d1, 4);
        t.set(t.d2, c.d2);
        t.emit(Opcode::push, {t.a->index});
        t.emit(Opcode::push, {t.d1->index});
        t.emit(Opcode::compareN, {c.n});
        t.emit(Opcode::halt);
        const int64_t index = t.program->execute(*t.context, 0);
        EXPECT_EQ(t.stackUpTo(index), (std::vector<int32_t>{0, c.equal})) << c.d2 << " " << c.n;
    }
    // With n = 0 no variable is read: the indices need not exist.
    Blocks t;
    t.emit(Opcode::push, {-5});
    t.emit(Opcode::push, {-7});
    t.emit(Opcode::compareN, {0});
    t.emit(Opcode::halt);
    EXPECT_EQ(t.run(), 1);
}

TEST(VariableInstructionsTest, ArrayAddressesElementsAndReportsTheModelsIndexRange)
{
    Blocks t;
    t.emit(Opcode::push, {10});
    t.emit(Opcode::push, {2});
    // The operands are the length, the stride and the model's lowest index. Element 2 at stride 3
    // from base 10 lies at 10 + 2 * 3 = 16; no variable is read, so the base can be a plain
    // number.
    t.emit(Opcode::array, {4, 3, 0});
    t.emit(Opcode::halt);
    EXPECT_EQ(t.run(), 16);

    struct Case
    {
        // The index as it lies on the stack, counted from 0. The message adds the lowest index 2:
        // 4 is reported as 6 and -1 as 1, against the range 2..5 of four elements.
        int32_t index;
        const char* message;
    };
    for (const Case& c : std::vector<Case>{{4, "Index value 6 is out of range. Array range = 2..5"},
                                           {-1, "Index value 1 is out of range. Array range = 2..5"}}) {
        Blocks u;
        u.emit(Opcode::push, {u.a->index});
        u.emit(Opcode::push, {c.index});
        const uint32_t array = u.emit(Opcode::array, {4, 1, 2});
        u.emit(Opcode::halt);
        EXPECT_EQ(u.failure(array), c.message);
    }
}

// The plus between the two loads shows that the location's number is an ordinary integer on the
// stack: 3 is added to it before the inactive slot pushes its -1.
TEST(VariableInstructionsTest, LoadLPushesTheLocationNumberOrMinusOneForAnInactiveSlot)
{
    Blocks t;
    t.state->setLocation(0, t.h.bLocation);
    t.state->setLocation(1, nullptr);
    t.emit(Opcode::push, {3});
    t.emit(Opcode::loadL, {0});
    t.emit(Opcode::plus);
    t.emit(Opcode::loadL, {1});
    t.emit(Opcode::halt);
    const int64_t index = t.program->execute(*t.context, 0);
    EXPECT_EQ(t.stackUpTo(index), (std::vector<int32_t>{0, 3 + t.h.bLocation->number, -1}));
}

// Indices travel on the integer stack and values on the double stack. Each double write leaves its
// target index behind, as the integer writes do, which is what the final stack check counts.
TEST(VariableInstructionsTest, DoubleVariablesMoveThroughTheDoubleStack)
{
    Blocks u;
    u.setDouble(u.e, 2.5);
    u.setDouble(u.f, -1.25);
    u.emit(Opcode::push, {u.e->index});
    u.emit(Opcode::doubleLoadN, {2});  // 2.5, -1.25
    u.emit(Opcode::push, {u.f->index});
    u.emit(Opcode::doubleStore);  // f := -1.25, leaves f
    u.emit(Opcode::pop);
    u.emit(Opcode::push, {u.e->index});
    // Takes the 2.5 left under the -1.25 that the previous store removed, so the double stack is
    // empty again here.
    u.emit(Opcode::doubleStore);  // e := 2.5
    u.emit(Opcode::push, {u.h.d->index});
    u.emit(Opcode::push, {u.e->index});
    u.emit(Opcode::doubleAssignN, {1});  // d := e
    u.emit(Opcode::push, {u.f->index});
    u.emit(Opcode::doubleLoad);
    u.emit(Opcode::push, {u.e->index});
    u.emit(Opcode::doubleLoad);
    u.emit(Opcode::push, {u.e->index});
    // The values were pushed as f = -1.25, then e = 2.5, and the lower one goes to the first
    // variable, so e becomes -1.25 and f becomes 2.5. Both were read before either is written,
    // which makes the swap work.
    u.emit(Opcode::doubleStoreN, {2});  // e, f := f, e
    u.emit(Opcode::push, {u.b->index});
    // This 0.0 is not consumed by any later instruction and is the one value left on the double
    // stack at the end.
    u.emit(Opcode::doubleLoad);  // b as a double: 0
    u.emit(Opcode::push, {u.b->index});
    u.emit(Opcode::push, {u.a->index});
    u.emit(Opcode::doubleLoad);   // a as a double
    u.emit(Opcode::doubleStore);  // b := a, refused when a is 5: no error
    u.emit(Opcode::halt);
    // Setting a after the instructions are emitted is early enough, since doubleLoad reads the
    // variable when the program executes.
    u.set(u.a, 5);
    const int64_t index = u.program->execute(*u.context, 0);
    EXPECT_EQ(u.doubleValue(u.e), -1.25);
    EXPECT_EQ(u.doubleValue(u.f), 2.5);
    EXPECT_EQ(u.doubleValue(u.h.d), 2.5);
    EXPECT_EQ(u.value(u.b), 0);
    // The indices left by the store to e, by doubleAssignN to d, by doubleStoreN at e and by the
    // refused store to b; f's index was popped. A refused double store thus still leaves its
    // target.
    EXPECT_EQ(u.stackUpTo(index), (std::vector<int32_t>{0, u.e->index, u.h.d->index, u.e->index, u.b->index}));
    // doubleTop points one past the last value, so a difference of 1 means that just the 0.0 read
    // from b remains and the refused 5 was removed.
    EXPECT_EQ(u.program->doubleTop - u.program->doubleStack.data(), 1);
    EXPECT_EQ(u.program->doubleStack[0], 0.0);
}

}  // namespace
