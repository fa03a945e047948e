// Initial values: a declaration's initialiser (or its default) is run once at compile time
// (on a context without state) and its values are queued, one InitialValue per scalar cell in cell order, each with the
// position of the initialiser element that produced it. List initialisers of arrays and
// records are taken apart so that every element is evaluated on its own; any other compound
// expression is evaluated whole.
#include "compiler/compiler.h"
#include "compiler/internal/compile_time_context.h"
#include "compiler/internal/messages.h"

#include "model/evaluation_context.h"
#include "model/exceptions.h"
#include "model/system.h"
#include "vm/program.h"

using QORL::expression_t;

namespace {

using compiler_messages::cannotBuildExpression;
using compiler_messages::notAReference;

// Evaluated as one unit rather than taken apart. Only a list initialiser is taken apart: any
// other expression of a compound type (m[1], r[1].inner, c ? a : b) designates one whole
// array or record, and its parts (m and 1) are not values of the declaration's cells.
bool isUnit(const expression_t& e)
{
    return e.getSize() == 0 || e.getKind() != QORL::LIST;
}

}  // namespace

void Compiler::computeInitialValues(Symbol& symbol)
{
    initialValues.clear();
    const expression_t initialiser = symbol.expression.empty() ? defaultInitialiser(symbol) : symbol.expression;
    const bool leftAddress = evaluateInitialiserElements(initialiser, symbol.isReference);
    if (symbol.isReference && !leftAddress) {
        throw CompileError(notAReference, initialiser.getPosition());
    }
}

bool Compiler::evaluateInitialiserElements(const expression_t& e, bool reference)
{
    if (isUnit(e)) {
        return evaluateInitialiser(e, reference);
    }
    bool leftAddress = false;
    for (uint32_t i = 0; i < e.getSize(); ++i) {
        leftAddress = evaluateInitialiserElements(e[i], reference) || leftAddress;
    }
    return leftAddress;
}

bool Compiler::evaluateInitialiser(const expression_t& e, bool reference)
{
    const QORL::position_t position = e.getPosition();
    if (!reference && e.getKind() == QORL::CONSTANT && e.getType().is(QORL::DOUBLE)) {
        // A double literal is its own value; no code is needed.
        initialValues.push_back(InitialValue::fromDouble(e.getDoubleValue(), position));
        return false;
    }
    if (!reference && e.getKind() == QORL::CONSTANT && e.getType().isIntegral() && !isDoubleValued(e)) {
        // So is an integer literal (what a default initialiser has for each cell): the code
        // would push exactly the literal's value.
        initialValues.push_back(InitialValue::fromInt(e.getValue(), position));
        return false;
    }
    const uint64_t count =
        system->layout().variables.size() + (dynamicMode ? system->dynamicParts().variables.size() : 0);
    const uint32_t mark = static_cast<uint32_t>(program->mark());
    bool leftAddress = false;
    int64_t top = 0;
    try {
        if (reference) {
            leftAddress = emitExpression(e) != nullptr;
        } else if (isDoubleValued(e)) {
            emitDouble(e, true);
        } else {
            emitValue(e);
        }
        program->emit0(position, Opcode::halt);
        top = program->execute(compileTimeEvaluationContext(), mark);
    } catch (CannotEvaluateExpression& error) {
        program->rollback(mark);
        if (error.getPosition().isUnknown()) {
            error.setPosition(position);
        }
        throw;
    } catch (...) {
        program->rollback(mark);
        throw;
    }
    program->rollback(mark);
    // Auxiliary variables of quantifiers and calls go again, unless an address into them
    // was left.
    if (!leftAddress &&
        system->layout().variables.size() + (dynamicMode ? system->dynamicParts().variables.size() : 0) != count) {
        system->truncateVariables(count);
    }

    const uint64_t intBase = program->runIntBase();
    const double* doubleBottom = program->doubleStack.data() + program->runDoubleBase();
    const int64_t ints = top - static_cast<int64_t>(intBase);
    const int64_t doubles = program->doubleTop - doubleBottom;
    if ((ints > 0 && doubles > 0) || (ints <= 0 && doubles <= 0)) {
        throw CompileError(cannotBuildExpression, position);
    }
    for (int64_t i = 1; i <= ints; ++i) {
        initialValues.push_back(InitialValue::fromInt(program->intStack[intBase + static_cast<uint64_t>(i)], position));
    }
    for (int64_t i = 0; i < doubles; ++i) {
        initialValues.push_back(InitialValue::fromDouble(doubleBottom[i], position));
    }
    return leftAddress;
}

void Compiler::evaluateChannels(const expression_t& e, std::vector<int32_t>& list, std::vector<bool>& bits)
{
    if (e.empty()) {
        if (bits.empty()) {
            bits.resize(1);
        }
        bits[0] = true;
        list.push_back(0);
        return;
    }
    initialValues.clear();
    evaluateInitialiser(e, false);
    const InitialValue first = nextInitialValue(e.getPosition());
    expandChannels(first.asInt(), e.getType(), list, bits);
}
