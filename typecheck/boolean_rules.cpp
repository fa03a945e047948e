// Type rules of the binary boolean operators and comparisons, where clock constraints are
// classified.
//
// A comparison involving a clock is typed INVARIANT (a simple bound), GUARD (any other
// ordering or equality with a clock), CONSTRAINT (a clock compared by != with an integer) or
// INVARIANT_WR (a rate equation x' == e); the boolean operators keep the weakest class of
// their operands. The rules are deliberately not symmetric in every detail: >= and > accept
// only an integer as an invariant bound, EQ tests clocks before equality-comparability and
// NEQ after it. No rule gives a message of its own; a mismatch is "$Type_error".
#include <cassert>

#include "typecheck/internal/binary_operands.h"
#include "typecheck/internal/result_type.h"
#include "typecheck/type_checker.h"
#include "typecheck/type_predicates.h"

namespace QORL {

using internal::resultType;

namespace {

/// One operand is a clock or a difference of clocks, the other a bound that isBound accepts.
bool clockAgainst(const expression_t& a, const expression_t& b, bool (*isBound)(const expression_t&))
{
    const auto isClockTerm = [](const expression_t& e) { return hasClockType(e) || hasDiffType(e); };
    return (isClockTerm(a) && isBound(b)) || (isBound(a) && isClockTerm(b));
}

}  // namespace

bool TypeChecker::checkBoolean(const expression_t& e)
{
    assert(operandsAnnotated(e));
    kind_t k = e.getKind();
    const auto [a, b, integral, numeric] = internal::binary_operands_t(e);
    type_t result;
    if (k == AND) {
        if (integral)
            result = resultType(BOOL);
        else if (hasInvariantType(a) && hasInvariantType(b))
            result = resultType(INVARIANT);
        else if (hasInvariantWRType(a) && hasInvariantWRType(b))
            result = resultType(INVARIANT_WR);
        else if (hasGuardType(a) && hasGuardType(b))
            result = resultType(GUARD);
        else if (hasConstraintType(a) && hasConstraintType(b))
            result = resultType(CONSTRAINT);
        else if (hasFormulaType(a) && hasFormulaType(b))
            result = resultType(FORMULA);
    } else if (k == OR) {
        // A disjunction keeps the invariant or guard class only when one side has no clocks.
        if (integral)
            result = resultType(BOOL);
        else if ((hasIntegralType(a) && hasInvariantType(b)) || (hasInvariantType(a) && hasIntegralType(b)))
            result = resultType(INVARIANT);
        else if ((hasIntegralType(a) && hasInvariantWRType(b)) || (hasInvariantWRType(a) && hasIntegralType(b)))
            result = resultType(INVARIANT_WR);
        else if ((hasIntegralType(a) && hasGuardType(b)) || (hasGuardType(a) && hasIntegralType(b)))
            result = resultType(GUARD);
        else if (hasConstraintType(a) && hasConstraintType(b))
            result = resultType(CONSTRAINT);
    } else if (integral) {  // XOR
        result = resultType(BOOL);
    }
    return finishRule(e, result);
}

bool TypeChecker::checkComparison(const expression_t& e)
{
    assert(operandsAnnotated(e));
    kind_t k = e.getKind();
    const auto [a, b, integral, numeric] = internal::binary_operands_t(e);
    bool clocks = hasClockType(a) && hasClockType(b);
    type_t result;
    switch (k) {
    case LT:
    case LE:
    case GE:
    case GT: {
        // An invariant bound is any number for < and <=, only an integer for >= and >.
        const auto isBound = k == LT || k == LE ? hasNumberType : hasIntType;
        if (integral)
            result = resultType(BOOL);
        else if (clocks || clockAgainst(a, b, isBound))
            result = resultType(INVARIANT);
        else if ((hasNumericType(a) && hasClockType(b)) || (hasClockType(a) && hasNumericType(b)))
            result = resultType(GUARD);
        else if (numeric)
            result = resultType(BOOL);
        break;
    }
    case EQ:
        if (clocks || clockAgainst(a, b, hasNumericType))
            result = resultType(GUARD);
        else if (areEqualityComparable(typeOf(a), typeOf(b)))
            result = resultType(BOOL);
        else if ((typeOf(a).is(RATE) && hasNumericType(b)) || (hasNumericType(a) && typeOf(b).is(RATE)))
            result = resultType(INVARIANT_WR);
        else if (numeric)
            result = resultType(BOOL);
        break;
    default:  // NEQ
        if (areEqualityComparable(typeOf(a), typeOf(b)))
            result = resultType(BOOL);
        else if (clockAgainst(a, b, hasIntType))
            result = resultType(CONSTRAINT);
        else if (numeric)
            result = resultType(BOOL);
        break;
    }
    return finishRule(e, result);
}

}  // namespace QORL
