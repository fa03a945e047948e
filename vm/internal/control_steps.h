// The steps of control flow, calls and library calls (vm/internal/run.h). A jump counts
// itself before it moves the program counter, so that the instruction limit stops the run at
// the jump. A call's frame: the return address below the caller's frame index, which is the
// callee's top when it starts; `fp` is the stack index of that top's slot.
#pragma once

#include "model/variable.h"
#include "vm/ffi_function.h"
#include "vm/internal/run.h"

#include <cstddef>
#include <cstdint>

namespace vm_internal {

template <>
[[gnu::always_inline]] inline Flow step<Opcode::jmp>(Run& run)
{
    if (!run.count()) [[unlikely]] {
        return Flow::limitReached;
    }
    run.pc = run.memory.codeBase + run.word(1);
    return Flow::moved;
}

// Jumps when the top is 0, which is dropped either way.
template <>
[[gnu::always_inline]] inline Flow step<Opcode::jmpz>(Run& run)
{
    const int32_t tested = run.top;
    run.pop();
    if (!run.count()) [[unlikely]] {
        return Flow::limitReached;
    }
    run.pc = tested == 0 ? run.memory.codeBase + run.word(1) : run.pc + 2;
    return Flow::moved;
}

template <>
[[gnu::always_inline]] inline Flow step<Opcode::halt>(Run&)
{
    return Flow::halted;
}

// Calls the function whose variable is on top (its value is the entry).
template <>
[[gnu::always_inline]] inline Flow step<Opcode::call>(Run& run)
{
    Variable* function = run.variable(run.top);
    int32_t target;
    // A function's entry is a constant: its value is read without the call.
    if (isExactly<ConstantVariable>(*function)) {
        target = function->initial;
    } else {
        run.callOut([&]() __attribute__((always_inline)) { target = function->getValue(run.context); });
    }
    // The callee may push as much as all the code pushes; recursion must find that room.
    run.makeRoom(run.program.intPushCount + 2, run.program.doublePushCount);
    run.top = static_cast<int32_t>(run.here() + 1);
    run.push(static_cast<int32_t>(run.memory.fp));
    run.memory.fp = static_cast<uint64_t>(run.sp - run.memory.stack);
    if (!run.count()) [[unlikely]] {
        return Flow::limitReached;
    }
    assert(static_cast<uint32_t>(target) < run.program.code.size());
    run.pc = run.memory.codeBase + target;
    return Flow::moved;
}

// Back to the caller with the callee's top, the caller's frame restored.
template <>
[[gnu::always_inline]] inline Flow step<Opcode::return_>(Run& run)
{
    int32_t* const stack = run.memory.stack;
    *run.sp = run.top;
    const uint64_t frame = run.memory.fp;
    assert(frame >= 2 && stack + frame <= run.sp);
    const int32_t returnAddress = stack[frame - 1];
    run.memory.fp = static_cast<uint32_t>(stack[frame]);
    run.sp = stack + frame - 2;
    run.top = *run.sp;
    if (!run.count()) [[unlikely]] {
        return Flow::limitReached;
    }
    run.pc = run.memory.codeBase + returnAddress;
    return Flow::moved;
}

// The function's arguments and results travel through variables; only its id is on the
// stack.
template <>
[[gnu::always_inline]] inline Flow step<Opcode::ecall>(Run& run)
{
    Variable* function = run.variable(run.top);
    run.pop();
    const QORL::position_t* where = run.where();
    run.callOut([&]() __attribute__((always_inline)) {
        const auto index = static_cast<size_t>(function->getValue(run.context));
        assert(index < run.program.externalFunctions.size());
        run.program.externalFunctions[index]->call(run.context, *run.memory.system, where);
    });
    return Flow::next;
}

template <>
[[gnu::always_inline]] inline Flow step<Opcode::doubleRet>(Run& run)
{
    run.context.doubleResult = run.popDouble();
    return Flow::next;
}

template <>
[[gnu::always_inline]] inline Flow step<Opcode::nop>(Run&)
{
    return Flow::next;
}

}  // namespace vm_internal
