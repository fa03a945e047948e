// Blocks of byte code as expressions: Program::makeExpression picks the cheapest object
// with the block's value (a shared constant, the variable the block reads, a conjunction of
// comparisons evaluated directly, or a ProgramExpression that runs the interpreter), and
// ProgramExpression's own members.
#include "model/program_expression.h"

#include "model/basic_expressions.h"
#include "model/concrete_eval_context.h"
#include "model/evaluation_context.h"
#include "model/exceptions.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/variable.h"
#include "vm/comparisons.h"
#include "vm/discrete_formula.h"
#include "vm/instruction.h"
#include "vm/internal/plain_context.h"
#include "vm/internal/variable_lookup.h"
#include "vm/program.h"
#include "vm/stores.h"
#include "vm/straight_update.h"
#include "zones/work_watch.h"

#include <cassert>
#include <climits>
#include <cstdint>
#include <optional>
#include <ostream>
#include <typeinfo>
#include <vector>

namespace {

// The trace index of the state under evaluation; -1 without a symbolic state.
int32_t traceIndexOf(EvaluationContext& context)
{
    const SymbolicState* state = context.getSymbolicState();
    return state != nullptr ? state->traceIndex : -1;
}

// Runs evaluation; a fault of the model is rethrown stamped with the trace index of the
// state, as the base class of its kind.
template <typename Evaluation>
int32_t stampingFaults(EvaluationContext& context, Evaluation evaluation)
{
    try {
        return evaluation();
    } catch (const SymbolicEvaluationError& error) {
        SymbolicEvaluationError stamped(error);
        stamped.setIndex(traceIndexOf(context));
        throw stamped;
    } catch (const CannotEvaluateExpression& error) {
        // Rethrown as the base class: a more derived kind is not kept.
        CannotEvaluateExpression stamped(error);
        stamped.setIndex(traceIndexOf(context));
        throw stamped;
    }
}

using vm::Comparison;

// A block that is a conjunction of comparisons, evaluated without the interpreter: the
// same calls on the context in the same order, the conjunction stopping at its first false
// comparison as the code's jump does.
class ComparisonExpression : public ProgramExpression
{
public:
    std::vector<Comparison> comparisons;

    ComparisonExpression(Program* program, int32_t entry, ExpressionAnalyser::indexrange_t reads,
                         ExpressionAnalyser::indexrange_t writes, std::vector<Comparison> comparisons)
        : ProgramExpression(program, entry, std::move(reads), std::move(writes)), comparisons(std::move(comparisons))
    {
        kind = ExpressionKind::ComparisonExpression;
    }

    int32_t evaluate(EvaluationContext& context) override
    {
        if (watched) {
            dbm::pollWorkWatch();
        }
        return stampingFaults(context, [&] {
            try {
                for (const Comparison& k : comparisons) {
                    if (!holds(k, context)) {
                        return 0;
                    }
                }
            } catch (SymbolicEvaluationError& refusal) {
                // A zone refuses a clock it leaves out without a position: placed here, as
                // the interpreter places it at the instruction.
                if (refusal.getPosition().isUnknown()) {
                    refusal.setPosition(position);
                }
                throw;
            }
            return 1;
        });
    }

private:
    bool holds(const Comparison& k, EvaluationContext& context) const
    {
        if (k.kind == Comparison::CLOCK || k.plainSlot) {
            return k.holdsDirectly(context);
        }
        return k.compare(vm_internal::variableEntry(*program->system, k.a)->getValue(context));
    }
};

// The comparisons of the block at address when it is a conjunction of comparisons: one
// comparison, then any number of (copy, jmpz to the block's halt, comparison, and), then
// halt. Empty otherwise.
std::vector<Comparison> comparisonsAt(const Program& program, uint32_t address)
{
    assert(address < program.code.size());
    const std::vector<int32_t>& code = program.code;
    const auto decode = [&](uint32_t at) { return vm::Instruction::decode(code, at); };
    const auto is = [](const std::optional<vm::Instruction>& i, Opcode opcode) {
        return i.has_value() && i->opcode() == opcode;
    };
    // One comparison at address; the address after it, or 0 when there is none.
    const auto comparison = [&](uint32_t at, Comparison& out) -> uint32_t {
        const std::optional<vm::Instruction> first = decode(at);
        if (is(first, Opcode::cexpri)) {
            out = {Comparison::CLOCK, false, false, first->clockI(), first->clockJ(), first->rawBound()};
            return first->next();
        }
        if (!is(first, Opcode::lid) && !is(first, Opcode::push)) {
            return 0;
        }
        const bool constantFirst = first->opcode() == Opcode::push;
        const std::optional<vm::Instruction> second = decode(first->next());
        if (!is(second, constantFirst ? Opcode::lid : Opcode::push)) {
            return 0;
        }
        const std::optional<vm::Instruction> test = decode(second->next());
        Comparison::Kind kind;
        switch (test.has_value() ? test->opcode() : Opcode::halt) {
        case Opcode::lt: kind = Comparison::LESS; break;
        case Opcode::le: kind = Comparison::LESS_EQUAL; break;
        case Opcode::eq: kind = Comparison::EQUAL; break;
        default: return 0;
        }
        const int32_t variable = constantFirst ? second->variable() : first->variable();
        const int32_t constant = constantFirst ? first->value() : second->value();
        const std::optional<vm::Instruction> after = decode(test->next());
        const bool negated = is(after, Opcode::not_);
        out = {kind, constantFirst, negated, variable, constant, 0};
        return negated ? after->next() : test->next();
    };
    std::vector<Comparison> found(1);
    uint32_t at = comparison(address, found[0]);
    if (at == 0) {
        return {};
    }
    std::vector<uint32_t> targets;
    for (std::optional<vm::Instruction> copy = decode(at); is(copy, Opcode::copy); copy = decode(at)) {
        const std::optional<vm::Instruction> jump = decode(copy->next());
        if (!is(jump, Opcode::jmpz)) {
            break;
        }
        targets.push_back(jump->target());
        Comparison next{};
        const uint32_t end = comparison(jump->next(), next);
        const std::optional<vm::Instruction> conjunction = end == 0 ? std::nullopt : decode(end);
        if (!is(conjunction, Opcode::and_)) {
            return {};
        }
        found.push_back(next);
        at = conjunction->next();
    }
    if (!is(decode(at), Opcode::halt)) {
        return {};
    }
    for (const uint32_t target : targets) {
        if (target != at) {
            return {};
        }
    }
    // Static variables keep their objects once compiled; dynamic ones are looked up as the
    // interpreter does.
    const System& system = *program.system;
    for (Comparison& k : found) {
        if (k.kind == Comparison::CLOCK || k.a < 0 || static_cast<size_t>(k.a) >= system.layout().variables.size()) {
            continue;
        }
        const StateVariable* integer = exact_cast<StateVariable>(system.layout().variables[static_cast<size_t>(k.a)]);
        if (integer != nullptr && integer->slot <= INT32_MAX) {
            k.plainSlot = true;
            k.c = static_cast<int32_t>(integer->slot);
        }
    }
    return found;
}

// A block of this many words runs for some hundred microseconds at least: against that a
// poll of the work watch is nothing.
constexpr std::size_t watchedBlockWords = std::size_t{1} << 16;

}  // namespace

std::shared_ptr<Expression> Program::makeExpression(int32_t entry, const ExpressionAnalyser::indexrange_t& reads,
                                                    const ExpressionAnalyser::indexrange_t& writes)
{
    assert(entry >= 0 && static_cast<size_t>(entry) < code.size());
    const auto first = static_cast<uint32_t>(entry);
    if (const std::optional<vm::Instruction> head = vm::Instruction::decode(code, first); head.has_value()) {
        const std::optional<vm::Instruction> after = vm::Instruction::decode(code, head->next());
        const Opcode then = after.has_value() ? after->opcode() : Opcode::nop;
        if (head->opcode() == Opcode::push && then == Opcode::halt) {
            std::shared_ptr<Constant>& cached = constantCache[head->value()];
            if (!cached) {
                cached = std::make_shared<Constant>(head->value());
            }
            return cached;
        }
        if (head->opcode() == Opcode::doublePush && then == Opcode::doubleRet) {
            const double value = head->doubleValue();
            std::shared_ptr<DoubleConstant>& cached = doubleConstantCache[value];
            if (!cached) {
                cached = std::make_shared<DoubleConstant>(value);
            }
            return cached;
        }
        if (head->opcode() == Opcode::lid && then == Opcode::halt) {
            return system->sharedVariableAt(head->variable());
        }
    }
    if (std::vector<Comparison> comparisons = comparisonsAt(*this, first); !comparisons.empty()) {
        auto expression = std::make_shared<ComparisonExpression>(shared_from_this().get(), entry, reads, writes,
                                                                 std::move(comparisons));
        expression->watched = code.size() - first >= watchedBlockWords;
        return expression;
    }
    // shared_from_this: a Program that is no longer shared cannot hand itself out.
    auto expression = std::make_shared<ProgramExpression>(shared_from_this().get(), entry, reads, writes);
    expression->watched = code.size() - first >= watchedBlockWords;
    return expression;
}

bool vm::directComparisons(const Expression& e, std::vector<Comparison>& out)
{
    out.clear();
    // Local to this file, so without a KindOf: its kind is asked by name.
    if (e.kind != ExpressionKind::ComparisonExpression) {
        return false;
    }
    assert(typeid(e) == typeid(ComparisonExpression));
    const auto& block = static_cast<const ComparisonExpression&>(e);
    for (const Comparison& k : block.comparisons) {
        if (k.kind != Comparison::CLOCK && !k.plainSlot) {
            out.clear();
            return false;
        }
    }
    if (block.watched) {
        return false;
    }
    out = block.comparisons;
    return true;
}

bool vm::directStores(const Expression& e, std::vector<Store>& out)
{
    out.clear();
    const ProgramExpression* found = exact_cast<ProgramExpression>(&e);
    if (found == nullptr) {
        return false;
    }
    const ProgramExpression& block = *found;
    if (block.watched) {
        return false;
    }
    const Program& program = *block.program;
    const System& system = *program.system;
    for (auto at = static_cast<uint32_t>(block.entry);;) {
        const std::optional<vm::Instruction> i = vm::Instruction::decode(program.code, at);
        if (!i.has_value()) {
            out.clear();
            return false;
        }
        if (i->opcode() == Opcode::halt) {
            return true;
        }
        if (i->opcode() != Opcode::storeI && i->opcode() != Opcode::storeIPop) {
            out.clear();
            return false;
        }
        const int32_t index = i->variable();
        const int32_t value = i->value();
        // Dynamic variables come and go with their processes: the interpreter looks them up.
        if (index < 0 || static_cast<size_t>(index) >= system.layout().variables.size()) {
            out.clear();
            return false;
        }
        const Variable* variable = system.layout().variables[static_cast<size_t>(index)];
        const StateVariable* integer = exact_cast<StateVariable>(variable);
        const auto* clock = variable_cast<const ClockVariable*>(variable);
        if (integer != nullptr && value >= integer->min && value <= integer->max) {
            out.push_back({Store::INT, integer->slot, value});
        } else if (clock != nullptr && (value >= 0 || clock->hybrid) && clock->number >= 0) {
            out.push_back({Store::CLOCK, static_cast<uint32_t>(clock->number), value});
        } else {
            out.clear();
            return false;
        }
        at = i->next();
    }
}

// A block read as a formula over the discrete part, an update made of constant stores
// applied as the variables apply them, or an update of integers run as straight code.
struct ProgramExpression::Shortcut
{
    std::unique_ptr<vm::DiscreteFormula> formula;
    std::vector<vm::Store> stores;
    // The value the stores' block leaves: the index its last storeI pushes, else 0.
    int32_t storesValue = 0;
    std::unique_ptr<vm::StraightUpdate> update;
};

namespace {

std::unique_ptr<ProgramExpression::Shortcut> readShortcut(const ProgramExpression& block)
{
    auto shortcut = std::make_unique<ProgramExpression::Shortcut>();
    shortcut->formula = vm::DiscreteFormula::compileValue(block);
    if (shortcut->formula != nullptr) {
        return shortcut;
    }
    if (!vm::directStores(block, shortcut->stores)) {
        shortcut->update = vm::StraightUpdate::read(*block.program, static_cast<uint32_t>(block.entry));
        if (shortcut->update == nullptr) {
            return nullptr;
        }
        return shortcut;
    }
    const std::vector<int32_t>& code = block.program->code;
    for (vm::Instruction i(code, static_cast<uint32_t>(block.entry)); i.opcode() != Opcode::halt;
         i = vm::Instruction(code, i.next())) {
        if (i.opcode() == Opcode::storeI) {
            shortcut->storesValue = i.variable();
        }
    }
    return shortcut;
}

}  // namespace

ProgramExpression::ProgramExpression(Program* program, int32_t entry, ExpressionAnalyser::indexrange_t reads,
                                     ExpressionAnalyser::indexrange_t writes)
    : program(program), entry(entry), reads(std::move(reads)), writes(std::move(writes))
{
    assert(program != nullptr && entry >= 0 && static_cast<size_t>(entry) < program->code.size());
    kind = ExpressionKind::ProgramExpression;
}

ProgramExpression::~ProgramExpression() = default;

// Out of the evaluation's way: once per block.
[[gnu::noinline]] void ProgramExpression::readShortcutOnce()
{
    shortcutRead = true;
    shortcut = readShortcut(*this);
}

const vm::DiscreteFormula* ProgramExpression::directFormula()
{
    if (!shortcutRead) {
        readShortcutOnce();
    }
    return watched || shortcut == nullptr ? nullptr : shortcut->formula.get();
}

int32_t ProgramExpression::evaluate(EvaluationContext& context)
{
    if (watched) {
        dbm::pollWorkWatch();
    }
    const bool plainContext = vm_internal::readsStateItself(context);
    if (plainContext) {
        if (!shortcutRead) {
            readShortcutOnce();
        }
        if (shortcut != nullptr) {
            if (shortcut->formula != nullptr) {
                int32_t value;
                if (shortcut->formula->tryValue(*context.discrete, value)) {
                    return value;
                }
            } else if (shortcut->update != nullptr) {
                int32_t value;
                if (shortcut->update->run(*context.discrete, value)) {
                    return value;
                }
            } else {
                return stampingFaults(context, [&] {
                    vm::applyAll(shortcut->stores, context);
                    return shortcut->storesValue;
                });
            }
        }
    }
    return stampingFaults(context, [&] {
        const int64_t index = program->execute(context, static_cast<uint32_t>(entry), plainContext);
        assert(index >= 0 && static_cast<uint64_t>(index) < program->intStackSize);
        return index == 0 ? 0 : program->intStack[static_cast<size_t>(index)];
    });
}

std::ostream& ProgramExpression::print(std::ostream& os) const
{
    return program->printFunction(os, static_cast<uint32_t>(entry));
}
