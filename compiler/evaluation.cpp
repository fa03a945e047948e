// Compiled expressions and compile-time evaluation. An evaluation emits its code at the end
// of the Program, runs it once on a context without state and cuts the code (and any
// variables the run created) off again, on every exit: the Compiler and its Program outlive
// failed evaluations (query bounds, observer arguments), so nothing of them may stay.
#include "compiler/compiler.h"
#include "compiler/internal/compile_time_context.h"
#include "compiler/internal/placed_faults.h"

#include "model/evaluation_context.h"
#include "model/exceptions.h"
#include "model/expression.h"
#include "model/int_arithmetic.h"
#include "model/system.h"
#include "model/variable.h"
#include "vm/program.h"

#include <cassert>

namespace {

const char* const stateAtCompileTime = "Expression depends on the state and cannot be evaluated at compile time";

class CompileTimeContext : public EvaluationContext
{
public:
    CompileTimeContext() : EvaluationContext(nullptr, nullptr) {}

    int32_t getInt(uint32_t) override { noState(); }
    void setInt(uint32_t, int32_t) override { noState(); }
    double getDouble(uint32_t, const QORL::position_t*) override { noState(); }
    void setDouble(uint32_t, const QORL::position_t*, double) override { noState(); }
    int32_t getMeta(uint32_t) override { noState(); }
    void setMeta(uint32_t, int32_t) override { noState(); }
    const Location* getLocation(uint32_t) override { noState(); }

private:
    [[noreturn]] static void noState() { throw CannotEvaluateExpression(stateAtCompileTime, QORL::position_t{}); }
};

CompileTimeContext compileTimeContext;

// Removes the code emitted since the mark and the variables created since the count, however
// the evaluation ends.
class EvaluationScope
{
public:
    EvaluationScope(Program& program, System& system, uint64_t variableCount)
        : program(program), system(system), variableCount(variableCount), mark(program.mark())
    {
    }
    ~EvaluationScope()
    {
        program.rollback(static_cast<uint32_t>(mark));
        if (system.layout().variables.size() != variableCount) {
            system.truncateVariables(variableCount);
        }
    }
    EvaluationScope(const EvaluationScope&) = delete;
    EvaluationScope& operator=(const EvaluationScope&) = delete;

    int32_t entry() const noexcept { return mark; }

private:
    Program& program;
    System& system;
    uint64_t variableCount;
    int32_t mark;
};

// Runs the block at entry; a state access gets the position of the evaluated expression.
int64_t run(Program& program, int32_t entry, const QORL::expression_t& e)
{
    try {
        return program.execute(compileTimeContext, static_cast<uint32_t>(entry));
    } catch (CannotEvaluateExpression& error) {
        if (error.getPosition().isUnknown()) {
            error.setPosition(e.getPosition());
        }
        throw;
    }
}

}  // namespace

EvaluationContext& compileTimeEvaluationContext()
{
    return compileTimeContext;
}

std::shared_ptr<Expression> Compiler::compileExpression(const QORL::expression_t& e)
{
    const int32_t start = program->label();
    // No load is added: an lvalue's block leaves the address of its storage.
    emitExpression(e);
    program->emit0(e.getPosition(), Opcode::halt);
    ExpressionAnalyser::indexrange_t reads;
    ExpressionAnalyser::indexrange_t writes;
    compiler_internal::placingFaults(e.getPosition(), [&] {
        analyser->collectReads(e, reads);
        analyser->collectWrites(e, writes);
    });
    if (dumpRecords != nullptr) {
        recordExpression(*dumpRecords, start, reads, writes, e.toString());
    }
    return program->makeExpression(start, reads, writes);
}

bool Compiler::foldConstant(const QORL::expression_t& e, int32_t& value, uint32_t depth)
{
    // Deep operands go to the byte code, which walks long chains without recursion.
    constexpr uint32_t deepest = 32;
    if (e.empty() || depth > deepest) {
        return false;
    }
    const QORL::type_t type = e.getType();
    if (type.empty() || !type.isIntegral()) {
        return false;
    }
    switch (e.getKind()) {
    case QORL::CONSTANT: value = e.getValue(); return true;
    case QORL::IDENTIFIER: {
        // The cell emitIdentifier would push and loadN read, when it is a constant of the
        // static system (a dynamic constant is rewritten per spawned instance).
        if (dynamicMode) {
            return false;
        }
        const Symbol* symbol = scope->find(e.getSymbol());
        if (symbol == nullptr || symbol->isReference || symbol->size != 1) {
            return false;
        }
        const int32_t offset = symbol->getAbsoluteOffset();
        if (offset < 0 || static_cast<uint64_t>(offset) >= system->layout().variables.size()) {
            return false;
        }
        const Variable* cell = variableAt(offset);
        if (cell->getKind() != VariableKind::Constant || !cell->constant || cell->dynamic) {
            return false;
        }
        value = cell->initial;
        return true;
    }
    case QORL::UNARY_MINUS: {
        int32_t operand = 0;
        if (!foldConstant(e[0], operand, depth + 1)) {
            return false;
        }
        value = wrappingNegate(operand);
        return true;
    }
    case QORL::PLUS:
    case QORL::MINUS:
    case QORL::MULT:
    case QORL::DIV:
    case QORL::MOD: {
        int32_t a = 0;
        int32_t b = 0;
        if (!foldConstant(e[0], a, depth + 1) || !foldConstant(e[1], b, depth + 1)) {
            return false;
        }
        switch (e.getKind()) {
        case QORL::PLUS: value = wrappingAdd(a, b); return true;
        case QORL::MINUS: value = wrappingSubtract(a, b); return true;
        case QORL::MULT: value = wrappingMultiply(a, b); return true;
        default:
            // A division by zero fails in the run, with its message at its instruction.
            if (b == 0) {
                return false;
            }
            value = e.getKind() == QORL::DIV ? wrappingDivide(a, b) : wrappingRemainder(a, b);
            return true;
        }
    }
    default: return false;
    }
}

int32_t Compiler::evaluate(const QORL::expression_t& e)
{
    // Range bounds and sizes are mostly literals and constants: those need no code run.
    if (int32_t folded = 0; foldConstant(e, folded, 0)) {
        return folded;
    }
    const uint64_t count =
        system->layout().variables.size() + (dynamicMode ? system->dynamicParts().variables.size() : 0);
    const EvaluationScope evaluation(*program, *system, count);
    emitValue(e);
    program->emit0(e.getPosition(), Opcode::halt);
    const int64_t top = run(*program, evaluation.entry(), e);
    assert(top >= 0 && static_cast<uint64_t>(top) < program->intStack.size() &&
           "emitValue left the value on the stack");
    return program->intStack[static_cast<size_t>(top)];
}

double Compiler::evaluateDouble(const QORL::expression_t& e)
{
    const uint64_t count =
        system->layout().variables.size() + (dynamicMode ? system->dynamicParts().variables.size() : 0);
    const EvaluationScope evaluation(*program, *system, count);
    emitDouble(e, true);
    program->emit0(e.getPosition(), Opcode::halt);
    run(*program, evaluation.entry(), e);
    assert(program->doubleTop != nullptr && program->doubleTop > program->doubleStack.data() &&
           "emitDouble left the value on the double stack");
    return program->doubleTop[-1];
}

std::shared_ptr<Expression> Compiler::getConstantExpression(int32_t value)
{
    const auto cached = constantExpressions.find(value);
    if (cached != constantExpressions.end()) {
        return cached->second;
    }
    const int32_t start = program->label();
    program->emit1(QORL::position_t{}, Opcode::push, value);
    program->emit0(QORL::position_t{}, Opcode::halt);
    std::shared_ptr<Expression> constant = program->makeExpression(start, {}, {});
    constantExpressions.emplace(value, constant);
    return constant;
}
