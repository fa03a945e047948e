// Reading a block of byte code back into a tree, and the tree as a boolean formula.
//
// The reader follows the shapes the compiler emits with jumps: a && b is "a copy jmpz L b
// and L:" (|| is the same with not around it), a conditional is "c jmpz E then jmp S E:
// else S:", and the unrolled forall and exists are conditionals whose then-branch holds the
// remaining terms, each leaving to the else-branch (push 0 or 1) with its own jmpz. Anything
// else, backward jumps included, is refused.
#include "vm/discrete_formula.h"

#include "model/basic_expressions.h"
#include "model/cell_block.h"
#include "model/discrete_state.h"
#include "model/int_arithmetic.h"
#include "model/location.h"
#include "model/program_expression.h"
#include "model/system.h"
#include "model/variable.h"
#include "vm/program.h"
#include "zones/work_watch.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <typeinfo>
#include <utility>

namespace vm {

struct DiscreteFormula::Term
{
    enum Op : uint8_t {
        constant,
        integer,         // an integer variable
        bit,             // a packed boolean: (slot & mask) != 0
        atLocation,      // 1 when the process in slot is in location
        locationNumber,  // the number of the process's location, -1 for an inactive slot
        not_,
        negate,
        abs,
        plus,
        minus,
        mult,
        band,
        bor,
        bxor,
        and_,
        xor_,
        lt,
        le,
        eq,
        min,
        max,
        conditional,  // a ? b : c
        // The operations that may fail; only blocks read for their value (compileValue)
        // hold them, and a failure hands the block back to the interpreter.
        andThen,  // a && b, b read only where a holds (the and of a block's jump)
        div,
        mod,
        index,    // the address a + b * stride of element b of an array of length value
        loadAt,   // the variable at the computed address a: cells[slot + a - value]
        element,  // the element at index a of an array of length value: cells[slot + a * stride]
    };
    Op op;
    int32_t value = 0;
    uint32_t slot = 0;
    uint32_t mask = 0;
    const Location* location = nullptr;
    int32_t stride = 0;
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t c = 0;
    // The longest path to a leaf: how deep evaluating the term recurses.
    uint32_t depth = 1;
};

struct DiscreteFormula::Node
{
    enum Kind : uint8_t {
        constant,    // true unless negated
        location,    // locationTests[first]
        comparison,  // comparisons[first], negation included
        term,        // terms[first] != 0
        and_,
        or_,
        xor_,
        atMostOne,  // at most one of locationTests[first, first + count) holds
    };
    Kind kind;
    bool negated = false;
    uint32_t first = 0;
    uint32_t count = 0;
};

// An operand of a step: a register (an earlier step's result), an integer slot of the
// state or a constant of the formula's table, read as bases[kind][index] without a branch.
struct StepOperand
{
    enum Kind : uint8_t { reg, integer, constant };
    Kind kind = constant;
    uint32_t index = 0;
};

struct DiscreteFormula::Step
{
    // The term's operation (registers[result] := it on a and b and the fields below), or
    // one of the controls after the last term operation.
    enum Control : uint8_t {
        jumpIfZero =
            Term::element +
            1,  // (element is the last term operation) when a is 0: registers[result] := 0 (unless noResult), go to target
        jump,   // go to target
        truth,  // registers[result] := a != 0
        move,   // registers[result] := a
    };
    uint8_t op = 0;
    StepOperand a;
    StepOperand b;
    uint32_t result = 0;
    uint32_t target = 0;
    // The term's fields that its operation reads.
    int32_t value = 0;
    uint32_t slot = 0;
    uint32_t mask = 0;
    int32_t stride = 0;
    const Location* location = nullptr;
};

// The binary operations that cannot fail, as (operation, value of the operands a and b):
// one list for the evaluators below.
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

namespace {

// The most steps of a block's straight code (and so its registers, one a step).
constexpr size_t maxSteps = 64;
constexpr uint32_t noResult = UINT32_MAX;

using Term = DiscreteFormula::Term;
using Node = DiscreteFormula::Node;

// Set when an operation of a block read for its value would fail on the state at hand; the
// block then goes back to the interpreter. A flag, not an exception: some models fail this
// way on many states, and the first exception thrown maps the unwinder into memory. Per
// thread, as the threads of a search share the formulas.
thread_local bool evaluationFailed = false;

// Marks the evaluation failed; the rest of it goes on with the placeholder 0, which no
// operation can fail on worse. Out of the evaluation's way.
[[gnu::cold, gnu::noinline]] int32_t fallBack()
{
    evaluationFailed = true;
    return 0;
}

// a / b and a % b as the interpreter computes them (b == -1 cannot overflow); the failure
// flag set for b == 0.
[[gnu::always_inline]] inline int32_t quotient(int32_t a, int32_t b)
{
    if (b == 0) return fallBack();
    return b == -1 ? wrappingNegate(a) : a / b;
}

[[gnu::always_inline]] inline int32_t modulo(int32_t a, int32_t b)
{
    if (b == 0) return fallBack();
    return b == -1 ? 0 : a % b;
}

// The address of element b of the array at address a (count elements of stride cells); for
// an index outside, the failure flag set and element 0's address, so that a load of the
// failed address still meets one of the array's cells.
[[gnu::always_inline]] inline int32_t elementAddress(int32_t a, int32_t b, int32_t count, int32_t stride)
{
    if (b < 0 || b >= count) {
        fallBack();
        return a;
    }
    return wrappingAdd(a, wrappingMultiply(b, stride));
}

// The value of a cell an address meets; the failure flag set for a cell of another kind.
[[gnu::always_inline]] inline int32_t cellRead(const DiscreteFormula::Cell& cell, const int32_t* integers)
{
    using Cell = DiscreteFormula::Cell;
    switch (cell.kind) {
    case Cell::integer: return integers[cell.slot];
    case Cell::bit: return (static_cast<uint32_t>(integers[cell.slot]) & cell.mask) != 0 ? 1 : 0;
    case Cell::constant: return static_cast<int32_t>(cell.slot);
    default: return fallBack();
    }
}

// A block makes at most this many writes into frames; one with more stays with the
// interpreter.
constexpr size_t maxFrameWrites = 64;

// Nesting deeper than this (within one branch; chains are read in loops) is refused rather
// than risking the stack, while reading and while evaluating.
constexpr int maxDepth = 2000;

class DepthGuard
{
public:
    explicit DepthGuard(int& depth) : depth(depth) { ++depth; }
    ~DepthGuard() { --depth; }
    bool tooDeep() const { return depth > maxDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& depth;
};

Term::Op binaryOp(Opcode opcode)
{
    switch (opcode) {
    case Opcode::plus: return Term::plus;
    case Opcode::minus: return Term::minus;
    case Opcode::mult: return Term::mult;
    case Opcode::band: return Term::band;
    case Opcode::bor: return Term::bor;
    case Opcode::bxor: return Term::bxor;
    case Opcode::and_: return Term::and_;
    case Opcode::xor_: return Term::xor_;
    case Opcode::lt: return Term::lt;
    case Opcode::le: return Term::le;
    case Opcode::eq: return Term::eq;
    case Opcode::min: return Term::min;
    default: return Term::max;
    }
}

}  // namespace

// Builds a formula: reads the block into terms, then the terms into nodes. A block or
// formula outside the fragment is refused by a flag rather than an exception: refusals are
// common while a model loads, and the first exception thrown maps the unwinder's tables and
// code into memory. A refusal answers a placeholder term that keeps indices valid, and the
// readers stop at their next check of the flag.
class FormulaBuilder
{
public:
    // fallible: the block is read for its value and may hold operations that can fail
    // (indices computed at run time, division, calls): when one fails, the block goes
    // back to the interpreter.
    FormulaBuilder(DiscreteFormula& formula, bool fallible) : f(formula), fallible(fallible) {}

    // Whether the block or formula was found outside the fragment.
    bool refused() const { return failed; }

    // The term of a variable read as a value.
    uint32_t variable(const Variable& v, const System* system)
    {
        if (v.dynamic) return refuse();
        const std::type_info& type = typeid(v);
        if (type == typeid(StateVariable)) {
            Term t{Term::integer};
            t.slot = narrow(static_cast<const StateVariable&>(v).slot);
            return add(t);
        }
        if (type == typeid(StateBitVariable)) {
            const auto& packed = static_cast<const StateBitVariable&>(v);
            Term t{Term::bit};
            t.slot = narrow(packed.word);
            t.mask = packed.mask;
            return add(t);
        }
        if (type == typeid(LocationVariable)) {
            const auto& test = static_cast<const LocationVariable&>(v);
            if (system != nullptr && test.process >= system->processes.size()) return refuse();
            Term t{Term::atLocation};
            t.slot = narrow(test.process);
            t.location = test.location;
            return add(t);
        }
        if (type == typeid(ConstantVariable)) {
            return constant(v.initial);
        }
        return refuse();
    }

    uint32_t constant(int32_t value)
    {
        const auto [at, fresh] = constants.try_emplace(value, static_cast<uint32_t>(f.terms.size()));
        if (fresh) {
            Term t{Term::constant};
            t.value = value;
            f.terms.push_back(t);
        }
        return at->second;
    }

    // The value the block at entry leaves.
    uint32_t block(const Program& code, uint32_t entry)
    {
        program = &code;
        scan(entry, Opcode::halt);
        if (failed) return refuse();
        std::vector<uint32_t> stack;
        region(entry, halt, stack, nullptr);
        if (failed || stack.empty()) return refuse();
        return stack.back();
    }

    // The node of the truth of term t, negated when neg.
    uint32_t truth(uint32_t t, bool neg)
    {
        DepthGuard guard(depth);
        if (guard.tooDeep()) return refuseNode();
        Node::Kind kind;
        if (junction(t, neg, kind)) return junctionOf(t, neg, kind);
        const Term term = f.terms[t];
        switch (term.op) {
        case Term::constant: return constantNode((term.value != 0) != neg);
        case Term::not_: return truth(term.a, !neg);
        case Term::atLocation: {
            f.locationTests.push_back({term.slot, term.location});
            return addNode({Node::location, neg, static_cast<uint32_t>(f.locationTests.size() - 1), 0});
        }
        case Term::lt:
        case Term::le:
        case Term::eq: {
            const Term& left = f.terms[term.a];
            const Term& right = f.terms[term.b];
            const bool slotFirst = left.op == Term::integer && right.op == Term::constant;
            if (slotFirst || (left.op == Term::constant && right.op == Term::integer)) {
                const Term& slot = slotFirst ? left : right;
                const Comparison::Kind kind = term.op == Term::lt   ? Comparison::LESS
                                              : term.op == Term::le ? Comparison::LESS_EQUAL
                                                                    : Comparison::EQUAL;
                Comparison k{
                    kind, !slotFirst, neg, -1, (slotFirst ? right : left).value, static_cast<int32_t>(slot.slot)};
                k.plainSlot = true;
                f.comparisons.push_back(k);
                return addNode({Node::comparison, false, static_cast<uint32_t>(f.comparisons.size() - 1), 0});
            }
            break;
        }
        case Term::xor_: {
            const uint32_t left = truth(term.a, false);
            const uint32_t right = truth(term.b, false);
            return addNode({Node::xor_, neg, 0, 0}, {left, right});
        }
        case Term::conditional: {
            // Neither branch is a constant: (c and a) or (not c and b).
            const uint32_t then = addNode({Node::and_, false, 0, 0}, {truth(term.a, false), truth(term.b, neg)});
            const uint32_t otherwise = addNode({Node::and_, false, 0, 0}, {truth(term.a, true), truth(term.c, neg)});
            return addNode({Node::or_, false, 0, 0}, {then, otherwise});
        }
        default: break;
        }
        // Evaluated by recursion: chains of && and of quantifiers were taken apart above.
        if (f.terms[t].depth > static_cast<uint32_t>(maxDepth)) return refuseNode();
        return addNode({Node::term, neg, t, 0});
    }

    // Copies the nodes into the formula's flat arrays; answers the root's index.
    uint32_t emit(uint32_t node)
    {
        DepthGuard guard(depth);
        if (guard.tooDeep()) {
            failed = true;
            return 0;
        }
        Node n = built[node];
        const std::vector<uint32_t>& items = lists[node];
        if (n.kind == Node::and_ || n.kind == Node::or_ || n.kind == Node::xor_) {
            std::vector<uint32_t> emitted;
            emitted.reserve(items.size());
            for (const uint32_t item : items) {
                emitted.push_back(emit(item));
                if (failed) return 0;
            }
            n.first = static_cast<uint32_t>(f.children.size());
            n.count = static_cast<uint32_t>(emitted.size());
            f.children.insert(f.children.end(), emitted.begin(), emitted.end());
        }
        f.nodes.push_back(n);
        return static_cast<uint32_t>(f.nodes.size() - 1);
    }

private:
    // One conditional whose then-branch is being read: its jmpz's to label leave with
    // the stack base to the else-branch's value.
    struct Exit
    {
        uint32_t label;
        const std::vector<uint32_t>* base;
        uint32_t otherwise;
    };

    uint32_t narrow(uint64_t value)
    {
        if (value > INT32_MAX) return refuse();
        return static_cast<uint32_t>(value);
    }

    // Marks the block refused; the placeholder is a valid term for the reader's remaining
    // steps before it checks the flag.
    uint32_t refuse()
    {
        failed = true;
        return constant(0);
    }

    // The same for the readers of nodes.
    uint32_t refuseNode()
    {
        failed = true;
        return constantNode(false);
    }

    // The term of the variable with the index, read as lid and load read it.
    uint32_t variableAt(int32_t index)
    {
        // A variable of a function's frame that the block wrote holds what was written.
        if (const auto written = frame.find(index); written != frame.end()) return written->second;
        const System& system = *program->system;
        if (index < 0 || static_cast<size_t>(index) >= system.variables.size()) return refuse();
        return variable(*system.variables[static_cast<size_t>(index)], &system);
    }

    // Marks the instruction starts from entry up to the first instruction with the opcode
    // end (the block's halt, a function's return), which becomes `halt`.
    void scan(uint32_t entry, Opcode end)
    {
        first = entry;
        starts.clear();
        uint32_t at = entry;
        while (true) {
            if (at >= program->code.size()) {
                failed = true;
                return;
            }
            const Opcode op = program->getOpcode(at);
            if (static_cast<uint32_t>(op) >= opcodeCount) {
                failed = true;
                return;
            }
            starts.resize(at - entry + 1, false);
            starts[at - entry] = true;
            if (op == end) break;
            if (op == Opcode::halt || op == Opcode::return_) {
                failed = true;
                return;
            }
            at += 1 + Program::argumentCount(op);
        }
        halt = at;
    }

    // The variable index of a constant address term.
    int32_t constantAddress(uint32_t term)
    {
        const Term& t = f.terms[term];
        if (t.op != Term::constant) {
            failed = true;
            return 0;
        }
        return t.value;
    }

    // Records the write of value into the frame variable at address: a function's parameter,
    // local, return address or return value, which only the code of calls reads. The write
    // is checked against the variable's range as the interpreter checks it.
    void writeFrame(int32_t address, uint32_t value)
    {
        if (failed) return;
        if (!fallible || branches > 0) {
            failed = true;
            return;
        }
        const System& system = *program->system;
        if (address < 0 || static_cast<size_t>(address) >= system.variables.size()) {
            failed = true;
            return;
        }
        Variable& v = *system.variables[static_cast<size_t>(address)];
        if (v.dynamic || typeid(v) != typeid(SystemMetaVariable)) {
            failed = true;
            return;
        }
        auto& meta = static_cast<SystemMetaVariable&>(v);
        if (!meta.ownValue || f.writes.size() >= maxFrameWrites) {
            failed = true;
            return;
        }
        const Term& written = f.terms[value];
        if (written.op == Term::constant && (written.value < meta.min || written.value > meta.max)) {
            failed = true;  // the interpreter reports it
            return;
        }
        f.writes.push_back({&meta, value, written.op != Term::constant});
        frame[address] = value;
    }

    // The call of the function whose entry the constant variable at address holds: its
    // body, up to its first return, is read on a stack of its own (the call leaves nothing
    // on the caller's); its result is in its frame.
    void call(int32_t address)
    {
        if (failed) return;
        if (!fallible || branches > 0 || ++calls > maxCalls) {
            failed = true;
            return;
        }
        const System& system = *program->system;
        if (address < 0 || static_cast<size_t>(address) >= system.variables.size()) {
            failed = true;
            return;
        }
        const Variable& v = *system.variables[static_cast<size_t>(address)];
        if (v.dynamic || typeid(v) != typeid(ConstantVariable) || v.initial < 0) {
            failed = true;
            return;
        }
        const uint32_t callerFirst = first;
        const uint32_t callerHalt = halt;
        std::vector<bool> callerStarts = std::move(starts);
        const auto entry = static_cast<uint32_t>(v.initial);
        scan(entry, Opcode::return_);
        if (failed) return;
        std::vector<uint32_t> body;
        region(entry, halt, body, nullptr);
        first = callerFirst;
        halt = callerHalt;
        starts = std::move(callerStarts);
    }

    // The term of the variable at a computed address, with the cells of every address it
    // may take (found from the ranges of the address's parts).
    uint32_t loadAt(uint32_t address)
    {
        if (failed || !fallible) return refuse();
        int64_t low = 0;
        int64_t high = 0;
        const System& system = *program->system;
        if (!range(address, low, high) || low < 0 || high >= static_cast<int64_t>(system.variables.size()) ||
            high - low >= maxCells) {
            return refuse();
        }
        Term t{Term::loadAt};
        t.a = address;
        t.value = static_cast<int32_t>(low);
        t.slot = static_cast<uint32_t>(f.cells.size());
        const Term& at = f.terms[address];
        if (at.op == Term::index && f.terms[at.a].op == Term::constant) {
            // An element of an array at a fixed place, the common case: its index picks the
            // cell (the address's range starts at the array).
            t.op = Term::element;
            t.a = at.b;
            t.value = at.value;
            t.stride = at.stride;
        }
        for (int64_t i = low; i <= high; ++i) {
            f.cells.push_back(cellOf(*system.variables[static_cast<size_t>(i)]));
        }
        return add(t);
    }

    // [low, high]: the values an address term may take; constants, elements and sums.
    // False for any other address.
    bool range(uint32_t term, int64_t& low, int64_t& high) const
    {
        const Term& t = f.terms[term];
        if (t.op == Term::constant) {
            low = high = t.value;
            return true;
        }
        if (t.op != Term::index && t.op != Term::plus) return false;
        if (!range(t.a, low, high)) return false;
        int64_t bLow = 0;
        int64_t bHigh = 0;
        if (t.op == Term::index) {
            if (t.value <= 0 || t.stride < 0) return false;
            bHigh = int64_t{t.value - 1} * t.stride;
        } else if (!range(t.b, bLow, bHigh)) {
            return false;
        }
        low += bLow;
        high += bHigh;
        return low >= INT32_MIN && high <= INT32_MAX;
    }

    // How a computed address reads the variable v; any other kind of variable hands the
    // block back to the interpreter when the address meets it.
    static DiscreteFormula::Cell cellOf(const Variable& v)
    {
        using Cell = DiscreteFormula::Cell;
        if (v.dynamic) return {Cell::other, 0, 0};
        const std::type_info& type = typeid(v);
        if (type == typeid(StateVariable) && static_cast<const StateVariable&>(v).slot <= INT32_MAX) {
            return {Cell::integer, static_cast<uint32_t>(static_cast<const StateVariable&>(v).slot), 0};
        }
        if (type == typeid(StateBitVariable) && static_cast<const StateBitVariable&>(v).word <= INT32_MAX) {
            const auto& packed = static_cast<const StateBitVariable&>(v);
            return {Cell::bit, static_cast<uint32_t>(packed.word), packed.mask};
        }
        if (type == typeid(ConstantVariable)) return {Cell::constant, static_cast<uint32_t>(v.initial), 0};
        return {Cell::other, 0, 0};
    }

    uint32_t add(Term t)
    {
        if (t.op >= Term::not_) {
            t.depth = 1 + std::max({f.terms[t.a].depth, t.op >= Term::plus ? f.terms[t.b].depth : 0u,
                                    t.op == Term::conditional ? f.terms[t.c].depth : 0u});
        }
        f.terms.push_back(t);
        return static_cast<uint32_t>(f.terms.size() - 1);
    }

    uint32_t unary(Term::Op op, uint32_t a)
    {
        Term t{op};
        t.a = a;
        return add(t);
    }

    uint32_t binary(Term::Op op, uint32_t a, uint32_t b)
    {
        Term t{op};
        t.a = a;
        t.b = b;
        return add(t);
    }

    bool isStart(uint32_t address) const { return address >= first && address <= halt && starts[address - first]; }

    // The start of the last instruction before address that is not a nop; false when
    // there is none.
    bool lastBefore(uint32_t address, uint32_t& last) const
    {
        for (uint32_t at = address; at-- > first;) {
            if (starts[at - first] && program->getOpcode(at) != Opcode::nop) {
                last = at;
                return true;
            }
        }
        return false;
    }

    // Reads [at, end) onto stack. Inside the then-branch of a conditional, exit describes
    // its jumps to the else-branch.
    void region(uint32_t at, uint32_t end, std::vector<uint32_t>& stack, const Exit* exit)
    {
        DepthGuard guard(depth);
        if (guard.tooDeep()) {
            failed = true;
            return;
        }
        const std::vector<int32_t>& code = program->code;
        std::vector<uint32_t> leaving;  // the tests of the exits taken so far, in order
        const auto pop = [&] {
            if (stack.empty()) return refuse();
            const uint32_t top = stack.back();
            stack.pop_back();
            return top;
        };
        while (at < end) {
            // Every step before this one left valid terms on the stack, refused or not.
            if (failed) return;
            if (!isStart(at)) {
                failed = true;
                return;
            }
            const Opcode op = program->getOpcode(at);
            const uint32_t next = at + 1 + Program::argumentCount(op);
            switch (op) {
            case Opcode::push: stack.push_back(constant(code[at + 1])); break;
            case Opcode::lid: stack.push_back(variableAt(code[at + 1])); break;
            case Opcode::load: {
                // A conditional's branch that designates a variable loads it after the
                // branch: only a constant address is read here, or one computed from
                // array indices when the block may fail.
                const uint32_t address = pop();
                const Term& t = f.terms[address];
                stack.push_back(t.op == Term::constant ? variableAt(t.value) : loadAt(address));
                break;
            }
            case Opcode::array: {
                if (!fallible) {
                    failed = true;
                    return;
                }
                const uint32_t index = pop();
                const uint32_t base = pop();
                Term t{Term::index};
                t.a = base;
                t.b = index;
                t.value = code[at + 1];
                t.stride = code[at + 2];
                const Term& i = f.terms[index];
                const Term& b = f.terms[base];
                if (i.op == Term::constant && b.op == Term::constant) {
                    // Folded as the instruction computes it; an index out of range is the
                    // interpreter's to report.
                    if (i.value < 0 || i.value >= t.value) {
                        failed = true;
                        return;
                    }
                    stack.push_back(constant(wrappingAdd(b.value, wrappingMultiply(i.value, t.stride))));
                } else {
                    stack.push_back(add(t));
                }
                break;
            }
            case Opcode::div:
            case Opcode::mod: {
                if (!fallible) {
                    failed = true;
                    return;
                }
                const uint32_t b = pop();
                const uint32_t a = pop();
                stack.push_back(binary(op == Opcode::div ? Term::div : Term::mod, a, b));
                break;
            }
            case Opcode::store: {
                // The address stays below the stored value's place.
                const uint32_t value = pop();
                if (failed || stack.empty()) {
                    failed = true;
                    return;
                }
                writeFrame(constantAddress(stack.back()), value);
                break;
            }
            case Opcode::storeI:
            case Opcode::storeIPop:
                if (op == Opcode::storeI) stack.push_back(constant(code[at + 1]));
                writeFrame(code[at + 1], constant(code[at + 2]));
                break;
            case Opcode::assignN: {
                const uint32_t source = pop();
                if (code[at + 1] != 1 || failed || stack.empty()) {
                    failed = true;
                    return;
                }
                const Term& from = f.terms[source];
                writeFrame(constantAddress(stack.back()),
                           from.op == Term::constant ? variableAt(from.value) : loadAt(source));
                break;
            }
            case Opcode::call: call(constantAddress(pop())); break;
            case Opcode::loadL: {
                const int32_t slot = code[at + 1];
                if (slot < 0 || static_cast<size_t>(slot) >= program->system->processes.size()) {
                    failed = true;
                    return;
                }
                Term t{Term::locationNumber};
                t.slot = static_cast<uint32_t>(slot);
                stack.push_back(add(t));
                break;
            }
            case Opcode::not_:
            case Opcode::uminus:
            case Opcode::abs: {
                const uint32_t a = pop();
                stack.push_back(unary(op == Opcode::not_     ? Term::not_
                                      : op == Opcode::uminus ? Term::negate
                                                             : Term::abs,
                                      a));
                break;
            }
            case Opcode::plus:
            case Opcode::minus:
            case Opcode::mult:
            case Opcode::band:
            case Opcode::bor:
            case Opcode::bxor:
            case Opcode::and_:
            case Opcode::xor_:
            case Opcode::lt:
            case Opcode::le:
            case Opcode::eq:
            case Opcode::min:
            case Opcode::max: {
                const uint32_t b = pop();
                const uint32_t a = pop();
                stack.push_back(binary(binaryOp(op), a, b));
                break;
            }
            case Opcode::copy: {
                const uint32_t top = pop();
                stack.push_back(top);
                stack.push_back(top);
                break;
            }
            case Opcode::pop: pop(); break;
            case Opcode::swap: {
                const uint32_t top = pop();
                const uint32_t below = pop();
                stack.push_back(top);
                stack.push_back(below);
                break;
            }
            case Opcode::nop: break;
            case Opcode::jmpz: {
                const uint32_t tested = pop();
                const auto target = static_cast<uint32_t>(code[at + 1]);
                if (exit != nullptr && target == exit->label) {
                    if (failed || stack != *exit->base) {
                        failed = true;
                        return;
                    }
                    leaving.push_back(tested);
                    break;
                }
                if (failed || target <= next || target > end) {
                    failed = true;
                    return;
                }
                if (isStart(target - 1) && program->getOpcode(target - 1) == Opcode::and_ && !stack.empty() &&
                    stack.back() == tested) {
                    // a copy jmpz L b and L: the value is a and b.
                    std::vector<uint32_t> right = stack;
                    const BranchScope branch(branches);
                    region(next, target - 1, right, nullptr);
                    if (!requireOneMore(right, stack)) return;
                    // A block read for its value keeps the jump: b may fail where a is
                    // false. A formula cannot fail, and its junctions read and_.
                    stack.back() = binary(fallible ? Term::andThen : Term::and_, tested, right.back());
                    at = target;
                    continue;
                }
                // c jmpz E then jmp S E: else S:
                uint32_t jump = 0;
                if (!lastBefore(target, jump) || jump < next || program->getOpcode(jump) != Opcode::jmp) {
                    failed = true;
                    return;
                }
                const auto join = static_cast<uint32_t>(code[jump + 1]);
                if (join < target || join > end) {
                    failed = true;
                    return;
                }
                const BranchScope branch(branches);
                std::vector<uint32_t> otherwise = stack;
                region(target, join, otherwise, nullptr);
                if (!requireOneMore(otherwise, stack)) return;
                std::vector<uint32_t> then = stack;
                const Exit inner{target, &stack, otherwise.back()};
                region(next, jump, then, &inner);
                if (!requireOneMore(then, stack)) return;
                Term t{Term::conditional};
                t.a = tested;
                t.b = then.back();
                t.c = otherwise.back();
                stack.push_back(add(t));
                at = join;
                continue;
            }
            default: failed = true; return;
            }
            at = next;
        }
        if (failed) return;
        if (!leaving.empty()) {
            if (!requireOneMore(stack, *exit->base)) return;
            uint32_t value = stack.back();
            for (size_t k = leaving.size(); k-- > 0;) {
                Term t{Term::conditional};
                t.a = leaving[k];
                t.b = value;
                t.c = exit->otherwise;
                value = add(t);
            }
            stack.back() = value;
        }
    }

    // Whether a branch, read without refusal, left its stack with exactly one value more
    // than it started with; refuses when not.
    bool requireOneMore(const std::vector<uint32_t>& after, const std::vector<uint32_t>& before)
    {
        if (failed || after.size() != before.size() + 1 || !std::equal(before.begin(), before.end(), after.begin())) {
            failed = true;
        }
        return !failed;
    }

    uint32_t addNode(const Node& n, std::vector<uint32_t> items = {})
    {
        built.push_back(n);
        lists.push_back(std::move(items));
        return static_cast<uint32_t>(built.size() - 1);
    }

    uint32_t constantNode(bool value) { return addNode({Node::constant, !value, 0, 0}); }

    bool isConstantNode(uint32_t node, bool value) const
    {
        return built[node].kind == Node::constant && built[node].negated != value;
    }

    // Whether term t (negated when neg) is a conjunction or disjunction whose operands
    // join the list of an enclosing one of the same kind; its kind.
    bool junction(uint32_t t, bool neg, Node::Kind& kind) const
    {
        const Term& term = f.terms[t];
        if (term.op == Term::and_) {
            kind = neg ? Node::or_ : Node::and_;
            return true;
        }
        if (term.op != Term::conditional) return false;
        const Term& then = f.terms[term.b];
        const Term& otherwise = f.terms[term.c];
        if (otherwise.op == Term::constant) {
            // c ? a : 0 is c and a; c ? a : 1 is not c or a.
            kind = (otherwise.value != 0) != neg ? Node::or_ : Node::and_;
            return true;
        }
        if (then.op == Term::constant) {
            // c ? 0 : b is not c and b; c ? 1 : b is c or b.
            kind = (then.value != 0) != neg ? Node::or_ : Node::and_;
            return true;
        }
        return false;
    }

    // The operands of a junction of kind, flattened: chains of && and of unrolled
    // quantifiers become one list, read in a loop.
    uint32_t junctionOf(uint32_t t, bool neg, Node::Kind kind)
    {
        std::vector<uint32_t> items;
        std::vector<std::pair<uint32_t, bool>> work{{t, neg}};
        while (!work.empty()) {
            const auto [u, n] = work.back();
            work.pop_back();
            const Term& term = f.terms[u];
            Node::Kind inner;
            if (term.op == Term::not_) {
                work.emplace_back(term.a, !n);
                continue;
            }
            if (!junction(u, n, inner) || inner != kind) {
                items.push_back(truth(u, n));
                if (failed) return items.back();
                continue;
            }
            // Pushed last first, so that the list keeps the order of evaluation.
            if (term.op == Term::and_) {
                work.emplace_back(term.b, n);
                work.emplace_back(term.a, n);
            } else if (f.terms[term.c].op == Term::constant) {
                work.emplace_back(term.b, n);
                work.emplace_back(term.a, kind == Node::or_);
            } else {
                work.emplace_back(term.c, n);
                work.emplace_back(term.a, kind == Node::and_);
            }
        }
        return simplified(kind, std::move(items));
    }

    // A junction without constants and nested junctions of its own kind, with the pairwise
    // exclusions of location tests as counts.
    uint32_t simplified(Node::Kind kind, std::vector<uint32_t> items)
    {
        const bool conjunction = kind == Node::and_;
        std::vector<uint32_t> kept;
        for (const uint32_t item : items) {
            if (isConstantNode(item, conjunction)) continue;
            if (isConstantNode(item, !conjunction)) return constantNode(!conjunction);
            if (built[item].kind == kind) {
                const std::vector<uint32_t>& nested = lists[item];
                kept.insert(kept.end(), nested.begin(), nested.end());
            } else {
                kept.push_back(item);
            }
        }
        if (kept.empty()) return constantNode(conjunction);
        countPairs(kind, kept);
        if (kept.size() == 1) return kept.front();
        return addNode({kind, false, 0, 0}, std::move(kept));
    }

    // The two location tests of a pair item: in a conjunction, not (a and b) written as
    // not a or not b; in a disjunction, a and b.
    bool pairOf(uint32_t item, bool conjunction, DiscreteFormula::AtLocation& a, DiscreteFormula::AtLocation& b) const
    {
        const Node& n = built[item];
        if (n.kind != (conjunction ? Node::or_ : Node::and_) || lists[item].size() != 2) return false;
        const Node& x = built[lists[item][0]];
        const Node& y = built[lists[item][1]];
        if (x.kind != Node::location || y.kind != Node::location || x.negated != conjunction ||
            y.negated != conjunction) {
            return false;
        }
        a = f.locationTests[x.first];
        b = f.locationTests[y.first];
        return a.slot != b.slot || a.location != b.location;
    }

    // Replaces, in the items of a junction, every set of location tests of which all pairs
    // are excluded (a conjunction) or one pair suffices (a disjunction) by one count.
    void countPairs(Node::Kind kind, std::vector<uint32_t>& items)
    {
        const bool conjunction = kind == Node::and_;
        using Key = std::pair<uint32_t, const Location*>;
        std::map<Key, uint32_t> ids;
        std::vector<DiscreteFormula::AtLocation> tests;
        std::vector<std::pair<uint32_t, uint32_t>> pairs;  // (item position, pair number)
        std::vector<std::pair<uint32_t, uint32_t>> ends;
        for (uint32_t i = 0; i < items.size(); ++i) {
            DiscreteFormula::AtLocation a{};
            DiscreteFormula::AtLocation b{};
            if (!pairOf(items[i], conjunction, a, b)) continue;
            uint32_t e[2];
            for (int k = 0; k < 2; ++k) {
                const DiscreteFormula::AtLocation& test = k == 0 ? a : b;
                const auto [at, fresh] = ids.try_emplace(Key{test.slot, test.location}, tests.size());
                if (fresh) tests.push_back(test);
                e[k] = at->second;
            }
            pairs.emplace_back(i, static_cast<uint32_t>(ends.size()));
            ends.emplace_back(std::min(e[0], e[1]), std::max(e[0], e[1]));
        }
        if (tests.size() < 3) return;
        // The tests joined by pairs, as components.
        std::vector<uint32_t> parent(tests.size());
        std::iota(parent.begin(), parent.end(), 0u);
        const auto find = [&](uint32_t x) {
            while (parent[x] != x) x = parent[x] = parent[parent[x]];
            return x;
        };
        for (const auto& [u, v] : ends) parent[find(u)] = find(v);
        std::map<uint32_t, std::vector<uint32_t>> members;
        for (uint32_t t = 0; t < tests.size(); ++t) members[find(t)].push_back(t);
        std::map<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>> distinct;
        for (const auto& e : ends) distinct[find(e.first)].push_back(e);
        std::vector<bool> replaced(items.size(), false);
        std::map<uint32_t, uint32_t> countAt;  // item position -> count node
        for (auto& [component, edges] : distinct) {
            std::sort(edges.begin(), edges.end());
            edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
            const size_t k = members[component].size();
            if (k < 3 || edges.size() != k * (k - 1) / 2) continue;
            Node count{Node::atMostOne, !conjunction, static_cast<uint32_t>(f.locationTests.size()),
                       static_cast<uint32_t>(k)};
            for (const uint32_t t : members[component]) f.locationTests.push_back(tests[t]);
            bool placed = false;
            for (const auto& [position, number] : pairs) {
                if (find(ends[number].first) != component) continue;
                replaced[position] = true;
                if (!placed) {
                    countAt[position] = addNode(count);
                    placed = true;
                }
            }
        }
        if (countAt.empty()) return;
        std::vector<uint32_t> result;
        for (uint32_t i = 0; i < items.size(); ++i) {
            if (const auto at = countAt.find(i); at != countAt.end()) result.push_back(at->second);
            if (!replaced[i]) result.push_back(items[i]);
        }
        items = std::move(result);
    }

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

DiscreteFormula::DiscreteFormula() = default;
DiscreteFormula::~DiscreteFormula() = default;

std::unique_ptr<DiscreteFormula> DiscreteFormula::compile(const Expression& e)
{
    bool negated = false;
    const Expression* inner = &e;
    while (typeid(*inner) == typeid(NotExpression)) {
        negated = !negated;
        inner = static_cast<const NotExpression*>(inner)->operand.get();
    }
    auto formula = std::make_unique<DiscreteFormula>();
    FormulaBuilder builder(*formula, false);
    uint32_t term;
    if (typeid(*inner) == typeid(Constant)) {
        term = builder.constant(static_cast<const Constant*>(inner)->value);
    } else if (const auto* block = dynamic_cast<const ProgramExpression*>(inner)) {
        term = builder.block(*block->program, static_cast<uint32_t>(block->entry));
        formula->watched = block->watched;
    } else if (const auto* variable = dynamic_cast<const Variable*>(inner)) {
        term = builder.variable(*variable, nullptr);
    } else {
        return nullptr;
    }
    if (builder.refused()) return nullptr;
    const uint32_t node = builder.truth(term, negated);
    if (builder.refused()) return nullptr;
    formula->root = builder.emit(node);
    if (builder.refused()) return nullptr;
    return formula;
}

std::unique_ptr<DiscreteFormula> DiscreteFormula::compileValue(const ProgramExpression& block)
{
    if (block.entry < 0) {
        return nullptr;
    }
    auto formula = std::make_unique<DiscreteFormula>();
    FormulaBuilder builder(*formula, true);
    formula->root = builder.block(*block.program, static_cast<uint32_t>(block.entry));
    if (builder.refused()) {
        return nullptr;
    }
    // Evaluated by recursion.
    const auto tooDeep = [&](uint32_t term) { return formula->terms[term].depth > static_cast<uint32_t>(maxDepth); };
    if (tooDeep(formula->root)) {
        return nullptr;
    }
    for (const FrameWrite& write : formula->writes) {
        if (tooDeep(write.term)) {
            return nullptr;
        }
    }
    formula->watched = block.watched;
    if (formula->terms[formula->root].op == Term::element) {
        // The last write of the index's term holds its value.
        for (size_t i = 0; i < formula->writes.size(); ++i) {
            if (formula->writes[i].term == formula->terms[formula->root].a) {
                formula->rootIndexWrite = static_cast<int32_t>(i);
            }
        }
    }
    formula->fallible = std::any_of(formula->terms.begin(), formula->terms.end(), [](const Term& t) {
        return t.op == Term::div || t.op == Term::mod || t.op == Term::index || t.op == Term::loadAt ||
               t.op == Term::element;
    });
    uint32_t rootRegister = 0;
    if (!formula->writes.empty() || !formula->emitSteps(formula->root, rootRegister) ||
        rootRegister != formula->steps.size() - 1) {
        formula->steps.clear();
    }
    return formula;
}

bool DiscreteFormula::emitSteps(uint32_t term, uint32_t& result)
{
    const Term& t = terms[term];
    const auto room = [this](size_t more) { return steps.size() + more <= maxSteps; };
    // A leaf is read where it is used; as a whole block it still takes a step.
    const auto operandOf = [this](uint32_t leaf, StepOperand& out, uint32_t& reg) {
        const Term& l = terms[leaf];
        if (l.op == Term::constant) {
            out = {StepOperand::constant, static_cast<uint32_t>(stepConstants.size())};
            stepConstants.push_back(l.value);
            return true;
        }
        if (l.op == Term::integer) {
            out = {StepOperand::integer, l.slot};
            return true;
        }
        if (!emitSteps(leaf, reg)) return false;
        out = {StepOperand::reg, reg};
        return true;
    };
    const auto add = [this](uint8_t op) {
        Step step;
        step.op = op;
        steps.push_back(step);
        return static_cast<uint32_t>(steps.size() - 1);
    };
    // A step of the term's own operation on the operands a and b.
    const auto compute = [&](const StepOperand& a, const StepOperand& b) {
        Step step;
        step.op = static_cast<uint8_t>(t.op);
        step.a = a;
        step.b = b;
        step.value = t.value;
        step.slot = t.slot;
        step.mask = t.mask;
        step.stride = t.stride;
        step.location = t.location;
        steps.push_back(step);
        result = static_cast<uint32_t>(steps.size() - 1);
        steps[result].result = result;
        return true;
    };
    uint32_t reg = 0;
    StepOperand a;
    StepOperand b;
    switch (t.op) {
    case Term::constant:
    case Term::integer:
    case Term::bit:
    case Term::atLocation:
    case Term::locationNumber: return room(1) && compute(a, b);
    case Term::andThen: {
        // a, then 0 and past b where a is 0, else b's truth.
        if (!operandOf(t.a, a, reg) || !room(1)) return false;
        const uint32_t test = add(Step::jumpIfZero);
        steps[test].a = a;
        if (!operandOf(t.b, b, reg) || !room(1)) return false;
        result = add(Step::truth);
        steps[result].a = b;
        steps[result].result = result;
        steps[test].result = result;
        steps[test].target = result + 1;
        return true;
    }
    case Term::conditional: {
        // a, then b or c into one register: the branch not taken is not evaluated.
        if (!operandOf(t.a, a, reg) || !room(1)) return false;
        const uint32_t test = add(Step::jumpIfZero);
        steps[test].a = a;
        steps[test].result = noResult;
        if (!operandOf(t.b, b, reg) || !room(2)) return false;
        const uint32_t thenMove = add(Step::move);
        steps[thenMove].a = b;
        const uint32_t skip = add(Step::jump);
        steps[test].target = skip + 1;
        StepOperand c;
        if (!operandOf(t.c, c, reg) || !room(1)) return false;
        result = add(Step::move);
        steps[result].a = c;
        steps[result].result = result;
        steps[skip].target = result + 1;
        steps[thenMove].result = result;
        return true;
    }
    case Term::not_:
    case Term::negate:
    case Term::abs:
    case Term::loadAt:
    case Term::element:
        // One operand: the address or the index for the last two.
        return operandOf(t.a, a, reg) && room(1) && compute(a, b);
    default:
        // The binary operations, both operands evaluated, a first.
        return operandOf(t.a, a, reg) && operandOf(t.b, b, reg) && room(1) && compute(a, b);
    }
}

int32_t DiscreteFormula::runSteps(const DiscreteState& state) const
{
    int32_t registers[maxSteps];
    const int32_t* const integers = state.intValues.data();
    const int32_t* const bases[] = {registers, integers, stepConstants.data()};
    const auto read = [&bases](const StepOperand& o) { return bases[o.kind][o.index]; };
    const Step* const first = steps.data();
    const Step* const end = first + steps.size();
    for (const Step* s = first; s != end; ++s) {
        int32_t out;
        switch (s->op) {
        case Step::jumpIfZero:
            if (read(s->a) == 0) {
                if (s->result != noResult) registers[s->result] = 0;
                s = first + s->target - 1;
            }
            continue;
        case Step::jump: s = first + s->target - 1; continue;
        case Step::truth: out = read(s->a) != 0 ? 1 : 0; break;
        case Step::move: out = read(s->a); break;
        case Term::constant: out = s->value; break;
        case Term::integer: out = integers[s->slot]; break;
        case Term::bit: out = (static_cast<uint32_t>(integers[s->slot]) & s->mask) != 0 ? 1 : 0; break;
        case Term::atLocation: out = state.locations[s->slot] == s->location ? 1 : 0; break;
        case Term::locationNumber: {
            const Location* location = state.locations[s->slot];
            out = location != nullptr ? location->number : -1;
            break;
        }
#define TOLMAR_BINARY(op, expression) \
    case Term::op: {                  \
        const int32_t a = read(s->a); \
        const int32_t b = read(s->b); \
        out = expression;             \
        break;                        \
    }
            TOLMAR_TOTAL_BINARIES(TOLMAR_BINARY)
            TOLMAR_BINARY(div, quotient(a, b))
            TOLMAR_BINARY(mod, modulo(a, b))
#undef TOLMAR_BINARY
        case Term::not_: out = read(s->a) == 0 ? 1 : 0; break;
        case Term::negate: out = wrappingNegate(read(s->a)); break;
        case Term::abs: {
            const int32_t a = read(s->a);
            out = a < 0 ? wrappingNegate(a) : a;
            break;
        }
        case Term::index: out = elementAddress(read(s->a), read(s->b), s->value, s->stride); break;
        case Term::loadAt:
        case Term::element: {
            uint32_t at;
            if (s->op == Term::element) {
                const int32_t index = read(s->a);
                if (index < 0 || index >= s->value) {
                    out = fallBack();
                    break;
                }
                at = static_cast<uint32_t>(index) * static_cast<uint32_t>(s->stride);
            } else {
                at = static_cast<uint32_t>(read(s->a) - s->value);
            }
            out = cellRead(cells[s->slot + at], integers);
            break;
        }
        default: out = 0; break;  // not emitted: the lazy terms are jumps
        }
        registers[s->result] = out;
    }
    return registers[steps.size() - 1];
}

bool DiscreteFormula::tryValue(const DiscreteState& state, int32_t& out) const
{
    // Every run of the block makes the frame writes, whether or not its value reads them;
    // they are made only once nothing can fail, so that a failing block leaves the frames
    // to the interpreter's run as they were.
    int32_t written[maxFrameWrites];
    const FrameWrite* const frameWrites = writes.data();
    const size_t writeCount = writes.size();
    if (fallible) {
        evaluationFailed = false;
    }
    for (size_t i = 0; i < writeCount; ++i) {
        const FrameWrite& write = frameWrites[i];
        int32_t v;
        if (!shallowValue(write.term, state, v)) {
            v = value(write.term, state);
        }
        // A failed evaluation is told by the flag at the end: the evaluation goes on safely
        // with its placeholders.
        if (write.checked && (v < write.variable->min || v > write.variable->max)) {
            return false;
        }
        written[i] = v;
    }
    const int32_t value = steps.empty() ? rootValue(state, written) : runSteps(state);
    if (fallible && evaluationFailed) {
        return false;
    }
    out = value;
    for (size_t i = 0; i < writeCount; ++i) {
        frameWrites[i].variable->value = written[i];
    }
    return true;
}

DiscreteFormula::SlotRanges DiscreteFormula::integerRanges(const System& system)
{
    SlotRanges ranges;
    const auto note = [&ranges](uint64_t slot, int32_t min, int32_t max) {
        if (slot >= ranges.size()) {
            ranges.resize(slot + 1, {1, 0});
        }
        ranges[slot] = {min, max};
    };
    // A cell of an array's block is read from the block: walking the variables would make
    // every cell's object.
    for (auto it = system.stateVariables.begin(); it != system.stateVariables.end(); ++it) {
        if (const CellBlock* block = it.block()) {
            note(block->slotOf(it.cell()), block->minOf(it.cell()), block->maxOf(it.cell()));
            continue;
        }
        const Variable* variable = *it;
        if (variable != nullptr && !variable->dynamic && typeid(*variable) == typeid(StateVariable)) {
            note(static_cast<const StateVariable&>(*variable).slot, variable->min, variable->max);
        }
    }
    return ranges;
}

bool DiscreteFormula::rangeOf(uint32_t term, const SlotRanges& ranges, int64_t& low, int64_t& high) const
{
    const Term& t = terms[term];
    int64_t aLow = 0;
    int64_t aHigh = 0;
    int64_t bLow = 0;
    int64_t bHigh = 0;
    switch (t.op) {
    case Term::constant: low = high = t.value; return true;
    case Term::integer:
        if (t.slot >= ranges.size() || ranges[t.slot].first > ranges[t.slot].second) return false;
        low = ranges[t.slot].first;
        high = ranges[t.slot].second;
        return true;
    case Term::bit:
    case Term::atLocation:
    case Term::not_:
    case Term::and_:
    case Term::xor_:
    case Term::lt:
    case Term::le:
    case Term::eq:
    case Term::andThen:
        low = 0;
        high = 1;
        return true;
    case Term::plus:
    case Term::minus:
    case Term::min:
    case Term::max:
        if (!rangeOf(t.a, ranges, aLow, aHigh) || !rangeOf(t.b, ranges, bLow, bHigh)) return false;
        if (t.op == Term::plus) {
            low = aLow + bLow;
            high = aHigh + bHigh;
        } else if (t.op == Term::minus) {
            low = aLow - bHigh;
            high = aHigh - bLow;
        } else if (t.op == Term::min) {
            low = std::min(aLow, bLow);
            high = std::min(aHigh, bHigh);
        } else {
            low = std::max(aLow, bLow);
            high = std::max(aHigh, bHigh);
        }
        // A sum that may wrap has no range here.
        return low >= INT32_MIN && high <= INT32_MAX;
    case Term::conditional:
        if (!rangeOf(t.b, ranges, aLow, aHigh) || !rangeOf(t.c, ranges, bLow, bHigh)) return false;
        low = std::min(aLow, bLow);
        high = std::max(aHigh, bHigh);
        return true;
    case Term::element: {
        if (!rangeOf(t.a, ranges, aLow, aHigh)) return false;
        bool any = false;
        for (int64_t i = std::max<int64_t>(aLow, 0); i <= std::min<int64_t>(aHigh, int64_t{t.value} - 1); ++i) {
            const Cell& cell = cells[t.slot + static_cast<uint64_t>(i) * static_cast<uint64_t>(t.stride)];
            int64_t cLow = 0;
            int64_t cHigh = 1;
            if (cell.kind == Cell::constant) {
                cLow = cHigh = static_cast<int32_t>(cell.slot);
            } else if (cell.kind == Cell::integer) {
                if (cell.slot >= ranges.size() || ranges[cell.slot].first > ranges[cell.slot].second) return false;
                cLow = ranges[cell.slot].first;
                cHigh = ranges[cell.slot].second;
            } else if (cell.kind != Cell::bit) {
                return false;
            }
            low = any ? std::min(low, cLow) : cLow;
            high = any ? std::max(high, cHigh) : cHigh;
            any = true;
        }
        return any;
    }
    default: return false;
    }
}

bool DiscreteFormula::mayFail(uint32_t term, const SlotRanges& ranges) const
{
    const Term& t = terms[term];
    int64_t low = 0;
    int64_t high = 0;
    switch (t.op) {
    case Term::constant:
    case Term::integer:
    case Term::bit:
    case Term::atLocation:
    case Term::locationNumber: return false;
    case Term::not_:
    case Term::negate:
    case Term::abs: return mayFail(t.a, ranges);
    case Term::conditional: return mayFail(t.a, ranges) || mayFail(t.b, ranges) || mayFail(t.c, ranges);
    case Term::div:
    case Term::mod:
        return mayFail(t.a, ranges) || mayFail(t.b, ranges) || !rangeOf(t.b, ranges, low, high) ||
               (low <= 0 && 0 <= high);
    case Term::index:
        return mayFail(t.a, ranges) || mayFail(t.b, ranges) || !rangeOf(t.b, ranges, low, high) || low < 0 ||
               high >= t.value;
    case Term::element:
        // Every cell the index reaches is one the evaluation reads (not `other`).
        return mayFail(t.a, ranges) || !rangeOf(t.a, ranges, low, high) || low < 0 || high >= t.value ||
               !rangeOf(term, ranges, low, high);
    case Term::loadAt: return true;
    default:
        // The binary operations that cannot fail themselves.
        return mayFail(t.a, ranges) || mayFail(t.b, ranges);
    }
}

bool DiscreteFormula::neverFails(const SlotRanges& ranges) const
{
    for (const FrameWrite& write : writes) {
        int64_t low = 0;
        int64_t high = 0;
        if (mayFail(write.term, ranges) || !rangeOf(write.term, ranges, low, high) || low < write.variable->min ||
            high > write.variable->max) {
            return false;
        }
    }
    return !mayFail(root, ranges);
}

bool DiscreteFormula::holds(const DiscreteState& state) const
{
    if (watched) {
        dbm::pollWorkWatch();
    }
    // The common roots without a call.
    const Node& n = nodes[root];
    if (n.kind == Node::atMostOne) {
        return atMostOne(n, state);
    }
    return itemTruth(root, state);
}

inline int32_t DiscreteFormula::operand(uint32_t term, const DiscreteState& state) const
{
    const Term& t = terms[term];
    if (t.op == Term::constant) {
        return t.value;
    }
    if (t.op == Term::integer) {
        return state.intValues[t.slot];
    }
    return value(term, state);
}

// The cell an element reads, the failure flag set for an index out of the array or a cell
// of another kind (a placeholder 0 then), as value reads it.
[[gnu::always_inline]] inline int32_t DiscreteFormula::cellValue(const Term& t, int32_t index,
                                                                 const DiscreteState& state) const
{
    if (index < 0 || index >= t.value) return fallBack();
    return cellRead(cells[t.slot + static_cast<uint32_t>(index) * static_cast<uint32_t>(t.stride)],
                    state.intValues.data());
}

// term's value when it is a leaf, a comparison, sum or difference of two leaves or an
// element at such an index; false for any other term.
[[gnu::always_inline]] inline bool DiscreteFormula::shallowValue(uint32_t term, const DiscreteState& state,
                                                                 int32_t& out) const
{
    const Term& t = terms[term];
    const auto isLeaf = [](const Term& leaf) { return leaf.op == Term::constant || leaf.op == Term::integer; };
    const auto leafValue = [&state](const Term& leaf) {
        return leaf.op == Term::constant ? leaf.value : state.intValues[leaf.slot];
    };
    switch (t.op) {
    case Term::constant: out = t.value; return true;
    case Term::integer: out = state.intValues[t.slot]; return true;
    case Term::eq:
    case Term::lt:
    case Term::le:
    case Term::plus:
    case Term::minus: {
        const Term& left = terms[t.a];
        const Term& right = terms[t.b];
        if (!isLeaf(left) || !isLeaf(right)) return false;
        const int32_t a = leafValue(left);
        const int32_t b = leafValue(right);
        switch (t.op) {
        case Term::eq: out = a == b ? 1 : 0; break;
        case Term::lt: out = a < b ? 1 : 0; break;
        case Term::le: out = a <= b ? 1 : 0; break;
        case Term::plus: out = wrappingAdd(a, b); break;
        default: out = wrappingSubtract(a, b); break;
        }
        return true;
    }
    case Term::element: {
        // At a leaf or a sum or difference of two leaves (`a[n - 1]`).
        const Term& at = terms[t.a];
        int32_t index;
        if (isLeaf(at)) {
            index = leafValue(at);
        } else if ((at.op == Term::plus || at.op == Term::minus) && isLeaf(terms[at.a]) && isLeaf(terms[at.b])) {
            const int32_t a = leafValue(terms[at.a]);
            const int32_t b = leafValue(terms[at.b]);
            index = at.op == Term::plus ? wrappingAdd(a, b) : wrappingSubtract(a, b);
        } else {
            return false;
        }
        out = cellValue(t, index, state);
        return true;
    }
    default: return false;
    }
}

[[gnu::always_inline]] inline int32_t DiscreteFormula::rootValue(const DiscreteState& state,
                                                                 const int32_t* written) const
{
    int32_t out;
    if (shallowValue(root, state, out)) return out;
    const Term& t = terms[root];
    if (t.op == Term::element) {
        // At an index a frame write computed (`c[f()]`: the call's return value).
        if (rootIndexWrite >= 0) return cellValue(t, written[rootIndexWrite], state);
        if (shallowValue(t.a, state, out)) return cellValue(t, out, state);
    }
    return value(root, state);
}

int32_t DiscreteFormula::value(uint32_t term, const DiscreteState& state) const
{
    const Term& t = terms[term];
    switch (t.op) {
    case Term::constant: return t.value;
    case Term::integer: return state.intValues[t.slot];
    case Term::bit: return (static_cast<uint32_t>(state.intValues[t.slot]) & t.mask) != 0 ? 1 : 0;
    case Term::atLocation: return state.locations[t.slot] == t.location ? 1 : 0;
    case Term::locationNumber: {
        const Location* location = state.locations[t.slot];
        return location != nullptr ? location->number : -1;
    }
    // Each binary operation reads its operands itself: one dispatch per term.
#define TOLMAR_BINARY(op, expression)          \
    case Term::op: {                           \
        const int32_t a = operand(t.a, state); \
        const int32_t b = operand(t.b, state); \
        return expression;                     \
    }
        TOLMAR_TOTAL_BINARIES(TOLMAR_BINARY)
#undef TOLMAR_BINARY
    case Term::not_: return operand(t.a, state) == 0 ? 1 : 0;
    case Term::negate: return wrappingNegate(operand(t.a, state));
    case Term::abs: {
        const int32_t a = operand(t.a, state);
        return a < 0 ? wrappingNegate(a) : a;
    }
    case Term::conditional: return operand(t.a, state) != 0 ? operand(t.b, state) : operand(t.c, state);
    // The jump around b: b may fail where a is false.
    case Term::andThen: return operand(t.a, state) != 0 && operand(t.b, state) != 0 ? 1 : 0;
    case Term::loadAt:
    case Term::element: {
        uint32_t at;
        if (t.op == Term::element) {
            const int32_t index = operand(t.a, state);
            if (index < 0 || index >= t.value) return fallBack();
            at = static_cast<uint32_t>(index) * static_cast<uint32_t>(t.stride);
        } else {
            at = static_cast<uint32_t>(operand(t.a, state) - t.value);
        }
        return cellRead(cells[t.slot + at], state.intValues.data());
    }
    default: break;
    }
    // The operations that may fail.
    const int32_t a = operand(t.a, state);
    const int32_t b = operand(t.b, state);
    switch (t.op) {
    case Term::div: return quotient(a, b);
    case Term::mod: return modulo(a, b);
    default: return elementAddress(a, b, t.value, t.stride);  // index
    }
}

// The truth of an at-most-one node: the count of the processes in its locations, unrolled,
// as the mutual exclusion checks ask it of every state.
[[gnu::always_inline]] inline bool DiscreteFormula::atMostOne(const Node& n, const DiscreteState& state) const
{
    const AtLocation* test = locationTests.data() + n.first;
    const AtLocation* const end = test + n.count;
    const Location* const* const locations = state.locations.data();
    uint32_t count = 0;
#pragma GCC unroll 4
    for (; test != end; ++test) {
        count += locations[test->slot] == test->location ? 1u : 0u;
    }
    return (count <= 1) != n.negated;
}

// The truth of a location test or a comparison, read here rather than by a call: the
// items of junctions are mostly these. False for a node of another kind.
[[gnu::always_inline]] inline bool DiscreteFormula::leafTruth(uint32_t node, const DiscreteState& state,
                                                              bool& out) const
{
    const Node& n = nodes[node];
    if (n.kind == Node::location) {
        const AtLocation& test = locationTests[n.first];
        out = (state.locations[test.slot] == test.location) != n.negated;
        return true;
    }
    if (n.kind == Node::comparison) {
        const Comparison& k = comparisons[n.first];
        out = k.compare(state.intValues[static_cast<uint32_t>(k.c)]);
        return true;
    }
    return false;
}

// The truth of an item of a junction.
[[gnu::always_inline]] inline bool DiscreteFormula::itemTruth(uint32_t node, const DiscreteState& state) const
{
    bool out;
    return leafTruth(node, state, out) ? out : truth(node, state);
}

bool DiscreteFormula::truth(uint32_t node, const DiscreteState& state) const
{
    const Node& n = nodes[node];
    switch (n.kind) {
    case Node::constant: return !n.negated;
    case Node::location: {
        const AtLocation& test = locationTests[n.first];
        return (state.locations[test.slot] == test.location) != n.negated;
    }
    case Node::comparison: {
        const Comparison& k = comparisons[n.first];
        return k.compare(state.intValues[static_cast<uint32_t>(k.c)]);
    }
    case Node::term: return (value(n.first, state) != 0) != n.negated;
    case Node::and_:
        for (uint32_t i = n.first; i < n.first + n.count; ++i) {
            if (!itemTruth(children[i], state)) return false;
        }
        return true;
    case Node::or_:
        for (uint32_t i = n.first; i < n.first + n.count; ++i) {
            if (itemTruth(children[i], state)) return true;
        }
        return false;
    case Node::xor_:
        return (itemTruth(children[n.first], state) != itemTruth(children[n.first + 1], state)) != n.negated;
    case Node::atMostOne: return atMostOne(n, state);
    }
    return false;
}

}  // namespace vm
