// Recognition of the fused shapes (vm/internal/fused_shapes.h) and the Program's table of
// them. The table follows the code through every change made by the emitters, setWord,
// setOpcode, wordAt and truncate: a change of a word makes the shapes of the positions up to
// fusedReach words before it stale, and the next run recognises them again.
#include "vm/internal/fused_shapes.h"

#include "vm/program.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace vm_internal {

namespace {

constexpr int32_t word(Opcode opcode) noexcept
{
    return static_cast<int32_t>(opcode);
}

// Whether the opcodes of W stand at their offsets from code[at]; the offsets are constants, so
// that a program's recognition costs a few instructions a word.
template <typename W, uint32_t... i>
bool opcodesFollow(const int32_t* code, size_t at, std::integer_sequence<uint32_t, i...>) noexcept
{
    return ((code[at + std::integral_constant<uint32_t, W::start(i)>::value] ==
             std::integral_constant<int32_t, word(W::opcode(i))>::value) &&
            ...);
}

// Whether the instructions of W start at code[at], all of their words inside code[0, size).
template <typename W>
bool follows(const int32_t* code, size_t size, size_t at) noexcept
{
    return size - at >= W::length &&
           opcodesFollow<W>(code, at, std::make_integer_sequence<uint32_t, W::instructions>{});
}

bool isRelation(int32_t opcode) noexcept
{
    return opcode == word(Opcode::lt) || opcode == word(Opcode::le) || opcode == word(Opcode::eq);
}

bool isCompareJump(const int32_t* code, size_t size, size_t at) noexcept
{
    using W = CompareJumpShape::Words;
    if (size - at < W::length || code[at] != word(Opcode::lid)) {
        return false;
    }
    const int32_t right = code[at + W::start(1)];
    return (right == word(Opcode::lid) || right == word(Opcode::push)) && isRelation(code[at + W::start(2)]) &&
           code[at + W::start(3)] == word(Opcode::jmpz);
}

template <bool statement>
bool isQueueShift(const int32_t* code, size_t size, size_t at) noexcept
{
    using Shape = QueueShiftOf<statement>;
    return follows<typename Shape::Words>(code, size, at) && Shape{code + at}.copied() == 1;
}

}  // namespace

FusedShape recogniseShape(const int32_t* code, size_t size, size_t at) noexcept
{
    if (at >= size) {
        return FusedShape::none;
    }
    // The longer of two shapes with a common start first.
    switch (static_cast<Opcode>(code[at])) {
    case Opcode::push:
        if (isQueueShift<true>(code, size, at)) {
            return FusedShape::queueShiftStatement;
        }
        if (isQueueShift<false>(code, size, at)) {
            return FusedShape::queueShift;
        }
        if (follows<CellShape::Words>(code, size, at)) {
            return FusedShape::cell;
        }
        if (follows<OffsetCellShape::Words>(code, size, at)) {
            return FusedShape::offsetCell;
        }
        if (follows<OffsetStoreShape::Words>(code, size, at)) {
            return FusedShape::offsetStore;
        }
        if (follows<IncrementStatementShape::Words>(code, size, at)) {
            return FusedShape::incrementStatement;
        }
        return FusedShape::none;
    case Opcode::lid:
        if (isCompareJump(code, size, at)) {
            return FusedShape::compareJump;
        }
        if (follows<PostfixStepOf<true>::Words>(code, size, at)) {
            return FusedShape::postfixStepStatement;
        }
        if (follows<PostfixStepOf<false>::Words>(code, size, at)) {
            return FusedShape::postfixStep;
        }
        return FusedShape::none;
    case Opcode::store:
        return follows<StoreStatementShape::Words>(code, size, at) ? FusedShape::storeStatement : FusedShape::none;
    case Opcode::assignN:
        return follows<AssignStatementShape::Words>(code, size, at) ? FusedShape::assignStatement : FusedShape::none;
    default: return FusedShape::none;
    }
}

}  // namespace vm_internal

void Program::recogniseShapes()
{
    const size_t size = code.size();
    shapes.resize(size, vm_internal::FusedShape::none);
    for (size_t at = std::min<size_t>(shapesFinalBelow, size); at < size; ++at) {
        shapes[at] = vm_internal::recogniseShape(code.data(), size, at);
    }
    // Code appended later may complete a shape that starts in the last words.
    assert(shapes.size() == code.size());
    shapesFinalBelow = size > vm_internal::fusedReach ? static_cast<uint32_t>(size - vm_internal::fusedReach) : 0;
    shapeDistance = vm_internal::shapeDistance(code.data(), shapes.data());
    assert(shapeDistance != 0);
}

void Program::codeChangedAt(uint32_t address) noexcept
{
    const uint32_t firstReading = address >= vm_internal::fusedReach ? address - vm_internal::fusedReach + 1 : 0;
    shapesFinalBelow = std::min(shapesFinalBelow, firstReading);
    shapeDistance = 0;
}
