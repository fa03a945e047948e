// The steps of the integer, logic and stack instructions (vm/internal/run.h): they work on the
// int top and the elements below it, and call out nowhere. A push or lid may start a fused
// sequence (vm/internal/fused_shapes.h), which then runs as one step.
#pragma once

#include "model/int_arithmetic.h"
#include "vm/internal/fused_handlers.h"
#include "vm/internal/run.h"

#include <cstdint>

namespace vm_internal {

inline const char* const divisionByZero = "Division by zero";

template <>
[[gnu::always_inline]] inline Flow step<Opcode::push>(Run& run)
{
    if (run.shaped()) {
        switch (run.shape()) {
            TOLMAR_VM_FUSED_CASE(cell, runCell(run))
            TOLMAR_VM_FUSED_CASE(offsetCell, runOffsetCell(run))
            TOLMAR_VM_FUSED_CASE(queueShift, runQueueShift<false>(run))
            TOLMAR_VM_FUSED_CASE(queueShiftStatement, runQueueShift<true>(run))
            TOLMAR_VM_FUSED_CASE(offsetStore, runOffsetStore(run))
            TOLMAR_VM_FUSED_CASE(incrementStatement, runIncrementStatement(run))
        default: break;
        }
    }
    run.push(run.word(1));
    return Flow::next;
}

// A binary operation on the element below the top (a) and the top (b), which its value
// replaces.
// The formatter would write "Run & run" in these macros.
// clang-format off
#define TOLMAR_VM_INT_BINARY(name, expression)                      \
    template <>                                                     \
    [[gnu::always_inline]] inline Flow step<Opcode::name>(Run& run) \
    {                                                               \
        const int32_t a = run.popBelow();                           \
        const int32_t b = run.top;                                  \
        run.top = (expression);                                     \
        return Flow::next;                                          \
    }
// A unary operation on the top (a).
#define TOLMAR_VM_INT_UNARY(name, expression)                       \
    template <>                                                     \
    [[gnu::always_inline]] inline Flow step<Opcode::name>(Run& run) \
    {                                                               \
        const int32_t a = run.top;                                  \
        run.top = (expression);                                     \
        return Flow::next;                                          \
    }
// clang-format on

TOLMAR_VM_INT_BINARY(plus, wrappingAdd(a, b))
TOLMAR_VM_INT_BINARY(minus, wrappingSubtract(a, b))
TOLMAR_VM_INT_BINARY(mult, wrappingMultiply(a, b))
TOLMAR_VM_INT_BINARY(band, a& b)
TOLMAR_VM_INT_BINARY(bor, a | b)
TOLMAR_VM_INT_BINARY(bxor, a ^ b)
TOLMAR_VM_INT_BINARY(and_, (a != 0 && b != 0) ? 1 : 0)
TOLMAR_VM_INT_BINARY(xor_, ((a != 0) != (b != 0)) ? 1 : 0)
TOLMAR_VM_INT_BINARY(lt, a < b ? 1 : 0)
TOLMAR_VM_INT_BINARY(le, a <= b ? 1 : 0)
TOLMAR_VM_INT_BINARY(eq, a == b ? 1 : 0)
TOLMAR_VM_INT_BINARY(min, a <= b ? a : b)
TOLMAR_VM_INT_BINARY(max, b <= a ? a : b)
TOLMAR_VM_INT_UNARY(uminus, wrappingNegate(a))
TOLMAR_VM_INT_UNARY(not_, a == 0 ? 1 : 0)
TOLMAR_VM_INT_UNARY(abs, a < 0 ? wrappingNegate(a) : a)

#undef TOLMAR_VM_INT_UNARY
#undef TOLMAR_VM_INT_BINARY

// Division, remainder and the shifts refuse their top before they take the element below.
template <>
[[gnu::always_inline]] inline Flow step<Opcode::div>(Run& run)
{
    if (run.top == 0) [[unlikely]] {
        run.failHere(divisionByZero);
    }
    run.top = wrappingDivide(run.popBelow(), run.top);
    return Flow::next;
}

template <>
[[gnu::always_inline]] inline Flow step<Opcode::mod>(Run& run)
{
    if (run.top == 0) [[unlikely]] {
        run.failHere(divisionByZero);
    }
    run.top = wrappingRemainder(run.popBelow(), run.top);
    return Flow::next;
}

template <>
[[gnu::always_inline]] inline Flow step<Opcode::blsh>(Run& run)
{
    if (run.top < 0) [[unlikely]] {
        run.failHere("Left shift count is negative");
    }
    run.top = static_cast<int32_t>(static_cast<uint32_t>(run.popBelow()) << (run.top & 31));
    return Flow::next;
}

template <>
[[gnu::always_inline]] inline Flow step<Opcode::brsh>(Run& run)
{
    if (run.top < 0) [[unlikely]] {
        run.failHere("Right shift count is negative");
    }
    run.top = run.popBelow() >> (run.top & 31);
    return Flow::next;
}

template <>
[[gnu::always_inline]] inline Flow step<Opcode::copy>(Run& run)
{
    run.push(run.top);
    return Flow::next;
}

template <>
[[gnu::always_inline]] inline Flow step<Opcode::pop>(Run& run)
{
    run.pop();
    return Flow::next;
}

template <>
[[gnu::always_inline]] inline Flow step<Opcode::swap>(Run& run)
{
    int32_t& below = run.below();
    const int32_t top = run.top;
    run.top = below;
    below = top;
    return Flow::next;
}

template <>
[[gnu::always_inline]] inline Flow step<Opcode::assert>(Run& run)
{
    if (run.top == 0) [[unlikely]] {
        run.failHere("Assertion failure");
    }
    run.pop();
    return Flow::next;
}

}  // namespace vm_internal
