// Type rules of the statistical queries: hypothesis tests, estimations, comparisons and
// expectations of probabilities, simulations, and the strategy optimisations minE/maxE and
// minPr/maxPr.
//
// Their operands stand in fixed places (the run count, the bound of a run, the predicate, ...)
// and each place has its operand check. A probability query makes all its checks, so one query
// may get several messages, and then fails without "$Type_error"; a simulation stops at its
// first bad operand.
#include "typecheck/internal/result_type.h"
#include "typecheck/messages.h"
#include "typecheck/type_checker.h"
#include "typecheck/type_predicates.h"

namespace QORL {

using internal::resultType;

bool TypeChecker::checkProbability(const expression_t& e)
{
    const kind_t k = e.getKind();
    const std::uint32_t expected = k == PROBA_COMPARE ? 8 : 5;
    if (e.getSize() != expected) {
        const char* message = msg::Bug_wrong_number_of_arguments;
        if (k == PROBA_ESTIMATE_BOX || k == PROBA_ESTIMATE_DIAMOND)
            message = msg::Bug_wrong_number_of_arguments_estimate;
        else if (k == PROBA_COMPARE)
            message = msg::Bug_wrong_number_of_arguments_compare;
        else if (k == PROBA_EXPECTED)
            message = msg::Bug_wrong_number_of_arguments_expected;
        handleError(e, message);
        return false;
    }
    bool passed = true;
    // Every check is made, also after a failure; `passed = check(...) && passed` keeps that order.
    switch (k) {
    case PROBA_GE_BOX:
    case PROBA_GE_DIAMOND:
        // A hypothesis test decides its own number of runs.
        if (checkComputableIntLiteral(e[0])) {
            if (e[0].getValue() > 0) {
                handleError(e[0], msg::Explicit_number_of_runs);
                passed = false;
            }
        } else {
            passed = false;
        }
        passed = checkBoundClock(e[1]) && passed;
        passed = checkComputableInteger(e[2]) && passed;
        passed = checkStatePredicate(e[3]) && passed;
        passed = checkProbabilityThreshold(e[4]) && passed;
        break;
    case PROBA_ESTIMATE_BOX:
    case PROBA_ESTIMATE_DIAMOND:
        passed = checkComputableIntLiteral(e[0]) && passed;
        passed = checkBoundClock(e[1]) && passed;
        passed = checkComputableInteger(e[2]) && passed;
        passed = checkStatePredicate(e[3]) && passed;
        passed = checkEstimateOperand(e[4], k) && passed;
        break;
    case PROBA_COMPARE:
        for (std::uint32_t side = 0; side < 8; side += 4) {
            passed = checkBoundClock(e[side]) && passed;
            passed = checkComputableInteger(e[side + 1]) && passed;
            passed = checkPathQuantifierValue(e[side + 2]) && passed;
            passed = checkStatePredicate(e[side + 3]) && passed;
        }
        break;
    default:  // PROBA_EXPECTED
        passed = checkComputableIntLiteral(e[0]) && passed;
        passed = checkBoundClock(e[1]) && passed;
        passed = checkComputableInteger(e[2]) && passed;
        passed = checkAggregationValue(e[3]) && passed;
        passed = checkObservedExpression(e[4]) && passed;
        break;
    }
    if (!passed) return false;
    return finishRule(e, resultType(FORMULA));
}

bool TypeChecker::checkSimulate(const expression_t& e)
{
    // Operands: runs, bound kind, bound, the recorded expressions, and for SIMULATE_PRED the
    // filter and the number between the colons.
    const bool filtered = e.getKind() == SIMULATE_PRED;
    const std::uint32_t n = e.getSize();
    if (n < (filtered ? 5u : 3u)) {
        handleError(e, msg::Bug_wrong_number_of_arguments);
        return false;
    }
    if (!isIntLiteral(e[0])) {
        handleError(e[0], msg::Integer_expected);
        return false;
    }
    if (!isIntLiteral(e[1]) && !hasClockType(e[1])) {
        handleError(e[1], msg::Clock_expected);
        return false;
    }
    if (!isComputableAtCompileTime(e[2])) {
        handleError(e[2], msg::Must_be_computable_at_compile_time);
        return false;
    }
    if (!hasIntegralType(e[2])) {
        handleError(e[2], msg::Integer_expected);
        return false;
    }
    std::uint32_t recordedEnd = n;
    if (filtered) {
        const expression_t& count = e[n - 1];
        const expression_t& filter = e[n - 2];
        if (!isIntLiteral(count)) {
            handleError(count, msg::Integer_expected);
            return false;
        }
        bool filterIsPredicate = hasIntegralType(filter) || hasConstraintType(filter);
        if (!filterIsPredicate) handleError(filter, msg::Boolean_expected);
        if (filter.changesAnyVariable()) {
            handleError(filter, msg::Property_must_be_side_effect_free);
            return false;
        }
        if (!filterIsPredicate) return false;
        recordedEnd = n - 2;
    }
    for (std::uint32_t i = 3; i < recordedEnd; ++i) {
        const expression_t& recorded = e[i];
        // Records and arrays may be recorded whole.
        if (!hasIntegralType(recorded) && !hasClockType(recorded) && !hasRealValuedType(recorded) &&
            !typeOf(recorded).is(DYNAMIC_CONSTRAINT_SUM) && !hasConstraintType(recorded) &&
            !typeOf(recorded).is(STRUCT) && !typeOf(recorded).is(ARRAY)) {
            handleError(recorded, msg::Integer_or_clock_expected);
            return false;
        }
        if (recorded.changesAnyVariable()) {
            handleError(recorded, msg::Property_must_be_side_effect_free);
            return false;
        }
    }
    return finishRule(e, resultType(FORMULA));
}

bool TypeChecker::checkMinMaxExpectation(const expression_t& e)
{
    // Operands: bound kind, bound, goal, then the price and the feature lists.
    const bool boundKindPassed = checkBoundClock(e[0]);
    if (!isComputableAtCompileTime(e[1])) {
        handleError(e[1], msg::Must_be_computable_at_compile_time);
        return false;
    }
    if (!boundKindPassed) return false;
    type_t result = hasFormulaType(e[2]) ? resultType(FORMULA) : type_t();
    for (std::uint32_t i = 3; i < e.getSize(); ++i) {
        if (e[i].changesAnyVariable()) {
            handleError(e[i], msg::Property_must_be_side_effect_free);
            return false;
        }
    }
    return finishRule(e, result);
}

}  // namespace QORL
