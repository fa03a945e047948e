// DiscreteFormula: the truth of a state formula over the discrete part of a state (the
// locations of the processes and the integer variables), compiled from the formula's block
// of byte code so that a search can test it on every state without the interpreter.
//
// The block is read back into a tree (location tests, integer variables and constants,
// integer arithmetic and comparisons, !, &&, ||, conditionals and the unrolled chains of
// forall and exists) and simplified as a boolean formula: a conjunction that excludes every
// pair of a set of location tests (forall i, j: P(i).cs && P(j).cs imply i == j) becomes a
// count of the processes in those locations. Every operation of the fragment reads the state
// and nothing else and cannot fail, so the order of evaluation does not matter and the truth
// is exactly the block's. A block with anything else (clocks, calls, arrays indexed by
// variables, division, meta or dynamic variables, ...) gives no formula: it stays with the
// interpreter.
//
// The tree of terms is what the simplifier and the range analysis read; a formula runs as
// straight code emitted from it (vm/straight_code.h), and a truth's simplified nodes are
// evaluated over the state with that code at their term leaves.
//
// One file a job: discrete_formula_reader.cpp reads blocks (compile, compileValue),
// discrete_formula_simplifier.cpp simplifies the truth, discrete_formula_ranges.cpp is the
// range analysis (integerRanges, neverFails), discrete_formula_steps.cpp emits the straight
// code, discrete_formula_evaluator.cpp evaluates (holds, tryValue).
#pragma once

#include "vm/comparisons.h"
#include "vm/straight_code.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class DiscreteState;
class Expression;
class Location;
class ProgramExpression;
class System;
class SystemMetaVariable;

namespace vm {

class DiscreteFormula
{
public:
    // The formula of e, which may be a block of code, a negation of one, a constant or a
    // variable; null when e is outside the fragment.
    static std::unique_ptr<DiscreteFormula> compile(const Expression& e);

    // Whether e's value on the state is non-zero; the state belongs to e's system. A long
    // block polls the thread's work watch first, as its evaluation does.
    bool holds(const DiscreteState& state) const;

    // The value of a block of code that reads locations, integer variables and constants
    // and writes nothing but the frames of the functions it calls (parameters, locals,
    // return values): the fragment above with array elements at computed indices, division
    // and calls of functions without loops. Null for any other block.
    static std::unique_ptr<DiscreteFormula> compileValue(const ProgramExpression& block);

    // out := the block's value on the state, and the frame variables keep the values the
    // block's run leaves in them; false, with out unset and the frames as they were, when an
    // operation of the block would fail on the state (an index out of range, a division by
    // zero, a value out of a frame variable's range): the interpreter then runs the block and
    // reports the fault.
    bool tryValue(const DiscreteState& state, int32_t& out) const;

    // The declared range of each integer slot of a system's state, by slot; a slot that holds
    // no static integer has the empty range (low > high).
    using SlotRanges = std::vector<std::pair<int32_t, int32_t>>;
    static SlotRanges integerRanges(const System& system);

    // Whether tryValue succeeds on every state of system, the formula's system: no index
    // can leave its array, no divisor be 0 and no frame write leave its variable's range,
    // as the declared ranges of the integer variables show. False where that is not sure.
    bool neverFails(const System& system) const { return neverFails(integerRanges(system)); }
    // As above, with the system's integerRanges made once for many formulas.
    bool neverFails(const SlotRanges& ranges) const;

    // One integer-valued node of the block, read back from its code (internal).
    struct Term;
    // One node of the simplified boolean formula (internal).
    struct Node;
    // A location test: the process in slot `slot` is in `location`.
    struct AtLocation
    {
        uint32_t slot;
        const Location* location;
    };
    // How a computed address reads a variable.
    using Cell = vm::Cell;
    // A write into a function's frame variable: every run of the block makes it, checked
    // against the variable's range.
    struct FrameWrite
    {
        SystemMetaVariable* variable;
        uint32_t term;
    };

    DiscreteFormula();
    ~DiscreteFormula();
    DiscreteFormula(const DiscreteFormula&) = delete;
    DiscreteFormula& operator=(const DiscreteFormula&) = delete;

private:
    friend class FormulaBuilder;

    // The values term may take on any state, from the declared ranges (ranges: an integer
    // slot's); false where that is not known.
    bool rangeOf(uint32_t term, const SlotRanges& ranges, int64_t& low, int64_t& high) const;
    // Whether evaluating term can fail on some state.
    bool mayFail(uint32_t term, const SlotRanges& ranges) const;

    // Emits the straight code the formula runs (discrete_formula_steps.cpp): for a block's
    // value, its frame writes and then its root (codes[0]); for a truth, the code of each
    // term node (Node::count).
    void emitCodes();

    // The truth of the simplified formula, by recursion over its nodes.
    bool truth(uint32_t node, const DiscreteState& state) const;
    bool leafTruth(uint32_t node, const DiscreteState& state, bool& out) const;
    bool itemTruth(uint32_t node, const DiscreteState& state) const;
    bool atMostOne(const Node& n, const DiscreteState& state) const;

    std::vector<Term> terms;
    std::vector<Node> nodes;
    // The children of and, or and xor nodes, by ranges.
    std::vector<uint32_t> children;
    // The location tests of at-most-one nodes, by ranges.
    std::vector<AtLocation> locationTests;
    // Integer variables against constants, as the statistical runs compare them.
    std::vector<Comparison> comparisons;
    // The variables computed addresses may reach, by ranges.
    std::vector<Cell> cells;
    // The block's frame writes in the order of its run.
    std::vector<FrameWrite> writes;
    // The root node of the truth, or the term of the value (compileValue).
    uint32_t root = 0;
    bool watched = false;
    // The straight code of the terms (vm/straight_code.h): each step computes one term into
    // its own register, leaves read in place, && and ?: as forward jumps, a frame write as a
    // step; codes point into the vectors below.
    std::vector<StraightCode> codes;
    std::vector<StraightStep> steps;
    // The constants the steps read.
    std::vector<int32_t> stepConstants;
    // The variables of the frame writes, by write.
    std::vector<SystemMetaVariable*> frames;
};

}  // namespace vm
