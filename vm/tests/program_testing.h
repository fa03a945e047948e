// A Program over the hand-built system of the model tests, with a state and a context to
// run on, and small helpers to write code: every instruction gets the position
// (address, address + 1), so errors show which instruction raised them.
#pragma once

#include "model/tests/system_fixture.h"

#include "model/discrete_state.h"
#include "model/evaluation_context.h"
#include "model/system.h"
#include "model/variable.h"
#include "vm/program.h"

#include <bit>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace vm_testing {

inline QORL::position_t positionOf(uint32_t address)
{
    return QORL::position_t(address, address + 1);
}

// extend may add variables to the system before the state is made.
struct ProgramBench
{
    model_testing::HandBuiltSystem h;
    std::shared_ptr<Program> program;
    std::unique_ptr<DiscreteState> state;
    std::unique_ptr<EvaluationContext> context;

    explicit ProgramBench(const std::function<void(System&)>& extend = {}) : h(model_testing::buildHandBuiltSystem())
    {
        if (extend) {
            extend(*h.system);
        }
        program = std::make_shared<Program>(h.system);
        state = std::make_unique<DiscreteState>(*h.system);
        context = std::make_unique<EvaluationContext>(state.get(), nullptr);
    }

    // Emits one instruction at the end of the code, positioned at its address, as written:
    // the window is emptied first, so the peephole optimiser finds nothing to rewrite.
    uint32_t emit(Opcode opcode, std::initializer_list<int32_t> arguments = {})
    {
        const auto address = static_cast<uint32_t>(program->label());
        const std::vector<int32_t> a(arguments);
        switch (a.size()) {
        case 0: program->emit0(positionOf(address), opcode); break;
        case 1: program->emit1(positionOf(address), opcode, a[0]); break;
        case 2: program->emit2(positionOf(address), opcode, a[0], a[1]); break;
        default: program->emit3(positionOf(address), opcode, a[0], a[1], a[2]); break;
        }
        return address;
    }

    // Emits doublePush of the value: its bit pattern, low word first.
    uint32_t pushDouble(double value)
    {
        const auto bits = std::bit_cast<uint64_t>(value);
        return emit(Opcode::doublePush, {static_cast<int32_t>(static_cast<uint32_t>(bits)),
                                         static_cast<int32_t>(static_cast<uint32_t>(bits >> 32))});
    }

    // Runs from entry and returns the int result.
    int32_t run(uint32_t entry = 0)
    {
        return program->intStack[static_cast<size_t>(program->execute(*context, entry))];
    }

    // The int stack from the bottom up to the index a run returned.
    std::vector<int32_t> stackUpTo(int64_t index) const
    {
        return {program->intStack.begin(), program->intStack.begin() + index + 1};
    }
};

// A variable of Base's behaviour and another class: it stamps the kind Other, as a subclass of
// a listed class must, so that the machine's shortcuts take its virtual calls.
template <class Base>
class Derived final : public Base
{
public:
    template <class... Arguments>
    explicit Derived(Arguments&&... arguments) : Base(std::forward<Arguments>(arguments)...)
    {
        this->kind = ExpressionKind::Other;
    }
};

// Puts fresh in the place of the system's variable at index, kept alive in keep; answers index.
inline int32_t standIn(System& s, int32_t index, std::shared_ptr<Variable> fresh,
                       std::vector<std::shared_ptr<Variable>>& keep)
{
    fresh->index = index;
    s.compilerLayout().variables.replace(static_cast<size_t>(index), fresh.get());
    keep.push_back(std::move(fresh));
    return index;
}

}  // namespace vm_testing
