// Function compilation: a model function becomes a run of byte code entered by `call`, an
// imported library function an `FFIFunction` entered by `ecall`. Either way it gets a fixed
// layout of variables shared by every call: its entry (a constant), its return-address
// variable, then one slot set for its parameters and locals. The cells it reads and writes
// outside that frame are recorded in the function table for the range analysis, and the
// four hook functions are handed to the System.
//
// Statement bodies are emitted by CompilerVisitor, a fixed code pattern per statement kind
// around the expressions' code; a statement leaves the operand stack as it found it.
#include "compiler/compiler.h"
#include "compiler/internal/jumps.h"

#include "model/exceptions.h"
#include "model/int_arithmetic.h"
#include "model/read_write_visitor.h"
#include "model/system.h"
#include "model/variable.h"
#include "modeldoc/declarations.h"
#include "modeldoc/statement.h"
#include "modeldoc/statement_visitor.h"
#include "vm/ffi_function.h"
#include "vm/program.h"

#include <limits>
#include <memory>

using QORL::expression_t;
using QORL::position_t;

namespace {

using compiler_internal::patchJumpHere;

const char* const notImplemented = "Not implemented";
const char* const hookNotVoid = "$Initializer_and_deinitializers_must_be_void";
const char* const hookWithArguments = "$Initializer_and_deinitializers_must_not_accept_arguments";
const char* const hookTouchesState = "$Constructor_and_destructor_must_not_read_or_write_state_variables";

class CompilerVisitor : public QORL::StatementVisitor
{
public:
    explicit CompilerVisitor(Compiler& compiler) : compiler(compiler), code(*compiler.program) {}

    int32_t visitEmptyStatement(QORL::EmptyStatement*) override { return 0; }

    int32_t visitExprStatement(QORL::ExprStatement* statement) override
    {
        discard(statement->expr);
        return 0;
    }

    int32_t visitAssertStatement(QORL::AssertStatement* statement) override
    {
        compiler.emitValue(statement->expr);
        code.emit0(statement->expr.getPosition(), Opcode::assert);
        return 0;
    }

    // An absent initialisation or step emits nothing; an absent condition loops until a
    // return leaves the function.
    int32_t visitForStatement(QORL::ForStatement* statement) override
    {
        discard(statement->init);
        const int32_t loop = code.label();
        const int32_t exit = emitTest(statement->cond);
        statement->body->accept(this);
        discard(statement->step);
        const position_t position = statement->step.empty()
                                        ? statement->cond.empty() ? position_t{} : statement->cond.getPosition()
                                        : statement->step.getPosition();
        code.emit1(position, Opcode::jmp, loop);
        if (exit >= 0) {
            patchJumpHere(code, exit);
        }
        return 0;
    }

    int32_t visitIterationStatement(QORL::IterationStatement* statement) override
    {
        const auto [lower, upper] = statement->symbol.getType().getRange();
        const int32_t lo = compiler.evaluate(lower);
        const int32_t hi = compiler.evaluate(upper);
        if (hi < lo) {
            return 0;
        }
        const Symbol* variable = compiler.scope->find(statement->symbol);
        if (variable == nullptr) {
            throw Bug("Loop variable without layout: " + statement->symbol.getName());
        }
        const position_t none;
        const int32_t cell = variable->getAbsoluteOffset();
        code.emit1(none, Opcode::push, cell);
        code.emit1(none, Opcode::push, lo);
        code.emit0(none, Opcode::store);
        const int32_t loop = code.label();
        statement->body->accept(this);
        // Leaves after the pass with the value hi; hi may be the lowest int32.
        code.emit0(none, Opcode::load);
        code.emit1(none, Opcode::push, wrappingNegate(hi));
        code.emit0(none, Opcode::plus);
        const int32_t exit = code.label();
        code.emit1(none, Opcode::jmpz, 0);
        code.emit1(none, Opcode::push, cell);
        code.emit1(none, Opcode::push, 1);
        code.emit0(none, Opcode::increment);
        code.emit1(none, Opcode::jmp, loop);
        patchJumpHere(code, exit);
        return 0;
    }

    int32_t visitWhileStatement(QORL::WhileStatement* statement) override
    {
        const int32_t loop = code.label();
        const int32_t exit = emitTest(statement->cond);
        statement->body->accept(this);
        code.emit1(statement->cond.getPosition(), Opcode::jmp, loop);
        patchJumpHere(code, exit);
        return 0;
    }

    int32_t visitDoWhileStatement(QORL::DoWhileStatement* statement) override
    {
        const int32_t loop = code.label();
        statement->body->accept(this);
        const position_t position = statement->cond.getPosition();
        compiler.emitValue(statement->cond);
        code.emit0(position, Opcode::not_);
        code.emit1(position, Opcode::jmpz, loop);
        return 0;
    }

    // The block's locals get their initial values each time control enters the block.
    int32_t visitBlockStatement(QORL::BlockStatement* block) override
    {
        const uint32_t size = block->frame.getSize();
        for (uint32_t i = 0; i < size; ++i) {
            Symbol* local = compiler.scope->find(block->frame[static_cast<int32_t>(i)]);
            if (local == nullptr || !local->hasExpression) {
                continue;
            }
            const expression_t initialiser =
                local->expression.empty() ? compiler.defaultInitialiser(*local) : local->expression;
            compiler.emitInitialiser(*local, initialiser);
        }
        for (const QORL::statement_ptr& statement : block->statements) {
            statement->accept(this);
        }
        return 0;
    }

    int32_t visitSwitchStatement(QORL::SwitchStatement*) override { throw Bug(notImplemented); }
    int32_t visitCaseStatement(QORL::CaseStatement*) override { throw Bug(notImplemented); }
    int32_t visitDefaultStatement(QORL::DefaultStatement*) override { throw Bug(notImplemented); }
    int32_t visitBreakStatement(QORL::BreakStatement*) override { throw Bug(notImplemented); }
    int32_t visitContinueStatement(QORL::ContinueStatement*) override { throw Bug(notImplemented); }

    int32_t visitIfStatement(QORL::IfStatement* statement) override
    {
        const position_t position = statement->cond.getPosition();
        const int32_t skip = emitTest(statement->cond);
        statement->thenStatement->accept(this);
        if (statement->elseStatement == nullptr) {
            patchJumpHere(code, skip);
            return 0;
        }
        const int32_t end = code.label();
        code.emit1(position, Opcode::jmp, 0);
        patchJumpHere(code, skip);
        statement->elseStatement->accept(this);
        patchJumpHere(code, end);
        return 0;
    }

    // The result goes to the cells that the return-address variable names when the return
    // starts: a call inside the returned expression may re-point that variable.
    int32_t visitReturnStatement(QORL::ReturnStatement* statement) override
    {
        const expression_t& e = statement->expr;
        if (!e.empty()) {
            const position_t position = e.getPosition();
            code.emit1(position, Opcode::lid, compiler.scope->returnIndex);
            if (isClockReference(e)) {
                compiler.emitDouble(e, false);
                code.emit0(position, Opcode::doubleStore);
            } else if (const Symbol* storage = compiler.emitExpression(e)) {
                code.emit1(position, isDoubleValued(e) ? Opcode::doubleAssignN : Opcode::assignN, storage->size);
            } else {
                code.emit0(position, isDoubleValued(e) ? Opcode::doubleStore : Opcode::store);
            }
        }
        code.emit0(position_t{}, Opcode::return_);
        return 0;
    }

private:
    // The expression for its effect; nothing for an absent one.
    void discard(const expression_t& e)
    {
        if (!e.empty()) {
            compiler.emitExpression(e);
            code.emit0(e.getPosition(), Opcode::pop);
        }
    }

    // The condition and a jmpz to patch at the exit; -1 (no test) for an absent condition.
    int32_t emitTest(const expression_t& condition)
    {
        if (condition.empty()) {
            return -1;
        }
        compiler.emitValue(condition);
        const int32_t test = code.label();
        code.emit1(condition.getPosition(), Opcode::jmpz, 0);
        return test;
    }

    Compiler& compiler;
    Program& code;
};

// Puts the previous compiler scope back however the body's compilation ends. Only the
// compiler's scope moves: the range analysis stays in the enclosing scope.
class FunctionScope
{
public:
    FunctionScope(Compiler& compiler, Symbol& function) : compiler(compiler), saved(compiler.scope)
    {
        compiler.scope = function.shared_from_this();
    }
    ~FunctionScope() { compiler.scope = saved; }
    FunctionScope(const FunctionScope&) = delete;
    FunctionScope& operator=(const FunctionScope&) = delete;

private:
    Compiler& compiler;
    std::shared_ptr<Symbol> saved;
};

bool isHookName(const std::string& name)
{
    return name == onConstructHook || name == onDestructHook || name == onBeginHook || name == onEndHook;
}

}  // namespace

void Compiler::compileFunction(Symbol& s, bool dynamic, const std::string& prefix)
{
    const QORL::type_t type = s.type.strip();
    const bool external = type.getKind() == QORL::EXTERNAL_FUNCTION;
    auto* record = static_cast<QORL::function_t*>(s.data);
    if (record == nullptr || !record->body) {
        throw Bug("Function without body: " + s.name);
    }

    FFIFunction* imported = nullptr;
    int32_t entry = 0;
    if (external) {
        auto* body = dynamic_cast<QORL::ExternalBlockStatement*>(record->body.get());
        if (body == nullptr) {
            throw Bug("Imported function without library address: " + s.name);
        }
        auto function = std::make_unique<FFIFunction>(type, body->functionAddress, *this);
        imported = function.get();
        entry = program->addExternalFunction(std::move(function));
    } else {
        entry = program->label();
    }
    system->makeConstantVariable(entry, dynamic);
    s.returnIndex = variableCount(dynamic);
    const std::shared_ptr<Variable> returnAddress = system->makeSystemMetaVariable(
        "return", true, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 0, dynamic);
    if (imported != nullptr) {
        imported->returnVariable = returnAddress;
    }

    const std::string localPrefix = prefix + s.name + "::";
    for (size_t i = 1; i < s.children.size(); ++i) {
        Symbol& child = *s.children[i];
        if (child.data == nullptr) {
            // Parameters and loop variables: bound to what each call or pass gives them.
            child.isBound = true;
        }
        compileFrameSymbol(localPrefix, child, dynamic);
        if (imported != nullptr && i - 1 < imported->parameters.size()) {
            imported->parameters[i - 1].variable = system->layout().variables.back();
        }
    }

    // The entry survives the erasure below: a later copy of the same function finds it again.
    FunctionAccess& access = functionAccess[s.name];
    if (!external) {
        {
            const FunctionScope bodyScope(*this, s);
            CompilerVisitor visitor(*this);
            record->body->accept(&visitor);
            recordAccess(record->depends, access.reads);
            recordAccess(record->changes, access.writes);
        }
        if (type[0].is(QORL::VOID_TYPE)) {
            program->emit0(position_t{}, Opcode::return_);
        }
    }

    if (isHookName(s.name)) {
        compileHook(s, type, external);
    }

    if (access.reads.empty() && access.writes.empty()) {
        functionAccess.erase(s.name);
    } else if (!prefix.empty()) {
        functionAccess[prefix + s.name] = access;
    }
}

void Compiler::recordAccess(const std::set<QORL::symbol_t>& symbols, ExpressionAnalyser::indexrange_t& cells)
{
    for (const QORL::symbol_t& symbol : symbols) {
        if (scope->find(symbol) == nullptr) {
            // Type names and other declarations without a layout.
            continue;
        }
        uniteRanges(cells, analyser->getCells(expression_t::createIdentifier(symbol, position_t{})));
    }
}

void Compiler::compileHook(Symbol& s, const QORL::type_t& type, bool external)
{
    // Faults of a hook are placed at its declaration: its name, else its type.
    const position_t declared = !s.symbol.getPosition().isUnknown() ? s.symbol.getPosition() : s.type.getPosition();
    const QORL::type_t result = type[0];
    if (!result.is(QORL::VOID_TYPE)) {
        throw CompileError(hookNotVoid, declared);
    }
    if (type.getSize() > 1) {
        throw CompileError(hookWithArguments, declared);
    }
    const expression_t call =
        expression_t::createNary(external ? QORL::CALL_EXTERNAL : QORL::CALL,
                                 {expression_t::createIdentifier(s.symbol, position_t{})}, position_t{}, result);
    std::shared_ptr<Expression> hook = compileExpression(call);
    const bool construction = s.name == onConstructHook || s.name == onDestructHook;
    if (construction) {
        ReadWriteVisitor visitor(*system);
        hook->accept(visitor);
        const ExpressionAnalyser::indexrange_t values = unitedRanges(visitor.variablesRead, visitor.variablesWritten);
        const ExpressionAnalyser::indexrange_t clocks = unitedRanges(visitor.clocksRead, visitor.clocksWritten);
        const auto touches = [](const auto& variables, const ExpressionAnalyser::indexrange_t& set) {
            for (const Variable* v : variables) {
                if (set.contains(v->index)) {
                    return true;
                }
            }
            return false;
        };
        bool touchesClock = false;
        for (const ClockVariable* clock : system->layout().clocks) {
            touchesClock = touchesClock || clocks.contains(clock->index);
        }
        if (touches(system->layout().intVariables, values) || touches(system->layout().fpVariables, values) ||
            touchesClock) {
            throw CompileError(hookTouchesState, declared);
        }
    }
    std::vector<std::shared_ptr<Expression>>& list = s.name == onConstructHook  ? system->compilerHooks().constructors
                                                     : s.name == onDestructHook ? system->compilerHooks().destructors
                                                     : s.name == onBeginHook    ? system->compilerHooks().beginHooks
                                                                                : system->compilerHooks().endHooks;
    list.push_back(std::move(hook));
}
