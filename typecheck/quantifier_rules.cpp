// Type rules of the bounded quantifiers (forall, exists, sum) and of the dynamic-process
// expressions (spawn, exit, numOf, the sum over dynamic instances).
//
// Not written yet: until they are, such a node keeps the type its builder gave it, and an
// untyped one is refused with "$Type_error" rather than passed unchecked.
#include "typecheck/type_checker.h"
#include "typecheck/type_predicates.h"

namespace QORL {

bool TypeChecker::checkQuantifierOrDynamic(const expression_t& e) { return finishRule(e, typeOf(e)); }

}  // namespace QORL
