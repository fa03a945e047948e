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

#include "vm/straight_code.h"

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

    // The most steps of a block: any of them may write, and the runner takes back at most
    // that many writes.
    static constexpr size_t maxSteps = maxStraightWrites;

    // The code points into the vectors below.
    StraightUpdate(const StraightUpdate&) = delete;
    StraightUpdate& operator=(const StraightUpdate&) = delete;

private:
    friend class StraightUpdateReader;

    StraightUpdate() = default;

    // Steps only of the operations that read and write integers: the total binaries, div,
    // mod, negate, not_, abs, move, index, load, store, storeAt and increment. The cells are
    // integers (with their ranges) or of other kinds, which fail the run.
    std::vector<StraightStep> steps;
    std::vector<Cell> cells;
    std::vector<int32_t> constants;
    // The block's value: the operand the stack's top holds at halt.
    StepOperand value;
    bool hasValue = false;
    // The steps with their cells and constants, as the runner takes them.
    StraightCode code;
};

}  // namespace vm
