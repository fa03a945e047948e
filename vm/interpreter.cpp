// The interpreter: threaded code over a table of handler addresses (computed goto). Each
// handler does its work, counts itself and jumps straight to the handler of the next
// opcode; there is no central loop and no check of the opcode or of the stacks' bounds
// (the emitters size the stacks). The int top lives in the local `top`; the stack memory
// holds the elements below it (the slot at `sp` is stale until a push or halt writes it).
//
// Handlers that call out (variables, the context, spawn's model compiler, DynamicEval's
// expressions) may start a nested run of this same Program, and spawn may emit code and
// grow the stacks: around every such call the run keeps its positions as indices,
// publishes its tops so that the nested run starts above them, and re-derives its
// pointers afterwards.
#include "vm/program.h"

#include "base/expensive_assert.h"
#include "model/concrete_state.h"
#include "model/evaluation_context.h"
#include "model/exceptions.h"
#include "model/int_arithmetic.h"
#include "model/location.h"
#include "model/system.h"
#include "model/variable.h"
#include "modeldoc/template.h"
#include "vm/ffi_function.h"
#include "vm/internal/direct_access.h"
#include "vm/internal/fused_handlers.h"
#include "vm/internal/fused_shapes.h"
#include "vm/internal/plain_context.h"
#include "vm/internal/run_errors.h"
#include "vm/internal/run_failures.h"
#include "vm/internal/variable_lookup.h"
#include "vm/internal/whole_exponent.h"
#include "vm/program_compiler.h"
#include "zones/work_watch.h"

#include <bit>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// Reached by the 4294967293rd counted instruction of a run (the counter starts at 1).
constexpr uint32_t instructionLimit = 0xFFFFFFFFu;
// A run polls the thread's work watch every this many counted instructions (some
// milliseconds of work, against which a poll is nothing), so that a loop that runs until the
// limit reports progress and hears an interrupt. The poll shares the limit's one comparison.
constexpr uint32_t pollStride = uint32_t{1} << 22;
// Run-time growth (deep recursion, nested runs) stops here: 16 MB per stack.
constexpr uint64_t maxIntStack = uint64_t{1} << 22;
constexpr uint64_t maxDoubleStack = uint64_t{1} << 21;

const char* const instructionLimitMessage = "Instructions limit (4B) reached, infinite loop?";
const char* const divisionByZero = "Division by zero";
const char* const leftShiftNegative = "Left shift count is negative";
const char* const rightShiftNegative = "Right shift count is negative";
const char* const assertionFailure = "Assertion failure";
const char* const stackOverflow = "Stack overflow: function calls nested too deeply";
const char* const symbolicRandom = "Cannot call random() when doing symbolic model checking";
const char* const infiniteArgument = "Argument should not be infinite";
const char* const zeroArgument = "Argument should not be zero";
const char* const spawnOnlySmc = "Spawn is supported only in SMC";
const char* const exitOnlySmc = "Exit is supported only in SMC";
const char* const numOfOnlySmc = "NumOf is supported only in SMC";

using vm_internal::fail;
using vm_internal::failAssignment;
using vm_internal::failIncrement;
using vm_internal::failIndex;
using vm_internal::inRange;
using vm_internal::ownValued;
using vm_internal::stateInteger;
using vm_internal::variableAt;

// Truncating division with the one unrepresentable quotient defined: INT32_MIN / -1 wraps
// to INT32_MIN and its remainder is 0 (the hardware would trap).
int32_t divide(int32_t a, int32_t b) noexcept
{
    return b == -1 ? wrappingNegate(a) : a / b;
}

int32_t remainder(int32_t a, int32_t b) noexcept
{
    return b == -1 ? 0 : a % b;
}

// Magnitudes up to 2^-52 count as zero divisors: such quotients are overflow in disguise.
constexpr double smallestDivisor = 2.220446049250313e-16;
constexpr double smallestNormal = 2.2250738585072014e-308;

// A raised to n by repeated squaring, in this fixed order of multiplications. The magnitude
// of n is taken unsigned: -2147483648 has none in int32.
double powerByInt(double a, int32_t n) noexcept
{
    double r = 1.0;
    double p = a;
    uint32_t m = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    while (m != 0) {
        if ((m & 1u) != 0) {
            r = r * p;
        }
        m >>= 1;
        if (m != 0) {
            p = p * p;
        }
    }
    return n < 0 ? 1.0 / r : r;
}

int32_t classify(double a) noexcept
{
    switch (std::fpclassify(a)) {
    case FP_NAN: return 0;
    case FP_INFINITE: return 1;
    case FP_ZERO: return 2;
    case FP_SUBNORMAL: return 3;
    default: return 4;
    }
}

// The fused shape of the instruction at pc, which the table holds for the code as it is
// (every change of a word goes through the members that make the table recognise it again).
[[gnu::always_inline]] inline vm_internal::FusedShape shapeAt([[maybe_unused]] const Program& program,
                                                              [[maybe_unused]] const vm_internal::RunMemory& memory,
                                                              uintptr_t shapeDistance, const int32_t* pc)
{
    TOLMAR_EXPENSIVE_ASSERT(shapeDistance == memory.shapeDistance);
    const vm_internal::FusedShape shape =
        *reinterpret_cast<const vm_internal::FusedShape*>(reinterpret_cast<uintptr_t>(pc) + shapeDistance);
    TOLMAR_EXPENSIVE_ASSERT(shape == vm_internal::recogniseShape(program.code.data(), program.code.size(),
                                                                 static_cast<size_t>(pc - memory.codeBase)));
    return shape;
}

// The double-bounded clock question of the instruction at address. A context that cannot
// answer it (a zone) refuses without a position: the refusal is placed at the instruction.
inline bool satisfiesDoubleAt(EvaluationContext& context, const Program& program, size_t address, uint32_t i,
                              uint32_t j, bool strict, double bound)
{
    try {
        return context.satisfiesDouble(i, j, strict, bound);
    } catch (SymbolicEvaluationError& refusal) {
        if (refusal.getPosition().isUnknown()) {
            refusal.setPosition(program.positions[address]);
        }
        throw;
    }
}

// The distributions refuse parameters for which a draw has no meaning with
// std::domain_error; the run stops with its text at the drawing instruction.
template <typename Draw>
double draw(const Program& program, size_t address, Draw&& drawing)
{
    try {
        return drawing();
    } catch (const std::domain_error& error) {
        fail(program, address, error.what());
    }
}

// DynProcessIndex answers -1 when no instance matches; such an index must not reach the
// process lists.
[[noreturn, gnu::cold, gnu::noinline]] void failProcessIndex(const Program& program, size_t address, int32_t index)
{
    fail(program, address, "No process with index " + std::to_string(index));
}

bool isProcessIndex(const System& system, int32_t index) noexcept
{
    return static_cast<uint32_t>(index) < system.processes.size() + system.dynamicProcesses.size();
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
LiveInstance findLiveInstance(const System& system, const ConcreteState& state, int32_t templateNumber,
                              uint64_t wanted) noexcept
{
    const size_t statics = system.processes.size();
    const size_t end = std::min(statics + system.dynamicProcesses.size(), state.locations.size());
    int32_t count = 0;
    for (size_t slot = statics; slot < end; ++slot) {
        const Location* location = state.locations[slot];
        if (location != nullptr &&
            vm_internal::processEntry(system, location->processNumber).templateKey == templateNumber) {
            if (static_cast<uint64_t>(count) == wanted) {
                return {static_cast<int32_t>(slot), count};
            }
            ++count;
        }
    }
    return {-1, count};
}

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
}

int64_t Program::execute(EvaluationContext& context, uint32_t entry)
{
    return execute(context, entry, vm_internal::readsStateItself(context));
}

int64_t Program::execute(EvaluationContext& context, uint32_t entry, bool plainContext)
{
#define TOLMAR_VM_HANDLER_ARITH(name) &&op_##name
#define TOLMAR_VM_HANDLER_VAR(name) &&op_##name
#define TOLMAR_VM_HANDLER_CTRL(name) &&op_##name
#define TOLMAR_VM_HANDLER_CLOCK(name) &&op_##name
#define TOLMAR_VM_HANDLER_DOUBLE(name) &&op_##name
#define TOLMAR_VM_HANDLER_RANDOM(name) &&op_##name
#define TOLMAR_VM_HANDLER_DYNAMIC(name) &&op_##name
#define TOLMAR_VM_HANDLER_EXTERNAL(name) &&op_##name
#define TOLMAR_VM_HANDLER(name, text, arguments, family) TOLMAR_VM_HANDLER_##family(name),
    static const void* const handlers[] = {TOLMAR_VM_OPCODES(TOLMAR_VM_HANDLER)};
    static_assert(sizeof(handlers) / sizeof(handlers[0]) == opcodeCount);

    RunScope scope(*this);
    const uint64_t intBase = nestedIntBase;
    const uint64_t doubleBase = nestedDoubleBase;
    // A run from the bottom always fits (the emitters keep the stacks above the push
    // counts); a nested run starts higher and may need more.
    if (intBase + intPushCount > intStackSize || doubleBase + doublePushCount > doubleStackSize) [[unlikely]] {
        makeRunRoom(intBase + intPushCount, doubleBase + doublePushCount, positions[entry]);
    }

    assert(entry < code.size());
    if (shapeDistance == 0) [[unlikely]] {
        recogniseShapes();
    }
    vm_internal::RunMemory cold{.system = system.get(),
                                .staticVariables = system->variables.size(),
                                .plainState = plainContext ? context.discrete : nullptr,
                                .codeBase = code.data(),
                                .shapeDistance = shapeDistance,
                                .stack = intStack.data(),
                                .doubles = doubleStack.data(),
                                .dsp = doubleStack.data() + doubleBase,
                                .fp = intBase,
                                .checkpoint = pollStride};
    asm volatile("" : : "r"(&cold) : "memory");
    // The table's distance in a local as well: read from `cold` after the store of a variable,
    // it would be read again.
    uintptr_t shapeBytes = cold.shapeDistance;
    DiscreteState* const& plainState = cold.plainState;
    const int32_t*& codeBase = cold.codeBase;
    int32_t*& stack = cold.stack;
    double*& doubles = cold.doubles;
    uint64_t& fp = cold.fp;
    uint32_t& checkpoint = cold.checkpoint;
    const int32_t* pc = codeBase + entry;
    int32_t* sp = stack + intBase;
    int32_t top = 0;
    double*& dsp = cold.dsp;
    // The counter starts at 1 and is kept as the distance to the next checkpoint, so that
    // counting an instruction is one decrement and its test.
    uint32_t untilCheckpoint = pollStride - 1;

#define DISPATCH() goto* handlers[*pc]
#define COUNT()                                                                                      \
    if (--untilCheckpoint == 0) [[unlikely]] {                                                       \
        if (checkpoint == instructionLimit) {                                                        \
            goto limitReached;                                                                       \
        }                                                                                            \
        const uint32_t following =                                                                   \
            checkpoint > instructionLimit - pollStride ? instructionLimit : checkpoint + pollStride; \
        untilCheckpoint = following - checkpoint;                                                    \
        checkpoint = following;                                                                      \
        dbm::pollWorkWatch();                                                                        \
    }
#define NEXT(length)    \
    do {                \
        COUNT();        \
        pc += (length); \
        DISPATCH();     \
    } while (false)
#define VARIABLE(index) variableAt(*cold.system, cold.staticVariables, (index))
#define HERE static_cast<size_t>(pc - codeBase)
#define SHAPE shapeAt(*this, cold, shapeBytes, pc)
// Most pushes and lids start no shape: one test of the table lets them by (a switch over every
// shape costs them a bounds test and an indirect jump).
#define SHAPED (SHAPE != vm_internal::FusedShape::none)
// A case of the shape at pc: its handler (a call on `run`) runs the whole sequence and the run
// goes on after it, or declines and the instruction runs alone.
#define FUSED_CASE(shape, handler)                                                                        \
    case vm_internal::FusedShape::shape:                                                                  \
        if (vm_internal::FusedRun run{*this, cold, pc, sp, top, untilCheckpoint}; vm_internal::handler) { \
            DISPATCH();                                                                                   \
        }                                                                                                 \
        break;
#define WHERE (&positions[HERE])
// Runs statement with the run's positions kept as indices and published as the bottom of
// any nested run, then re-derives the pointers from the (possibly moved) vectors and the
// shapes of code that the call changed (spawn emits code; a nested run may have recognised them
// already, so the distance is always read again).
#define CALL_OUT(statement)                                      \
    do {                                                         \
        const size_t pcAt = HERE;                                \
        const size_t spAt = static_cast<size_t>(sp - stack);     \
        const size_t dspAt = static_cast<size_t>(dsp - doubles); \
        nestedIntBase = spAt + 1;                                \
        nestedDoubleBase = dspAt;                                \
        statement;                                               \
        cold.staticVariables = cold.system->variables.size();    \
        codeBase = code.data();                                  \
        pc = codeBase + pcAt;                                    \
        if (shapeDistance == 0) [[unlikely]] {                   \
            recogniseShapes();                                   \
        }                                                        \
        cold.shapeDistance = shapeDistance;                      \
        shapeBytes = shapeDistance;                              \
        stack = intStack.data();                                 \
        sp = stack + spAt;                                       \
        doubles = doubleStack.data();                            \
        dsp = doubles + dspAt;                                   \
    } while (false)
// target = variable->getValue(context), with the variable's call left out where ownValued or
// stateInteger allow, and the context's too on a plain state.
#define READ_INT(variable, target)                                                       \
    do {                                                                                 \
        if (const SystemMetaVariable* own = ownValued(variable)) {                       \
            target = own->value;                                                         \
        } else if (const StateVariable* integer = stateInteger(variable)) {              \
            if (plainState != nullptr) {                                                 \
                target = plainState->intValues[static_cast<uint32_t>(integer->slot)];    \
            } else {                                                                     \
                CALL_OUT(target = context.getInt(static_cast<uint32_t>(integer->slot))); \
            }                                                                            \
        } else {                                                                         \
            CALL_OUT(target = variable->getValue(context));                              \
        }                                                                                \
    } while (false)
// accepted = variable->setValue(context, written), with the variable's call left out where
// ownValued or stateInteger allow.
#define WRITE_INT(variable, written, accepted)                                           \
    do {                                                                                 \
        if (SystemMetaVariable* own = ownValued(variable)) {                             \
            accepted = inRange(*own, written);                                           \
            if (accepted) {                                                              \
                own->value = written;                                                    \
            }                                                                            \
        } else if (const StateVariable* integer = stateInteger(variable)) {              \
            accepted = inRange(*integer, written);                                       \
            if (accepted && plainState != nullptr) {                                     \
                plainState->setInt(static_cast<uint32_t>(integer->slot), written);       \
            } else if (accepted) {                                                       \
                CALL_OUT(context.setInt(static_cast<uint32_t>(integer->slot), written)); \
            }                                                                            \
        } else {                                                                         \
            CALL_OUT(accepted = variable->setValue(context, written));                   \
        }                                                                                \
    } while (false)

    DISPATCH();

    // ---- Integer, logic and stack instructions.
    // The formatter would write a label that opens a block as "op_min : {".
    // clang-format off
op_push:
    if (SHAPED) {
        switch (SHAPE) {
        FUSED_CASE(cell, runCell(run))
        FUSED_CASE(offsetCell, runOffsetCell(run))
        FUSED_CASE(queueShift, runQueueShift<false>(run))
        FUSED_CASE(queueShiftStatement, runQueueShift<true>(run))
        FUSED_CASE(offsetStore, runOffsetStore(run))
        FUSED_CASE(incrementStatement, runIncrementStatement(run))
        default: break;
        }
    }
    *sp++ = top;
    top = pc[1];
    NEXT(2);
op_plus:
    top = wrappingAdd(*--sp, top);
    NEXT(1);
op_minus:
    top = wrappingSubtract(*--sp, top);
    NEXT(1);
op_mult:
    top = wrappingMultiply(*--sp, top);
    NEXT(1);
op_div:
    if (top == 0) [[unlikely]] {
        fail(*this, HERE, divisionByZero);
    }
    top = divide(*--sp, top);
    NEXT(1);
op_mod:
    if (top == 0) [[unlikely]] {
        fail(*this, HERE, divisionByZero);
    }
    top = remainder(*--sp, top);
    NEXT(1);
op_band:
    top = *--sp & top;
    NEXT(1);
op_bor:
    top = *--sp | top;
    NEXT(1);
op_bxor:
    top = *--sp ^ top;
    NEXT(1);
op_blsh:
    if (top < 0) [[unlikely]] {
        fail(*this, HERE, leftShiftNegative);
    }
    top = static_cast<int32_t>(static_cast<uint32_t>(*--sp) << (top & 31));
    NEXT(1);
op_brsh:
    if (top < 0) [[unlikely]] {
        fail(*this, HERE, rightShiftNegative);
    }
    top = *--sp >> (top & 31);
    NEXT(1);
op_and_:
    top = (*--sp != 0 && top != 0) ? 1 : 0;
    NEXT(1);
op_xor_:
    top = ((*--sp != 0) != (top != 0)) ? 1 : 0;
    NEXT(1);
op_lt:
    top = *--sp < top ? 1 : 0;
    NEXT(1);
op_le:
    top = *--sp <= top ? 1 : 0;
    NEXT(1);
op_eq:
    top = *--sp == top ? 1 : 0;
    NEXT(1);
op_min: {
    const int32_t a = *--sp;
    top = a <= top ? a : top;
    NEXT(1);
}
op_max: {
    const int32_t a = *--sp;
    top = top <= a ? a : top;
    NEXT(1);
}
op_uminus:
    top = wrappingNegate(top);
    NEXT(1);
op_not_:
    top = top == 0 ? 1 : 0;
    NEXT(1);
op_abs:
    top = top < 0 ? wrappingNegate(top) : top;
    NEXT(1);
op_copy:
    *sp++ = top;
    NEXT(1);
op_pop:
    top = *--sp;
    NEXT(1);
op_swap: {
    const int32_t below = sp[-1];
    sp[-1] = top;
    top = below;
    NEXT(1);
}
op_assert:
    if (top == 0) [[unlikely]] {
        fail(*this, HERE, assertionFailure);
    }
    top = *--sp;
    NEXT(1);

    // ---- Variable and array instructions.
op_load: {
    Variable* variable = VARIABLE(top);
    READ_INT(variable, top);
    NEXT(1);
}
op_loadN: {
    const auto n = static_cast<uint32_t>(pc[1]);
    const int32_t first = top;
    if (n == 0) {
        top = *--sp;
    }
    for (uint32_t i = 0; i < n; ++i) {
        Variable* variable = VARIABLE(wrappingAdd(first, static_cast<int32_t>(i)));
        int32_t value;
        CALL_OUT(value = variable->getValue(context));
        if (i + 1 < n) {
            *sp++ = value;
        } else {
            top = value;
        }
    }
    NEXT(2);
}
op_loadL: {
    const auto slot = static_cast<uint32_t>(pc[1]);
    const Location* location;
    CALL_OUT(location = context.getLocation(slot));
    *sp++ = top;
    // An inactive dynamic slot has no location.
    top = location != nullptr ? location->number : -1;
    NEXT(2);
}
op_lid: {
    Variable* variable = VARIABLE(pc[1]);
    if (SHAPED) {
        switch (SHAPE) {
        FUSED_CASE(compareJump, runCompareJump(run, variable))
        FUSED_CASE(postfixStep, runPostfixStep<false>(run, variable))
        FUSED_CASE(postfixStepStatement, runPostfixStep<true>(run, variable))
        default: break;
        }
    }
    int32_t value;
    READ_INT(variable, value);
    *sp++ = top;
    top = value;
    NEXT(2);
}
op_store: {
    Variable* variable = VARIABLE(sp[-1]);
    const int32_t value = top;
    bool accepted;
    WRITE_INT(variable, value, accepted);
    if (!accepted) [[unlikely]] {
        failAssignment(*this, HERE, value, *variable);
    }
    top = *--sp;
    switch (SHAPE) {
    FUSED_CASE(storeStatement, dropStatement<vm_internal::StoreStatementShape>(run))
    default: break;
    }
    NEXT(1);
}
op_storeN: {
    const auto n = static_cast<uint32_t>(pc[1]);
    if (n > 0) {
        const size_t firstAt = static_cast<size_t>(sp - stack) - n;
        const int32_t first = stack[firstAt];
        for (uint32_t i = 1; i <= n; ++i) {
            const int32_t value = i < n ? stack[firstAt + i] : top;
            Variable* variable = VARIABLE(wrappingAdd(first, static_cast<int32_t>(i - 1)));
            bool accepted;
            CALL_OUT(accepted = variable->setValue(context, value));
            if (!accepted) [[unlikely]] {
                failAssignment(*this, HERE, value, *variable);
            }
        }
        sp = stack + firstAt;
        top = first;
    }
    NEXT(2);
}
op_storeI:
op_storeIPop: {
    const bool keep = *pc == static_cast<int32_t>(Opcode::storeI);
    const int32_t index = pc[1];
    const int32_t value = pc[2];
    if (keep) {
        *sp++ = top;
        top = index;
    }
    Variable* variable = VARIABLE(index);
    bool accepted;
    WRITE_INT(variable, value, accepted);
    if (!accepted) [[unlikely]] {
        failAssignment(*this, HERE, value, *variable);
    }
    NEXT(3);
}
op_assignN: {
    const auto n = static_cast<uint32_t>(pc[1]);
    const int32_t source = top;
    top = *--sp;
    for (uint32_t i = 0; i < n; ++i) {
        Variable* from = VARIABLE(wrappingAdd(source, static_cast<int32_t>(i)));
        Variable* to = VARIABLE(wrappingAdd(top, static_cast<int32_t>(i)));
        int32_t value;
        bool accepted;
        READ_INT(from, value);
        WRITE_INT(to, value, accepted);
        if (!accepted) [[unlikely]] {
            failAssignment(*this, HERE, value, *to);
        }
    }
    switch (SHAPE) {
    FUSED_CASE(assignStatement, dropStatement<vm_internal::AssignStatementShape>(run))
    default: break;
    }
    NEXT(2);
}
op_increment: {
    const int32_t delta = top;
    top = *--sp;
    Variable* variable = VARIABLE(top);
    bool accepted;
    if (ownValued(variable) != nullptr || stateInteger(variable) != nullptr) {
        // What Variable::increment does for these exact classes: a read and a write of the sum.
        int32_t value;
        READ_INT(variable, value);
        value = wrappingAdd(value, delta);
        WRITE_INT(variable, value, accepted);
    } else {
        CALL_OUT(accepted = variable->increment(context, delta));
    }
    if (!accepted) [[unlikely]] {
        failIncrement(*this, HERE, *variable);
    }
    NEXT(1);
}
op_compareN: {
    const auto n = static_cast<uint32_t>(pc[1]);
    const int32_t b = top;
    const int32_t a = *--sp;
    int32_t equal = 1;
    for (uint32_t i = 0; i < n && equal == 1; ++i) {
        Variable* right = VARIABLE(wrappingAdd(b, static_cast<int32_t>(i)));
        Variable* left = VARIABLE(wrappingAdd(a, static_cast<int32_t>(i)));
        CALL_OUT(const int32_t r = right->getValue(context); equal = left->getValue(context) == r ? 1 : 0);
    }
    top = equal;
    NEXT(2);
}
op_array: {
    const int32_t index = top;
    const int32_t length = pc[1];
    if (index < 0 || index >= length) [[unlikely]] {
        failIndex(*this, HERE, index, length, pc[3]);
    }
    top = wrappingAdd(*--sp, wrappingMultiply(index, pc[2]));
    NEXT(4);
}
op_doubleLoad: {
    Variable* variable = VARIABLE(top);
    top = *--sp;
    const QORL::position_t* where = WHERE;
    double value;
    CALL_OUT(value = variable->getDoubleValue(context, where));
    *dsp++ = value;
    NEXT(1);
}
op_doubleLoadN: {
    const auto n = static_cast<uint32_t>(pc[1]);
    const int32_t first = top;
    top = *--sp;
    const QORL::position_t* where = WHERE;
    for (uint32_t i = 0; i < n; ++i) {
        Variable* variable = VARIABLE(wrappingAdd(first, static_cast<int32_t>(i)));
        double value;
        CALL_OUT(value = variable->getDoubleValue(context, where));
        *dsp++ = value;
    }
    NEXT(2);
}
op_doubleStore: {
    // A refused double write is not an error.
    const double value = *--dsp;
    Variable* variable = VARIABLE(top);
    const QORL::position_t* where = WHERE;
    CALL_OUT(variable->setDoubleValue(context, where, value));
    NEXT(1);
}
op_doubleStoreN:
op_clockStoreN: {
    // Both write n doubles to consecutive variables; a clock variable's value is its clock.
    const bool clocks = *pc == static_cast<int32_t>(Opcode::clockStoreN);
    const auto n = static_cast<uint32_t>(pc[1]);
    const size_t firstAt = static_cast<size_t>(dsp - doubles) - n;
    const int32_t first = top;
    const QORL::position_t* where = WHERE;
    for (uint32_t i = 0; i < n; ++i) {
        Variable* variable = VARIABLE(wrappingAdd(first, static_cast<int32_t>(i)));
        const double value = doubles[firstAt + i];
        if (clocks) {
            CALL_OUT(context.assignValueDouble(static_cast<uint32_t>(variable->getValue(context)), where, value));
        } else {
            CALL_OUT(variable->setDoubleValue(context, where, value));
        }
    }
    dsp = doubles + firstAt;
    NEXT(2);
}
op_doubleAssignN:
op_clockCopyN: {
    // Both copy n consecutive variables (clocks through their clock numbers), each source
    // read before its destination is written.
    const bool clocks = *pc == static_cast<int32_t>(Opcode::clockCopyN);
    const auto n = static_cast<uint32_t>(pc[1]);
    const int32_t source = top;
    top = *--sp;
    const QORL::position_t* where = WHERE;
    for (uint32_t i = 0; i < n; ++i) {
        Variable* from = VARIABLE(wrappingAdd(source, static_cast<int32_t>(i)));
        Variable* to = VARIABLE(wrappingAdd(top, static_cast<int32_t>(i)));
        if (clocks) {
            CALL_OUT(const auto s = static_cast<uint32_t>(from->getValue(context));
                     context.assignClock(static_cast<uint32_t>(to->getValue(context)), s));
        } else {
            CALL_OUT(to->setDoubleValue(context, where, from->getDoubleValue(context, where)));
        }
    }
    NEXT(2);
}

    // ---- Clock instructions: every clock access goes through the context, which may refuse it.
op_clockLoad: {
    const auto clock = static_cast<uint32_t>(top);
    top = *--sp;
    const QORL::position_t* where = WHERE;
    double value;
    CALL_OUT(value = context.getClockValue(clock, where));
    *dsp++ = value;
    NEXT(1);
}
op_clockLoadN: {
    const auto n = static_cast<uint32_t>(pc[1]);
    const auto first = static_cast<uint32_t>(top);
    top = *--sp;
    const QORL::position_t* where = WHERE;
    for (uint32_t i = 0; i < n; ++i) {
        double value;
        CALL_OUT(value = context.getClockValue(first + i, where));
        *dsp++ = value;
    }
    NEXT(2);
}
op_clockStore: {
    const double value = *--dsp;
    Variable* variable = VARIABLE(top);
    const QORL::position_t* where = WHERE;
    CALL_OUT(context.assignValueDouble(static_cast<uint32_t>(variable->getValue(context)), where, value));
    NEXT(1);
}
op_clockCopy: {
    const auto source = static_cast<uint32_t>(top);
    top = *--sp;
    Variable* variable = VARIABLE(top);
    CALL_OUT(context.assignClock(static_cast<uint32_t>(variable->getValue(context)), source));
    NEXT(1);
}
op_cexpr: {
    // 2k, plus 1 for a non-strict bound, wrapping in 32 bits.
    const int32_t raw = wrappingAdd(wrappingMultiply(top, 2), pc[1] == 0 ? 1 : 0);
    const auto j = static_cast<uint32_t>(*--sp);
    const auto i = static_cast<uint32_t>(*--sp);
    bool holds;
    CALL_OUT(holds = context.satisfies(i, j, raw));
    top = holds ? 1 : 0;
    NEXT(2);
}
op_cdexpr: {
    const double bound = *--dsp;
    const auto j = static_cast<uint32_t>(top);
    const auto i = static_cast<uint32_t>(*--sp);
    bool holds;
    CALL_OUT(holds = satisfiesDoubleAt(context, *this, HERE, i, j, pc[1] != 0, bound));
    top = holds ? 1 : 0;
    NEXT(2);
}
op_cexpri: {
    bool holds;
    CALL_OUT(holds = context.satisfies(static_cast<uint32_t>(pc[1]), static_cast<uint32_t>(pc[2]), pc[3]));
    *sp++ = top;
    top = holds ? 1 : 0;
    NEXT(4);
}
op_cdexpri: {
    // Never emitted. The strictness is the word after the instruction when there is one
    // (non-zero: strict), non-strict at the end of the code; the result is pushed.
    const uint64_t low = static_cast<uint32_t>(pc[3]);
    const uint64_t high = static_cast<uint32_t>(pc[4]);
    const double bound = std::bit_cast<double>(high << 32 | low);
    const size_t next = HERE + 5;
    const bool strict = next < code.size() && codeBase[next] != 0;
    bool holds;
    CALL_OUT(holds = satisfiesDoubleAt(context, *this, HERE, static_cast<uint32_t>(pc[1]),
                                       static_cast<uint32_t>(pc[2]), strict, bound));
    *sp++ = top;
    top = holds ? 1 : 0;
    NEXT(5);
}

    // ---- Floating-point instructions. A failed domain check leaves the operand in place.
#define UNARY(name, expression)  \
    op_##name: {                 \
        const double a = dsp[-1]; \
        dsp[-1] = (expression);  \
        NEXT(1);                 \
    }
#define CHECKED_UNARY(name, refused, message, expression) \
    op_##name: {                                          \
        const double a = dsp[-1];                         \
        if (refused) [[unlikely]] {                       \
            fail(*this, HERE, message);                   \
        }                                                 \
        dsp[-1] = (expression);                           \
        NEXT(1);                                          \
    }
#define BINARY(name, expression)  \
    op_##name: {                  \
        const double b = *--dsp;  \
        const double a = dsp[-1]; \
        dsp[-1] = (expression);   \
        NEXT(1);                  \
    }
#define PREDICATE(name, expression) \
    op_##name: {                    \
        const double a = *--dsp;    \
        *sp++ = top;                \
        top = (expression) ? 1 : 0; \
        NEXT(1);                    \
    }
#define RELATION(name, expression)  \
    op_##name: {                    \
        const double b = *--dsp;    \
        const double a = *--dsp;    \
        *sp++ = top;                \
        top = (expression) ? 1 : 0; \
        NEXT(1);                    \
    }
op_doublePush: {
    const uint64_t low = static_cast<uint32_t>(pc[1]);
    const uint64_t high = static_cast<uint32_t>(pc[2]);
    *dsp++ = std::bit_cast<double>(high << 32 | low);
    NEXT(3);
}
    BINARY(doublePlus, a + b)
    BINARY(doubleMinus, a - b)
    BINARY(doubleMul, a * b)
op_doubleDiv: {
    const double b = dsp[-1];
    if (b >= -smallestDivisor && b <= smallestDivisor) [[unlikely]] {
        fail(*this, HERE, divisionByZero);
    }
    --dsp;
    dsp[-1] = dsp[-1] / b;
    NEXT(1);
}
    UNARY(doubleNeg, -a)
op_int2Double:
    *dsp++ = static_cast<double>(top);
    top = *--sp;
    NEXT(1);
op_rational2Double: {
    if (top == 0) [[unlikely]] {
        fail(*this, HERE, divisionByZero);
    }
    const double b = static_cast<double>(top);
    const double a = static_cast<double>(*--sp);
    top = *--sp;
    *dsp++ = a / b;
    NEXT(1);
}
op_double2Int:
    *sp++ = top;
    top = double2Int(*--dsp);
    NEXT(1);
op_doubleLDExp:
    dsp[-1] = std::ldexp(dsp[-1], top);
    top = *--sp;
    NEXT(1);
op_doubleILogB:
    *sp++ = top;
    top = std::ilogb(*--dsp);
    NEXT(1);
op_doublePowInt:
    dsp[-1] = powerByInt(dsp[-1], top);
    top = *--sp;
    NEXT(1);
    UNARY(doubleFAbs, std::fabs(a))
    UNARY(doubleExp, std::exp(a))
    UNARY(doubleExp2, std::exp2(a))
    UNARY(doubleExpM1, std::expm1(a))
    CHECKED_UNARY(doubleLn, a <= 0, "Ln of non-positive number", std::log(a))
    CHECKED_UNARY(doubleLog, a <= 0, "Log of non-positive number", std::log10(a))
    CHECKED_UNARY(doubleLog10, a <= 0, "Log10 of non-positive number", std::log10(a))
    CHECKED_UNARY(doubleLog2, a <= 0, "Log2 of non-positive number", std::log2(a))
    CHECKED_UNARY(doubleLog1P, a <= -1, "Log1p of smaller than -1 number", std::log1p(a))
    CHECKED_UNARY(doubleSqrt, a < 0, "Sqrt of negative number", std::sqrt(a))
    CHECKED_UNARY(doubleCbrt, a < 0, "Cbrt of negative number", std::cbrt(a))
    UNARY(doubleSin, std::sin(a))
    UNARY(doubleCos, std::cos(a))
    UNARY(doubleTan, std::tan(a))
    UNARY(doubleATan, std::atan(a))
    CHECKED_UNARY(doubleASin, a < -1 || a > 1, "ASin of number outside [-1,1]", std::asin(a))
    CHECKED_UNARY(doubleACos, a < -1 || a > 1, "ACos of number outside [-1,1]", std::acos(a))
    UNARY(doubleSinH, std::sinh(a))
    UNARY(doubleCosH, std::cosh(a))
    UNARY(doubleTanH, std::tanh(a))
    UNARY(doubleASinH, std::asinh(a))
    CHECKED_UNARY(doubleACosH, a < 1, "ACosH of number less than 1", std::acosh(a))
    CHECKED_UNARY(doubleATanH, a < -1 || a > 1, "ATanH of number outside [-1,1]", std::atanh(a))
    CHECKED_UNARY(doubleErf, a != 0 && std::fabs(a) < smallestNormal, "Erf of a subnormal number", std::erf(a))
    UNARY(doubleErfc, std::erfc(a))
    UNARY(doubleTGamma, std::tgamma(a))
    UNARY(doubleLGamma, std::lgamma(a))
    UNARY(doubleCeil, std::ceil(a))
    UNARY(doubleFloor, std::floor(a))
    UNARY(doubleTrunc, std::trunc(a))
    UNARY(doubleRound, std::round(a))
    UNARY(doubleLogB, std::logb(a))
    BINARY(doubleFMod, std::fmod(a, b))
    BINARY(doubleFMax, std::fmax(a, b))
    BINARY(doubleFMin, std::fmin(a, b))
    BINARY(doubleFDim, std::fdim(a, b))
    BINARY(doubleHypot, std::hypot(a, b))
    BINARY(doubleATan2, std::atan2(a, b))
    BINARY(doubleNextAfter, std::nextafter(a, b))
    BINARY(doubleCopySign, std::copysign(a, b))
    BINARY(doubleMin, a > b ? b : a)
    BINARY(doubleMax, b > a ? b : a)
op_doublePow: {
    const double b = dsp[-1];
    const double a = dsp[-2];
    if (a < 0 && !vm_internal::isWholeExponent(b)) [[unlikely]] {
        fail(*this, HERE, "Bad values for pow");
    }
    --dsp;
    dsp[-1] = std::pow(a, b);
    NEXT(1);
}
op_doubleFMA: {
    const double c = *--dsp;
    const double b = *--dsp;
    dsp[-1] = std::fma(dsp[-1], b, c);
    NEXT(1);
}
    RELATION(doubleEQ, a == b)
    RELATION(doubleLT, a < b)
    RELATION(doubleLE, a <= b)
    RELATION(doubleIsUnordered, std::isunordered(a, b))
    PREDICATE(doubleIsFinite, std::isfinite(a))
    PREDICATE(doubleIsInf, std::isinf(a))
    PREDICATE(doubleIsNaN, std::isnan(a))
    PREDICATE(doubleIsNormal, std::isnormal(a))
    PREDICATE(doubleSignBit, std::signbit(a))
op_doubleClassify:
    *sp++ = top;
    top = classify(*--dsp);
    NEXT(1);
#undef RELATION
#undef PREDICATE
#undef BINARY
#undef CHECKED_UNARY
#undef UNARY

    // ---- Random-number instructions: every draw comes from the Program's own generator.
#define UNARY_DRAW(name, distribution)                                                     \
    op_##name: {                                                                           \
        const double a = dsp[-1];                                                          \
        dsp[-1] = draw(*this, HERE, [&] { return random.distribution(a); });               \
        NEXT(1);                                                                           \
    }
#define BINARY_DRAW(name, distribution)                                                    \
    op_##name: {                                                                           \
        const double b = dsp[-1];                                                          \
        const double a = dsp[-2];                                                          \
        dsp[-2] = draw(*this, HERE, [&] { return random.distribution(a, b); });            \
        --dsp;                                                                             \
        NEXT(1);                                                                           \
    }
op_doubleRandom: {
    // Symbolic exploration must not depend on draws.
    if (context.getSymbolicState() != nullptr) [[unlikely]] {
        fail(*this, HERE, symbolicRandom);
    }
    const double a = dsp[-1];
    if (a > std::numeric_limits<double>::max()) [[unlikely]] {
        fail(*this, HERE, infiniteArgument);
    }
    if (a == 0) [[unlikely]] {
        fail(*this, HERE, zeroArgument);
    }
    dsp[-1] = draw(*this, HERE, [&] { return random.uniformBelow(a); });
    NEXT(1);
}
    BINARY_DRAW(doubleRandomArcsine, arcsine)
    BINARY_DRAW(doubleRandomBeta, beta)
    BINARY_DRAW(doubleRandomGamma, gamma)
    BINARY_DRAW(doubleRandomNormal, normal)
    UNARY_DRAW(doubleRandomPoisson, poisson)
op_doubleRandomTri: {
    const double c = dsp[-1];
    const double b = dsp[-2];
    const double a = dsp[-3];
    dsp[-3] = draw(*this, HERE, [&] { return random.triangular(a, b, c); });
    dsp -= 2;
    NEXT(1);
}
    BINARY_DRAW(doubleRandomWeibull, weibull)
#undef BINARY_DRAW
#undef UNARY_DRAW

    // ---- Dynamic-process instructions: concrete states only, where instances have slots.
op_spawn: {
    if (context.getConcreteState() == nullptr) [[unlikely]] {
        fail(*this, HERE, spawnOnlySmc);
    }
    if (compiler == nullptr) [[unlikely]] {
        throw Bug("Spawn without a model compiler");
    }
    const int32_t templateNumber = top;
    const uint32_t n = cold.system->dynamicTemplates[static_cast<uint32_t>(templateNumber)]->parameters.getSize();
    const QORL::position_t position = positions[HERE];
    ProgramCompiler& modelCompiler = *compiler;
    {
        // The arguments and the template number give way to 0: spawn leaves one value, as
        // every expression does. The compiler may add code and grow the stacks.
        const std::vector<int32_t> arguments(sp - n, sp);
        sp -= n;
        top = 0;
        CALL_OUT(modelCompiler.spawn(templateNumber, arguments, context, position));
    }
    NEXT(1);
}
op_exit: {
    ConcreteState* state = context.getConcreteState();
    if (state == nullptr) [[unlikely]] {
        fail(*this, HERE, exitOnlySmc);
    }
    if (!isProcessIndex(*cold.system, top)) [[unlikely]] {
        failProcessIndex(*this, HERE, top);
    }
    state->deactivateProcess(static_cast<uint32_t>(top));
    top = 0;
    NEXT(1);
}
op_NumOf: {
    const ConcreteState* state = context.getConcreteState();
    if (state == nullptr) [[unlikely]] {
        fail(*this, HERE, numOfOnlySmc);
    }
    top = findLiveInstance(*cold.system, *state, top, std::numeric_limits<uint64_t>::max()).count;
    NEXT(1);
}
op_DynamicEval: {
    if (context.getConcreteState() == nullptr) [[unlikely]] {
        fail(*this, HERE, dynamicOnlySmcMessage);
    }
    const int32_t process = top;
    const int32_t number = *--sp;
    if (!isProcessIndex(*cold.system, process)) [[unlikely]] {
        failProcessIndex(*this, HERE, process);
    }
    // The expression may be code of this Program: a nested run.
    Expression& expression =
        *vm_internal::processEntry(*cold.system, process).templateExpressions[static_cast<uint32_t>(number)];
    CALL_OUT(top = expression.evaluate(context));
    NEXT(1);
}
op_DynProcessIndex: {
    const ConcreteState* state = context.getConcreteState();
    if (state == nullptr) [[unlikely]] {
        fail(*this, HERE, dynamicOnlySmcMessage);
    }
    const int32_t templateNumber = top;
    const int32_t k = *--sp;
    top = k < 0 ? -1 : findLiveInstance(*cold.system, *state, templateNumber, static_cast<uint64_t>(k)).slot;
    NEXT(1);
}

    // ---- Control flow and calls.
op_jmp:
    COUNT();
    pc = codeBase + pc[1];
    DISPATCH();
op_jmpz: {
    const int32_t tested = top;
    top = *--sp;
    COUNT();
    pc = tested == 0 ? codeBase + pc[1] : pc + 2;
    DISPATCH();
}
op_halt:
    *sp = top;
    if constexpr (keepsRunCounts) {
        lastRunCount = checkpoint - untilCheckpoint;
    }
    doubleTop = dsp;
    return sp - stack;
op_call: {
    Variable* function = VARIABLE(top);
    int32_t target;
    // A function's entry is a constant: its value is read without the call.
    if (function->directAccess == DirectAccess::Constant) {
        target = function->initial;
    } else {
        CALL_OUT(target = function->getValue(context));
    }
    // The callee may push as much as all the code pushes; recursion must find that room.
    const auto spAt = static_cast<uint64_t>(sp - stack);
    const auto dspAt = static_cast<uint64_t>(dsp - doubles);
    if (spAt + intPushCount + 2 > intStackSize || dspAt + doublePushCount > doubleStackSize) [[unlikely]] {
        makeRunRoom(spAt + intPushCount + 2, dspAt + doublePushCount, *WHERE);
        stack = intStack.data();
        sp = stack + spAt;
        doubles = doubleStack.data();
        dsp = doubles + dspAt;
    }
    top = static_cast<int32_t>(HERE + 1);
    *sp++ = top;
    top = static_cast<int32_t>(fp);
    fp = static_cast<uint64_t>(sp - stack);
    COUNT();
    pc = codeBase + target;
    DISPATCH();
}
op_return_: {
    *sp = top;
    const uint64_t frame = fp;
    const int32_t returnAddress = stack[frame - 1];
    fp = static_cast<uint32_t>(stack[frame]);
    sp = stack + frame - 2;
    top = *sp;
    COUNT();
    pc = codeBase + returnAddress;
    DISPATCH();
}
op_ecall: {
    // The function's arguments and results travel through variables; only its id is on the
    // stack.
    Variable* function = VARIABLE(top);
    top = *--sp;
    const QORL::position_t* where = WHERE;
    CALL_OUT(externalFunctions[static_cast<size_t>(function->getValue(context))]->call(context, *cold.system, where));
    NEXT(1);
}
op_doubleRet:
    context.doubleResult = *--dsp;
    NEXT(1);
op_nop:
    NEXT(1);
    // clang-format on

limitReached:
    fail(*this, HERE, instructionLimitMessage);

#undef FUSED_CASE
#undef SHAPED
#undef SHAPE
#undef WRITE_INT
#undef READ_INT
#undef CALL_OUT
#undef WHERE
#undef HERE
#undef VARIABLE
#undef NEXT
#undef COUNT
#undef DISPATCH
#undef TOLMAR_VM_HANDLER
#undef TOLMAR_VM_HANDLER_ARITH
#undef TOLMAR_VM_HANDLER_VAR
#undef TOLMAR_VM_HANDLER_CTRL
#undef TOLMAR_VM_HANDLER_CLOCK
#undef TOLMAR_VM_HANDLER_DOUBLE
#undef TOLMAR_VM_HANDLER_RANDOM
#undef TOLMAR_VM_HANDLER_DYNAMIC
#undef TOLMAR_VM_HANDLER_EXTERNAL
}
