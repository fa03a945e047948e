// Reading a block of byte code back into the terms of a DiscreteFormula, and the formulas'
// two entry points.
//
// The reader follows the shapes the compiler emits with jumps: a && b is "a copy jmpz L b
// and L:" (|| is the same with not around it), a conditional is "c jmpz E then jmp S E:
// else S:", and the unrolled forall and exists are conditionals whose then-branch holds the
// remaining terms, each leaving to the else-branch (push 0 or 1) with its own jmpz. Anything
// else, backward jumps included, is refused. Variables are told apart by their kind, which
// names their exact class.
#include "vm/discrete_formula.h"

#include "model/basic_expressions.h"
#include "model/int_arithmetic.h"
#include "model/program_expression.h"
#include "model/system.h"
#include "model/variable.h"
#include "vm/instruction.h"
#include "vm/internal/direct_access.h"
#include "vm/internal/formula_builder.h"
#include "vm/internal/formula_terms.h"
#include "vm/program.h"

#include <algorithm>
#include <cassert>
#include <map>
#include <optional>
#include <utility>

namespace vm {

namespace {

// The default stands for max, because instruction() calls this just for the opcodes of its binary
// case. An opcode added to that case needs its own line here, or it would silently be read as max.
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

// A refusal still returns a valid term index, so callers can push the result and test the flag
// later. Constants go through constant() and share one term per value; each other read adds a new
// term, even for a variable read before.
uint32_t FormulaBuilder::variable(const Variable& v, const System* system)
{
    if (v.dynamic) return refuse();
    switch (v.kind) {
    case ExpressionKind::StateVariable: {
        Term t{Term::integer};
        t.slot = narrow(exact_cast<StateVariable>(&v)->slot);
        return add(t);
    }
    case ExpressionKind::StateBitVariable: {
        const StateBitVariable& packed = *exact_cast<StateBitVariable>(&v);
        Term t{Term::bit};
        t.slot = narrow(packed.word);
        t.mask = packed.mask;
        return add(t);
    }
    case ExpressionKind::LocationVariable: {
        const LocationVariable& test = *exact_cast<LocationVariable>(&v);
        // compile passes no system for an expression that is a bare variable, and the bound on the
        // process is then not checked.
        if (system != nullptr && test.process >= system->layout().processes.size()) return refuse();
        Term t{Term::atLocation};
        t.slot = narrow(test.process);
        t.location = test.location;
        return add(t);
    }
    case ExpressionKind::ConstantVariable: return constant(v.initial);
    default: break;
    }
    return refuse();
}

// Equal values share one term: the map gives the index of the first, and a fresh entry takes the
// size of terms, which is the index the push below fills. Two pushes of 0 in different branches
// therefore compare equal where stacks are compared by term index.
uint32_t FormulaBuilder::constant(int32_t value)
{
    const auto [at, fresh] = constants.try_emplace(value, static_cast<uint32_t>(f.terms.size()));
    if (fresh) {
        Term t{Term::constant};
        t.value = value;
        f.terms.push_back(t);
    }
    return at->second;
}

// The scan has to come first: it sets first, starts and halt, which region and its helpers use to
// tell instruction starts from operand bytes and to know where the block ends. The value is the
// term left on top of the stack; a block that leaves none is refused.
uint32_t FormulaBuilder::block(const Program& code, uint32_t entry)
{
    program = &code;
    scan(entry, Opcode::halt);
    if (failed) return refuse();
    std::vector<uint32_t> stack;
    region(entry, halt, stack, nullptr);
    if (failed || stack.empty()) return refuse();
    return stack.back();
}

// On a value over INT32_MAX the number returned is refuse's term index and means nothing as a
// slot. That does no harm, since the refusal makes compile and compileValue drop the whole
// formula.
uint32_t FormulaBuilder::narrow(uint64_t value)
{
    if (value > INT32_MAX) return refuse();
    return static_cast<uint32_t>(value);
}

uint32_t FormulaBuilder::refuse()
{
    failed = true;
    return constant(0);
}

uint32_t FormulaBuilder::variableAt(int32_t index)
{
    // A variable of a function's frame that the block wrote holds what was written.
    if (const auto written = frame.find(index); written != frame.end()) return written->second;
    const Variable* v = staticVariable(index);
    if (v == nullptr) return refuse();
    return variable(*v, program->system.get());
}

// The index comes from the byte code, so it is checked against the variable table here; null means
// there is no such variable.
Variable* FormulaBuilder::staticVariable(int32_t index) const
{
    const System& system = *program->system;
    if (index < 0 || static_cast<size_t>(index) >= system.layout().variables.size()) return nullptr;
    return system.layout().variables[static_cast<size_t>(index)];
}

// Walks the code in a straight line from entry to the first end opcode, without following jumps,
// and marks the offset of each instruction's first byte. Instructions at 100, 103 and 104 give
// starts = 1, 0, 0, 1, 1. Bytes that do not decode set failed.
void FormulaBuilder::scan(uint32_t entry, Opcode end)
{
    first = entry;
    starts.clear();
    for (uint32_t at = entry;;) {
        const std::optional<Instruction> i = Instruction::decode(program->code, at);
        if (!i.has_value()) {
            failed = true;
            return;
        }
        starts.resize(at - entry + 1, false);
        starts[at - entry] = true;
        if (i->opcode() == end) {
            halt = at;
            return;
        }
        // Tested after end, which is itself halt or return_: what is left here is the other
        // terminator, so a function that halts or a block that returns is refused.
        if (i->opcode() == Opcode::halt || i->opcode() == Opcode::return_) {
            failed = true;
            return;
        }
        at = i->next();
    }
}

// The 0 returned on failure is also a possible address, so a caller must look at failed before
// using it, as writeFrame and call do first.
int32_t FormulaBuilder::constantAddress(uint32_t term)
{
    const Term& t = f.terms[term];
    if (t.op != Term::constant) {
        failed = true;
        return 0;
    }
    return t.value;
}

// Records the write for the run and makes later reads of the address yield the written term,
// through frame and variableAt. After x := y + 1, a load of x is the term y + 1 itself. A second
// write to x appends another entry to writes, while frame keeps just the latest term.
void FormulaBuilder::writeFrame(int32_t address, uint32_t value)
{
    assert(value < f.terms.size());
    if (failed) return;
    // A FrameWrite has no condition attached: the run makes it every time. A write inside an arm
    // of a branch would then happen on states where the block skips it, so it is refused, as is
    // one in a formula that must not fail.
    if (!fallible || branches > 0) {
        failed = true;
        return;
    }
    // Only a variable that keeps its value itself: the others tell the context of writes.
    SystemMetaVariable* const own = vm_internal::ownValued(staticVariable(address));
    if (own == nullptr || own->dynamic || f.writes.size() >= maxFrameWrites) {
        failed = true;
        return;
    }
    SystemMetaVariable& meta = *own;
    assert(meta.ownValue);
    const Term& written = f.terms[value];
    if (written.op == Term::constant && (written.value < meta.min || written.value > meta.max)) {
        failed = true;  // the interpreter reports it
        return;
    }
    f.writes.push_back({&meta, value});
    frame[address] = value;
}

// Reads the function's body in place, as if it stood at the call. The body starts with an empty
// stack and what it leaves there is dropped, so arguments and results pass through frame writes
// alone. The count of calls is not lowered on return, so it limits the calls of the whole block
// and also stops recursion.
void FormulaBuilder::call(int32_t address)
{
    if (failed) return;
    if (!fallible || branches > 0 || ++calls > maxCalls) {
        failed = true;
        return;
    }
    // The function's entry, a constant.
    const ConstantVariable* function = exact_cast<ConstantVariable>(staticVariable(address));
    if (function == nullptr || function->dynamic || function->initial < 0) {
        failed = true;
        return;
    }
    // scan overwrites first, halt and starts with those of the function, and the caller's region
    // goes on reading with its own afterwards. The early return below skips the restore, which is
    // harmless because failed ends the reading.
    const uint32_t callerFirst = first;
    const uint32_t callerHalt = halt;
    std::vector<bool> callerStarts = std::move(starts);
    const auto entry = static_cast<uint32_t>(function->initial);
    scan(entry, Opcode::return_);
    if (failed) return;
    std::vector<uint32_t> body;
    region(entry, halt, body, nullptr);
    first = callerFirst;
    halt = callerHalt;
    starts = std::move(callerStarts);
}

// Turns a load from a computed address into a term over a table of cells, one for each variable
// the address may reach, in address order, so that a cell's offset is the address minus low. An
// array at 10 with length 3 and stride 2 spans addresses 10 to 14 and takes five cells; index 2
// then reads cell 2 * 2 = 4.
uint32_t FormulaBuilder::loadAt(uint32_t address)
{
    if (failed || !fallible) return refuse();
    int64_t low = 0;
    int64_t high = 0;
    const System& system = *program->system;
    // The interval must lie inside the variable table, since the loop below indexes it without a
    // check, and it may hold at most maxCells addresses.
    if (!range(address, low, high) || low < 0 || high >= static_cast<int64_t>(system.layout().variables.size()) ||
        high - low >= maxCells) {
        return refuse();
    }
    Term t{Term::loadAt};
    t.a = address;
    t.value = static_cast<int32_t>(low);
    t.slot = static_cast<uint32_t>(f.cells.size());
    t.count = static_cast<uint32_t>(high - low + 1);
    const Term& at = f.terms[address];
    // The meaning of value changes with the operation: for an element it is the length that bounds
    // the index, for loadAt the lowest address. An array inside an array has an index term as its
    // base, not a constant, and stays a loadAt.
    if (at.op == Term::index && f.terms[at.a].op == Term::constant) {
        // An element of an array at a fixed place, the common case: its index picks the
        // cell (the address's range starts at the array).
        t.op = Term::element;
        t.a = at.b;
        t.value = at.value;
        t.stride = at.stride;
    }
    for (int64_t i = low; i <= high; ++i) {
        f.cells.push_back(cellOf(*system.layout().variables[static_cast<size_t>(i)]));
    }
    return add(t);
}

// Bounds an address built from constants, sums and array steps. An index is taken to be within its
// array, whatever its term is, because the index check belongs to the evaluation. With base 10,
// length 3 and stride 2 the bounds are 10 and 10 + (3 - 1) * 2 = 14.
bool FormulaBuilder::range(uint32_t term, int64_t& low, int64_t& high) const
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
        // With no negative stride the lowest address is the one at index 0, so bLow can stay 0.
        if (t.value <= 0 || t.stride < 0) return false;
        bHigh = int64_t{t.value - 1} * t.stride;
    } else if (!range(t.b, bLow, bHigh)) {
        return false;
    }
    low += bLow;
    high += bHigh;
    // Checked at each level of the recursion, which keeps the 64-bit sums of the levels above from
    // overflowing.
    return low >= INT32_MIN && high <= INT32_MAX;
}

// A variable that cannot be read becomes an `other` cell rather than a refusal, because the
// interval of addresses may cover variables that no index reaches. Frame variables fall under this
// too, so a computed load does not pick up a stale value in place of a recorded write.
DiscreteFormula::Cell FormulaBuilder::cellOf(const Variable& v)
{
    using Cell = DiscreteFormula::Cell;
    if (v.dynamic) return {Cell::other, 0, 0};
    switch (v.kind) {
    case ExpressionKind::StateVariable: {
        const uint32_t slot = exact_cast<StateVariable>(&v)->slot;
        return slot <= INT32_MAX ? Cell{Cell::integer, slot, 0} : Cell{Cell::other, 0, 0};
    }
    case ExpressionKind::StateBitVariable: {
        const StateBitVariable& packed = *exact_cast<StateBitVariable>(&v);
        return packed.word <= INT32_MAX ? Cell{Cell::bit, static_cast<uint32_t>(packed.word), packed.mask}
                                        : Cell{Cell::other, 0, 0};
    }
    // The slot carries the constant's bits, and rangeOf casts them back: -1 is kept as 4294967295
    // and read as -1 again.
    case ExpressionKind::ConstantVariable: return {Cell::constant, static_cast<uint32_t>(v.initial), 0};
    default: break;
    }
    return {Cell::other, 0, 0};
}

uint32_t FormulaBuilder::add(Term t)
{
    // Operands come before the terms that use them: the terms form no cycle.
    assert(t.op < Term::not_ || (t.a < f.terms.size() && t.b < f.terms.size() && t.c < f.terms.size()));
    // The order of the operations in Term::Op matters here: operand a counts from not_ on, b from
    // plus on, and c for a conditional alone. compileValue compares this depth with maxDepth, so
    // an operation put in the wrong place would escape that limit.
    if (t.op >= Term::not_) {
        t.depth = 1 + std::max({f.terms[t.a].depth, t.op >= Term::plus ? f.terms[t.b].depth : 0u,
                                t.op == Term::conditional ? f.terms[t.c].depth : 0u});
    }
    f.terms.push_back(t);
    return static_cast<uint32_t>(f.terms.size() - 1);
}

uint32_t FormulaBuilder::unary(Term::Op op, uint32_t a)
{
    Term t{op};
    t.a = a;
    return add(t);
}

uint32_t FormulaBuilder::binary(Term::Op op, uint32_t a, uint32_t b)
{
    Term t{op};
    t.a = a;
    t.b = b;
    return add(t);
}

// Finds the last instruction in front of address, nops skipped, by stepping back over the marked
// starts. Operand bytes are passed over, so one that happens to equal an opcode is not mistaken
// for it. False when nothing but nops lies between first and address.
bool FormulaBuilder::lastBefore(uint32_t address, uint32_t& last) const
{
    for (uint32_t at = address; at-- > first;) {
        if (starts[at - first] && program->getOpcode(at) != Opcode::nop) {
            last = at;
            return true;
        }
    }
    return false;
}

// Besides answering, this refuses the block when failing operations are not allowed, so a caller
// can simply return without pushing a result.
bool FormulaBuilder::allowsFailing()
{
    if (!fallible) failed = true;
    return fallible;
}

uint32_t FormulaBuilder::pop(std::vector<uint32_t>& stack)
{
    if (stack.empty()) return refuse();
    const uint32_t top = stack.back();
    stack.pop_back();
    return top;
}

// Runs the code from at to end symbolically, with term indices on the stack in place of values.
// exit is set for the then-branch of a conditional: a jmpz to its label leaves to the else-value,
// and such tests are gathered and folded in at the end.
void FormulaBuilder::region(uint32_t at, uint32_t end, std::vector<uint32_t>& stack, const Exit* exit)
{
    DepthGuard guard(depth);
    if (guard.tooDeep()) {
        failed = true;
        return;
    }
    assert(program != nullptr && first <= at && (exit == nullptr || exit->base != nullptr));
    std::vector<uint32_t> leaving;  // the tests of the exits taken so far, in order
    while (at < end) {
        // Every step before this one left valid terms on the stack, refused or not.
        if (failed) return;
        // Also catches a jump into the middle of an instruction, since branch's targets are read
        // on from here.
        if (!isStart(at)) {
            failed = true;
            return;
        }
        const Instruction i(program->code, at);
        if (i.opcode() == Opcode::jmpz) {
            at = branch(i, end, stack, exit, leaving);
        } else {
            instruction(i, stack);
            at = i.next();
        }
    }
    if (failed) return;
    // Folded from the last test to the first, so the first one run ends up outermost. Tests p, q
    // with value v and else-value e give q ? v : e, then p ? (q ? v : e) : e.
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

// Reads the construct a jmpz opens and returns the address where region goes on. After a refusal
// that address does not matter, as region stops on failed.
uint32_t FormulaBuilder::branch(const Instruction& i, uint32_t end, std::vector<uint32_t>& stack, const Exit* exit,
                                std::vector<uint32_t>& leaving)
{
    const uint32_t next = i.next();
    const uint32_t tested = pop(stack);
    const uint32_t target = i.target();
    // Tested before the bounds below, because the label lies past the end of the then-branch and
    // would be refused there. The stack must be exactly the one the conditional began with, since
    // the else-value was read from that stack.
    if (exit != nullptr && target == exit->label) {
        if (failed || stack != *exit->base) {
            failed = true;
        }
        leaving.push_back(tested);
        return next;
    }
    // Only forward jumps within the region are followed, so the reading always moves on and ends.
    if (failed || target <= next || target > end) {
        failed = true;
        return end;
    }
    // copy pushes the same term index twice, so finding the tested term still on top of the stack
    // shows that the jump follows a copy. The byte before the target must be a marked start, or an
    // operand equal to and_ would pass for the instruction.
    if (isStart(target - 1) && program->getOpcode(target - 1) == Opcode::and_ && !stack.empty() &&
        stack.back() == tested) {
        // a copy jmpz L b and L: the value is a and b.
        std::vector<uint32_t> right = stack;
        const BranchScope scope(branches);
        // Stops in front of and_, which is not read as an instruction: the binary term below takes
        // its place. The right side starts with a still on its stack and must add exactly one
        // value to it.
        region(next, target - 1, right, nullptr);
        if (!requireOneMore(right, stack)) return end;
        // A block read for its value keeps the jump: b may fail where a is false. A formula
        // cannot fail, and its junctions read and_.
        stack.back() = binary(fallible ? Term::andThen : Term::and_, tested, right.back());
        return target;
    }
    // c jmpz E then jmp S E: else S:
    uint32_t jump = 0;
    if (!lastBefore(target, jump) || jump < next || program->getOpcode(jump) != Opcode::jmp) {
        failed = true;
        return end;
    }
    const uint32_t join = Instruction(program->code, jump).target();
    if (join < target || join > end) {
        failed = true;
        return end;
    }
    const BranchScope scope(branches);
    // The else-branch is read before the then-branch, though it stands after it, because the exits
    // of the then-branch need its value. The order cannot change the result: writes and calls are
    // refused while a BranchScope is open.
    std::vector<uint32_t> otherwise = stack;
    region(target, join, otherwise, nullptr);
    if (!requireOneMore(otherwise, stack)) return end;
    std::vector<uint32_t> then = stack;
    // For p jmpz E q jmpz E push 1 jmp S E: push 0 S: the inner region takes q as an exit and
    // gives q ? 1 : 0, and the term below becomes p ? (q ? 1 : 0) : 0. The region stops at jump,
    // so the jmp itself is not read.
    const Exit inner{target, &stack, otherwise.back()};
    region(next, jump, then, &inner);
    if (!requireOneMore(then, stack)) return end;
    Term t{Term::conditional};
    t.a = tested;
    t.b = then.back();
    t.c = otherwise.back();
    stack.push_back(add(t));
    return join;
}

// Applies one instruction other than jmpz to the stack of terms. Operands come off in reverse, the
// right one first. A jmp that is not part of a conditional's shape ends in the default and is
// refused.
void FormulaBuilder::instruction(const Instruction& i, std::vector<uint32_t>& stack)
{
    const Opcode op = i.opcode();
    switch (op) {
    case Opcode::push: stack.push_back(constant(i.value())); return;
    case Opcode::lid: stack.push_back(variableAt(i.variable())); return;
    case Opcode::load:
    case Opcode::array:
    case Opcode::store:
    case Opcode::storeI:
    case Opcode::storeIPop:
    case Opcode::assignN:
    case Opcode::call: access(i, stack); return;
    case Opcode::div:
    case Opcode::mod: {
        if (!allowsFailing()) return;
        const uint32_t b = pop(stack);
        const uint32_t a = pop(stack);
        stack.push_back(binary(op == Opcode::div ? Term::div : Term::mod, a, b));
        return;
    }
    case Opcode::loadL: {
        const int32_t slot = i.process();
        if (slot < 0 || static_cast<size_t>(slot) >= program->system->layout().processes.size()) {
            failed = true;
            return;
        }
        Term t{Term::locationNumber};
        t.slot = static_cast<uint32_t>(slot);
        stack.push_back(add(t));
        return;
    }
    case Opcode::not_:
    case Opcode::uminus:
    case Opcode::abs: {
        const uint32_t a = pop(stack);
        stack.push_back(unary(op == Opcode::not_ ? Term::not_ : op == Opcode::uminus ? Term::negate : Term::abs, a));
        return;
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
        const uint32_t b = pop(stack);
        const uint32_t a = pop(stack);
        stack.push_back(binary(binaryOp(op), a, b));
        return;
    }
    // Both entries are the same term index, which is what branch looks for to recognise a
    // short-circuit.
    case Opcode::copy: {
        const uint32_t top = pop(stack);
        stack.push_back(top);
        stack.push_back(top);
        return;
    }
    case Opcode::pop: pop(stack); return;
    case Opcode::swap: {
        const uint32_t top = pop(stack);
        const uint32_t below = pop(stack);
        stack.push_back(top);
        stack.push_back(below);
        return;
    }
    case Opcode::nop: return;
    default: failed = true; return;
    }
}

// Handles the instructions that work on addresses. An address is a term whose value is an index
// into the system's variables, so a constant address names its variable at once and any other goes
// to loadAt.
void FormulaBuilder::access(const Instruction& i, std::vector<uint32_t>& stack)
{
    switch (i.opcode()) {
    case Opcode::load: {
        // A conditional's branch that designates a variable loads it after the branch: only a
        // constant address is read here, or one computed from array indices when the block
        // may fail.
        const uint32_t address = pop(stack);
        const Term& t = f.terms[address];
        stack.push_back(t.op == Term::constant ? variableAt(t.value) : loadAt(address));
        return;
    }
    case Opcode::array: {
        if (!allowsFailing()) return;
        const uint32_t index = pop(stack);
        const uint32_t base = pop(stack);
        Term t{Term::index};
        t.a = base;
        t.b = index;
        t.value = i.length();
        t.stride = i.stride();
        const Term& at = f.terms[index];
        const Term& b = f.terms[base];
        // Base 10, index 2 and stride 3 fold to the address 16, which a load then resolves like
        // that of a plain variable, frame writes included.
        if (at.op == Term::constant && b.op == Term::constant) {
            // Folded as the instruction computes it; an index out of range is the
            // interpreter's to report.
            if (at.value < 0 || at.value >= t.value) {
                failed = true;
                return;
            }
            stack.push_back(constant(wrappingAdd(b.value, wrappingMultiply(at.value, t.stride))));
        } else {
            stack.push_back(add(t));
        }
        return;
    }
    case Opcode::store: {
        // The address stays below the stored value's place.
        const uint32_t value = pop(stack);
        if (failed || stack.empty()) {
            failed = true;
            return;
        }
        writeFrame(constantAddress(stack.back()), value);
        return;
    }
    case Opcode::storeI:
    case Opcode::storeIPop:
        // storeI leaves the address on the stack as store does; storeIPop leaves nothing.
        if (i.opcode() == Opcode::storeI) stack.push_back(constant(i.variable()));
        writeFrame(i.variable(), constant(i.value()));
        return;
    case Opcode::assignN: {
        const uint32_t source = pop(stack);
        if (i.count() != 1 || failed || stack.empty()) {
            failed = true;
            return;
        }
        const Term& from = f.terms[source];
        // The source is resolved before writeFrame records the new term, so a variable assigned
        // from itself reads its earlier value.
        writeFrame(constantAddress(stack.back()), from.op == Term::constant ? variableAt(from.value) : loadAt(source));
        return;
    }
    case Opcode::call: call(constantAddress(pop(stack))); return;
    default: failed = true; return;
    }
}

// Checks that a branch left the stack below it untouched and added one value. Entries are compared
// by term index, so a branch that pops a value and pushes another in its place is refused even
// when the depth fits.
bool FormulaBuilder::requireOneMore(const std::vector<uint32_t>& after, const std::vector<uint32_t>& before)
{
    if (failed || after.size() != before.size() + 1 || !std::equal(before.begin(), before.end(), after.begin())) {
        failed = true;
    }
    return !failed;
}

// Defined here and not in the header, where Term and Node are incomplete: destroying the vectors
// of them needs the full types.
DiscreteFormula::DiscreteFormula() = default;
DiscreteFormula::~DiscreteFormula() = default;

// Outer negations are stripped and only their parity is kept, so !!!e is read as e with negated
// set. The builder then goes from terms to simplified nodes to the emitted node array, and refusal
// is tested after each stage. The straight code comes last, since it is made for the term nodes
// that emit leaves.
std::unique_ptr<DiscreteFormula> DiscreteFormula::compile(const Expression& e)
{
    bool negated = false;
    const Expression* inner = &e;
    while (const NotExpression* negation = exact_cast<NotExpression>(inner)) {
        negated = !negated;
        inner = negation->operand.get();
    }
    auto formula = std::make_unique<DiscreteFormula>();
    FormulaBuilder builder(*formula, false);
    uint32_t term;
    if (const Constant* constant = exact_cast<Constant>(inner)) {
        term = builder.constant(constant->value);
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
    assert(formula->root < formula->nodes.size());
    formula->emitCodes();
    return formula;
}

// The root is a term and no nodes are made, which is how tryValue and neverFails recognise a
// formula of a value.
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
    // Emitted by recursion.
    const auto tooDeep = [&](uint32_t term) { return formula->terms[term].depth > static_cast<uint32_t>(maxDepth); };
    if (tooDeep(formula->root)) {
        return nullptr;
    }
    // The frame writes are roots of their own: the term of a write need not be part of the block's
    // value, so its depth is checked separately.
    for (const FrameWrite& write : formula->writes) {
        if (tooDeep(write.term)) {
            return nullptr;
        }
    }
    formula->watched = block.watched;
    formula->emitCodes();
    return formula;
}

}  // namespace vm
