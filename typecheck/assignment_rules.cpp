// Type rules of assignments, increments and decrements, subscripts, calls, the inline if and
// the comma.
//
// Unlike the operator rules these name the fault: most stop at their first message. `+=` is
// the exception: it reports and still types the node, so the enclosing expression goes on
// being checked.
#include <algorithm>
#include <cassert>

#include "typecheck/internal/result_type.h"
#include "typecheck/messages.h"
#include "typecheck/type_checker.h"
#include "typecheck/type_predicates.h"
#include "typecheck/type_relations.h"

namespace QORL {

using internal::resultType;

bool TypeChecker::checkAssignment(const expression_t& e)
{
    assert(operandsAnnotated(e));
    const expression_t& target = e[0];
    const expression_t& value = e[1];
    switch (e.getKind()) {
    case ASSIGN:
        // Compatibility is tested first: `1 = i` is blamed on the 1, `i = 1.5` on the whole.
        if (!canAssign(typeOf(target), typeOf(value), false)) {
            handleError(e, msg::Incompatible_types);
            return false;
        }
        break;
    case ASSIGN_PLUS:
        // The one compound assignment a cost variable takes.
        if ((hasIntType(target) || hasCostType(target)) && hasIntegralType(value)) {
            if (!isWritable(target)) handleError(target, msg::Left_hand_side_value_expected);
        } else {
            handleError(e, msg::Increment_operator_can_only_be_used_for_integers_and_cost_variables);
        }
        return finishRule(e, typeOf(target));
    default:
        if (!hasIntegralType(target) || !hasIntegralType(value)) {
            handleError(e, msg::Non_integer_types_must_use_regular_assignment_operator);
            return false;
        }
        break;
    }
    if (!isWritable(target)) {
        handleError(target, msg::Left_hand_side_value_expected);
        return false;
    }
    return finishRule(e, typeOf(target));
}

bool TypeChecker::checkIncrement(const expression_t& e)
{
    assert(operandsAnnotated(e));
    const expression_t& target = e[0];
    if (!isWritable(target)) {
        handleError(target, msg::Left_hand_side_value_expected);
        return false;
    }
    if (!hasIntType(target)) {  // a bool is integral but cannot be incremented
        handleError(e, msg::Integer_expected);
        return false;
    }
    return finishRule(e, resultType(INT));
}

bool TypeChecker::checkSubscript(const expression_t& e)
{
    assert(operandsAnnotated(e));
    const expression_t& array = e[0];
    const expression_t& index = e[1];
    type_t arrayType = typeOf(array);
    if (!arrayType.is(ARRAY)) {
        handleError(array, msg::Array_expected);
        return false;
    }
    // The element keeps the array's prefixes: an element of a constant array is constant.
    type_t element = arrayType.getSub();
    type_t size = arrayType.getArraySize();
    type_t indexType = typeOf(index);
    if (size.is(INT) && indexType.isIntegral()) return finishRule(e, element);
    if (size.is(SCALAR) && indexType.is(SCALAR)) {
        if (!isSameScalarType(size, indexType)) {
            handleError(index, msg::Incompatible_type);
            return false;
        }
        return finishRule(e, element);
    }
    // A wrong index does not hide the element's type from the enclosing expression.
    handleError(index, msg::Incompatible_type);
    return finishRule(e, element);
}

bool TypeChecker::checkCall(const expression_t& e)
{
    // The builder typed the call with the function's return type. Parameter i is child i of
    // the function's type (child 0 is the return type) and argument i is operand i; only the
    // pairs that both exist are compared, as a call may have been built with fewer arguments.
    if (e.getSize() == 0) return true;
    type_t signature = typeOf(e[0]);
    std::uint32_t parameters = signature.empty() ? 0 : signature.getSize();
    std::uint32_t last = std::min(parameters, e.getSize());
    bool passed = true;
    for (std::uint32_t i = 1; i < last; ++i) passed = checkArgument(signature.get(i), e[i]) && passed;
    return passed;
}

bool TypeChecker::checkInlineIf(const expression_t& e)
{
    assert(operandsAnnotated(e));
    // A clock condition is refused too: the value of the whole would differ from one clock
    // valuation to the next, and a zone has no single value to give it.
    if (!hasIntegralType(e[0])) {
        handleError(e, msg::First_argument_of_inline_if_must_be_an_integer);
        return false;
    }
    if (!areBranchesCompatible(typeOf(e[1]), typeOf(e[2]))) {
        handleError(e, msg::Incompatible_arguments_to_inline_if);
        return false;
    }
    return finishRule(e, typeOf(e[1]));
}

bool TypeChecker::checkComma(const expression_t& e)
{
    for (std::uint32_t i = 0; i < 2; ++i) {
        if (!isValueType(typeOf(e[i])) && !hasVoidType(e[i])) {
            handleError(e[i], msg::Incompatible_type_for_comma_expression);
            return false;
        }
    }
    warnNoEffect(e[0]);
    return finishRule(e, typeOf(e[1]));
}

}  // namespace QORL
