// Fused shapes: short sequences of instructions that the compiler emits over and over (an
// array cell at a variable's index, a counter's step, a loop's test and jump, a queue's
// shift) and that the interpreter runs as one step when their variables need no call and the
// count of instructions does not reach its next checkpoint within them. A program recognises
// them once, after optimisation (Program::recogniseShapes, fused_shapes.cpp), into a table
// that names the shape starting at each code word; the code words stay as they are, so a
// jump into the middle of a sequence runs it instruction by instruction.
//
// A shape is its sequence of opcodes (`Words`); its operands are read from its words by
// name, and the instructions it stands for (what the instruction count takes) are the
// sequence's length. vm/internal/fused_handlers.h runs them.
#pragma once

#include "vm/opcode.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace vm_internal {

// X(shape, the sequence it starts, after the first instruction's words), one per shape; none
// is every other position.
#define TOLMAR_VM_FUSED_SHAPES(X) \
    X(none)                       \
    X(cell)                       \
    X(offsetCell)                 \
    X(queueShift)                 \
    X(queueShiftStatement)        \
    X(offsetStore)                \
    X(incrementStatement)         \
    X(compareJump)                \
    X(postfixStep)                \
    X(postfixStepStatement)       \
    X(storeStatement)             \
    X(assignStatement)

// As wide as a code word: the interpreter finds a word's shape at a fixed distance from it.
#define TOLMAR_VM_SHAPE_ENUMERATOR(name) name,
enum class FusedShape : int32_t { TOLMAR_VM_FUSED_SHAPES(TOLMAR_VM_SHAPE_ENUMERATOR) };
#undef TOLMAR_VM_SHAPE_ENUMERATOR

// A sequence of instructions by opcode: where each starts, and what one of them reads. Where
// a shape admits alternatives at a place (lid or push; lt, le or eq), the sequence names one
// of the same length and the recogniser admits the others.
template <Opcode... opcodes>
struct Words
{
    // The opcode of the i-th instruction.
    static constexpr Opcode opcode(uint32_t i)
    {
        constexpr Opcode inOrder[] = {opcodes...};
        return inOrder[i];
    }
    // The instructions counted when the sequence runs as one step.
    static constexpr uint32_t instructions = sizeof...(opcodes);

    // The offset of the i-th instruction (i == instructions: the words of the whole sequence).
    static constexpr uint32_t start(uint32_t i)
    {
        uint32_t offset = 0;
        for (uint32_t k = 0; k < i; ++k) {
            offset += 1 + argumentWords[static_cast<uint32_t>(opcode(k))];
        }
        return offset;
    }
    static constexpr uint32_t length = start(instructions);

    // Argument a of the i-th instruction.
    template <uint32_t i, uint32_t a = 0>
    [[gnu::always_inline]] static int32_t argument(const int32_t* pc) noexcept
    {
        static_assert(i < instructions && a < argumentWords[static_cast<uint32_t>(opcode(i))]);
        return pc[start(i) + 1 + a];
    }
    // The opcode word of the i-th instruction (where the shape admits alternatives).
    template <uint32_t i>
    [[gnu::always_inline]] static int32_t opcodeWord(const int32_t* pc) noexcept
    {
        static_assert(i < instructions);
        return pc[start(i)];
    }
};

// The operands of an array instruction: a cell's index must lie in [0, length); lowest is the
// index the model writes for 0 (for the message). `at` is the instruction's offset in its
// shape, where an index out of range stops the run.
struct ArrayOperands
{
    int32_t length;
    int32_t stride;
    int32_t lowest;
    uint32_t at;
};

template <typename Shape, uint32_t i>
[[gnu::always_inline]] inline ArrayOperands arrayAt(const int32_t* pc) noexcept
{
    using W = typename Shape::Words;
    static_assert(W::opcode(i) == Opcode::array);
    return {W::template argument<i, 0>(pc), W::template argument<i, 1>(pc), W::template argument<i, 2>(pc),
            W::start(i)};
}

// push B; lid v; array: the address of B's cell at v.
struct CellShape
{
    using Words = vm_internal::Words<Opcode::push, Opcode::lid, Opcode::array>;
    const int32_t* pc;
    [[gnu::always_inline]] int32_t base() const noexcept { return Words::argument<0>(pc); }
    [[gnu::always_inline]] int32_t indexVariable() const noexcept { return Words::argument<1>(pc); }
    [[gnu::always_inline]] ArrayOperands array() const noexcept { return arrayAt<CellShape, 2>(pc); }
};

// push B; lid v; push c; plus; array: the address of B's cell at v + c.
struct OffsetCellShape
{
    using Words = vm_internal::Words<Opcode::push, Opcode::lid, Opcode::push, Opcode::plus, Opcode::array>;
    const int32_t* pc;
    [[gnu::always_inline]] int32_t base() const noexcept { return Words::argument<0>(pc); }
    [[gnu::always_inline]] int32_t indexVariable() const noexcept { return Words::argument<1>(pc); }
    [[gnu::always_inline]] int32_t offset() const noexcept { return Words::argument<2>(pc); }
    [[gnu::always_inline]] ArrayOperands array() const noexcept { return arrayAt<OffsetCellShape, 4>(pc); }
};

// push A; lid v; array; push B; lid w; push c; plus; array; assignN 1: a[v] = b[w + c], as a
// queue's shift writes it, leaving the address of a[v]; as a statement a pop follows.
template <bool statement>
struct QueueShiftOf
{
    using Shift = vm_internal::Words<Opcode::push, Opcode::lid, Opcode::array, Opcode::push, Opcode::lid, Opcode::push,
                                     Opcode::plus, Opcode::array, Opcode::assignN>;
    using Words =
        std::conditional_t<statement,
                           vm_internal::Words<Opcode::push, Opcode::lid, Opcode::array, Opcode::push, Opcode::lid,
                                              Opcode::push, Opcode::plus, Opcode::array, Opcode::assignN, Opcode::pop>,
                           Shift>;
    const int32_t* pc;
    [[gnu::always_inline]] int32_t targetBase() const noexcept { return Words::template argument<0>(pc); }
    [[gnu::always_inline]] int32_t targetIndexVariable() const noexcept { return Words::template argument<1>(pc); }
    [[gnu::always_inline]] ArrayOperands targetArray() const noexcept { return arrayAt<QueueShiftOf, 2>(pc); }
    [[gnu::always_inline]] int32_t sourceBase() const noexcept { return Words::template argument<3>(pc); }
    [[gnu::always_inline]] int32_t sourceIndexVariable() const noexcept { return Words::template argument<4>(pc); }
    [[gnu::always_inline]] int32_t sourceOffset() const noexcept { return Words::template argument<5>(pc); }
    [[gnu::always_inline]] ArrayOperands sourceArray() const noexcept { return arrayAt<QueueShiftOf, 7>(pc); }
    // The cells copied: the recogniser admits 1 only.
    [[gnu::always_inline]] int32_t copied() const noexcept { return Words::template argument<8>(pc); }
    // The offset of assignN, where a refused copy stops the run.
    static constexpr uint32_t assignAt = Words::start(8);
};

// push x; lid v; push c; plus; store: x := v + c, leaving x.
struct OffsetStoreShape
{
    using Words = vm_internal::Words<Opcode::push, Opcode::lid, Opcode::push, Opcode::plus, Opcode::store>;
    const int32_t* pc;
    [[gnu::always_inline]] int32_t target() const noexcept { return Words::argument<0>(pc); }
    [[gnu::always_inline]] int32_t source() const noexcept { return Words::argument<1>(pc); }
    [[gnu::always_inline]] int32_t offset() const noexcept { return Words::argument<2>(pc); }
    static constexpr uint32_t storeAt = Words::start(4);
};

// push x; push c; increment; pop: x += c as a statement.
struct IncrementStatementShape
{
    using Words = vm_internal::Words<Opcode::push, Opcode::push, Opcode::increment, Opcode::pop>;
    const int32_t* pc;
    [[gnu::always_inline]] int32_t target() const noexcept { return Words::argument<0>(pc); }
    [[gnu::always_inline]] int32_t delta() const noexcept { return Words::argument<1>(pc); }
    static constexpr uint32_t incrementAt = Words::start(2);
};

// lid a; lid b or push c; lt, le or eq; jmpz T: a loop's or a branch's test, on to T when it
// fails.
struct CompareJumpShape
{
    using Words = vm_internal::Words<Opcode::lid, Opcode::lid, Opcode::lt, Opcode::jmpz>;
    const int32_t* pc;
    [[gnu::always_inline]] int32_t left() const noexcept { return Words::argument<0>(pc); }
    // A variable's index or a constant, as rightIsVariable says.
    [[gnu::always_inline]] int32_t right() const noexcept { return Words::argument<1>(pc); }
    [[gnu::always_inline]] bool rightIsVariable() const noexcept
    {
        return Words::opcodeWord<1>(pc) == static_cast<int32_t>(Opcode::lid);
    }
    [[gnu::always_inline]] Opcode relation() const noexcept { return static_cast<Opcode>(Words::opcodeWord<2>(pc)); }
    [[gnu::always_inline]] int32_t target() const noexcept { return Words::argument<3>(pc); }
};

// lid a; push x; lid y; push c; plus; store; pop: a postfix step (x := y + c) whose old value a
// is kept; as a statement a second pop drops it. Mostly a++ (a, x and y one variable).
template <bool statement>
struct PostfixStepOf
{
    using Step = vm_internal::Words<Opcode::lid, Opcode::push, Opcode::lid, Opcode::push, Opcode::plus, Opcode::store,
                                    Opcode::pop>;
    using Words = std::conditional_t<statement,
                                     vm_internal::Words<Opcode::lid, Opcode::push, Opcode::lid, Opcode::push,
                                                        Opcode::plus, Opcode::store, Opcode::pop, Opcode::pop>,
                                     Step>;
    const int32_t* pc;
    [[gnu::always_inline]] int32_t old() const noexcept { return Words::template argument<0>(pc); }
    [[gnu::always_inline]] int32_t target() const noexcept { return Words::template argument<1>(pc); }
    [[gnu::always_inline]] int32_t source() const noexcept { return Words::template argument<2>(pc); }
    [[gnu::always_inline]] int32_t offset() const noexcept { return Words::template argument<3>(pc); }
    static constexpr uint32_t storeAt = Words::start(5);
};

// store; pop: an assignment as a statement.
struct StoreStatementShape
{
    using Words = vm_internal::Words<Opcode::store, Opcode::pop>;
};

// assignN n; pop: a copy as a statement.
struct AssignStatementShape
{
    using Words = vm_internal::Words<Opcode::assignN, Opcode::pop>;
    const int32_t* pc;
    [[gnu::always_inline]] int32_t cells() const noexcept { return Words::argument<0>(pc); }
};

// The byte distance from a code word to its shape in a table parallel to the code, modulo 2^64.
inline uintptr_t shapeDistance(const int32_t* code, const FusedShape* shapes) noexcept
{
    static_assert(sizeof(FusedShape) == sizeof(int32_t));
    return reinterpret_cast<uintptr_t>(shapes) - reinterpret_cast<uintptr_t>(code);
}

// The most words after a position that its recognition reads: a change of a word can change
// the shapes of the positions this far before it.
inline constexpr uint32_t fusedReach = QueueShiftOf<true>::Words::length;

// The shape that starts at code[at] of code[0, size) (reading only words in it); the table
// holds this for every position.
FusedShape recogniseShape(const int32_t* code, size_t size, size_t at) noexcept;

}  // namespace vm_internal
