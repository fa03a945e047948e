// StraightUpdate: an update block of byte code run as straight code on the state's integer
// vector, without the interpreter. The fragment is the code of assignments to integer state
// variables and to array elements at computed indices (a queue's `buffer[(head + length) %
// N] = e, length = length + 1`), with integer arithmetic, comparisons, division and
// remainder: no jumps, calls, clocks, doubles, meta or dynamic variables. The steps run in
// the code's order, so every read sees the writes made before it as the interpreter's does.
// Where an operation would fail (an index out of its array, a division by zero, a value out
// of its variable's range, an address that meets no plain integer) the run takes back what it
// wrote and answers false: the interpreter then runs the block and reports the fault.
#pragma once

#include "vm/internal/formula_terms.h"

#include <cstdint>
#include <memory>
#include <vector>

class DiscreteState;
class Program;

namespace vm {

class StraightUpdate
{
public:
    // The block at entry read as straight code; null when it holds anything outside the
    // fragment or more steps than a run holds.
    static std::unique_ptr<StraightUpdate> read(const Program& program, uint32_t entry);

    // Runs the block on the state: true, with value the block's value (the top of the stack
    // it leaves, 0 for none); false, with the state as it was, where an operation would fail.
    bool run(DiscreteState& state, int32_t& value) const;

    // The most steps of a block (and so its registers, one a step).
    static constexpr size_t maxSteps = 128;

    // One operation (internal): registers[result] := op on the operands a and b.
    struct Step
    {
        // The binary operations that cannot fail come last, named as the formulas' terms.
        enum Op : uint8_t {
            div,
            mod,
            negate,
            not_,
            abs,
            move,       // a
            element,    // the address a + b * stride, failing for b outside [0, length)
            load,       // the integer at the address a
            store,      // writes b at the address a; a
            storeAt,    // writes b into the integer of cells[cell] (a known address); a
            increment,  // adds b to the integer at the address a; a
#define TOLMAR_STRAIGHT_BINARY(op, expression) op,
            TOLMAR_TOTAL_BINARIES(TOLMAR_STRAIGHT_BINARY)
#undef TOLMAR_STRAIGHT_BINARY
        };
        Op op = move;
        StepOperand a;
        StepOperand b;
        uint32_t result = 0;
        int32_t length = 0;
        int32_t stride = 0;
        // For load, store and increment: the cells of the addresses [low, low + count),
        // from cells[cell]; for storeAt the one cell.
        int32_t low = 0;
        uint32_t count = 0;
        uint32_t cell = 0;
    };

    // A variable an address may meet: a plain integer of the state with its range, or any
    // other kind, which fails the run.
    struct Cell
    {
        bool integer = false;
        uint32_t slot = 0;
        int32_t min = 0;
        int32_t max = 0;
    };

private:
    friend class StraightUpdateReader;

    std::vector<Step> steps;
    std::vector<Cell> cells;
    std::vector<int32_t> constants;
    // The block's value: the operand the stack's top holds at halt.
    StepOperand value;
    bool hasValue = false;
    // How many steps write the state: the room of the run's undo log.
    uint32_t writeSteps = 0;
};

}  // namespace vm
