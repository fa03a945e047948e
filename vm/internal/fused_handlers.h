// The interpreter's handlers of the fused shapes (vm/internal/fused_shapes.h), one per shape.
// A handler runs its whole sequence as one step, with the checks and errors of its
// instructions in their order, when its variables need no call (vm/internal/direct_access.h)
// and the count does not reach its next checkpoint within it; it then counts the sequence's
// instructions, leaves the program counter at the instruction after it and answers true.
// Otherwise it answers false having changed nothing, and the first instruction runs alone.
// Included by interpreter.cpp only: every handler is inlined into Program::execute, so that the
// run's registers stay registers (a call would take their addresses).
#pragma once

#include "model/int_arithmetic.h"
#include "vm/internal/direct_access.h"
#include "vm/internal/fused_shapes.h"
#include "vm/internal/run_failures.h"

#include <cassert>
#include <cstddef>
#include <cstdint>

namespace vm_internal {

// What a run touches rarely, kept in memory (its address escapes), so that the registers
// that survive calls go to the program counter, the stack pointer, the top and the count.
struct RunMemory
{
    const System* system;
    size_t staticVariables;
    // The state whose integers this run reads and writes itself, when the context would do
    // just that (no call out, no one to tell); null otherwise.
    DiscreteState* plainState;
    const int32_t* codeBase;
    // The byte distance from a code word to its fused shape in Program::shapes (a vector
    // parallel to the code, of elements as wide as code words), modulo 2^64.
    uintptr_t shapeDistance;
    int32_t* stack;
    double* doubles;
    double* dsp;
    uint64_t fp;
    uint32_t checkpoint;
};

// The run as a fused handler sees it: its registers by reference.
struct FusedRun
{
    Program& program;
    RunMemory& memory;
    const int32_t*& pc;
    int32_t*& sp;
    int32_t& top;
    uint32_t& untilCheckpoint;

    [[gnu::always_inline]] Variable* variable(int32_t index) const
    {
        return variableAt(*memory.system, memory.staticVariables, index);
    }
    [[gnu::always_inline]] size_t here() const noexcept { return static_cast<size_t>(pc - memory.codeBase); }
    [[gnu::always_inline]] bool read(Variable* variable, int32_t& value) const noexcept
    {
        return readDirectly(variable, memory.plainState, value);
    }
    [[gnu::always_inline]] bool writes(const Variable* variable) const noexcept
    {
        return writesDirectly(variable, memory.plainState);
    }
    [[gnu::always_inline]] bool write(Variable* variable, int32_t value) const noexcept
    {
        return writeDirectly(variable, memory.plainState, value);
    }
    // Whether n instructions can be counted at once: the count stays short of its checkpoint.
    [[gnu::always_inline]] bool fits(uint32_t n) const noexcept { return untilCheckpoint > n; }
    [[gnu::always_inline]] void count(uint32_t n) noexcept
    {
        assert(fits(n));
        untilCheckpoint -= n;
    }
    [[gnu::always_inline]] void push(int32_t value) noexcept
    {
        assert(sp < memory.stack + program.intStackSize);
        *sp++ = top;
        top = value;
    }
    [[gnu::always_inline]] void pop() noexcept
    {
        assert(sp > memory.stack);
        top = *--sp;
    }
    // Counts the instructions of W and moves past its words.
    template <typename W>
    [[gnu::always_inline]] void ran() noexcept
    {
        count(W::instructions);
        pc += W::length;
    }
};

// The end of cell and offsetCell (and of a queue's shift that cannot run whole): the address
// of the base's cell at index pushed, or the array's error.
template <typename Shape>
[[gnu::always_inline]] inline bool pushCell(FusedRun& run, const Shape& shape, int32_t index)
{
    const ArrayOperands array = shape.array();
    if (index < 0 || index >= array.length) [[unlikely]] {
        failIndex(run.program, run.here() + array.at, index, array.length, array.lowest);
    }
    run.push(wrappingAdd(shape.base(), wrappingMultiply(index, array.stride)));
    run.ran<typename Shape::Words>();
    return true;
}

[[gnu::always_inline]] inline bool runCell(FusedRun& run)
{
    const CellShape shape{run.pc};
    int32_t index;
    if (!run.fits(CellShape::Words::instructions) || !run.read(run.variable(shape.indexVariable()), index)) {
        return false;
    }
    return pushCell(run, shape, index);
}

[[gnu::always_inline]] inline bool runOffsetCell(FusedRun& run)
{
    const OffsetCellShape shape{run.pc};
    int32_t index;
    if (!run.fits(OffsetCellShape::Words::instructions) || !run.read(run.variable(shape.indexVariable()), index)) {
        return false;
    }
    return pushCell(run, shape, wrappingAdd(index, shape.offset()));
}

// a[v] = b[w + c] with the checks of the indices and of the copied value in their order;
// where the copy needs a call, the address of a[v] alone (cell).
template <bool statement>
[[gnu::always_inline]] inline bool runQueueShift(FusedRun& run)
{
    using Shape = QueueShiftOf<statement>;
    const Shape shape{run.pc};
    Variable* const targetIndex = run.variable(shape.targetIndexVariable());
    int32_t index;
    if (!run.fits(CellShape::Words::instructions) || !run.read(targetIndex, index)) {
        return false;
    }
    int32_t from;
    if (run.fits(Shape::Shift::instructions) &&
        run.read(shape.sourceIndexVariable() == shape.targetIndexVariable() ? targetIndex
                                                                            : run.variable(shape.sourceIndexVariable()),
                 from)) {
        const ArrayOperands targetArray = shape.targetArray();
        if (index < 0 || index >= targetArray.length) [[unlikely]] {
            failIndex(run.program, run.here() + targetArray.at, index, targetArray.length, targetArray.lowest);
        }
        const ArrayOperands sourceArray = shape.sourceArray();
        from = wrappingAdd(from, shape.sourceOffset());
        if (from < 0 || from >= sourceArray.length) [[unlikely]] {
            failIndex(run.program, run.here() + sourceArray.at, from, sourceArray.length, sourceArray.lowest);
        }
        const int32_t to = wrappingAdd(shape.targetBase(), wrappingMultiply(index, targetArray.stride));
        Variable* const target = run.variable(to);
        int32_t copied;
        if (run.writes(target) &&
            run.read(run.variable(wrappingAdd(shape.sourceBase(), wrappingMultiply(from, sourceArray.stride))),
                     copied)) {
            if (!run.write(target, copied)) [[unlikely]] {
                failAssignment(run.program, run.here() + Shape::assignAt, copied, *target);
            }
            run.push(to);
            run.ran<typename Shape::Shift>();
            // As a statement, the address is dropped (the pop) when the count has room for it.
            if (statement && run.fits(1)) {
                run.count(1);
                run.pop();
                ++run.pc;
            }
            return true;
        }
    }
    return pushCell(run, CellShape{run.pc}, index);
}

// x := v + c, leaving x; mostly x := x + c, whose variable is looked up once.
[[gnu::always_inline]] inline bool runOffsetStore(FusedRun& run)
{
    using W = OffsetStoreShape::Words;
    const OffsetStoreShape shape{run.pc};
    Variable* const source = run.variable(shape.source());
    int32_t value;
    if (!run.fits(W::instructions) || !run.read(source, value)) {
        return false;
    }
    Variable* const target = shape.target() == shape.source() ? source : run.variable(shape.target());
    if (!run.writes(target)) {
        return false;
    }
    value = wrappingAdd(value, shape.offset());
    if (!run.write(target, value)) [[unlikely]] {
        failAssignment(run.program, run.here() + OffsetStoreShape::storeAt, value, *target);
    }
    run.push(shape.target());
    run.ran<W>();
    return true;
}

[[gnu::always_inline]] inline bool runIncrementStatement(FusedRun& run)
{
    using W = IncrementStatementShape::Words;
    const IncrementStatementShape shape{run.pc};
    if (!run.fits(W::instructions)) {
        return false;
    }
    Variable* const stepped = run.variable(shape.target());
    int32_t value;
    if (!run.writes(stepped) || !run.read(stepped, value)) {
        return false;
    }
    if (!run.write(stepped, wrappingAdd(value, shape.delta()))) [[unlikely]] {
        failIncrement(run.program, run.here() + IncrementStatementShape::incrementAt, *stepped);
    }
    run.ran<W>();
    return true;
}

// left is the variable of the first lid, which the interpreter has looked up.
[[gnu::always_inline]] inline bool runCompareJump(FusedRun& run, Variable* left)
{
    using W = CompareJumpShape::Words;
    const CompareJumpShape shape{run.pc};
    int32_t a;
    int32_t b = shape.right();
    if (!run.fits(W::instructions) || !run.read(left, a) ||
        (shape.rightIsVariable() && !run.read(run.variable(shape.right()), b))) {
        return false;
    }
    const Opcode relation = shape.relation();
    const bool holds = relation == Opcode::lt ? a < b : relation == Opcode::le ? a <= b : a == b;
    run.count(W::instructions);
    run.pc = holds ? run.pc + W::length : run.memory.codeBase + shape.target();
    return true;
}

// old is the variable of the first lid, which the interpreter has looked up. Mostly a++ (a,
// x and y one variable): it is looked up and read once.
template <bool statement>
[[gnu::always_inline]] inline bool runPostfixStep(FusedRun& run, Variable* old)
{
    using Shape = PostfixStepOf<statement>;
    using W = typename Shape::Words;
    const Shape shape{run.pc};
    int32_t value;
    if (!run.fits(W::instructions) || !run.read(old, value)) {
        return false;
    }
    Variable* const target = shape.target() == shape.old() ? old : run.variable(shape.target());
    int32_t stepped = value;
    if (!run.writes(target) || (shape.source() != shape.old() && !run.read(run.variable(shape.source()), stepped))) {
        return false;
    }
    stepped = wrappingAdd(stepped, shape.offset());
    if (!run.write(target, stepped)) [[unlikely]] {
        failAssignment(run.program, run.here() + Shape::storeAt, stepped, *target);
    }
    if (!statement) {
        run.push(value);
    }
    run.ran<W>();
    return true;
}

// The end of a statement whose first instruction has run (store; pop or assignN n; pop): the
// value dropped. The interpreter has not counted that instruction yet.
template <typename Shape>
[[gnu::always_inline]] inline bool dropStatement(FusedRun& run)
{
    using W = typename Shape::Words;
    if (!run.fits(W::instructions)) {
        return false;
    }
    run.pop();
    run.ran<W>();
    return true;
}

}  // namespace vm_internal
