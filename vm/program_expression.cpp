// Blocks of byte code as expressions: Program::makeExpression picks the cheapest object
// with the block's value (a shared constant, the variable the block reads, or a
// ProgramExpression that runs the interpreter), and ProgramExpression's own members.
#include "model/program_expression.h"

#include "model/basic_expressions.h"
#include "model/evaluation_context.h"
#include "model/exceptions.h"
#include "model/symbolic_state.h"
#include "model/variable.h"
#include "vm/internal/variable_lookup.h"
#include "vm/program.h"
#include "zones/work_watch.h"

#include <ostream>

namespace {

// A block of this many words runs for some hundred microseconds at least: against that a
// poll of the work watch is nothing.
constexpr std::size_t watchedBlockWords = std::size_t{1} << 16;

}  // namespace

std::shared_ptr<Expression> Program::makeExpression(int32_t entry, const ExpressionAnalyser::indexrange_t& reads,
                                                    const ExpressionAnalyser::indexrange_t& writes)
{
    const auto first = static_cast<uint32_t>(entry);
    // Only opcode words are read: the word after the first instruction is looked at only
    // once the first opcode is known.
    const auto followedBy = [this](uint32_t address, Opcode opcode) {
        return address < code.size() && getOpcode(address) == opcode;
    };
    const Opcode opcode = getOpcode(first);
    if (opcode == Opcode::push && followedBy(first + 2, Opcode::halt)) {
        std::shared_ptr<Constant>& cached = constantCache[code[first + 1]];
        if (!cached) {
            cached = std::make_shared<Constant>(code[first + 1]);
        }
        return cached;
    }
    if (opcode == Opcode::doublePush && followedBy(first + 3, Opcode::doubleRet)) {
        const double value = getDouble(first + 1);
        std::shared_ptr<DoubleConstant>& cached = doubleConstantCache[value];
        if (!cached) {
            cached = std::make_shared<DoubleConstant>(value);
        }
        return cached;
    }
    if (opcode == Opcode::lid && followedBy(first + 2, Opcode::halt)) {
        return vm_internal::variableEntry(*system, code[first + 1]);
    }
    // shared_from_this: a Program that is no longer shared cannot hand itself out.
    auto expression = std::make_shared<ProgramExpression>(shared_from_this().get(), entry, reads, writes);
    expression->watched = code.size() - first >= watchedBlockWords;
    return expression;
}

ProgramExpression::ProgramExpression(Program* program, int32_t entry, ExpressionAnalyser::indexrange_t reads,
                                     ExpressionAnalyser::indexrange_t writes)
    : program(program), entry(entry), reads(std::move(reads)), writes(std::move(writes))
{
}

ProgramExpression::~ProgramExpression() = default;

namespace {

// The trace index of the state under evaluation; -1 without a symbolic state.
int32_t traceIndexOf(EvaluationContext& context)
{
    const SymbolicState* state = context.getSymbolicState();
    return state != nullptr ? state->traceIndex : -1;
}

}  // namespace

int32_t ProgramExpression::evaluate(EvaluationContext& context)
{
    if (watched) {
        dbm::pollWorkWatch();
    }
    try {
        const int64_t index = program->execute(context, static_cast<uint32_t>(entry));
        return index == 0 ? 0 : program->intStack[static_cast<size_t>(index)];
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

std::ostream& ProgramExpression::print(std::ostream& os) const
{
    return program->printFunction(os, static_cast<uint32_t>(entry));
}
