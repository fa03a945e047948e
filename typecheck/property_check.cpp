// The check of one whole query formula, made by the query builders before they classify the
// query. Path quantifiers may not be nested: the operands of a plain path formula (E<>, A[],
// leads-to, until, ...) must be state predicates. The statistical, optimisation, control and
// scenario forms build their operands themselves and are exempt.
#include "typecheck/messages.h"
#include "typecheck/type_checker.h"
#include "typecheck/type_predicates.h"

namespace QORL {

namespace {

/// The query forms whose operands are not required to be state predicates.
bool hasOwnOperandRules(kind_t kind)
{
    switch (kind) {
    case CONTROL:
    case CONTROL_PARTIAL:
    case CONTROL_EF:
    case CONTROL_TIME_OPT:
    case CONTROL_TIME_OPT_1:
    case CONTROL_TIME_OPT_0:
    case CONTROL_BOUNDED:
    case SUP:
    case INF:
    case SCENARIO:
    case PROBA_GE_BOX:
    case PROBA_GE_DIAMOND:
    case PROBA_ESTIMATE_BOX:
    case PROBA_ESTIMATE_DIAMOND:
    case PROBA_EXPECTED:
    case PROBA_COMPARE:
    case SIMULATE:
    case SIMULATE_PRED:
    case MITL_FORMULA:
    case MIN_EXP:
    case MAX_EXP: return true;
    default: return false;
    }
}

}  // namespace

void TypeChecker::checkProperty(const expression_t& formula)
{
    if (formula.empty() || !checkExpression(formula)) return;
    if (formula.changesAnyVariable()) handleError(formula, msg::Property_must_be_side_effect_free);

    kind_t kind = formula.getKind();
    if (kind == LOAD_STRATEGY || kind == SAVE_STRATEGY) {
        if (formula.getSize() == 0 || !typeOf(formula[0]).is(STRING))
            handleError(formula, msg::loadStrategy_and_saveStrategy_expect_a_string);
        return;
    }

    if (!hasFormulaType(formula)) handleError(formula, msg::Property_must_be_a_valid_formula);
    if (!hasOwnOperandRules(kind)) {
        for (std::uint32_t i = 0; i < formula.getSize(); ++i)
            if (!hasConstraintType(formula[i]))
                handleError(formula[i], msg::Nesting_of_path_quantifiers_is_not_allowed);
    }
    if (kind == CONTROL_PARTIAL) checkClockComparisons(formula);
    if (kind != MITL_FORMULA && containsMitlQuantifier(formula)) handleError(formula, msg::MITL_inside_quantifier);
}

}  // namespace QORL
