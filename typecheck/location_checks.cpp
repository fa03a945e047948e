// The check of a location: its invariant, which is rewritten into a clock invariant and a
// cost rate, and its exponential rate.
//
// The rewritten invariant is the literal 1 conjoined with every conjunct but the cost-rate
// equations (InvariantSplitter); the compiler reads the rewritten fields. The model-wide flags
// met on the way (strict bounds, rates of ordinary clocks) go to the document.
#include <string>

#include "typecheck/invariant_splitter.h"
#include "typecheck/messages.h"
#include "typecheck/type_checker.h"
#include "typecheck/type_predicates.h"
#include "zones/work_watch.h"

namespace QORL {

namespace {

/// The name that marked a reset location of learning queries, now replaced by a query form.
constexpr char deprecatedResetName[] = "__RESET__";

}  // namespace

void TypeChecker::visitLocation(location_t& location)
{
    dbm::pollWorkWatch();
    const expression_t invariant = location.invariant;
    if (!invariant.empty() && checkExpression(invariant)) {
        if (!hasInvariantWRType(invariant)) {
            handleError(invariant, std::string(msg::Expression_of_type) + typeOf(invariant).toString() +
                                       msg::cannot_be_used_as_an_invariant);
        } else if (invariant.changesAnyVariable()) {
            handleError(invariant, msg::Invariant_must_be_side_effect_free);
        } else {
            InvariantSplitter splitter;
            splitter.split(invariant, false);
            location.invariant = splitter.invariant;
            location.costRate = splitter.costRate;
            // The rebuilt invariant may be the bare literal 1, which has no place in the text.
            if (splitter.costRateCount > 1) handleError(invariant, msg::Only_one_cost_rate_is_allowed);
            if (splitter.rates) document.recordClockRate();
            if (splitter.strict) {
                document.recordStrictInvariant();
                handleWarning(location.invariant, msg::Strict_invariant);
            }
        }
    }

    const expression_t& rate = location.exponentialRate;
    if (!rate.empty() && checkExpression(rate)) {
        // A fraction a : b gives the rate a/b.
        if (!hasIntegralType(rate) && rate.getKind() != FRACTION && !typeOf(rate).is(DOUBLE))
            handleError(rate, msg::Number_expected);
    }

    if (location.uid.getName() == deprecatedResetName)
        document.addWarning(location.uid.getPosition(), msg::Deprecated_reset_annotation, msg::Typechecking_context);
}

}  // namespace QORL
