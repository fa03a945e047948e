// Evaluating a DiscreteFormula on a state: the truth of the simplified formula (holds), and
// the value of a block read for its value (tryValue), by recursion over its terms or, for a
// small block without frame writes, as straight code (the steps emitted here). An operation
// that would fail (an index out of its array, a division by zero, a cell of another kind)
// sets the evaluation's own failure flag and yields the placeholder 0, so that the
// evaluation goes on without a branch at every term; tryValue then reports the failure by
// its answer, false, having written nothing. A flag, not an exception: some models fail this
// way on many states, and the first exception thrown maps the unwinder into memory.
#include "model/discrete_state.h"
#include "model/int_arithmetic.h"
#include "model/location.h"
#include "model/variable.h"
#include "vm/discrete_formula.h"
#include "vm/internal/formula_terms.h"
#include "zones/work_watch.h"

#include <cassert>
#include <cstdint>

namespace vm {

namespace {

// Marks the evaluation failed; the rest of it goes on with the placeholder 0, which no
// operation can fail on worse. Out of the evaluation's way.
[[gnu::cold, gnu::noinline]] int32_t fallBack(bool& failed)
{
    failed = true;
    return 0;
}

// a / b and a % b as the interpreter computes them; failed set for b == 0.
[[gnu::always_inline]] inline int32_t quotient(int32_t a, int32_t b, bool& failed)
{
    if (b == 0) return fallBack(failed);
    return wrappingDivide(a, b);
}

[[gnu::always_inline]] inline int32_t modulo(int32_t a, int32_t b, bool& failed)
{
    if (b == 0) return fallBack(failed);
    return wrappingRemainder(a, b);
}

// The address of element b of the array at address a (count elements of stride cells); for
// an index outside, failed set and element 0's address, so that a load of the
// failed address still meets one of the array's cells.
[[gnu::always_inline]] inline int32_t elementAddress(int32_t a, int32_t b, int32_t count, int32_t stride, bool& failed)
{
    if (b < 0 || b >= count) {
        fallBack(failed);
        return a;
    }
    return wrappingAdd(a, wrappingMultiply(b, stride));
}

// The value of a cell an address meets; failed set for a cell of another kind.
[[gnu::always_inline]] inline int32_t cellRead(const DiscreteFormula::Cell& cell, const int32_t* integers, bool& failed)
{
    using Cell = DiscreteFormula::Cell;
    switch (cell.kind) {
    case Cell::integer: return integers[cell.slot];
    case Cell::bit: return (static_cast<uint32_t>(integers[cell.slot]) & cell.mask) != 0 ? 1 : 0;
    case Cell::constant: return static_cast<int32_t>(cell.slot);
    default: return fallBack(failed);
    }
}

// The step of a term's own operation (not a lazy one: andThen and conditional are jumps).
StraightStep::Op stepOf(Term::Op op)
{
    switch (op) {
    case Term::constant: return StraightStep::constant;
    case Term::integer: return StraightStep::integer;
    case Term::bit: return StraightStep::bit;
    case Term::atLocation: return StraightStep::atLocation;
    case Term::locationNumber: return StraightStep::locationNumber;
    case Term::not_: return StraightStep::not_;
    case Term::negate: return StraightStep::negate;
    case Term::abs: return StraightStep::abs;
#define TOLMAR_STEP_OF_BINARY(name, expression) \
    case Term::name: return StraightStep::name;
        TOLMAR_TOTAL_BINARIES(TOLMAR_STEP_OF_BINARY)
#undef TOLMAR_STEP_OF_BINARY
    case Term::div: return StraightStep::div;
    case Term::mod: return StraightStep::mod;
    case Term::index: return StraightStep::index;
    case Term::loadAt: return StraightStep::load;
    case Term::element: return StraightStep::element;
    case Term::conditional:
    case Term::andThen: break;
    }
    assert(false && "a lazy term is emitted as jumps");
    return StraightStep::move;
}

}  // namespace

bool DiscreteFormula::emitSteps(uint32_t term, uint32_t& result)
{
    assert(term < terms.size() && steps.size() <= maxSteps);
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
    const auto add = [this](StraightStep::Op op) {
        StraightStep step;
        step.op = op;
        steps.push_back(step);
        return static_cast<uint32_t>(steps.size() - 1);
    };
    // A step of the term's own operation on the operands a and b.
    const auto compute = [&](const StepOperand& a, const StepOperand& b) {
        StraightStep step;
        step.op = stepOf(t.op);
        step.a = a;
        step.b = b;
        step.value = t.value;
        step.slot = t.slot;
        step.mask = t.mask;
        step.stride = t.stride;
        step.count = t.count;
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
        const uint32_t test = add(StraightStep::jumpIfZero);
        steps[test].a = a;
        if (!operandOf(t.b, b, reg) || !room(1)) return false;
        result = add(StraightStep::truth);
        steps[result].a = b;
        steps[result].result = result;
        steps[test].result = result;
        steps[test].target = result + 1;
        return true;
    }
    case Term::conditional: {
        // a, then b or c into one register: the branch not taken is not evaluated.
        if (!operandOf(t.a, a, reg) || !room(1)) return false;
        const uint32_t test = add(StraightStep::jumpIfZero);
        steps[test].a = a;
        steps[test].result = noResult;
        if (!operandOf(t.b, b, reg) || !room(2)) return false;
        const uint32_t thenMove = add(StraightStep::move);
        steps[thenMove].a = b;
        const uint32_t skip = add(StraightStep::jump);
        steps[test].target = skip + 1;
        StepOperand c;
        if (!operandOf(t.c, c, reg) || !room(1)) return false;
        result = add(StraightStep::move);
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

bool DiscreteFormula::tryValue(const DiscreteState& state, int32_t& out) const
{
    // Every run of the block makes the frame writes, whether or not its value reads them;
    // they are made only once nothing can fail, so that a failing block leaves the frames
    // to the interpreter's run as they were.
    int32_t written[maxFrameWrites];
    const FrameWrite* const frameWrites = writes.data();
    const size_t writeCount = writes.size();
    // A formula of a block's value (compileValue), not of a truth.
    assert(nodes.empty() && root < terms.size() && writes.size() <= maxFrameWrites);
    // Set where an operation would fail; the evaluation goes on with placeholders.
    bool failed = false;
    for (size_t i = 0; i < writeCount; ++i) {
        const FrameWrite& write = frameWrites[i];
        int32_t v;
        if (!shallowValue(write.term, state, v, failed)) {
            v = value(write.term, state, failed);
        }
        // A failed evaluation is told by the flag at the end: the evaluation goes on safely
        // with its placeholders.
        if (write.checked && (v < write.variable->min || v > write.variable->max)) {
            return false;
        }
        written[i] = v;
    }
    if (!steps.empty()) {
        // No frame writes: the root's straight code is the whole evaluation.
        return runStraight(straight, state, out);
    }
    const int32_t value = rootValue(state, written, failed);
    if (failed) {
        return false;
    }
    out = value;
    for (size_t i = 0; i < writeCount; ++i) {
        frameWrites[i].variable->value = written[i];
    }
    return true;
}

bool DiscreteFormula::holds(const DiscreteState& state) const
{
    // A formula of the truth (compile), not of a block's value.
    assert(root < nodes.size());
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

inline int32_t DiscreteFormula::operand(uint32_t term, const DiscreteState& state, bool& failed) const
{
    const Term& t = terms[term];
    if (t.op == Term::constant) {
        return t.value;
    }
    if (t.op == Term::integer) {
        return state.intValues[t.slot];
    }
    return value(term, state, failed);
}

// The cell an element reads, failed set for an index out of the array or a cell
// of another kind (a placeholder 0 then), as value reads it.
[[gnu::always_inline]] inline int32_t DiscreteFormula::cellValue(const Term& t, int32_t index,
                                                                 const DiscreteState& state, bool& failed) const
{
    if (index < 0 || index >= t.value) return fallBack(failed);
    return cellRead(cells[t.slot + static_cast<uint32_t>(index) * static_cast<uint32_t>(t.stride)],
                    state.intValues.data(), failed);
}

// term's value when it is a leaf, a comparison, sum or difference of two leaves or an
// element at such an index; false for any other term.
[[gnu::always_inline]] inline bool DiscreteFormula::shallowValue(uint32_t term, const DiscreteState& state,
                                                                 int32_t& out, bool& failed) const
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
        out = cellValue(t, index, state, failed);
        return true;
    }
    default: return false;
    }
}

[[gnu::always_inline]] inline int32_t DiscreteFormula::rootValue(const DiscreteState& state, const int32_t* written,
                                                                 bool& failed) const
{
    int32_t out;
    if (shallowValue(root, state, out, failed)) return out;
    const Term& t = terms[root];
    if (t.op == Term::element) {
        // At an index a frame write computed (`c[f()]`: the call's return value).
        if (rootIndexWrite >= 0) return cellValue(t, written[rootIndexWrite], state, failed);
        if (shallowValue(t.a, state, out, failed)) return cellValue(t, out, state, failed);
    }
    return value(root, state, failed);
}

int32_t DiscreteFormula::value(uint32_t term, const DiscreteState& state, bool& failed) const
{
    assert(term < terms.size());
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
#define TOLMAR_BINARY(op, expression)                  \
    case Term::op: {                                   \
        const int32_t a = operand(t.a, state, failed); \
        const int32_t b = operand(t.b, state, failed); \
        return expression;                             \
    }
        TOLMAR_TOTAL_BINARIES(TOLMAR_BINARY)
#undef TOLMAR_BINARY
    case Term::not_: return operand(t.a, state, failed) == 0 ? 1 : 0;
    case Term::negate: return wrappingNegate(operand(t.a, state, failed));
    case Term::abs: {
        const int32_t a = operand(t.a, state, failed);
        return a < 0 ? wrappingNegate(a) : a;
    }
    case Term::conditional:
        return operand(t.a, state, failed) != 0 ? operand(t.b, state, failed) : operand(t.c, state, failed);
    // The jump around b: b may fail where a is false.
    case Term::andThen: return operand(t.a, state, failed) != 0 && operand(t.b, state, failed) != 0 ? 1 : 0;
    case Term::loadAt:
    case Term::element: {
        uint32_t at;
        if (t.op == Term::element) {
            const int32_t index = operand(t.a, state, failed);
            if (index < 0 || index >= t.value) return fallBack(failed);
            at = static_cast<uint32_t>(index) * static_cast<uint32_t>(t.stride);
        } else {
            at = static_cast<uint32_t>(operand(t.a, state, failed) - t.value);
        }
        return cellRead(cells[t.slot + at], state.intValues.data(), failed);
    }
    default: break;
    }
    // The operations that may fail.
    const int32_t a = operand(t.a, state, failed);
    const int32_t b = operand(t.b, state, failed);
    switch (t.op) {
    case Term::div: return quotient(a, b, failed);
    case Term::mod: return modulo(a, b, failed);
    default: return elementAddress(a, b, t.value, t.stride, failed);  // index
    }
}

// The truth of an at-most-one node: the count of the processes in its locations, unrolled,
// as the mutual exclusion checks ask it of every state.
[[gnu::always_inline]] inline bool DiscreteFormula::atMostOne(const Node& n, const DiscreteState& state) const
{
    assert(n.kind == Node::atMostOne && n.first + n.count <= locationTests.size());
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
    assert(node < nodes.size());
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
    case Node::term: {
        // A formula of a state (compile) holds no operation that can fail.
        bool failed = false;
        const bool nonZero = value(n.first, state, failed) != 0;
        assert(!failed);
        return nonZero != n.negated;
    }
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
