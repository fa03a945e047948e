// The feature checker's tests: clock rates in invariants, floating point in updates and
// guards, global channels and dynamic templates.
#include "typecheck/feature_checker.h"

#include <vector>

#include "modeldoc/type.h"
#include "typecheck/type_predicates.h"

namespace QORL {

namespace {

/// Whether the type, or a type it wraps (arrays included), carries the hybrid prefix.
bool isHybrid(const type_t& declared)
{
    for (type_t t = declared; !t.empty(); t = t.getSize() > 0 ? t.get(0) : type_t()) {
        if (t.getKind() == HYBRID) return true;
        if (t.getKind() != ARRAY && !t.isPrefix() && t.getKind() != LABEL && t.getKind() != RANGE) return false;
    }
    return false;
}

/// The value of a literal rate: a constant, or a negated one. False when the expression is
/// no literal.
bool literalValue(const expression_t& e, double& value)
{
    if (e.getKind() == UNARY_MINUS && e.getSize() == 1 && !e[0].empty() && literalValue(e[0], value)) {
        value = -value;
        return true;
    }
    if (e.getKind() != CONSTANT) return false;
    // A double literal keeps its value in the double slot; its integer reading says nothing.
    value = typeOf(e).is(DOUBLE) ? e.getDoubleValue() : static_cast<double>(e.getValue());
    return true;
}

/// x' == c (or c == x') with x a clock that is not hybrid and c a literal other than 0 and 1.
bool isNonUnitRate(const expression_t& e)
{
    if (e.getKind() != EQ || e.getSize() != 2 || e[0].empty() || e[1].empty()) return false;
    bool rateLeft = e[0].getKind() == RATE;
    if (!rateLeft && e[1].getKind() != RATE) return false;
    const expression_t& rate = rateLeft ? e[0] : e[1];
    const expression_t& value = rateLeft ? e[1] : e[0];
    if (rate.getSize() == 0 || rate[0].empty()) return false;
    symbol_t clock = rate[0].getSymbol();
    if (clock.empty() || isHybrid(clock.getType())) return false;
    double constant = 0;
    if (!literalValue(value, constant)) return false;  // a rate computed from variables is decided when the model runs
    return constant != 0 && constant != 1;
}

/// Whether some conjunct of the invariant fixes a clock rate that zones cannot express.
bool hasNonUnitRate(const expression_t& invariant)
{
    std::vector<expression_t> stack(1, invariant);
    while (!stack.empty()) {
        expression_t e = std::move(stack.back());
        stack.pop_back();
        if (e.empty()) continue;
        if (e.getKind() == AND) {
            // Operands in order: the right one is pushed first.
            for (std::uint32_t i = e.getSize(); i-- > 0;) stack.push_back(e[i]);
        } else if (isNonUnitRate(e)) {
            return true;
        }
    }
    return false;
}

/// Whether a plain assignment of the update (comma expressions followed) stores a
/// floating-point value into something other than a clock or a hybrid clock.
bool assignsFloatingPoint(const expression_t& update)
{
    std::vector<expression_t> stack(1, update);
    while (!stack.empty()) {
        expression_t e = std::move(stack.back());
        stack.pop_back();
        if (e.empty()) continue;
        if (e.getKind() == COMMA) {
            for (std::uint32_t i = e.getSize(); i-- > 0;) stack.push_back(e[i]);
        } else if (e.getKind() == ASSIGN && e.usesFP() && !e.usesHybrid()) {
            if (e.getSize() == 0 || !typeOf(e[0]).is(CLOCK)) return true;
        }
    }
    return false;
}

/// An upper bound or equality (LT, LE, EQ at the top) one of whose sides uses floating point.
bool boundsWithFloatingPoint(const expression_t& guard)
{
    if (guard.empty()) return false;
    kind_t k = guard.getKind();
    if (k != LT && k != LE && k != EQ) return false;
    for (std::uint32_t i = 0; i < guard.getSize(); ++i)
        if (!guard[i].empty() && guard[i].usesFP()) return true;
    return false;
}

}  // namespace

FeatureChecker::FeatureChecker(Document& document)
{
    document.accept(*this);
    frame_t globals = document.globals.frame;
    if (!globals.empty()) {
        for (const symbol_t& symbol : globals) {
            // An array of binary channels refuses statistical queries as a single one does.
            type_t type = symbol.getType();
            while (type.is(ARRAY)) type = type.getSub();
            if (type.is(CHANNEL) && !type.is(BROADCAST)) stochastic = false;
        }
    }
    if (!document.getDynamicTemplates().empty()) symbolic = false;
}

void FeatureChecker::visitLocation(location_t& location)
{
    if (!location.invariant.empty() && hasNonUnitRate(location.invariant)) symbolic = false;
}

void FeatureChecker::visitEdge(edge_t& edge)
{
    if (assignsFloatingPoint(edge.assign) || boundsWithFloatingPoint(edge.guard)) symbolic = false;
}

}  // namespace QORL
