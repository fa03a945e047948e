// FormulaBuilder: reads a block of byte code back into the terms of a DiscreteFormula
// (discrete_formula_reader.cpp), then simplifies the truth of its root into the formula's
// nodes (discrete_formula_simplifier.cpp). A block or formula outside the fragment is refused
// by a flag rather than an exception: refusals are common while a model loads, and the first
// exception thrown maps the unwinder's tables and code into memory. A refusal answers a
// placeholder term (or node) that keeps indices valid, and the readers stop at their next
// check of the flag.
#pragma once

#include "vm/discrete_formula.h"
#include "vm/internal/formula_terms.h"
#include "vm/opcode.h"

#include <cstdint>
#include <map>
#include <vector>

class Program;
class System;
class Variable;

namespace vm {

class Instruction;

class FormulaBuilder
{
public:
    // fallible: the block is read for its value and may hold operations that can fail
    // (indices computed at run time, division, calls): when one fails, the block goes
    // back to the interpreter.
    FormulaBuilder(DiscreteFormula& formula, bool fallible) : f(formula), fallible(fallible) {}

    // Whether the block or formula was found outside the fragment.
    bool refused() const { return failed; }

    // The term of a variable read as a value; refused for any variable whose kind does not
    // name a class of the fragment.
    uint32_t variable(const Variable& v, const System* system);

    // The term of a constant, one per value.
    uint32_t constant(int32_t value);

    // The value the block at entry leaves.
    uint32_t block(const Program& code, uint32_t entry);

    // The node of the truth of term t, negated when neg (discrete_formula_simplifier.cpp,
    // as emit).
    uint32_t truth(uint32_t t, bool neg);

    // Copies the nodes into the formula's flat arrays; answers the root's index.
    uint32_t emit(uint32_t node);

private:
    // Reading (discrete_formula_reader.cpp).

    // One conditional whose then-branch is being read: its jmpz's to label leave with
    // the stack base to the else-branch's value.
    struct Exit
    {
        uint32_t label;
        const std::vector<uint32_t>* base;
        uint32_t otherwise;
    };

    uint32_t narrow(uint64_t value);

    // Marks the block refused; the placeholder is a valid term for the reader's remaining
    // steps before it checks the flag.
    uint32_t refuse();

    // The term of the variable with the index, read as lid and load read it.
    uint32_t variableAt(int32_t index);

    // The variable with the index among the system's static ones; null for any other index.
    Variable* staticVariable(int32_t index) const;

    // Marks the instruction starts from entry up to the first instruction with the opcode
    // end (the block's halt, a function's return), which becomes `halt`.
    void scan(uint32_t entry, Opcode end);

    // The variable index of a constant address term.
    int32_t constantAddress(uint32_t term);

    // Records the write of value into the frame variable at address: a function's parameter,
    // local, return address or return value, which only the code of calls reads. The write
    // is checked against the variable's range as the interpreter checks it.
    void writeFrame(int32_t address, uint32_t value);

    // The call of the function whose entry the constant variable at address holds: its
    // body, up to its first return, is read on a stack of its own (the call leaves nothing
    // on the caller's); its result is in its frame.
    void call(int32_t address);

    // The term of the variable at a computed address, with the cells of every address it
    // may take (found from the ranges of the address's parts).
    uint32_t loadAt(uint32_t address);

    // [low, high]: the values an address term may take; constants, elements and sums.
    // False for any other address.
    bool range(uint32_t term, int64_t& low, int64_t& high) const;

    // How a computed address reads the variable v; any other kind of variable hands the
    // block back to the interpreter when the address meets it.
    static DiscreteFormula::Cell cellOf(const Variable& v);

    uint32_t add(Term t);

    uint32_t unary(Term::Op op, uint32_t a);

    uint32_t binary(Term::Op op, uint32_t a, uint32_t b);

    bool isStart(uint32_t address) const { return address >= first && address <= halt && starts[address - first]; }

    // The start of the last instruction before address that is not a nop; false when
    // there is none.
    bool lastBefore(uint32_t address, uint32_t& last) const;

    // Whether the block may hold operations that can fail (it is read for its value); refused
    // when not.
    bool allowsFailing();

    // The top of the stack, popped; refused on an empty stack.
    uint32_t pop(std::vector<uint32_t>& stack);

    // Reads [at, end) onto stack. Inside the then-branch of a conditional, exit describes
    // its jumps to the else-branch.
    void region(uint32_t at, uint32_t end, std::vector<uint32_t>& stack, const Exit* exit);

    // Reads the jmpz i of a region ending at end: an exit to the else-branch of the
    // conditional being read (its test joins leaving), a && or a conditional whose branches it
    // reads. Answers where the region goes on.
    uint32_t branch(const Instruction& i, uint32_t end, std::vector<uint32_t>& stack, const Exit* exit,
                    std::vector<uint32_t>& leaving);

    // Reads one instruction other than a jump onto stack.
    void instruction(const Instruction& i, std::vector<uint32_t>& stack);

    // The reads and writes of variables, array elements and calls.
    void access(const Instruction& i, std::vector<uint32_t>& stack);

    // Whether a branch, read without refusal, left its stack with exactly one value more
    // than it started with; refuses when not.
    bool requireOneMore(const std::vector<uint32_t>& after, const std::vector<uint32_t>& before);

    // Simplifying (discrete_formula_simplifier.cpp).

    // As refuse, for the simplifier: a placeholder node.
    uint32_t refuseNode();

    uint32_t addNode(const Node& n, std::vector<uint32_t> items = {});

    uint32_t constantNode(bool value) { return addNode({Node::constant, !value, 0, 0}); }

    bool isConstantNode(uint32_t node, bool value) const;

    // Whether term t (negated when neg) is a conjunction or disjunction whose operands
    // join the list of an enclosing one of the same kind; its kind.
    bool junction(uint32_t t, bool neg, Node::Kind& kind) const;

    // The operands of a junction of kind, flattened: chains of && and of unrolled
    // quantifiers become one list, read in a loop.
    uint32_t junctionOf(uint32_t t, bool neg, Node::Kind kind);

    // A junction without constants and nested junctions of its own kind, with the pairwise
    // exclusions of location tests as counts.
    uint32_t simplified(Node::Kind kind, std::vector<uint32_t> items);

    // The two location tests of a pair item: in a conjunction, not (a and b) written as
    // not a or not b; in a disjunction, a and b.
    bool pairOf(uint32_t item, bool conjunction, DiscreteFormula::AtLocation& a, DiscreteFormula::AtLocation& b) const;

    // Replaces, in the items of a junction, every set of location tests of which all pairs
    // are excluded (a conjunction) or one pair suffices (a disjunction) by one count.
    void countPairs(Node::Kind kind, std::vector<uint32_t>& items);

    // Counts the branches being read, inside which nothing is written.
    class BranchScope
    {
    public:
        explicit BranchScope(int& count) : count(count) { ++count; }
        ~BranchScope() { --count; }
        BranchScope(const BranchScope&) = delete;
        BranchScope& operator=(const BranchScope&) = delete;

    private:
        int& count;
    };

    // Calls in a block and cells of computed addresses are few in the blocks worth reading;
    // longer ones stay with the interpreter.
    static constexpr int maxCalls = 16;
    static constexpr int64_t maxCells = 4096;

    DiscreteFormula& f;
    const bool fallible;
    // The frame variables written so far, by index: the term of the last write.
    std::map<int32_t, uint32_t> frame;
    int branches = 0;
    int calls = 0;
    const Program* program = nullptr;
    uint32_t first = 0;
    uint32_t halt = 0;
    std::vector<bool> starts;
    std::map<int32_t, uint32_t> constants;
    int depth = 0;
    bool failed = false;
    // The nodes being built and the items of each (junctions), before emit.
    std::vector<Node> built;
    std::vector<std::vector<uint32_t>> lists;
};

}  // namespace vm
