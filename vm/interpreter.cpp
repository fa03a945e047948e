// The interpreter: threaded code over a table of handler addresses (computed goto). Each
// opcode's label runs the opcode's step (vm/internal/*_steps.h, one header a family), counts
// the instruction and jumps straight to the label of the next opcode; there is no central loop
// and no check of the opcode or of the stacks' bounds (the emitters size the stacks). Every
// step is inlined here, so that the run's registers (the program counter, the stack pointer,
// the int top, the count) stay registers; vm/internal/run.h says what a step sees.
#include "vm/program.h"

#include "model/evaluation_context.h"
#include "model/exceptions.h"
#include "vm/internal/clock_steps.h"
#include "vm/internal/control_steps.h"
#include "vm/internal/double_steps.h"
#include "vm/internal/dynamic_steps.h"
#include "vm/internal/fused_shapes.h"
#include "vm/internal/integer_steps.h"
#include "vm/internal/plain_context.h"
#include "vm/internal/random_steps.h"
#include "vm/internal/run.h"
#include "vm/internal/variable_steps.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

namespace {

// Run-time growth (deep recursion, nested runs) stops here: 16 MB per stack.
constexpr uint64_t maxIntStack = uint64_t{1} << 22;
constexpr uint64_t maxDoubleStack = uint64_t{1} << 21;

const char* const instructionLimitMessage = "Instructions limit (4B) reached, infinite loop?";
const char* const stackOverflow = "Stack overflow: function calls nested too deeply";

}  // namespace

// Keeps the bases for nested runs as they were before this run, whichever way it ends.
struct Program::RunScope
{
    Program& program;
    uint64_t intBase;
    uint64_t doubleBase;

    explicit RunScope(Program& program)
        : program(program), intBase(program.nestedIntBase), doubleBase(program.nestedDoubleBase)
    {
    }
    ~RunScope()
    {
        program.nestedIntBase = intBase;
        program.nestedDoubleBase = doubleBase;
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;
};

void Program::makeRunRoom(uint64_t intSize, uint64_t doubleSize, QORL::position_t position)
{
    if (intSize > maxIntStack || doubleSize > maxDoubleStack) {
        throw CannotEvaluateExpression(stackOverflow, position);
    }
    if (intSize > intStackSize) {
        resizeIntStack(std::min(maxIntStack, std::max(intSize, 2 * intStackSize)));
    }
    if (doubleSize > doubleStackSize) {
        resizeDoubleStack(std::min(maxDoubleStack, std::max(doubleSize, 2 * doubleStackSize)));
    }
    assert(intStackSize >= intSize && doubleStackSize >= doubleSize);
}

int64_t Program::execute(EvaluationContext& context, uint32_t entry)
{
    return execute(context, entry, vm_internal::readsStateItself(context));
}

int64_t Program::execute(EvaluationContext& context, uint32_t entry, bool plainContext)
{
    using vm_internal::Flow;
#define TOLMAR_VM_HANDLER(name, text, operands, family) &&op_##name,
    static const void* const handlers[] = {TOLMAR_VM_OPCODES(TOLMAR_VM_HANDLER)};
#undef TOLMAR_VM_HANDLER
    static_assert(sizeof(handlers) / sizeof(handlers[0]) == opcodeCount);
    assert(entry < code.size());
    assert(plainContext == vm_internal::readsStateItself(context));
    assert(intStack.size() == intStackSize && doubleStack.size() == doubleStackSize);

    RunScope scope(*this);
    const uint64_t intBase = nestedIntBase;
    const uint64_t doubleBase = nestedDoubleBase;
    // A run from the bottom always fits (the emitters keep the stacks above the push
    // counts); a nested run starts higher and may need more.
    if (intBase + intPushCount > intStackSize || doubleBase + doublePushCount > doubleStackSize) [[unlikely]] {
        makeRunRoom(intBase + intPushCount, doubleBase + doublePushCount, positions[entry]);
    }

    if (shapeDistance == 0) [[unlikely]] {
        recogniseShapes();
    }
    // What the steps touch rarely is kept in memory (its address escapes), so that the
    // registers that survive calls go to the program counter, the stack pointer, the top and
    // the count.
    vm_internal::RunMemory cold{.system = system.get(),
                                .staticVariables = system->layout().variables.size(),
                                .plainState = plainContext ? context.discrete : nullptr,
                                .codeBase = code.data(),
                                .shapeDistance = shapeDistance,
                                .stack = intStack.data(),
                                .doubles = doubleStack.data(),
                                .dsp = doubleStack.data() + doubleBase,
                                .fp = intBase,
                                .checkpoint = vm_internal::pollStride};
    asm volatile("" : : "r"(&cold) : "memory");
    uintptr_t shapeBytes = cold.shapeDistance;
    const int32_t* pc = cold.codeBase + entry;
    int32_t* sp = cold.stack + intBase;
    int32_t top = 0;
    // The counter starts at 1 and is kept as the distance to the next checkpoint, so that
    // counting an instruction is one decrement and its test.
    uint32_t untilCheckpoint = vm_internal::pollStride - 1;
    vm_internal::Run run{{*this, cold, pc, sp, top, untilCheckpoint}, context, shapeBytes};

#define DISPATCH() goto* handlers[*pc]
    // A label per opcode: its step, then on to where the step says. The formatter would write
    // the label as "op_##name :".
    // clang-format off
#define TOLMAR_VM_LABEL(name, text, operands, family)            \
    op_##name:                                                   \
    switch (vm_internal::step<Opcode::name>(run)) {              \
    case Flow::next:                                             \
        if (!run.count()) [[unlikely]] {                         \
            goto limitReached;                                   \
        }                                                        \
        pc += 1 + argumentWords[static_cast<int>(Opcode::name)]; \
        DISPATCH();                                              \
    case Flow::moved: DISPATCH();                                \
    case Flow::limitReached: goto limitReached;                  \
    case Flow::halted: goto halted;                              \
    }
    // clang-format on
    DISPATCH();
    TOLMAR_VM_OPCODES(TOLMAR_VM_LABEL)
#undef TOLMAR_VM_LABEL
#undef DISPATCH

halted:
    *sp = top;
    if constexpr (keepsRunCounts) {
        lastRunCount = cold.checkpoint - untilCheckpoint;
    }
    doubleTop = cold.dsp;
    return sp - cold.stack;

limitReached:
    vm_internal::fail(*this, static_cast<size_t>(pc - cold.codeBase), instructionLimitMessage);
}
