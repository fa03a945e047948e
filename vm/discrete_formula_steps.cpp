// Emitting a DiscreteFormula's terms as straight code (vm/straight_code.h), the one form in
// which its blocks run: each term computes into its own register, a constant or an integer
// variable is read where it is used, a && or a ?: jumps over the side not taken, and a frame
// write is a step, checked against its variable's range. The terms form a graph (a value
// written into a frame is read wherever the frame is): a term met again reuses its register
// where its first computation runs on every path to the second, so a chain of calls costs its
// terms once.
#include "model/variable.h"
#include "vm/discrete_formula.h"
#include "vm/internal/formula_terms.h"

#include <cassert>
#include <cstdint>
#include <utility>
#include <vector>

namespace vm {

namespace {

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

// Emits the steps of one code; registers and jump targets count from its first step.
class StepEmitter
{
public:
    // constants: the formula's table, shared by its codes; constantAt: each constant term's
    // place in it, by term (noResult where it has none yet).
    StepEmitter(const std::vector<Term>& terms, std::vector<int32_t>& constants, std::vector<uint32_t>& constantAt)
        : terms(terms), constants(constants), constantAt(constantAt), registerOf(terms.size(), noResult)
    {
    }

    // The operand that holds term's value, its steps emitted first.
    StepOperand operand(uint32_t term)
    {
        const Term& t = terms[term];
        if (t.op == Term::integer) return {StepOperand::integer, t.slot};
        if (t.op == Term::constant) {
            if (constantAt[term] == noResult) {
                constantAt[term] = static_cast<uint32_t>(constants.size());
                constants.push_back(t.value);
            }
            return {StepOperand::constant, constantAt[term]};
        }
        return {StepOperand::reg, emit(term)};
    }

    // A write of value into the frame variable frames[frame].
    void frameWrite(const StepOperand& value, uint32_t frame)
    {
        steps[add(StraightStep::frameWrite, value)].slot = frame;
    }

    std::vector<StraightStep> steps;

private:
    // The register of term, emitted unless an earlier step on every path here computed it.
    uint32_t emit(uint32_t term)
    {
        assert(term < terms.size());
        if (registerOf[term] != noResult) return registerOf[term];
        const Term& t = terms[term];
        uint32_t result = 0;
        if (t.op == Term::andThen) {
            result = andThen(t);
        } else if (t.op == Term::conditional) {
            result = conditional(t);
        } else {
            // Operands a, then b, as the block computes them.
            const StepOperand a = t.op >= Term::not_ ? operand(t.a) : StepOperand{};
            const StepOperand b =
                t.op >= Term::plus && t.op != Term::loadAt && t.op != Term::element ? operand(t.b) : StepOperand{};
            result = add({.op = stepOf(t.op),
                          .a = a,
                          .b = b,
                          .value = t.value,
                          .slot = t.slot,
                          .mask = t.mask,
                          .count = t.count,
                          .stride = t.stride,
                          .location = t.location});
        }
        registerOf[term] = result;
        remembered.push_back(term);
        return result;
    }

    // a, then 0 and past b where a is 0, else b's truth.
    uint32_t andThen(const Term& t)
    {
        const uint32_t test = add(StraightStep::jumpIfZero, operand(t.a));
        const uint32_t result = add(StraightStep::truth, branch(t.b));
        steps[test].result = result;
        steps[test].target = result + 1;
        return result;
    }

    // a, then b or c into one register: the branch not taken is not run.
    uint32_t conditional(const Term& t)
    {
        const uint32_t test = add(StraightStep::jumpIfZero, operand(t.a));
        steps[test].result = noResult;
        const uint32_t thenMove = add(StraightStep::move, branch(t.b));
        const uint32_t skip = add(StraightStep::jump, {});
        steps[test].target = skip + 1;
        const uint32_t result = add(StraightStep::move, branch(t.c));
        steps[skip].target = result + 1;
        steps[thenMove].result = result;
        return result;
    }

    // The operand of a term on one side of a jump, whose registers no later step may read.
    StepOperand branch(uint32_t term)
    {
        const size_t mark = remembered.size();
        const StepOperand value = operand(term);
        forgetSince(mark);
        return value;
    }

    // A step into its own register.
    uint32_t add(StraightStep step)
    {
        step.result = static_cast<uint32_t>(steps.size());
        steps.push_back(step);
        return step.result;
    }

    uint32_t add(StraightStep::Op op, const StepOperand& a)
    {
        StraightStep step;
        step.op = op;
        step.a = a;
        return add(step);
    }

    // Forgets the registers of the terms emitted since mark: they were computed inside a
    // branch, which a later step may reach without running.
    void forgetSince(size_t mark)
    {
        for (size_t i = mark; i < remembered.size(); ++i) {
            registerOf[remembered[i]] = noResult;
        }
        remembered.resize(mark);
    }

    const std::vector<Term>& terms;
    std::vector<int32_t>& constants;
    std::vector<uint32_t>& constantAt;
    // The register of each term emitted on every path to the next step, by term.
    std::vector<uint32_t> registerOf;
    // The terms with a register, in the order of their emission.
    std::vector<uint32_t> remembered;
};

}  // namespace

void DiscreteFormula::emitCodes()
{
    std::vector<uint32_t> constantAt(terms.size(), noResult);
    // Each code's steps and value; pointed into steps once all are emitted.
    std::vector<std::pair<size_t, StepOperand>> emitted;
    const auto emit = [&](StepEmitter& emitter, const StepOperand& value) {
        emitted.emplace_back(steps.size(), value);
        steps.insert(steps.end(), emitter.steps.begin(), emitter.steps.end());
    };
    if (nodes.empty()) {
        // A block's value: its frame writes in order, then its root.
        StepEmitter emitter(terms, stepConstants, constantAt);
        for (const FrameWrite& write : writes) {
            emitter.frameWrite(emitter.operand(write.term), static_cast<uint32_t>(frames.size()));
            frames.push_back(write.variable);
        }
        const StepOperand value = emitter.operand(root);
        emit(emitter, value);
    } else {
        for (Node& n : nodes) {
            if (n.kind != Node::term) continue;
            StepEmitter emitter(terms, stepConstants, constantAt);
            const StepOperand value = emitter.operand(n.first);
            n.count = static_cast<uint32_t>(emitted.size());
            emit(emitter, value);
        }
    }
    codes.clear();
    for (size_t i = 0; i < emitted.size(); ++i) {
        const size_t end = i + 1 < emitted.size() ? emitted[i + 1].first : steps.size();
        codes.push_back({steps.data() + emitted[i].first, steps.data() + end, cells.data(), stepConstants.data(),
                         emitted[i].second, true, frames.data()});
    }
}

}  // namespace vm
