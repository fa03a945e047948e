// Type rules of the arithmetic and bitwise operators, the unary operators (minus, rate and
// not), the fraction operator and the built-in functions.
//
// Arithmetic stays integral on integral operands, becomes clock arithmetic for a clock shifted
// by an integer (INT, not merely integral) or a difference of clocks, and falls back to DOUBLE
// on any other numeric operands. Operator mismatches end in "$Type_error" at the operator;
// the functions report "$Number_expected" or "$Integer_expected" at the bad argument.
#include <cassert>

#include "typecheck/internal/binary_operands.h"
#include "typecheck/internal/result_type.h"
#include "typecheck/messages.h"
#include "typecheck/type_checker.h"
#include "typecheck/type_predicates.h"

namespace QORL {

using internal::resultType;

bool TypeChecker::checkUnaryOperator(const expression_t& e)
{
    assert(operandsAnnotated(e));
    const expression_t& a = e[0];
    type_t result;
    switch (e.getKind()) {
    case UNARY_MINUS:
        if (hasIntegralType(a))
            result = resultType(INT);
        else if (hasNumericType(a))
            result = resultType(DOUBLE);
        break;
    case RATE:
        if (hasCostType(a) || hasClockType(a)) result = resultType(RATE);
        break;
    default:  // NOT keeps the constraint class of its operand
        if (hasIntegralType(a))
            result = resultType(BOOL);
        else if (hasConstraintType(a))
            result = resultType(CONSTRAINT);
        break;
    }
    return finishRule(e, result);
}

bool TypeChecker::checkArithmetic(const expression_t& e)
{
    assert(operandsAnnotated(e));
    const auto [a, b, integral, numeric] = internal::binary_operands_t(e);
    type_t result;
    switch (e.getKind()) {
    case PLUS:
        if (integral)
            result = resultType(INT);
        else if ((hasIntType(a) && hasClockType(b)) || (hasClockType(a) && hasIntType(b)))
            result = resultType(CLOCK);
        else if ((hasDiffType(a) && hasIntType(b)) || (hasIntType(a) && hasDiffType(b)))
            result = resultType(DIFF);
        else if (numeric)
            result = resultType(DOUBLE);
        break;
    case MINUS:
        // 5 - x is no clock, x - 5 is.
        if (integral)
            result = resultType(INT);
        else if (hasClockType(a) && hasIntType(b))
            result = resultType(CLOCK);
        else if ((hasDiffType(a) && hasIntType(b)) || (hasIntType(a) && hasDiffType(b)) ||
                 (hasClockType(a) && hasClockType(b)))
            result = resultType(DIFF);
        else if (numeric)
            result = resultType(DOUBLE);
        break;
    case MULT:
    case DIV:
    case POWER:
    case MIN:
    case MAX:
        if (integral)
            result = resultType(INT);
        else if (numeric)
            result = resultType(DOUBLE);
        break;
    case FRACTION:
        if (integral) result = resultType(FRACTION);
        break;
    default:  // MOD and the bitwise operators
        if (integral) result = resultType(INT);
        break;
    }
    return finishRule(e, result);
}

bool TypeChecker::requireNumeric(const expression_t& operand)
{
    if (hasNumericType(operand)) return true;
    handleError(operand, msg::Number_expected);
    return false;
}

bool TypeChecker::checkBuiltinFunction(const expression_t& e)
{
    assert(operandsAnnotated(e));
    // Arguments are tested from the last to the first; the first bad one stops the rule.
    kind_t k = e.getKind();
    switch (k) {
    case FMOD:
    case FMAX:
    case FMIN:
    case FDIM:
    case POW:
    case HYPOT:
    case ATAN2:
    case NEXTAFTER:
    case COPYSIGN:
    case RANDOM_ARCSINE:
    case RANDOM_BETA:
    case RANDOM_GAMMA:
    case RANDOM_NORMAL:
    case RANDOM_WEIBULL:
        if (!requireNumeric(e[1]) || !requireNumeric(e[0])) return false;
        return finishRule(e, resultType(DOUBLE));
    case FMA:
    case RANDOM_TRI:
        if (!requireNumeric(e[2]) || !requireNumeric(e[1]) || !requireNumeric(e[0])) return false;
        return finishRule(e, resultType(DOUBLE));
    case FINT:
    case ILOGB:
        if (!requireNumeric(e[0])) return false;
        return finishRule(e, resultType(INT));
    case LDEXP:
        if (!hasIntegralType(e[1])) {
            handleError(e[1], msg::Integer_expected);
            return false;
        }
        if (!requireNumeric(e[0])) return false;
        return finishRule(e, resultType(DOUBLE));
    case ABS:  // the integer absolute value; fabs is the floating one
    case FPCLASSIFY:
        if (!hasIntegralType(e[0])) {
            handleError(e[0], msg::Integer_expected);
            return false;
        }
        return finishRule(e, resultType(INT));
    case ISFINITE:
    case ISINF:
    case ISNAN:
    case ISNORMAL:
    case SIGNBIT:
    case ISUNORDERED:
        if (!requireNumeric(e[0])) return false;
        return finishRule(e, resultType(BOOL));
    default:  // the one-argument floating-point functions, random and random_poisson
        if (!requireNumeric(e[0])) return false;
        return finishRule(e, resultType(DOUBLE));
    }
}

}  // namespace QORL
