// The test of loop and if conditions, and the warning for values computed for nothing.
#include "modeldoc/expression_search.h"
#include "typecheck/messages.h"
#include "typecheck/type_checker.h"
#include "typecheck/type_predicates.h"

namespace QORL {

bool TypeChecker::checkCondition(const expression_t& e)
{
    if (hasIntegralType(e) || hasConstraintType(e)) return true;
    handleError(e, msg::Boolean_expected);
    return false;
}

namespace {

/// Whether the expression changes a variable, makes a process (spawn) or ends one (exit).
bool hasEffect(const expression_t& root)
{
    if (root.changesAnyVariable()) return true;
    return anyNode(root, [](const expression_t& e) { return e.getKind() == SPAWN || e.getKind() == EXIT; });
}

}  // namespace

void TypeChecker::warnNoEffect(const expression_t& e)
{
    if (!hasEffect(e)) {
        handleWarning(e, msg::Expression_does_not_have_any_effect);
        return;
    }
    // In `i++, j` the value j is computed for nothing although the whole has an effect.
    if (e.getKind() == COMMA && !hasEffect(e[1])) handleWarning(e[1], msg::Expression_does_not_have_any_effect);
}

}  // namespace QORL
