// The steps of the dynamic-process instructions (vm/internal/run.h): concrete states only,
// where instances have slots. spawn hands its arguments to the model compiler, which may add
// code, grow the stacks and run code of the Program; DynamicEval evaluates an expression of a
// process, which may be code of this Program: both go through Run::callOut.
#pragma once

#include "model/concrete_state.h"
#include "model/exceptions.h"
#include "model/location.h"
#include "model/system.h"
#include "modeldoc/template.h"
#include "vm/internal/run.h"
#include "vm/internal/run_failures.h"
#include "vm/internal/variable_lookup.h"
#include "vm/program_compiler.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vm_internal {

// DynProcessIndex answers -1 when no instance matches; such an index must not reach the
// process lists.
[[noreturn, gnu::cold, gnu::noinline]] inline void failProcessIndex(const Program& program, size_t address,
                                                                    int32_t index)
{
    fail(program, address, "No process with index " + std::to_string(index));
}

inline bool isProcessIndex(const System& system, int32_t index) noexcept
{
    return static_cast<uint32_t>(index) < system.layout().processes.size() + system.dynamicParts().processes.size();
}

struct LiveInstance
{
    // -1 when there are no more live instances than the one asked for.
    int32_t slot;
    // Live instances met before it (all of them when slot is -1).
    int32_t count;
};

// Walks the live instances of the dynamic template in slot order (dynamic slots whose
// location is set and belongs to a process of the template) up to the one numbered
// wanted, counting from 0.
inline LiveInstance findLiveInstance(const System& system, const ConcreteState& state, int32_t templateNumber,
                                     uint64_t wanted) noexcept
{
    const size_t statics = system.layout().processes.size();
    const size_t end = std::min(statics + system.dynamicParts().processes.size(), state.locations.size());
    int32_t count = 0;
    for (size_t slot = statics; slot < end; ++slot) {
        const Location* location = state.locations[slot];
        if (location != nullptr && processEntry(system, location->processNumber).templateKey == templateNumber) {
            if (static_cast<uint64_t>(count) == wanted) {
                return {static_cast<int32_t>(slot), count};
            }
            ++count;
        }
    }
    return {-1, count};
}

// The n arguments (first deepest) and the template number on top give way to one value, 0, as
// every expression leaves its value.
template <>
[[gnu::always_inline]] inline Flow step<Opcode::spawn>(Run& run)
{
    if (run.context.getConcreteState() == nullptr) [[unlikely]] {
        run.failHere("Spawn is supported only in SMC");
    }
    if (run.program.compiler == nullptr) [[unlikely]] {
        throw Bug("Spawn without a model compiler");
    }
    const int32_t templateNumber = run.top;
    const uint32_t n =
        run.memory.system->dynamicParts().templates[static_cast<uint32_t>(templateNumber)]->parameters.getSize();
    const QORL::position_t position = *run.where();
    ProgramCompiler& modelCompiler = *run.program.compiler;
    assert(static_cast<size_t>(run.sp - run.memory.stack) >= n);
    const std::vector<int32_t> arguments(run.sp - n, run.sp);
    run.sp -= n;
    run.top = 0;
    run.callOut([&]() __attribute__((always_inline)) {
        modelCompiler.spawn(templateNumber, arguments, run.context, position);
    });
    return Flow::next;
}

template <>
[[gnu::always_inline]] inline Flow step<Opcode::exit>(Run& run)
{
    ConcreteState* state = run.context.getConcreteState();
    if (state == nullptr) [[unlikely]] {
        run.failHere("Exit is supported only in SMC");
    }
    if (!isProcessIndex(*run.memory.system, run.top)) [[unlikely]] {
        failProcessIndex(run.program, run.here(), run.top);
    }
    state->deactivateProcess(static_cast<uint32_t>(run.top));
    run.top = 0;
    return Flow::next;
}

template <>
[[gnu::always_inline]] inline Flow step<Opcode::NumOf>(Run& run)
{
    const ConcreteState* state = run.context.getConcreteState();
    if (state == nullptr) [[unlikely]] {
        run.failHere("NumOf is supported only in SMC");
    }
    run.top = findLiveInstance(*run.memory.system, *state, run.top, std::numeric_limits<uint64_t>::max()).count;
    return Flow::next;
}

// The expression numbered below the top of the process on top.
template <>
[[gnu::always_inline]] inline Flow step<Opcode::DynamicEval>(Run& run)
{
    if (run.context.getConcreteState() == nullptr) [[unlikely]] {
        run.failHere(dynamicOnlySmcMessage);
    }
    const int32_t process = run.top;
    const int32_t number = run.popBelow();
    if (!isProcessIndex(*run.memory.system, process)) [[unlikely]] {
        failProcessIndex(run.program, run.here(), process);
    }
    Expression& expression =
        *processEntry(*run.memory.system, process).templateExpressions[static_cast<uint32_t>(number)];
    int32_t value;
    run.callOut([&]() __attribute__((always_inline)) { value = expression.evaluate(run.context); });
    run.top = value;
    return Flow::next;
}

// The slot of the k-th live instance (k below the top) of the template on top; -1 for none.
template <>
[[gnu::always_inline]] inline Flow step<Opcode::DynProcessIndex>(Run& run)
{
    const ConcreteState* state = run.context.getConcreteState();
    if (state == nullptr) [[unlikely]] {
        run.failHere(dynamicOnlySmcMessage);
    }
    const int32_t templateNumber = run.top;
    const int32_t k = run.popBelow();
    run.top = k < 0 ? -1 : findLiveInstance(*run.memory.system, *state, templateNumber, static_cast<uint64_t>(k)).slot;
    return Flow::next;
}

}  // namespace vm_internal
