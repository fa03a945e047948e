// The fused shapes: each sequence is recognised where it starts, runs as one step with the
// value and the count of the instructions it stands for (straight code: the count is the
// instructions written before halt, plus the 1 the count starts at), and stops at the same
// instruction as those instructions would; the table of shapes follows every change of the
// code (patched words, code cut back and written anew).
#include "program_testing.h"

#include "model/exceptions.h"
#include "model/variable.h"
#include "vm/internal/fused_shapes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

using vm_internal::FusedShape;
using vm_testing::positionOf;
using vm_testing::ProgramBench;

// Set by the system extension: a base initialised before ProgramBench runs it.
struct ShapeVariables
{
    Variable* v = nullptr;
    Variable* k = nullptr;
    int32_t a = 0;
};

// v [0, 10] and a[0..3] [0, 9] state integers, k [0, 10] an own-valued local.
struct ShapeBench : ShapeVariables, ProgramBench
{
    ShapeBench()
        : ProgramBench([this](System& s) {
              v = s.makeStateVariable("v", 0, 10, 0, false).get();
              a = s.makeStateVariable("a[0]", 0, 9, 0, false)->index;
              for (int i = 1; i < 4; ++i) {
                  s.makeStateVariable("a[" + std::to_string(i) + "]", 0, 9, 0, false);
              }
              k = s.makeSystemMetaVariable("k", true, 0, 10, 0, false).get();
          })
    {
        set(v, 2);
        set(k, 1);
        for (int i = 0; i < 4; ++i) {
            set(cell(i), 5 + i);
        }
    }

    Variable* cell(int i) const { return h.system->variableAt(a + i); }
    int32_t value(Variable* variable) const { return variable->getValue(*context); }
    void set(Variable* variable, int32_t x) const { ASSERT_TRUE(variable->setValue(*context, x)); }
};

struct Instruction
{
    Opcode opcode;
    std::vector<int32_t> arguments;
};

// Writes the instructions, then halt; returns the address of each instruction.
std::vector<uint32_t> write(ShapeBench& b, const std::vector<Instruction>& code)
{
    std::vector<uint32_t> addresses;
    for (const Instruction& instruction : code) {
        const auto& x = instruction.arguments;
        switch (x.size()) {
        case 0: addresses.push_back(b.emit(instruction.opcode)); break;
        case 1: addresses.push_back(b.emit(instruction.opcode, {x[0]})); break;
        case 2: addresses.push_back(b.emit(instruction.opcode, {x[0], x[1]})); break;
        default: addresses.push_back(b.emit(instruction.opcode, {x[0], x[1], x[2]})); break;
        }
    }
    b.emit(Opcode::halt);
    return addresses;
}

FusedShape shapeAt(const ShapeBench& b, uint32_t address)
{
    return vm_internal::recogniseShape(b.program->code.data(), b.program->code.size(), address);
}

TEST(FusedShapesTest, EachShapeRunsAsItsInstructionsWithTheirCount)
{
    struct Case
    {
        const char* what;
        FusedShape shape;
        // Straight code over the bench (v = 2, k = 1, a = {5, 6, 7, 8}).
        std::vector<Instruction> (*code)(const ShapeBench&);
        int32_t result;
        // v and a[1] afterwards.
        int32_t v;
        int32_t a1;
    };
    using I = std::vector<Instruction>;
    const Case cases[] = {
        {"a[k]", FusedShape::cell,
         [](const ShapeBench& b) {
             return I{
                 {Opcode::push, {b.a}}, {Opcode::lid, {b.k->index}}, {Opcode::array, {4, 1, 0}}, {Opcode::load, {}}};
         },
         6, 2, 6},
        {"a[k + 2]", FusedShape::offsetCell,
         [](const ShapeBench& b) {
             return I{{Opcode::push, {b.a}}, {Opcode::lid, {b.k->index}}, {Opcode::push, {2}},
                      {Opcode::plus, {}},    {Opcode::array, {4, 1, 0}},  {Opcode::load, {}}};
         },
         8, 2, 6},
        {"a[k] = a[k + 1], its value", FusedShape::queueShift,
         [](const ShapeBench& b) {
             return I{{Opcode::push, {b.a}}, {Opcode::lid, {b.k->index}}, {Opcode::array, {4, 1, 0}},
                      {Opcode::push, {b.a}}, {Opcode::lid, {b.k->index}}, {Opcode::push, {1}},
                      {Opcode::plus, {}},    {Opcode::array, {4, 1, 0}},  {Opcode::assignN, {1}},
                      {Opcode::load, {}}};
         },
         7, 2, 7},
        {"a[k] = a[v - 2] as a statement", FusedShape::queueShiftStatement,
         [](const ShapeBench& b) {
             return I{{Opcode::push, {b.a}}, {Opcode::lid, {b.k->index}}, {Opcode::array, {4, 1, 0}},
                      {Opcode::push, {b.a}}, {Opcode::lid, {b.v->index}}, {Opcode::push, {-2}},
                      {Opcode::plus, {}},    {Opcode::array, {4, 1, 0}},  {Opcode::assignN, {1}},
                      {Opcode::pop, {}},     {Opcode::lid, {b.v->index}}};
         },
         2, 2, 5},
        {"v = k + 3, its value", FusedShape::offsetStore,
         [](const ShapeBench& b) {
             return I{{Opcode::push, {b.v->index}}, {Opcode::lid, {b.k->index}}, {Opcode::push, {3}},
                      {Opcode::plus, {}},           {Opcode::store, {}},         {Opcode::load, {}}};
         },
         4, 4, 6},
        {"v += 3", FusedShape::incrementStatement,
         [](const ShapeBench& b) {
             return I{{Opcode::push, {b.v->index}},
                      {Opcode::push, {3}},
                      {Opcode::increment, {}},
                      {Opcode::pop, {}},
                      {Opcode::lid, {b.v->index}}};
         },
         5, 5, 6},
        {"k++, its old value", FusedShape::postfixStep,
         [](const ShapeBench& b) {
             return I{{Opcode::lid, {b.k->index}},
                      {Opcode::push, {b.k->index}},
                      {Opcode::lid, {b.k->index}},
                      {Opcode::push, {1}},
                      {Opcode::plus, {}},
                      {Opcode::store, {}},
                      {Opcode::pop, {}}};
         },
         1, 2, 6},
        {"v = k - 1 kept, then dropped", FusedShape::postfixStepStatement,
         [](const ShapeBench& b) {
             return I{{Opcode::lid, {b.k->index}}, {Opcode::push, {b.v->index}},
                      {Opcode::lid, {b.k->index}}, {Opcode::push, {-1}},
                      {Opcode::plus, {}},          {Opcode::store, {}},
                      {Opcode::pop, {}},           {Opcode::pop, {}},
                      {Opcode::lid, {b.v->index}}};
         },
         0, 0, 6},
        {"v = 6 as a statement", FusedShape::storeStatement,
         [](const ShapeBench& b) {
             return I{{Opcode::push, {b.v->index}},
                      {Opcode::push, {6}},
                      {Opcode::store, {}},
                      {Opcode::pop, {}},
                      {Opcode::lid, {b.v->index}}};
         },
         6, 6, 6},
        {"a[1] = v as a statement", FusedShape::assignStatement,
         [](const ShapeBench& b) {
             return I{{Opcode::push, {b.a + 1}},
                      {Opcode::push, {b.v->index}},
                      {Opcode::assignN, {1}},
                      {Opcode::pop, {}},
                      {Opcode::lid, {b.a + 1}}};
         },
         2, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShapeBench b;
        const std::vector<Instruction> code = c.code(b);
        const std::vector<uint32_t> addresses = write(b, code);
        // store; pop and assignN; pop start at their store or assignN.
        uint32_t start = 0;
        if (c.shape == FusedShape::storeStatement || c.shape == FusedShape::assignStatement) {
            start = addresses[2];
        }
        EXPECT_EQ(shapeAt(b, start), c.shape);
        EXPECT_EQ(b.run(), c.result);
        if (Program::keepsRunCounts) {
            EXPECT_EQ(b.program->countedInstructions(), code.size() + 1);
        }
        EXPECT_EQ(b.value(b.v), c.v);
        EXPECT_EQ(b.value(b.cell(1)), c.a1);
    }
}

// The loop's test: the branch taken and the count of the instructions on its way.
TEST(FusedShapesTest, CompareJumpTakesTheBranchOfTheTest)
{
    struct Case
    {
        Opcode relation;
        bool rightIsVariable;
        int32_t right;
        bool holds;
    };
    // k is 1; a variable right operand is v (2).
    const Case cases[] = {{Opcode::lt, false, 1, false}, {Opcode::lt, false, 2, true}, {Opcode::le, false, 1, true},
                          {Opcode::le, false, 0, false}, {Opcode::eq, false, 1, true}, {Opcode::eq, true, 0, false},
                          {Opcode::lt, true, 0, true},   {Opcode::le, true, 0, true}};
    for (const Case& c : cases) {
        ShapeBench b;
        b.emit(Opcode::lid, {b.k->index});
        b.emit(c.rightIsVariable ? Opcode::lid : Opcode::push, {c.rightIsVariable ? b.v->index : c.right});
        b.emit(c.relation);
        const uint32_t jump = b.emit(Opcode::jmpz, {0});
        b.emit(Opcode::push, {10});
        b.emit(Opcode::halt);
        b.program->setWord(jump + 1, b.emit(Opcode::push, {20}));
        b.emit(Opcode::halt);
        EXPECT_EQ(shapeAt(b, 0), FusedShape::compareJump);
        EXPECT_EQ(b.run(), c.holds ? 10 : 20);
        if (Program::keepsRunCounts) {
            EXPECT_EQ(b.program->countedInstructions(), 6u);
        }
    }
}

// The errors of the instructions a shape stands for, at their own instructions; what came
// before them is written, as it would be.
TEST(FusedShapesTest, AShapeStopsAtTheInstructionThatFails)
{
    const auto failure = [](ShapeBench& b, uint32_t failing) {
        try {
            b.program->execute(*b.context, 0);
        } catch (const CannotEvaluateExpression& error) {
            EXPECT_EQ(error.getPosition(), positionOf(failing));
            return std::string(error.what());
        }
        return std::string("no error");
    };
    {
        // a[k] = a[k + 3] with k = 1: the source's index leaves the array.
        ShapeBench b;
        const std::vector<uint32_t> at = write(b, {{Opcode::push, {b.a}},
                                                   {Opcode::lid, {b.k->index}},
                                                   {Opcode::array, {4, 1, 0}},
                                                   {Opcode::push, {b.a}},
                                                   {Opcode::lid, {b.k->index}},
                                                   {Opcode::push, {3}},
                                                   {Opcode::plus, {}},
                                                   {Opcode::array, {4, 1, 0}},
                                                   {Opcode::assignN, {1}},
                                                   {Opcode::pop, {}}});
        EXPECT_EQ(shapeAt(b, 0), FusedShape::queueShiftStatement);
        EXPECT_EQ(failure(b, at[7]), "Index value 4 is out of range. Array range = 0..3");
    }
    {
        // v := k + 10 leaves v's range at the store.
        ShapeBench b;
        const std::vector<uint32_t> at = write(b, {{Opcode::push, {b.v->index}},
                                                   {Opcode::lid, {b.k->index}},
                                                   {Opcode::push, {10}},
                                                   {Opcode::plus, {}},
                                                   {Opcode::store, {}}});
        EXPECT_EQ(shapeAt(b, 0), FusedShape::offsetStore);
        EXPECT_EQ(failure(b, at[4]), "Assignment of value '11' to variable 'v' is out of range");
        EXPECT_EQ(b.value(b.v), 2);
    }
    {
        // k++ with k at its maximum: the store fails, k keeps its value.
        ShapeBench b;
        b.set(b.k, 10);
        const std::vector<uint32_t> at = write(b, {{Opcode::lid, {b.k->index}},
                                                   {Opcode::push, {b.k->index}},
                                                   {Opcode::lid, {b.k->index}},
                                                   {Opcode::push, {1}},
                                                   {Opcode::plus, {}},
                                                   {Opcode::store, {}},
                                                   {Opcode::pop, {}}});
        EXPECT_EQ(shapeAt(b, 0), FusedShape::postfixStep);
        EXPECT_EQ(failure(b, at[5]), "Assignment of value '11' to variable 'k' is out of range");
        EXPECT_EQ(b.value(b.k), 10);
    }
}

// A run after the code changed sees the code as it is: a patched word, and code cut back
// and written anew as compile-time evaluation does.
TEST(FusedShapesTest, TheTableFollowsChangesOfTheCode)
{
    ShapeBench b;
    const std::vector<uint32_t> at = write(b, {{Opcode::push, {b.v->index}},
                                               {Opcode::lid, {b.k->index}},
                                               {Opcode::push, {3}},
                                               {Opcode::plus, {}},
                                               {Opcode::store, {}}});
    EXPECT_EQ(b.run(), b.v->index);
    EXPECT_EQ(b.value(b.v), 4);

    // v := k - 3 no longer fuses; with k = 5 it gives 2.
    b.program->setOpcode(at[3], Opcode::minus);
    b.set(b.k, 5);
    EXPECT_EQ(shapeAt(b, 0), FusedShape::none);
    b.run();
    EXPECT_EQ(b.value(b.v), 2);

    // And back, through the word.
    b.program->setWord(at[3], static_cast<int32_t>(Opcode::plus));
    b.run();
    EXPECT_EQ(b.value(b.v), 8);

    // Written after a mark, run, cut back and written anew, as compile-time evaluation does:
    // v := k + 1 fused, then v := k * 2 at the same place. The nops put the shape's start
    // more than its reach before the end of the code.
    for (const auto& [operation, expected] : {std::pair{Opcode::plus, 6}, std::pair{Opcode::mult, 10}}) {
        const int32_t mark = b.program->mark();
        b.emit(Opcode::push, {b.v->index});
        b.emit(Opcode::lid, {b.k->index});
        b.emit(Opcode::push, {operation == Opcode::mult ? 2 : 1});
        b.emit(operation);
        b.emit(Opcode::store);
        for (uint32_t i = 0; i < vm_internal::fusedReach; ++i) {
            b.emit(Opcode::nop);
        }
        b.emit(Opcode::halt);
        EXPECT_EQ(shapeAt(b, static_cast<uint32_t>(mark)),
                  operation == Opcode::plus ? FusedShape::offsetStore : FusedShape::none);
        b.run(static_cast<uint32_t>(mark));
        EXPECT_EQ(b.value(b.v), expected);
        b.program->rollback(static_cast<uint32_t>(mark));
    }
}

}  // namespace
