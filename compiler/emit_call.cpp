// Calls of model functions and of imported library functions. A function has one frame of
// variables shared by every call (no call stack of variables): the call site stores each
// argument into its parameter's slot and, for a result, the address of its own result
// storage into the function's return-address variable (function cell + 1), which the body's
// return statements read. That address is stored again after every argument, because an
// argument may call the same function.
//
// Stack during the arguments: the function's cell, then one pair (parameter slot, argument)
// per argument; the stores consume the pairs from the last to the first.
#include "compiler/compiler.h"

#include "model/exceptions.h"
#include "model/system.h"
#include "model/variable.h"
#include "vm/program.h"

#include <limits>

using QORL::expression_t;
using QORL::position_t;

namespace {

// Re-points the callee's return-address variable at the result storage.
void storeResultAddress(Compiler& compiler, const expression_t& callee, int32_t storage, position_t position)
{
    Program& code = *compiler.program;
    compiler.emitReference(callee);
    code.emit1(position, Opcode::push, 1);
    code.emit0(position, Opcode::plus);
    code.emit1(position, Opcode::push, storage);
    code.emit0(position, Opcode::store);
    code.emit0(position, Opcode::pop);
}

}  // namespace

Symbol* Compiler::emitCall(const expression_t& e)
{
    const position_t position = e.getPosition();
    Program& code = *program;
    const expression_t& callee = e[0];
    Symbol* function = emitReference(callee);
    if (function->children.empty()) {
        throw Bug("Function without layout: " + callee.toString());
    }
    Symbol* result = function->children.front().get();
    const bool returnsValue = !result->type.is(QORL::VOID_TYPE);
    const int32_t storage = variableCount(dynamicMode);
    if (returnsValue) {
        // Named like the function's locals, so that a refused result names the function.
        compileFrameSymbol(callee.toString() + "::", *result, dynamicMode);
        code.emit0(position, Opcode::copy);
        code.emit1(position, Opcode::push, 1);
        code.emit0(position, Opcode::plus);
        code.emit1(position, Opcode::push, storage);
        code.emit0(position, Opcode::store);
        code.emit0(position, Opcode::pop);
    }

    const uint32_t arguments = e.getSize() - 1;
    if (function->children.size() <= arguments) {
        throw Bug("More arguments than parameters: " + e.toString());
    }
    // Whether argument i left an address (its storage) rather than a value.
    std::vector<bool> addresses(arguments);
    for (uint32_t i = 0; i < arguments; ++i) {
        const Symbol& parameter = *function->children[i + 1];
        const expression_t& argument = e[i + 1];
        emitReference(callee);
        code.emit1(position, Opcode::push, parameter.offset);
        code.emit0(position, Opcode::plus);
        addresses[i] = emitExpression(argument) != nullptr;
        if (returnsValue) {
            storeResultAddress(*this, callee, storage, position);
        }
        if (!addresses[i]) {
            if (parameter.type.is(QORL::BOOL) && !argument.getType().is(QORL::BOOL)) {
                code.emit0(position, Opcode::not_);
                code.emit0(position, Opcode::not_);
            } else if (parameter.type.is(QORL::DOUBLE) && argument.getType().isIntegral()) {
                code.emit0(position, Opcode::int2Double);
            }
        }
    }
    for (uint32_t i = arguments; i-- > 0;) {
        const Symbol& parameter = *function->children[i + 1];
        const bool isDouble = parameter.type.is(QORL::DOUBLE);
        if (!parameter.isReference) {
            if (addresses[i]) {
                code.emit1(position, isDouble ? Opcode::doubleAssignN : Opcode::assignN, parameter.size);
            } else {
                code.emit0(position, isDouble ? Opcode::doubleStore : Opcode::store);
            }
        } else if (addresses[i]) {
            // The parameter slot receives the argument's address.
            code.emit0(position, Opcode::store);
        } else {
            // A value passed by reference lives in a temporary of its own.
            if (isDouble) {
                const auto temporary = system->makeSystemMetaFPVariable("", true, dynamicMode, 0.0);
                code.emit1(position, Opcode::push, temporary->index);
                code.emit0(position, Opcode::doubleStore);
            } else {
                const auto temporary = system->makeSystemMetaVariable(
                    "", true, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 0, dynamicMode);
                code.emit1(position, Opcode::push, temporary->index);
                code.emit0(position, Opcode::swap);
                code.emit0(position, Opcode::store);
            }
            code.emit0(position, Opcode::store);
        }
        code.emit0(position, Opcode::pop);
    }
    code.emit0(position, e.getKind() == QORL::CALL_EXTERNAL ? Opcode::ecall : Opcode::call);
    if (!returnsValue) {
        code.emit1(position, Opcode::push, 0);
        return nullptr;
    }
    code.emit1(position, Opcode::push, storage);
    return result;
}
