// Type rules of the bounded quantifiers (forall, exists, sum) and of the dynamic-process
// expressions (spawn, exit, numOf, the sum over the running instances of a dynamic template).
//
// A bounded quantifier keeps the class of its body as far as its kind allows (a forall over
// clock bounds is still an invariant, an exists is at best a constraint, a sum over clocks a
// double) and records its variable as known at compile time. Its messages stand at the body
// and do not stop it. The dynamic-process rules report plain texts at the node and stop.
#include <string>

#include "typecheck/internal/result_type.h"
#include "typecheck/messages.h"
#include "typecheck/type_checker.h"
#include "typecheck/type_predicates.h"

namespace QORL {

using internal::resultType;

namespace {

/// The name of the symbol the expression designates; empty when it designates none.
std::string designatedName(const expression_t& e)
{
    if (e.empty()) return std::string();
    symbol_t symbol = e.getSymbol();
    return symbol.empty() ? std::string() : symbol.getName();
}

}  // namespace

bool TypeChecker::checkQuantifierOrDynamic(const expression_t& e)
{
    switch (e.getKind()) {
    case FORALL:
    case EXISTS:
    case SUM: return checkBoundedQuantifier(e);
    case SPAWN: return checkSpawn(e);
    case EXIT:
        // Outside any template (a global function, a query) exit is refused the same way.
        if (currentTemplate == nullptr || !currentTemplate->isDynamic) {
            handleError(e, msg::Exit_outside_dynamic_template);
            return false;
        }
        return finishRule(e, resultType(INT));
    case NUMOF:
        if (e.getSize() == 0 || document.findDynamicTemplate(designatedName(e[0])) == nullptr) {
            handleError(e, msg::Not_a_dynamic_template);
            return false;
        }
        return finishRule(e, resultType(INT));
    case SUM_DYNAMIC: return checkDynamicSum(e);
    default: return finishRule(e, type_t());
    }
}

bool TypeChecker::checkBoundedQuantifier(const expression_t& e)
{
    // The body was checked before the variable is recorded (operands come first).
    symbol_t variable = e[0].empty() ? symbol_t() : e[0].getSymbol();
    if (!variable.empty()) {
        computable.add(variable);
        checkType(variable.getType(), false, false);  // its reports are its own
    }
    const expression_t& body = e[1];
    type_t result;
    switch (e.getKind()) {
    case FORALL:
        if (hasIntegralType(body))
            result = resultType(BOOL);
        else if (hasInvariantType(body))
            result = resultType(INVARIANT);
        else if (hasInvariantWRType(body))
            result = resultType(INVARIANT_WR);
        else if (hasGuardType(body))
            result = resultType(GUARD);
        else if (hasConstraintType(body))
            result = resultType(CONSTRAINT);
        else
            handleError(body, msg::Boolean_expected);
        break;
    case EXISTS:
        if (hasIntegralType(body))
            result = resultType(BOOL);
        else if (hasConstraintType(body))
            result = resultType(CONSTRAINT);
        else
            handleError(body, msg::Boolean_expected);
        break;
    default:  // SUM
        if (hasIntegralType(body))
            result = resultType(INT);
        else if (hasNumericType(body))
            result = resultType(DOUBLE);
        else
            handleError(body, msg::Number_expected);
        break;
    }
    // Reported whatever the class was; the node is still typed when it has one.
    if (!body.empty() && body.changesAnyVariable()) handleError(body, msg::Expression_must_be_side_effect_free);
    return finishRule(e, result);
}

bool TypeChecker::checkSpawn(const expression_t& e)
{
    template_t* templ = e.getSize() == 0 ? nullptr : document.findDynamicTemplate(designatedName(e[0]));
    if (templ == nullptr) {
        handleError(e, msg::Spawn_of_non_dynamic_template);
        return false;
    }
    const std::uint32_t parameters = templ->parameters.getSize();
    if (e.getSize() != parameters + 1) {
        handleError(e, msg::Wrong_number_of_arguments);
        return false;
    }
    for (std::uint32_t i = 0; i < parameters; ++i)
        if (!checkArgument(templ->parameters[static_cast<std::int32_t>(i)].getType(), e[i + 1]))
            return false;  // the later arguments are not looked at
    if (!templ->isDefined) {
        handleError(e, msg::Template_only_declared);
        return false;
    }
    return finishRule(e, resultType(INT));
}

bool TypeChecker::checkDynamicSum(const expression_t& e)
{
    const expression_t& body = e[2];
    if (hasIntegralType(body) || hasRealValuedType(body))
        return finishRule(e, typeOf(body));  // an int[0,5] body stays ranged, a clock a clock
    if (hasInvariantType(body) || hasGuardType(body)) return finishRule(e, resultType(DYNAMIC_CONSTRAINT_SUM));
    handleError(e, msg::Dynamic_sum_operand);
    return false;
}

}  // namespace QORL
