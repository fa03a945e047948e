// The test of loop and if conditions, and the warning for values computed for nothing.
#include "typecheck/messages.h"
#include "typecheck/type_checker.h"
#include "typecheck/type_predicates.h"

namespace QORL {

bool TypeChecker::checkCondition(const expression_t& e) {
    if (hasIntegralType(e) || hasConstraintType(e))
        return true;
    handleError(e, msg::Boolean_expected);
    return false;
}

void TypeChecker::warnNoEffect(const expression_t& e) {
    if (!e.changesAnyVariable()) {
        handleWarning(e, msg::Expression_does_not_have_any_effect);
        return;
    }
    // In `i++, j` the value j is computed for nothing although the whole has an effect.
    if (e.getKind() == COMMA && !e[1].changesAnyVariable())
        handleWarning(e[1], msg::Expression_does_not_have_any_effect);
}

}  // namespace QORL
