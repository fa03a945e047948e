// Expressions over the instances of dynamic templates. The instances do not exist at compile
// time: spawn, exit and numof become instructions, the quantifiers become loops over a hidden
// counter and loop variable in the state (DynProcessIndex finds the n-th live instance), and
// a member access p.m becomes entry k of the template's instance expressions, which every
// instance compiles in its own scope and DynamicEval evaluates by number.
#include "compiler/compiler.h"
#include "compiler/internal/double_push.h"
#include "compiler/internal/jumps.h"
#include "compiler/internal/template_binding.h"

#include "model/exceptions.h"
#include "model/process.h"
#include "model/system.h"
#include "model/variable.h"
#include "modeldoc/template.h"
#include "vm/program.h"

#include <cassert>
#include <cstdint>
#include <limits>

using QORL::expression_t;
using QORL::kind_t;
using QORL::position_t;

namespace {

using compiler_internal::emitDoublePush;
using compiler_internal::patchJumpHere;

// The names and initial values of the hidden loop variable and counter of each quantifier.
struct LoopNames
{
    const char* variable;
    // This value is for the loop variable only, since the counter is created with -1 whatever the
    // kind. The loop head stores an instance number over it before the body reads it.
    int32_t initial;
    const char* counter;
};

// The default row serves SUM_DYNAMIC, the one other kind that emitDynamic passes on to
// emitDynamicQuantifier.
LoopNames loopNames(kind_t kind)
{
    switch (kind) {
    case QORL::FORALL_DYNAMIC: return {"FORALL", -1, "FORALLCOUNTER"};
    case QORL::EXISTS_DYNAMIC: return {"EXISTS", -1, "EXISTSCOUNTER"};
    default: return {"SUM", 1, "SUMCOUNTER"};
    }
}

}  // namespace

// The range has to start at -1: the counter begins there, and the loop variable holds -1 once
// DynProcessIndex finds no further instance.
std::shared_ptr<Variable> Compiler::makeLoopVariable(const char* name, int32_t initial)
{
    return system->makeStateVariable(name, -1, std::numeric_limits<int32_t>::max(), initial, dynamicMode);
}

// Gives the innermost binding of the name, so a nested quantifier that reuses a name hides the
// outer one. The reference points into the binding list and must not be kept across a change to
// that list.
const std::pair<std::shared_ptr<Variable>, QORL::template_t*>& Compiler::templateBinding(const std::string& name) const
{
    const auto found = templateBindings.find(name);
    // A name whose bindings have all been removed counts as unbound, and back() needs a non-empty
    // list.
    if (found == templateBindings.end() || found->second.empty()) {
        throw Bug("Process variable " + name + " is used outside its quantifier");
    }
    return found->second.back();
}

// Never returns null, so callers use the result unchecked. The message tells which construct held
// the name.
QORL::template_t* Compiler::dynamicTemplateOf(const expression_t& identifier, const char* message)
{
    QORL::template_t* dynamicTemplate = document.findDynamicTemplate(identifier.getSymbol().getName());
    if (dynamicTemplate == nullptr) {
        throw Bug(message);
    }
    return dynamicTemplate;
}

// The operands of an instruction are pushed first, in the order it takes them, and the opcode
// follows. emitNode sends every dynamic kind here, and identifiers of process variable type, which
// end in the default case.
void Compiler::emitDynamic(const expression_t& e, position_t position)
{
    Program& code = *program;
    switch (e.getKind()) {
    case QORL::SPAWN: {
        const QORL::template_t* spawned = dynamicTemplateOf(e[0], "t should not be nullptr at this time");
        assert(e.getSize() - 1 == spawned->parameters.getSize() && "one argument per parameter of the template");
        // Operand 0 names the template, so operand i belongs to parameter i - 1. For a spawn of T
        // with arguments a and b the code is a, b, the template's index, spawn.
        for (uint32_t i = 1; i < e.getSize(); ++i) {
            // Reference parameters take the argument's address.
            if (spawned->parameters[static_cast<int32_t>(i - 1)].getType().is(QORL::REF)) {
                emitReference(e[i]);
            } else {
                emitValue(e[i]);
            }
        }
        code.emit1(position, Opcode::push, spawned->dynamicIndex);
        code.emit0(position, Opcode::spawn);
        return;
    }
    case QORL::EXIT:
        // The number pushed is that of the process being compiled, fixed at compile time, so
        // without a current process there is nothing to push.
        if (currentProcess == nullptr) {
            throw Bug("Attempt to exit statically instantiated component");
        }
        code.emit1(position, Opcode::push, static_cast<int32_t>(currentProcess->number));
        code.emit0(position, Opcode::exit);
        return;
    case QORL::NUMOF:
        code.emit1(position, Opcode::push,
                   dynamicTemplateOf(e[0], "numof should name a dynamic template")->dynamicIndex);
        code.emit0(position, Opcode::NumOf);
        return;
    case QORL::FORALL_DYNAMIC:
    case QORL::EXISTS_DYNAMIC:
    case QORL::SUM_DYNAMIC: emitDynamicQuantifier(e, position); return;
    case QORL::PROCESS_VAR_MEMBER: {
        // Operand 1 is the bound variable and operand 0 the expression to evaluate inside the
        // instance. Only the latter is stored with the template, while the former selects the
        // instance at run time.
        const auto& [loopVariable, dynamicTemplate] = templateBinding(e[1].getSymbol().getName());
        // Appended every time: each access has its own number.
        dynamicTemplate->instanceExpressions.push_back(e[0]);
        // The number is the position in the list, so entries must not be reordered or removed once
        // code refers to them. The first access gets 0, the third 2.
        const auto number = static_cast<int32_t>(dynamicTemplate->instanceExpressions.size() - 1);
        code.emit1(position, Opcode::push, number);
        code.emit1(position, Opcode::push, loopVariable->index);
        code.emit0(position, Opcode::load);
        code.emit0(position, Opcode::DynamicEval);
        // What DynamicEval leaves is taken as an address, and the member's type decides how the
        // cell behind it is read.
        code.emit0(position, e.getType().is(QORL::DOUBLE) ? Opcode::doubleLoad : Opcode::load);
        return;
    }
    default:
        // A use of the bound variable: the process it designates now.
        code.emit1(position, Opcode::push, templateBinding(e.getSymbol().getName()).first->index);
        code.emit0(position, Opcode::load);
        return;
    }
}

// Operand 0 is the bound variable, operand 1 the template and operand 2 the body. The code leaves
// one result on the stack: the total for a sum, 0 or 1 for forall and exists.
void Compiler::emitDynamicQuantifier(const expression_t& e, position_t position)
{
    Program& code = *program;
    const kind_t kind = e.getKind();
    const LoopNames names = loopNames(kind);
    const std::shared_ptr<Variable> loopVariable = makeLoopVariable(names.variable, names.initial);
    const std::shared_ptr<Variable> counterVariable = makeLoopVariable(names.counter, -1);
    QORL::template_t* dynamicTemplate = dynamicTemplateOf(e[1], "temp should not be nullptr at this time");
    // The binding must exist before the body is emitted, because templateBinding looks the
    // variable up by name and throws when it finds none.
    const compiler_internal::TemplateBindingScope binding(*this, e[0].getSymbol().getName(), loopVariable,
                                                          dynamicTemplate);
    const int32_t loop = loopVariable->index;
    const int32_t counter = counterVariable->index;
    const expression_t& body = e[2];

    // counter := -1
    code.emit1(position, Opcode::push, counter);
    code.emit1(position, Opcode::push, -1);
    code.emit0(position, Opcode::store);
    // A store leaves the address on the stack. It is dropped here, whereas the loop head uses it
    // for the load that follows its store.
    code.emit0(position, Opcode::pop);
    // The loop head takes the next live instance into the loop variable and leaves 1 while
    // there was one.
    const auto head = [&]() {
        // Every round must come back to this address, so that the counter moves on before the
        // lookup. In the first round it goes from -1 to 0 and instance 0 is asked for.
        const int32_t start = code.label();
        code.emit1(position, Opcode::push, counter);
        code.emit1(position, Opcode::push, 1);
        code.emit0(position, Opcode::increment);
        code.emit0(position, Opcode::load);
        code.emit1(position, Opcode::push, dynamicTemplate->dynamicIndex);
        code.emit0(position, Opcode::DynProcessIndex);
        code.emit1(position, Opcode::push, loop);
        // The instance number was computed before the address was pushed, but store expects the
        // address below the value.
        code.emit0(position, Opcode::swap);
        code.emit0(position, Opcode::store);
        code.emit0(position, Opcode::load);
        code.emit1(position, Opcode::push, -1);
        code.emit0(position, Opcode::eq);
        // For instance 4 the comparison with -1 gives 0 and the negation 1; for -1 the result is
        // 0, on which the jmpz after the head leaves the loop.
        code.emit0(position, Opcode::not_);
        return start;
    };

    if (kind == QORL::SUM_DYNAMIC) {
        // The start value and the adding opcode must be of the same representation, so one test
        // decides both.
        const bool doubleBody = isDoubleValued(body);
        if (doubleBody) {
            emitDoublePush(code, position, 0.0);
        } else {
            code.emit1(position, Opcode::push, 0);
        }
        // The total is pushed before the head, so the jump back does not reset it. It stays on the
        // stack below everything the head and the body push.
        const int32_t start = head();
        const int32_t done = code.label();
        code.emit1(position, Opcode::jmpz, 0);
        if (doubleBody) {
            emitDouble(body, true);
            code.emit0(position, Opcode::doublePlus);
        } else {
            emitValue(body);
            code.emit0(position, Opcode::plus);
        }
        code.emit1(position, Opcode::jmp, start);
        // The exit lands behind the jump back, with only the total left on the stack.
        patchJumpHere(code, done);
        return;
    }

    // forall: no instance left gives 1, a zero body 0; exists: no instance left gives 0, a
    // non-zero body 1.
    const bool isForall = kind == QORL::FORALL_DYNAMIC;
    // The two result stubs stand before the loop, so their addresses are already known when the
    // conditional jumps in the loop are emitted. This first jump carries control over them to the
    // head.
    const int32_t toHead = code.label();
    code.emit1(position, Opcode::jmp, 0);
    const int32_t whenTrue = code.label();
    code.emit1(position, Opcode::push, 1);
    const int32_t trueToEnd = code.label();
    code.emit1(position, Opcode::jmp, 0);
    const int32_t whenFalse = code.label();
    code.emit1(position, Opcode::push, 0);
    const int32_t falseToEnd = code.label();
    code.emit1(position, Opcode::jmp, 0);
    patchJumpHere(code, toHead);
    const int32_t start = head();
    // The head leaves 0 when the instances are used up, which decides a forall as true and an
    // exists as false.
    code.emit1(position, Opcode::jmpz, isForall ? whenTrue : whenFalse);
    emitValue(body);
    if (isForall) {
        code.emit1(position, Opcode::jmpz, whenFalse);
    } else {
        // jmpz jumps on zero only, so exists negates the body to leave on a non-zero value.
        code.emit0(position, Opcode::not_);
        code.emit1(position, Opcode::jmpz, whenTrue);
    }
    code.emit1(position, Opcode::jmp, start);
    // Both stubs continue behind the loop, each having pushed exactly one value.
    patchJumpHere(code, trueToEnd);
    patchJumpHere(code, falseToEnd);
}
