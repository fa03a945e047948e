// The formulas read back from blocks of code reach a variable without its calls only where its
// kind names its exact class: a block over each kind the system's factories make (integer,
// packed boolean, constant, location test, a write of an own-valued meta variable) reads as a
// formula that answers as the interpreter, and the same block over a derived class of that
// kind (the same behaviour, through its calls; its kind Other) stays with the interpreter.
#include "program_testing.h"

#include "model/location.h"
#include "model/program_expression.h"
#include "model/system.h"
#include "model/variable.h"
#include "vm/discrete_formula.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using vm_testing::ProgramBench;

using DerivedState = vm_testing::Derived<StateVariable>;
using DerivedBit = vm_testing::Derived<StateBitVariable>;
using DerivedConstant = vm_testing::Derived<ConstantVariable>;
using DerivedLocation = vm_testing::Derived<LocationVariable>;
using DerivedMeta = vm_testing::Derived<SystemMetaVariable>;
using vm_testing::standIn;

struct KindCase
{
    const char* what;
    // Makes the variable (a derived stand-in in its place when derived) and answers its index;
    // stand-ins are kept in keep.
    std::function<int32_t(System&, bool derived, std::vector<std::shared_ptr<Variable>>& keep)> make;
    // The block writes the variable (a frame write) rather than reading it.
    bool written;
};

const std::vector<KindCase>& kindCases()
{
    static const std::vector<KindCase> cases = {
        {"integer",
         [](System& s, bool derived, std::vector<std::shared_ptr<Variable>>& keep) {
             const int32_t index = s.makeStateVariable("i", -5, 9, 7, false)->index;
             if (!derived) return index;
             const auto& old = static_cast<const StateVariable&>(*s.layout().variables[static_cast<size_t>(index)]);
             return standIn(s, index, std::make_shared<DerivedState>(old.name, old.min, old.max, old.initial, old.slot),
                            keep);
         },
         false},
        {"packed boolean",
         [](System& s, bool derived, std::vector<std::shared_ptr<Variable>>& keep) {
             const int32_t index = s.makeBoolArray("f", 0, {false, true})[1]->index;
             if (!derived) return index;
             const auto& old = static_cast<const StateBitVariable&>(*s.layout().variables[static_cast<size_t>(index)]);
             return standIn(s, index, std::make_shared<DerivedBit>(old.name, 1, 1, old.word), keep);
         },
         false},
        {"constant",
         [](System& s, bool derived, std::vector<std::shared_ptr<Variable>>& keep) {
             const int32_t index = s.makeConstantVariable(5, false)->index;
             if (!derived) return index;
             return standIn(s, index, std::make_shared<DerivedConstant>(5, false), keep);
         },
         false},
        {"location test",
         [](System& s, bool derived, std::vector<std::shared_ptr<Variable>>& keep) {
             Location* location = s.layout().processes[0]->locations[1];
             const int32_t index = s.makeLocationVariable(0, location, false)->index;
             if (!derived) return index;
             return standIn(s, index, std::make_shared<DerivedLocation>(0, location), keep);
         },
         false},
        {"own-valued meta write",
         [](System& s, bool derived, std::vector<std::shared_ptr<Variable>>& keep) {
             const int32_t index = s.makeSystemMetaVariable("r", true, 0, 9, 0, false)->index;
             if (!derived) return index;
             return standIn(s, index, std::make_shared<DerivedMeta>("r", true, 0, 9, 0), keep);
         },
         true},
    };
    return cases;
}

TEST(FormulaVariableKinds, OnlyTheTaggedExactClassesAreReadAsFormulas)
{
    for (const KindCase& c : kindCases()) {
        for (const bool derived : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (derived ? ", derived class" : ", factory's class"));
            std::vector<std::shared_ptr<Variable>> keep;
            int32_t index = -1;
            ProgramBench b([&](System& s) { index = c.make(s, derived, keep); });
            // A read: v + 1, the variable loaded from its address (lid would fold a constant
            // into the code). A write: r = 3, then the value 1.
            uint32_t entry;
            if (c.written) {
                entry = b.emit(Opcode::storeIPop, {index, 3});
                b.emit(Opcode::push, {1});
            } else {
                entry = b.emit(Opcode::push, {index});
                b.emit(Opcode::load);
                b.emit(Opcode::push, {1});
                b.emit(Opcode::plus);
            }
            b.emit(Opcode::halt);
            const auto block = std::make_shared<ProgramExpression>(b.program.get(), static_cast<int32_t>(entry),
                                                                   ExpressionAnalyser::indexrange_t(),
                                                                   ExpressionAnalyser::indexrange_t());
            // States on which each kind reads both ways.
            b.state->locations[0] = b.h.system->layout().processes[0]->locations[1];
            for (int32_t& value : b.state->intValues) {
                value = -1;
            }
            const std::unique_ptr<vm::DiscreteFormula> value = vm::DiscreteFormula::compileValue(*block);
            const std::unique_ptr<vm::DiscreteFormula> truth = vm::DiscreteFormula::compile(*block);
            if (derived) {
                EXPECT_EQ(value, nullptr);
                EXPECT_EQ(truth, nullptr);
            } else {
                ASSERT_NE(value, nullptr);
                // A frame write belongs to blocks read for their value only.
                EXPECT_EQ(truth == nullptr, c.written);
            }
            const int32_t interpreted = b.run(entry);
            if (value != nullptr) {
                if (c.written) {
                    static_cast<SystemMetaVariable&>(*b.h.system->layout().variables[static_cast<size_t>(index)])
                        .value = 0;
                }
                int32_t out = 0;
                ASSERT_TRUE(value->tryValue(*b.state, out));
                EXPECT_EQ(out, interpreted);
                if (c.written) {
                    EXPECT_EQ(
                        static_cast<SystemMetaVariable&>(*b.h.system->layout().variables[static_cast<size_t>(index)])
                            .value,
                        3);
                }
            }
            if (truth != nullptr) {
                EXPECT_EQ(truth->holds(*b.state), interpreted != 0);
            }
        }
    }
}

// A failing evaluation leaves no trace on the next one, of the same formula or another: the
// failure belongs to one evaluation.
TEST(FormulaVariableKinds, AFailureBelongsToItsOwnEvaluation)
{
    int32_t index = -1;
    ProgramBench b([&](System& s) { index = s.makeStateVariable("i", -5, 9, 0, false)->index; });
    // 10 / i, and i + 1.
    const uint32_t divide = b.emit(Opcode::push, {10});
    b.emit(Opcode::lid, {index});
    b.emit(Opcode::div);
    b.emit(Opcode::halt);
    const uint32_t add = b.emit(Opcode::lid, {index});
    b.emit(Opcode::push, {1});
    b.emit(Opcode::plus);
    b.emit(Opcode::halt);
    const auto blockAt = [&b](uint32_t entry) {
        return std::make_shared<ProgramExpression>(b.program.get(), static_cast<int32_t>(entry),
                                                   ExpressionAnalyser::indexrange_t(),
                                                   ExpressionAnalyser::indexrange_t());
    };
    const auto divideBlock = blockAt(divide);
    const auto addBlock = blockAt(add);
    const std::unique_ptr<vm::DiscreteFormula> quotient = vm::DiscreteFormula::compileValue(*divideBlock);
    const std::unique_ptr<vm::DiscreteFormula> sum = vm::DiscreteFormula::compileValue(*addBlock);
    ASSERT_NE(quotient, nullptr);
    ASSERT_NE(sum, nullptr);
    const uint32_t slot =
        static_cast<const StateVariable&>(*b.h.system->layout().variables[static_cast<size_t>(index)]).slot;
    for (const int32_t i : {0, 2, 0, 0, -5, 0, 3}) {
        b.state->intValues[slot] = i;
        int32_t out = 99;
        EXPECT_EQ(quotient->tryValue(*b.state, out), i != 0) << i;
        if (i != 0) {
            EXPECT_EQ(out, 10 / i);
        }
        ASSERT_TRUE(sum->tryValue(*b.state, out)) << i;
        EXPECT_EQ(out, i + 1);
    }
}

}  // namespace
