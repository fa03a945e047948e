// The steps of the clock instructions (vm/internal/run.h): every clock access goes through the
// context, which may refuse it. Clock values travel on the double stack; a constraint's truth
// is pushed as 1 or 0.
#pragma once

#include "model/evaluation_context.h"
#include "model/exceptions.h"
#include "model/int_arithmetic.h"
#include "vm/internal/run.h"
#include "vm/internal/variable_steps.h"

#include <bit>
#include <cstddef>
#include <cstdint>

namespace vm_internal {

// A clock question of the instruction at address. A context that cannot answer it (a zone
// asked a double bound, or about a hybrid clock it leaves out) refuses without a position:
// the refusal is placed at the instruction.
template <typename Question>
inline bool placedAt(const Program& program, size_t address, Question question)
{
    try {
        return question();
    } catch (SymbolicEvaluationError& refusal) {
        if (refusal.getPosition().isUnknown()) {
            refusal.setPosition(program.positions[address]);
        }
        throw;
    }
}

inline bool satisfiesDoubleAt(EvaluationContext& context, const Program& program, size_t address, uint32_t i,
                              uint32_t j, bool strict, double bound)
{
    return placedAt(program, address, [&] { return context.satisfiesDouble(i, j, strict, bound); });
}

inline bool satisfiesAt(EvaluationContext& context, const Program& program, size_t address, uint32_t i, uint32_t j,
                        int32_t raw)
{
    return placedAt(program, address, [&] { return context.satisfies(i, j, raw); });
}

// The double whose low half is the word at i and whose high half the next word.
[[gnu::always_inline]] inline double doubleWords(const Run& run, uint32_t i)
{
    const uint64_t low = static_cast<uint32_t>(run.word(i));
    const uint64_t high = static_cast<uint32_t>(run.word(i + 1));
    return std::bit_cast<double>(high << 32 | low);
}

template <>
[[gnu::always_inline]] inline Flow step<Opcode::clockLoad>(Run& run)
{
    const auto clock = static_cast<uint32_t>(run.top);
    run.pop();
    const QORL::position_t* where = run.where();
    double value;
    run.callOut([&]() __attribute__((always_inline)) { value = run.context.getClockValue(clock, where); });
    run.pushDouble(value);
    return Flow::next;
}

template <>
[[gnu::always_inline]] inline Flow step<Opcode::clockLoadN>(Run& run)
{
    const auto n = static_cast<uint32_t>(run.word(1));
    const auto first = static_cast<uint32_t>(run.top);
    run.pop();
    const QORL::position_t* where = run.where();
    for (uint32_t i = 0; i < n; ++i) {
        double value;
        run.callOut([&]() __attribute__((always_inline)) { value = run.context.getClockValue(first + i, where); });
        run.pushDouble(value);
    }
    return Flow::next;
}

// The clock of the variable at the top takes the double on top (the index stays).
template <>
[[gnu::always_inline]] inline Flow step<Opcode::clockStore>(Run& run)
{
    const double value = run.popDouble();
    Variable* variable = run.variable(run.top);
    const QORL::position_t* where = run.where();
    run.callOut([&]() __attribute__((always_inline)) {
        run.context.assignValueDouble(static_cast<uint32_t>(variable->getValue(run.context)), where, value);
    });
    return Flow::next;
}

template <>
[[gnu::always_inline]] inline Flow step<Opcode::clockStoreN>(Run& run)
{
    return storeDoubles<true>(run);
}

// The clock of the variable below the top takes the value of the clock at the top.
template <>
[[gnu::always_inline]] inline Flow step<Opcode::clockCopy>(Run& run)
{
    const auto source = static_cast<uint32_t>(run.top);
    run.pop();
    Variable* variable = run.variable(run.top);
    run.callOut([&]() __attribute__((always_inline)) {
        run.context.assignClock(static_cast<uint32_t>(variable->getValue(run.context)), source);
    });
    return Flow::next;
}

template <>
[[gnu::always_inline]] inline Flow step<Opcode::clockCopyN>(Run& run)
{
    return copyDoubles<true>(run);
}

// x_i - x_j against the bound on top (strict where the operand is 0), i and j below it.
template <>
[[gnu::always_inline]] inline Flow step<Opcode::cexpr>(Run& run)
{
    // 2k, plus 1 for a non-strict bound, wrapping in 32 bits.
    const int32_t raw = wrappingAdd(wrappingMultiply(run.top, 2), run.word(1) == 0 ? 1 : 0);
    const auto j = static_cast<uint32_t>(run.popBelow());
    const auto i = static_cast<uint32_t>(run.popBelow());
    const size_t address = run.here();
    bool holds;
    run.callOut([&]() __attribute__((always_inline)) {
        holds = satisfiesAt(run.context, run.program, address, i, j, raw);
    });
    run.top = holds ? 1 : 0;
    return Flow::next;
}

// x_i - x_j against the double on top (strict where the operand is not 0), i below the top
// and j on it.
template <>
[[gnu::always_inline]] inline Flow step<Opcode::cdexpr>(Run& run)
{
    const double bound = run.popDouble();
    const auto j = static_cast<uint32_t>(run.top);
    const auto i = static_cast<uint32_t>(run.popBelow());
    const bool strict = run.word(1) != 0;
    const size_t address = run.here();
    bool holds;
    run.callOut([&]() __attribute__((always_inline)) {
        holds = satisfiesDoubleAt(run.context, run.program, address, i, j, strict, bound);
    });
    run.top = holds ? 1 : 0;
    return Flow::next;
}

// The constraint in the operands (i, j, the raw bound); the truth is pushed.
template <>
[[gnu::always_inline]] inline Flow step<Opcode::cexpri>(Run& run)
{
    const size_t address = run.here();
    bool holds;
    run.callOut([&]() __attribute__((always_inline)) {
        holds = satisfiesAt(run.context, run.program, address, static_cast<uint32_t>(run.word(1)),
                            static_cast<uint32_t>(run.word(2)), run.word(3));
    });
    run.push(holds ? 1 : 0);
    return Flow::next;
}

// Never emitted. The strictness is the word after the instruction when there is one
// (non-zero: strict), non-strict at the end of the code; the result is pushed.
template <>
[[gnu::always_inline]] inline Flow step<Opcode::cdexpri>(Run& run)
{
    const double bound = doubleWords(run, 3);
    const size_t address = run.here();
    const size_t next = address + 5;
    const bool strict = next < run.program.code.size() && run.memory.codeBase[next] != 0;
    const auto i = static_cast<uint32_t>(run.word(1));
    const auto j = static_cast<uint32_t>(run.word(2));
    bool holds;
    run.callOut([&]() __attribute__((always_inline)) {
        holds = satisfiesDoubleAt(run.context, run.program, address, i, j, strict, bound);
    });
    run.push(holds ? 1 : 0);
    return Flow::next;
}

}  // namespace vm_internal
