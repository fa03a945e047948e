// The steps of the variable and array instructions (vm/internal/run.h): integers are read and
// written through Run::readInt and Run::writeInt (no call where the variable and the context
// allow), everything else through the variable's calls. A lid may start a fused sequence, and a
// store or assignN end in one (the statement's pop).
#pragma once

#include "model/int_arithmetic.h"
#include "model/location.h"
#include "vm/internal/fused_handlers.h"
#include "vm/internal/integer_steps.h"
#include "vm/internal/run.h"

#include <cstddef>
#include <cstdint>

namespace vm_internal {

template <>
[[gnu::always_inline]] inline Flow step<Opcode::load>(Run& run)
{
    run.top = run.readInt(run.variable(run.top));
    return Flow::next;
}

// The n variables from the one at the top on replace it, the last on top (none: the top is
// dropped).
template <>
[[gnu::always_inline]] inline Flow step<Opcode::loadN>(Run& run)
{
    const auto n = static_cast<uint32_t>(run.word(1));
    const int32_t first = run.top;
    if (n == 0) {
        run.pop();
    }
    for (uint32_t i = 0; i < n; ++i) {
        Variable* variable = run.variable(wrappingAdd(first, static_cast<int32_t>(i)));
        int32_t value;
        run.callOut([&]() __attribute__((always_inline)) { value = variable->getValue(run.context); });
        if (i + 1 < n) {
            run.pushBelow(value);
        } else {
            run.top = value;
        }
    }
    return Flow::next;
}

template <>
[[gnu::always_inline]] inline Flow step<Opcode::loadL>(Run& run)
{
    const auto slot = static_cast<uint32_t>(run.word(1));
    const Location* location;
    run.callOut([&]() __attribute__((always_inline)) { location = run.context.getLocation(slot); });
    // An inactive dynamic slot has no location.
    run.push(location != nullptr ? location->number : -1);
    return Flow::next;
}

template <>
[[gnu::always_inline]] inline Flow step<Opcode::lid>(Run& run)
{
    Variable* variable = run.variable(run.word(1));
    if (run.shaped()) {
        switch (run.shape()) {
            TOLMAR_VM_FUSED_CASE(compareJump, runCompareJump(run, variable))
            TOLMAR_VM_FUSED_CASE(postfixStep, runPostfixStep<false>(run, variable))
            TOLMAR_VM_FUSED_CASE(postfixStepStatement, runPostfixStep<true>(run, variable))
        default: break;
        }
    }
    const int32_t value = run.readInt(variable);
    run.push(value);
    return Flow::next;
}

// The variable below the top takes the top's value, which stays on top.
template <>
[[gnu::always_inline]] inline Flow step<Opcode::store>(Run& run)
{
    Variable* variable = run.variable(run.below());
    const int32_t value = run.top;
    if (!run.writeInt(variable, value)) [[unlikely]] {
        failAssignment(run.program, run.here(), value, *variable);
    }
    run.pop();
    switch (run.shape()) {
        TOLMAR_VM_FUSED_CASE(storeStatement, dropStatement<StoreStatementShape>(run))
    default: break;
    }
    return Flow::next;
}

// The n values on top of the stack go to the n variables from the one below them on, which
// stays on top.
template <>
[[gnu::always_inline]] inline Flow step<Opcode::storeN>(Run& run)
{
    const auto n = static_cast<uint32_t>(run.word(1));
    if (n > 0) {
        assert(static_cast<size_t>(run.sp - run.memory.stack) >= n);
        const size_t firstAt = static_cast<size_t>(run.sp - run.memory.stack) - n;
        const int32_t first = run.memory.stack[firstAt];
        for (uint32_t i = 1; i <= n; ++i) {
            const int32_t value = i < n ? run.memory.stack[firstAt + i] : run.top;
            Variable* variable = run.variable(wrappingAdd(first, static_cast<int32_t>(i - 1)));
            bool accepted;
            run.callOut([&]() __attribute__((always_inline)) { accepted = variable->setValue(run.context, value); });
            if (!accepted) [[unlikely]] {
                failAssignment(run.program, run.here(), value, *variable);
            }
        }
        run.sp = run.memory.stack + firstAt;
        run.top = first;
    }
    return Flow::next;
}

// A constant into a variable, both operands of the instruction; storeI leaves the
// variable's index on top, as a store would.
template <bool keep>
[[gnu::always_inline]] inline Flow storeConstant(Run& run)
{
    const int32_t index = run.word(1);
    const int32_t value = run.word(2);
    if (keep) {
        run.push(index);
    }
    Variable* variable = run.variable(index);
    if (!run.writeInt(variable, value)) [[unlikely]] {
        failAssignment(run.program, run.here(), value, *variable);
    }
    return Flow::next;
}

template <>
[[gnu::always_inline]] inline Flow step<Opcode::storeI>(Run& run)
{
    return storeConstant<true>(run);
}

template <>
[[gnu::always_inline]] inline Flow step<Opcode::storeIPop>(Run& run)
{
    return storeConstant<false>(run);
}

// Copies n variables from the one at the top to those from the one below it, which stays on
// top; each source is read before its destination is written.
template <>
[[gnu::always_inline]] inline Flow step<Opcode::assignN>(Run& run)
{
    const auto n = static_cast<uint32_t>(run.word(1));
    const int32_t source = run.top;
    run.pop();
    for (uint32_t i = 0; i < n; ++i) {
        Variable* from = run.variable(wrappingAdd(source, static_cast<int32_t>(i)));
        Variable* to = run.variable(wrappingAdd(run.top, static_cast<int32_t>(i)));
        const int32_t value = run.readInt(from);
        if (!run.writeInt(to, value)) [[unlikely]] {
            failAssignment(run.program, run.here(), value, *to);
        }
    }
    switch (run.shape()) {
        TOLMAR_VM_FUSED_CASE(assignStatement, dropStatement<AssignStatementShape>(run))
    default: break;
    }
    return Flow::next;
}

// The variable below the top steps by the top, which is dropped.
template <>
[[gnu::always_inline]] inline Flow step<Opcode::increment>(Run& run)
{
    const int32_t delta = run.top;
    run.pop();
    Variable* variable = run.variable(run.top);
    bool accepted;
    if (ownValued(variable) != nullptr || stateInteger(variable) != nullptr) {
        // What Variable::increment does for these exact classes: a read and a write of the sum.
        const int32_t value = wrappingAdd(run.readInt(variable), delta);
        accepted = run.writeInt(variable, value);
    } else {
        run.callOut([&]() __attribute__((always_inline)) { accepted = variable->increment(run.context, delta); });
    }
    if (!accepted) [[unlikely]] {
        failIncrement(run.program, run.here(), *variable);
    }
    return Flow::next;
}

// 1 when the n variables from the one below the top on equal those from the one at the top
// on, pair by pair up to the first difference; 0 otherwise.
template <>
[[gnu::always_inline]] inline Flow step<Opcode::compareN>(Run& run)
{
    const auto n = static_cast<uint32_t>(run.word(1));
    const int32_t b = run.top;
    const int32_t a = run.popBelow();
    int32_t equal = 1;
    for (uint32_t i = 0; i < n && equal == 1; ++i) {
        Variable* right = run.variable(wrappingAdd(b, static_cast<int32_t>(i)));
        Variable* left = run.variable(wrappingAdd(a, static_cast<int32_t>(i)));
        run.callOut([&]() __attribute__((always_inline)) {
            const int32_t r = right->getValue(run.context);
            equal = left->getValue(run.context) == r ? 1 : 0;
        });
    }
    run.top = equal;
    return Flow::next;
}

// The address of the cell at the index on top of the array whose first cell is below it;
// the operands are the length, the stride and the lowest index (for the message).
template <>
[[gnu::always_inline]] inline Flow step<Opcode::array>(Run& run)
{
    const int32_t index = run.top;
    const int32_t length = run.word(1);
    if (index < 0 || index >= length) [[unlikely]] {
        failIndex(run.program, run.here(), index, length, run.word(3));
    }
    run.top = wrappingAdd(run.popBelow(), wrappingMultiply(index, run.word(2)));
    return Flow::next;
}

// ---- Double-valued variables: their calls take the instruction's position.
template <>
[[gnu::always_inline]] inline Flow step<Opcode::doubleLoad>(Run& run)
{
    Variable* variable = run.variable(run.top);
    run.pop();
    const QORL::position_t* where = run.where();
    double value;
    run.callOut([&]() __attribute__((always_inline)) { value = variable->getDoubleValue(run.context, where); });
    run.pushDouble(value);
    return Flow::next;
}

template <>
[[gnu::always_inline]] inline Flow step<Opcode::doubleLoadN>(Run& run)
{
    const auto n = static_cast<uint32_t>(run.word(1));
    const int32_t first = run.top;
    run.pop();
    const QORL::position_t* where = run.where();
    for (uint32_t i = 0; i < n; ++i) {
        Variable* variable = run.variable(wrappingAdd(first, static_cast<int32_t>(i)));
        double value;
        run.callOut([&]() __attribute__((always_inline)) { value = variable->getDoubleValue(run.context, where); });
        run.pushDouble(value);
    }
    return Flow::next;
}

// A refused double write is not an error; the variable's index stays on top.
template <>
[[gnu::always_inline]] inline Flow step<Opcode::doubleStore>(Run& run)
{
    const double value = run.popDouble();
    Variable* variable = run.variable(run.top);
    const QORL::position_t* where = run.where();
    run.callOut([&]() __attribute__((always_inline)) { variable->setDoubleValue(run.context, where, value); });
    return Flow::next;
}

// The n doubles on top of the double stack go to the n variables from the one at the top on
// (doubleStoreN), or to their clocks (clockStoreN: a clock variable's value is its clock).
template <bool clocks>
[[gnu::always_inline]] inline Flow storeDoubles(Run& run)
{
    const auto n = static_cast<uint32_t>(run.word(1));
    assert(static_cast<size_t>(run.memory.dsp - run.memory.doubles) >= n);
    const size_t firstAt = static_cast<size_t>(run.memory.dsp - run.memory.doubles) - n;
    const int32_t first = run.top;
    const QORL::position_t* where = run.where();
    for (uint32_t i = 0; i < n; ++i) {
        Variable* variable = run.variable(wrappingAdd(first, static_cast<int32_t>(i)));
        const double value = run.memory.doubles[firstAt + i];
        run.callOut([&]() __attribute__((always_inline)) {
            if (clocks) {
                run.context.assignValueDouble(static_cast<uint32_t>(variable->getValue(run.context)), where, value);
            } else {
                variable->setDoubleValue(run.context, where, value);
            }
        });
    }
    run.memory.dsp = run.memory.doubles + firstAt;
    return Flow::next;
}

template <>
[[gnu::always_inline]] inline Flow step<Opcode::doubleStoreN>(Run& run)
{
    return storeDoubles<false>(run);
}

// Copies n consecutive variables from the one at the top to those from the one below it
// (doubleAssignN), or their clocks (clockCopyN), each source read before its destination is
// written.
template <bool clocks>
[[gnu::always_inline]] inline Flow copyDoubles(Run& run)
{
    const auto n = static_cast<uint32_t>(run.word(1));
    const int32_t source = run.top;
    run.pop();
    const QORL::position_t* where = run.where();
    for (uint32_t i = 0; i < n; ++i) {
        Variable* from = run.variable(wrappingAdd(source, static_cast<int32_t>(i)));
        Variable* to = run.variable(wrappingAdd(run.top, static_cast<int32_t>(i)));
        run.callOut([&]() __attribute__((always_inline)) {
            if (clocks) {
                const auto s = static_cast<uint32_t>(from->getValue(run.context));
                run.context.assignClock(static_cast<uint32_t>(to->getValue(run.context)), s);
            } else {
                to->setDoubleValue(run.context, where, from->getDoubleValue(run.context, where));
            }
        });
    }
    return Flow::next;
}

template <>
[[gnu::always_inline]] inline Flow step<Opcode::doubleAssignN>(Run& run)
{
    return copyDoubles<false>(run);
}

}  // namespace vm_internal
