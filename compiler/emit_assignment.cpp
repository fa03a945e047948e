// The expression kinds that change state: assignments, compound assignments, increments and
// the store of a local's initialiser. Every store goes through the target variable's own
// assignment in the byte-code machine, which refuses an out-of-range value at run time; no
// range check is emitted here. All instructions carry the position of the assignment.
//
// Assignments and pre-increments leave the target's address (they can be used as values and
// as targets); post-increments leave the old value.
#include "compiler/compiler.h"

#include "model/exceptions.h"
#include "model/system.h"
#include "vm/program.h"

using QORL::expression_t;
using QORL::kind_t;
using QORL::position_t;
using QORL::type_t;

namespace {

bool isScalarTarget(const type_t& type)
{
    return type.is(QORL::INT) || type.is(QORL::SCALAR) || type.is(QORL::CLOCK) || type.is(QORL::DOUBLE) ||
           type.is(QORL::STRING);
}

// The innermost element type of (nested) arrays; the type itself when it is no array.
type_t elementType(type_t type)
{
    while (type.is(QORL::ARRAY)) {
        type = type.getSub();
    }
    return type;
}

// Truth values are stored as 0 or 1.
void normalise(Program& code, position_t position)
{
    code.emit0(position, Opcode::not_);
    code.emit0(position, Opcode::not_);
}

Opcode compoundOpcode(kind_t kind)
{
    switch (kind) {
    case QORL::ASSIGN_DIV: return Opcode::div;
    case QORL::ASSIGN_MOD: return Opcode::mod;
    case QORL::ASSIGN_MULT: return Opcode::mult;
    case QORL::ASSIGN_AND: return Opcode::band;
    case QORL::ASSIGN_OR: return Opcode::bor;
    case QORL::ASSIGN_XOR: return Opcode::bxor;
    case QORL::ASSIGN_LSHIFT: return Opcode::blsh;
    case QORL::ASSIGN_RSHIFT: return Opcode::brsh;
    default: throw Bug("Not a compound assignment");
    }
}

}  // namespace

Symbol* Compiler::emitAssignment(const expression_t& e)
{
    const position_t position = e.getPosition();
    Program& code = *program;
    const expression_t& target = e[0];
    const expression_t& value = e[1];
    const type_t type = target.getType();
    Symbol* r = emitReference(target);

    if (isScalarTarget(type)) {
        if (isClockReference(value)) {
            emitValue(value);
            if (type.is(QORL::DOUBLE)) {
                code.emit0(position, Opcode::clockLoad);
                code.emit0(position, Opcode::doubleStore);
            } else {
                system->compilerFeatures().copiesClocks = true;
                code.emit0(position, Opcode::clockCopy);
            }
        } else if (const type_t valueType = value.getType();
                   valueType.is(QORL::CLOCK) || valueType.is(QORL::DIFF) || valueType.is(QORL::DOUBLE)) {
            emitDouble(value, false);
            code.emit0(position, type.is(QORL::CLOCK) ? Opcode::clockStore : Opcode::doubleStore);
        } else if (!type.is(QORL::STRING)) {
            emitValue(value);
            code.emit0(position, Opcode::store);
        }
        return r;
    }
    if (type.is(QORL::BOOL)) {
        emitValue(value);
        if (e.getType().is(QORL::BOOL)) {
            normalise(code, position);
        }
        code.emit0(position, Opcode::store);
        return r;
    }
    if (type.is(QORL::STRUCT) || type.is(QORL::ARRAY)) {
        const type_t element = elementType(type);
        const int32_t n = r->size;
        const Symbol* source = emitExpression(value);
        if (element.is(QORL::STRING)) {
            return r;
        }
        if (source != nullptr) {
            if (element.is(QORL::CLOCK)) {
                // A whole array of clocks copied is as many clock copies.
                system->compilerFeatures().copiesClocks = true;
            }
            const Opcode copy = element.is(QORL::CLOCK)    ? Opcode::clockCopyN
                                : element.is(QORL::DOUBLE) ? Opcode::doubleAssignN
                                                           : Opcode::assignN;
            code.emit1(position, copy, n);
        } else {
            const Opcode store = element.is(QORL::CLOCK)    ? Opcode::clockStoreN
                                 : element.is(QORL::DOUBLE) ? Opcode::doubleStoreN
                                                            : Opcode::storeN;
            code.emit1(position, store, n);
        }
        return r;
    }
    throw Bug("Not supported");
}

Symbol* Compiler::emitCompoundAssignment(const expression_t& e)
{
    const position_t position = e.getPosition();
    Program& code = *program;
    const kind_t kind = e.getKind();
    Symbol* r = emitReference(e[0]);
    if (kind == QORL::ASSIGN_PLUS || kind == QORL::ASSIGN_MINUS) {
        emitValue(e[1]);
        if (kind == QORL::ASSIGN_MINUS) {
            code.emit0(position, Opcode::uminus);
        }
        code.emit0(position, Opcode::increment);
        return r;
    }
    code.emit0(position, Opcode::copy);
    code.emit0(position, Opcode::load);
    emitValue(e[1]);
    code.emit0(position, compoundOpcode(kind));
    if (e[0].getType().is(QORL::BOOL)) {
        normalise(code, position);
    }
    code.emit0(position, Opcode::store);
    return r;
}

Symbol* Compiler::emitIncrement(const expression_t& e)
{
    const position_t position = e.getPosition();
    Program& code = *program;
    const kind_t kind = e.getKind();
    const int32_t step = kind == QORL::PRE_INCREMENT || kind == QORL::POST_INCREMENT ? 1 : -1;
    Symbol* r = emitReference(e[0]);
    code.emit0(position, Opcode::copy);
    code.emit0(position, Opcode::load);
    if (kind == QORL::PRE_INCREMENT || kind == QORL::PRE_DECREMENT) {
        code.emit1(position, Opcode::push, step);
        code.emit0(position, Opcode::plus);
        code.emit0(position, Opcode::store);
        return r;
    }
    // [address, old] -> [old, address, new]: the store writes the new value and the pop drops
    // the address it leaves, so the old value stays.
    code.emit0(position, Opcode::swap);
    code.emit0(position, Opcode::copy);
    code.emit0(position, Opcode::load);
    code.emit1(position, Opcode::push, step);
    code.emit0(position, Opcode::plus);
    code.emit0(position, Opcode::store);
    code.emit0(position, Opcode::pop);
    return nullptr;
}

void Compiler::emitInitialiser(Symbol& local, const expression_t& e)
{
    const position_t position = e.getPosition();
    Program& code = *program;
    code.emit1(position, Opcode::push, local.getAbsoluteOffset());
    if (elementType(local.type).is(QORL::DOUBLE)) {
        emitDouble(e, true);
        code.emit1(position, Opcode::doubleStoreN, local.size);
    } else {
        emitValue(e);
        if (local.type.is(QORL::BOOL) && !e.getType().is(QORL::BOOL)) {
            normalise(code, position);
        }
        code.emit1(position, Opcode::storeN, local.size);
    }
    code.emit0(position, Opcode::pop);
}
