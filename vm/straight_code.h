// Straight code: the register form in which a block of byte code runs without the
// interpreter, shared by the compiled formulas of blocks (DiscreteFormula, read for a value)
// and the straight updates (StraightUpdate). A step computes one value into its own register
// from operands that are earlier registers, integers of the state read in place or constants;
// forward jumps skip the side of an && or a ?: not taken; the writes of an update go into the
// state's integers through cells with their variables' ranges, and a formula's calls write the
// frame variables of their functions (parameters, locals, return values). One runner runs both:
// where an operation would fail (an index out of its array, a division by zero, an address that
// meets a cell of another kind, a value out of its variable's range) it takes back the writes it
// made and answers false, so that the interpreter runs the block and reports the fault.
#pragma once

#include <cstddef>
#include <cstdint>

class DiscreteState;
class Location;
class SystemMetaVariable;

namespace vm {

// The binary operations that cannot fail, as (operation, value of the operands a and b):
// one list for the evaluators of formulas and the runner.
#define TOLMAR_TOTAL_BINARIES(X)          \
    X(plus, wrappingAdd(a, b))            \
    X(minus, wrappingSubtract(a, b))      \
    X(mult, wrappingMultiply(a, b))       \
    X(band, a& b)                         \
    X(bor, a | b)                         \
    X(bxor, a ^ b)                        \
    X(and_, a != 0 && b != 0 ? 1 : 0)     \
    X(xor_, (a != 0) != (b != 0) ? 1 : 0) \
    X(lt, a < b ? 1 : 0)                  \
    X(le, a <= b ? 1 : 0)                 \
    X(eq, a == b ? 1 : 0)                 \
    X(min, a <= b ? a : b)                \
    X(max, b <= a ? a : b)

// An operand of a step: a register (an earlier step's result), an integer slot of the state
// or a constant of the code's table, read as bases[kind][index] without a branch.
struct StepOperand
{
    enum Kind : uint8_t { reg, integer, constant };
    Kind kind = constant;
    uint32_t index = 0;
};

// A variable an address may meet: a plain integer of the state (with its declared range,
// for writes), a packed boolean, a constant, or any other kind, which fails the run.
struct Cell
{
    enum Kind : uint8_t { integer, bit, constant, other };
    Kind kind = other;
    uint32_t slot = 0;  // the integer slot; the constant's value for a constant
    uint32_t mask = 0;
    int32_t min = 0;
    int32_t max = 0;
};

// One operation: registers[result] := op on the operands a and b and the fields it names.
struct StraightStep
{
    enum Op : uint8_t {
        // Leaves read as a whole block.
        constant,        // value
        integer,         // integers[slot]
        bit,             // (integers[slot] & mask) != 0
        atLocation,      // 1 when the process in slot is in location
        locationNumber,  // the number of the process's location, -1 for an inactive slot
        not_,
        negate,
        abs,
#define TOLMAR_STRAIGHT_BINARY(op, expression) op,
        TOLMAR_TOTAL_BINARIES(TOLMAR_STRAIGHT_BINARY)
#undef TOLMAR_STRAIGHT_BINARY
            div,
        mod,
        truth,       // a != 0
        move,        // a
        index,       // the address a + b * stride, failing for b outside [0, value)
        element,     // the cell at index a of an array of value elements: cells[slot + a * stride]
        load,        // the cell at the address a, one of [value, value + count) from cells[slot]
        store,       // writes b into the integer cell at the address a, as load finds it; 0
        storeAt,     // writes b into the integer cell cells[slot] (a known address); 0
        increment,   // adds b to the integer cell at the address a, as load finds it; 0
        frameWrite,  // writes a into the frame variable frames[slot], failing out of its range; 0
        jumpIfZero,  // when a is 0: registers[result] := 0 (unless noResult), go to target
        jump,        // go to target
    };
    Op op = move;
    StepOperand a;
    StepOperand b;
    uint32_t result = 0;
    uint32_t target = 0;
    int32_t value = 0;
    uint32_t slot = 0;
    uint32_t mask = 0;
    uint32_t count = 0;
    int32_t stride = 0;
    const Location* location = nullptr;
};

// The register of a jumpIfZero that writes none.
inline constexpr uint32_t noResult = UINT32_MAX;

// The most steps of any straight code that write (store, storeAt, increment, frameWrite): the
// runner keeps what each write overwrote, to take it back.
inline constexpr size_t maxStraightWrites = 128;

// Code of at most this many steps keeps its registers (one a step) on the runner's stack;
// longer code (a long formula) takes a buffer of the thread's.
inline constexpr size_t maxStackRegisters = 128;

// Code to run: its steps (each result register below their count, at most maxStraightWrites
// of them writing), the cells its addresses reach, the constants its operands read, the
// operand of its value (none: the value is 0) and the frame variables its frameWrite steps
// write.
struct StraightCode
{
    // [steps, stepsEnd).
    const StraightStep* steps = nullptr;
    const StraightStep* stepsEnd = nullptr;
    const Cell* cells = nullptr;
    const int32_t* constants = nullptr;
    StepOperand value;
    bool hasValue = false;
    SystemMetaVariable* const* frames = nullptr;
};

// Runs the code on the state: true, with out its value; false, with the state and the frame
// variables as they were, where an operation would fail. A state given const is only read (a
// formula: its code writes frame variables at most); code run on a state that may be written
// (an update) neither jumps nor writes frame variables, and has at most maxStraightWrites
// steps. Made for DiscreteState and const DiscreteState.
template <typename State>
bool runStraight(const StraightCode& code, State& state, int32_t& out);

}  // namespace vm
