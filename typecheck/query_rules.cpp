// Type rules of the expressions only queries produce: path formulas, probability, simulation,
// control and optimisation queries, sup and inf, scenarios and MITL formulas.
//
// Not written yet: until they are, such a node keeps the type its builder gave it, and an
// untyped one is refused with "$Type_error" rather than passed unchecked.
#include "typecheck/type_checker.h"
#include "typecheck/type_predicates.h"

namespace QORL {

bool TypeChecker::checkQuery(const expression_t& e) { return finishRule(e, typeOf(e)); }

}  // namespace QORL
