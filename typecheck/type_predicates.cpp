// The type checker's tests on expression types, expression shapes and types.
//
// Expression trees can be very deep (long sums), so the tree searches run on an explicit stack.
#include "typecheck/type_predicates.h"

#include <vector>

#include "modeldoc/expression_search.h"

namespace QORL {

bool operandsAnnotated(const expression_t& e)
{
    for (std::uint32_t i = 0; i < e.getSize(); ++i)
        if (e[i].empty() || e[i].getType().empty()) return false;
    return true;
}

bool hasIntegralType(const expression_t& e)
{
    return typeOf(e).isIntegral();
}
bool hasIntType(const expression_t& e)
{
    return typeOf(e).is(INT);
}
bool hasClockType(const expression_t& e)
{
    return typeOf(e).is(CLOCK);
}
bool hasCostType(const expression_t& e)
{
    return typeOf(e).is(COST);
}
bool hasDiffType(const expression_t& e)
{
    return typeOf(e).is(DIFF);
}
bool hasVoidType(const expression_t& e)
{
    return typeOf(e).is(VOID_TYPE);
}
bool hasInvariantType(const expression_t& e)
{
    return typeOf(e).isInvariant();
}

bool hasInvariantWRType(const expression_t& e)
{
    type_t t = typeOf(e);
    return t.isInvariant() || t.is(INVARIANT_WR);
}

bool hasGuardType(const expression_t& e)
{
    return typeOf(e).isGuard();
}
bool hasConstraintType(const expression_t& e)
{
    return typeOf(e).isConstraint();
}
bool hasFormulaType(const expression_t& e)
{
    return typeOf(e).isFormula();
}

bool hasNumberType(const expression_t& e)
{
    type_t t = typeOf(e);
    return t.is(INT) || t.is(DOUBLE);
}

bool hasRealValuedType(const expression_t& e)
{
    type_t t = typeOf(e);
    return t.is(DOUBLE) || t.is(CLOCK) || t.is(DIFF);
}

bool hasNumericType(const expression_t& e)
{
    return hasRealValuedType(e) || hasIntegralType(e);
}

bool isIntLiteral(const expression_t& e)
{
    return !e.empty() && e.getKind() == CONSTANT && hasIntType(e);
}

namespace {

/// `n op x` for op the kind integralFirst, or `x op n` for op the kind clockFirst, with x a
/// clock and n integral.
bool isStrictClockBound(const expression_t& e, kind_t integralFirst, kind_t clockFirst)
{
    kind_t k = e.getKind();
    if (k == integralFirst) return hasIntegralType(e[0]) && hasClockType(e[1]);
    if (k == clockFirst) return hasClockType(e[0]) && hasIntegralType(e[1]);
    return false;
}

}  // namespace

// Any search order gives the same answer.
bool containsStrictLowerBound(const expression_t& e)
{
    return anyNode(e, [](const expression_t& n) { return isStrictClockBound(n, LT, GT); });  // n < x, x > n
}

bool containsStrictUpperBound(const expression_t& e)
{
    return anyNode(e, [](const expression_t& n) { return isStrictClockBound(n, GT, LT); });  // n > x, x < n
}

bool containsMitlQuantifier(const expression_t& e)
{
    return anyNode(e, [](const expression_t& n) { return n.getKind() == MITL_EXISTS || n.getKind() == MITL_FORALL; });
}

bool isValueType(const type_t& type)
{
    // Wrappers are looked through one child 0 at a time; arrays by their element type.
    type_t t = type;
    for (;;) {
        switch (t.getKind()) {
        case ARRAY:
            if (t.empty() || t.getSize() == 0) return false;
            t = t.get(0);
            continue;
        case STRUCT:
            for (std::uint32_t i = 0; i < t.getSize(); ++i)
                if (!isValueType(t.get(i))) return false;
            return true;
        case CLOCK:
        case INT:
        case DOUBLE:
        case STRING:
        case BOOL:
        case SCALAR:
        case COST: return true;
        default:
            if (t.empty() || t.getSize() == 0) return false;
            t = t.get(0);
        }
    }
}

bool isReturnableType(const type_t& type)
{
    type_t t = type;
    for (;;) {
        switch (t.getKind()) {
        case INT:
        case DOUBLE:
        case BOOL:
        case SCALAR: return true;
        case RANGE:
        case LABEL:
            if (t.getSize() == 0) return false;
            t = t.get(0);
            continue;
        case STRUCT:
            for (std::uint32_t i = 0; i < t.getSize(); ++i)
                if (!isReturnableType(t.get(i))) return false;
            return true;
        default: return false;
        }
    }
}

namespace {

/// The bound is the integer literal of the value; a written-out negative bound such as -32768
/// is parsed as a minus applied to a literal and counts as that literal too.
bool isLiteralOfValue(const expression_t& bound, std::int32_t value)
{
    if (isIntLiteral(bound)) return bound.getValue() == value;
    return !bound.empty() && bound.getKind() == UNARY_MINUS && bound.getSize() == 1 && isIntLiteral(bound[0]) &&
           -static_cast<std::int64_t>(bound[0].getValue()) == value;
}

}  // namespace

bool hasDefaultIntRange(const type_t& type)
{
    if (!type.isIntegral()) return false;
    auto [lower, upper] = type.getRange();
    return isLiteralOfValue(lower, -32768) && isLiteralOfValue(upper, 32767);
}

}  // namespace QORL
