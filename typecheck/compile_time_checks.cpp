// Whether expressions have values known before the model runs: the tests and the two
// reporting checks built on the checker's compile-time recorder.
#include <set>

#include "typecheck/messages.h"
#include "typecheck/type_checker.h"
#include "typecheck/type_predicates.h"

namespace QORL {

bool TypeChecker::isComputableAtCompileTime(const expression_t& e) const
{
    std::set<symbol_t> read;
    e.collectReadSymbols(read, true);
    for (const symbol_t& symbol : read) {
        if (symbol.empty()) return false;  // a random draw
        type_t type = symbol.getType();
        if (type.is(FUNCTION) || type.is(EXTERNAL_FUNCTION))
            continue;  // what a called function reads was collected with the call
        if (!computable.contains(symbol)) return false;
    }
    return true;
}

bool TypeChecker::isFixedReference(const expression_t& root) const
{
    expression_t e = root;
    for (;;) {
        if (e.empty()) return false;
        kind_t k = e.getKind();
        if (isAssignmentKind(k) || k == PRE_INCREMENT || k == PRE_DECREMENT || k == DOT) {
            e = e[0];
        } else if (k == IDENTIFIER) {
            return true;
        } else if (k == ARRAY) {
            if (!isComputableAtCompileTime(e[1])) return false;
            e = e[0];
        } else if (k == COMMA) {
            e = e[1];
        } else {
            return false;  // the inline if included: which branch is unknown
        }
    }
}

bool TypeChecker::checkComputableIntLiteral(const expression_t& e)
{
    if (!isComputableAtCompileTime(e)) {
        handleError(e, msg::Must_be_computable_at_compile_time);
        return false;
    }
    if (!isIntLiteral(e)) {
        handleError(e, msg::Integer_expected);
        return false;
    }
    return true;
}

bool TypeChecker::checkComputableInteger(const expression_t& e)
{
    if (!isComputableAtCompileTime(e)) {
        handleError(e, msg::Must_be_computable_at_compile_time);
        return false;
    }
    if (!hasIntegralType(e)) {
        handleError(e, msg::Integer_expected);
        return false;
    }
    return true;
}

}  // namespace QORL
