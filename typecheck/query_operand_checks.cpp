// The checks of the operands that queries carry in fixed positions (the bound of a run, a state
// predicate, a probability threshold, the codes of a path quantifier and of an aggregation, an
// observed value), and the clock-comparison check of control under partial observation.
//
// An operand check reports at most one message, at the operand: where it has two tests, an
// operand failing the first gets only the first message.
#include <vector>

#include "typecheck/messages.h"
#include "typecheck/type_checker.h"
#include "typecheck/type_predicates.h"

namespace QORL {

namespace {

bool isComparisonKind(kind_t k)
{
    return k == LT || k == LE || k == EQ || k == NEQ || k == GE || k == GT;
}

}  // namespace

bool TypeChecker::checkBoundClock(const expression_t& e)
{
    if (isIntLiteral(e) || hasClockType(e)) return true;
    handleError(e, msg::Clock_expected);
    return false;
}

bool TypeChecker::checkStatePredicate(const expression_t& e)
{
    if (!hasIntegralType(e) && !hasConstraintType(e)) {
        handleError(e, msg::Boolean_expected);
        return false;
    }
    if (e.changesAnyVariable()) {
        handleError(e, msg::Property_must_be_side_effect_free);
        return false;
    }
    return true;
}

bool TypeChecker::checkProbabilityThreshold(const expression_t& e)
{
    if (!e.empty() && e.getKind() == CONSTANT && typeOf(e).is(DOUBLE)) return true;
    handleError(e, msg::Probability_bound_expected);
    return false;
}

bool TypeChecker::checkEstimateOperand(const expression_t& e, kind_t queryKind)
{
    if (queryKind != PROBA_ESTIMATE_DIAMOND || hasIntegralType(e) || hasConstraintType(e)) return true;
    handleError(e, msg::Boolean_expected);
    return false;
}

bool TypeChecker::checkPathQuantifierValue(const expression_t& e)
{
    if (isIntLiteral(e)) return true;
    handleError(e, msg::Bug_bad_path_quantifier);
    return false;
}

bool TypeChecker::checkAggregationValue(const expression_t& e)
{
    if (!isIntLiteral(e)) {
        handleError(e, msg::Bug_bad_aggregation_expression);
        return false;
    }
    if (e.getValue() > 1) {
        handleError(e, msg::Bug_bad_aggregation_value);
        return false;
    }
    return true;
}

bool TypeChecker::checkObservedExpression(const expression_t& e)
{
    if (!hasIntegralType(e) && !hasClockType(e) && !hasRealValuedType(e) && !typeOf(e).is(DYNAMIC_CONSTRAINT_SUM) &&
        !hasConstraintType(e)) {
        handleError(e, msg::Integer_or_clock_expected);
        return false;
    }
    if (e.changesAnyVariable()) {
        handleError(e, msg::Property_must_be_side_effect_free);
        return false;
    }
    return true;
}

void TypeChecker::checkClockComparisons(const expression_t& property)
{
    // Operands before their node, each to its full depth; an explicit stack, as properties
    // may be deeper than the call stack allows.
    struct pending_t
    {
        expression_t e;
        std::uint32_t next = 0;
    };
    if (property.empty()) return;
    std::vector<pending_t> stack;
    stack.push_back({property});
    while (!stack.empty()) {
        pending_t& top = stack.back();
        if (top.next < top.e.getSize()) {
            expression_t operand = top.e[top.next++];
            if (!operand.empty()) stack.push_back({std::move(operand)});  // top is not used past this point
            continue;
        }
        expression_t e = std::move(top.e);
        stack.pop_back();
        kind_t k = e.getKind();
        if (!isComparisonKind(k)) continue;
        const expression_t& l = e[0];
        const expression_t& r = e[1];
        bool lClock = hasClockType(l);
        bool rClock = hasClockType(r);
        bool lIntegral = hasIntegralType(l);
        bool rIntegral = hasIntegralType(r);
        // Accepted bounds: x < n, n > x, x >= n, n <= x.
        bool badBound = false;
        if (k == LT || k == GE)
            badBound = lIntegral && rClock;
        else if (k == LE || k == GT)
            badBound = lClock && rIntegral;
        else
            badBound = (lClock && rIntegral) || (lIntegral && rClock);
        if (badBound) {
            handleError(e, msg::Clock_lower_bound_must_be_weak_and_upper_bound_strict);
            continue;
        }
        if ((lClock && rClock) || (hasDiffType(l) && hasIntType(r)) || (hasIntType(l) && hasDiffType(r)))
            handleError(e, msg::Clock_differences_are_not_supported);
    }
}

}  // namespace QORL
