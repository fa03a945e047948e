// Type rules of the expressions only queries produce: path formulas, leads-to and until,
// control objectives, sup and inf, scenarios and MITL formulas; the statistical kinds are
// dispatched to statistical_query_rules.cpp.
//
// Every query node is typed FORMULA, so none can stand where an invariant, guard or constraint
// is asked for. How path quantifiers may be nested is the property check's business, not this.
#include "typecheck/internal/result_type.h"
#include "typecheck/messages.h"
#include "typecheck/type_checker.h"
#include "typecheck/type_predicates.h"

namespace QORL {

using internal::resultType;

bool TypeChecker::checkQuery(const expression_t& e)
{
    switch (e.getKind()) {
    // A path formula over one formula; for the time-optimal control forms op0 is the first
    // expression in the parentheses, not the goal.
    case EF:
    case EG:
    case AF:
    case AG:
    case UNSUPPORTED_QUERY:
    case CONTROL:
    case CONTROL_EF:
    case CONTROL_TIME_OPT:
    case CONTROL_TIME_OPT_1:
    case CONTROL_TIME_OPT_0: return finishRule(e, hasFormulaType(e[0]) ? resultType(FORMULA) : type_t());
    case LEADS_TO:
    case A_UNTIL:
    case A_WEAK_UNTIL:
    case AG_AF:
    case SCENARIO_BOUNDS:
        return finishRule(e, hasFormulaType(e[0]) && hasFormulaType(e[1]) ? resultType(FORMULA) : type_t());
    case SCENARIO:
    case MITL_FORMULA:
    case MITL_RELEASE:
    case MITL_UNTIL:
    case MITL_CONJ:
    case MITL_DISJ:
    case MITL_NEXT:
    case MITL_ATOM: return finishRule(e, resultType(FORMULA));
    case CONTROL_PARTIAL: return checkPartialControl(e);
    case CONTROL_BOUNDED: return checkBoundedControl(e);
    case SUP:
    case INF: return checkSupInf(e);
    case PROBA_GE_BOX:
    case PROBA_GE_DIAMOND:
    case PROBA_ESTIMATE_BOX:
    case PROBA_ESTIMATE_DIAMOND:
    case PROBA_COMPARE:
    case PROBA_EXPECTED: return checkProbability(e);
    case SIMULATE:
    case SIMULATE_PRED: return checkSimulate(e);
    case MIN_EXP:
    case MAX_EXP: return checkMinMaxExpectation(e);
    default: return finishRule(e, type_t());
    }
}

bool TypeChecker::checkPartialControl(const expression_t& e)
{
    // op0 lists the observations, op1 is the objective.
    const expression_t& observations = e[0];
    bool passed = !observations.empty() && observations.getKind() == LIST && hasFormulaType(e[1]);
    for (std::uint32_t i = 0; passed && i < observations.getSize(); ++i) passed = hasFormulaType(observations[i]);
    return finishRule(e, passed ? resultType(FORMULA) : type_t());
}

bool TypeChecker::checkBoundedControl(const expression_t& e)
{
    if (e.getSize() != 3) {
        handleError(e, msg::Bug_wrong_number_of_arguments);
        return false;
    }
    bool passed = checkBoundClock(e[0]);
    passed = checkComputableInteger(e[1]) && passed;
    if (!passed) return false;
    return finishRule(e, hasFormulaType(e[2]) ? resultType(FORMULA) : type_t());
}

bool TypeChecker::checkSupInf(const expression_t& e)
{
    // sup{condition}: list
    const expression_t& condition = e[0];
    if (!hasIntegralType(condition) && !hasConstraintType(condition)) {
        handleError(condition, msg::Boolean_expected);
        return false;
    }
    const expression_t& list = e[1];
    if (list.empty() || list.getKind() != LIST) return finishRule(e, type_t());
    for (std::uint32_t i = 0; i < list.getSize(); ++i) {
        const expression_t& element = list[i];
        if (hasIntegralType(element)) {
            if (element.changesAnyVariable()) {
                handleError(element, msg::Expression_must_be_side_effect_free);
                return false;
            }
        } else if (!hasClockType(element)) {
            handleError(element, msg::Type_error);
            return false;
        }
    }
    return finishRule(e, resultType(FORMULA));
}

}  // namespace QORL
