// The vocabulary every type rule is phrased in: tests on the type an expression carries, on
// the shape of an expression tree, and on a type.
//
// All are stateless free functions that report nothing. The tests on an expression's type look
// through prefixes, RANGE, REF and LABEL (type_t::is); an untyped or empty expression
// answers false.
#pragma once

#include "modeldoc/expression.h"
#include "modeldoc/type.h"

namespace QORL {

/// The expression's type; the null type (which is of no class) for the empty expression.
inline type_t typeOf(const expression_t& e)
{
    return e.empty() ? type_t() : e.getType();
}

// ---- The class of an expression, by its type ----
bool hasIntegralType(const expression_t& e);  ///< INT, BOOL, PROCESSVAR, LOCATION or LOCATION_EXPR
bool hasIntType(const expression_t& e);       ///< INT (a bool is integral but not an int)
bool hasClockType(const expression_t& e);
bool hasCostType(const expression_t& e);
bool hasDiffType(const expression_t& e);  ///< a difference of two clocks
bool hasVoidType(const expression_t& e);
bool hasInvariantType(const expression_t& e);    ///< INVARIANT or integral
bool hasInvariantWRType(const expression_t& e);  ///< an invariant, or INVARIANT_WR
bool hasGuardType(const expression_t& e);        ///< GUARD or an invariant
bool hasConstraintType(const expression_t& e);   ///< CONSTRAINT or a guard
bool hasFormulaType(const expression_t& e);      ///< FORMULA or a constraint
bool hasNumberType(const expression_t& e);       ///< INT or DOUBLE
bool hasRealValuedType(const expression_t& e);   ///< DOUBLE, CLOCK or DIFF
bool hasNumericType(const expression_t& e);      ///< real-valued or integral

/// Every operand carries a type. The walk checks operands before their node, so the rules of
/// the operators, which read their operands' types, find them annotated (a contract asserted
/// there: an operand left untyped would read as of no class and be blamed as a type error).
bool operandsAnnotated(const expression_t& e);

// ---- The shape of an expression ----
/// A CONSTANT node typed INT; a named constant is not a literal. False for the empty expression.
bool isIntLiteral(const expression_t& e);
/// Some node is `n < x` or `x > n` with x a clock and n integral (x bounded strictly below).
bool containsStrictLowerBound(const expression_t& e);
/// Some node is `x < n` or `n > x` with x a clock and n integral.
bool containsStrictUpperBound(const expression_t& e);
/// Some node, the root included, is MITL_EXISTS or MITL_FORALL.
bool containsMitlQuantifier(const expression_t& e);

// ---- Types ----
/// Whether the type holds a value an expression may yield (read by kind, wrappers by child 0).
bool isValueType(const type_t& type);
/// Whether the type may be a function's return type (no prefixed types, clocks or arrays).
bool isReturnableType(const type_t& type);
/// An integral range whose bounds are the literals -32768 and 32767 (a plain int, or the range
/// written out, its lower bound a minus on the literal 32768). Meant for
/// RANGE and SCALAR types; false for anything that is not integral.
bool hasDefaultIntRange(const type_t& type);

}  // namespace QORL
