// The checks of the items of a live sequence chart: a message is a synchronisation on a
// channel, a condition a guard, an update an assignment; none may change a variable but the
// update.
#include <string>

#include "modeldoc/chart.h"
#include "typecheck/messages.h"
#include "typecheck/type_checker.h"
#include "typecheck/type_predicates.h"

namespace QORL {

void TypeChecker::visitMessage(message_t& message)
{
    const expression_t& label = message.label;
    if (label.empty() || !checkExpression(label)) return;
    if (label.getSize() > 0 && typeOf(label[0]).is(CHANNEL)) {
        if (label.changesAnyVariable()) handleError(label, msg::Message_must_be_side_effect_free);
    } else {
        handleError(label.getSize() > 0 ? label[0] : label, msg::Channel_expected);
    }
}

void TypeChecker::visitCondition(condition_t& condition)
{
    const expression_t& label = condition.label;
    if (label.empty() || !checkExpression(label)) return;
    if (hasGuardType(label)) {
        if (label.changesAnyVariable()) handleError(label, msg::Condition_must_be_side_effect_free);
    } else {
        handleError(label, std::string(msg::Expression_of_type) + typeOf(label).toString() +
                               msg::cannot_be_used_as_a_condition);
    }
}

void TypeChecker::visitUpdate(update_t& update)
{
    if (!update.label.empty()) checkAssignmentExpression(update.label);
}

}  // namespace QORL
