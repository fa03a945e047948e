// Reading plain constraints out of compiled guards and invariants.
#include "model/plain_constraints.h"

#include "model/basic_expressions.h"
#include "model/clock_expressions.h"
#include "model/evaluation_context.h"

namespace {

// The constant's value when e is exactly a Constant (no kind that might evaluate otherwise).
const Constant* asConstant(const Expression& e)
{
    return exact_cast<Constant>(&e);
}

// Appends e's constraints as ClockExpr::evaluate and AndExpr::evaluate would hand them to
// the context; false when e is not plain.
bool collect(const Expression& e, std::vector<dbm::clock_constraint_t>& out)
{
    if (const Constant* constant = asConstant(e)) {
        return constant->value != 0;
    }
    if (const AndExpr* conjunction = exact_cast<AndExpr>(&e)) {
        return collect(*conjunction->left, out) && collect(*conjunction->right, out);
    }
    const ClockExpr* clocks = exact_cast<ClockExpr>(&e);
    // Evaluated, an empty conjunction still reaches the zone (a tighten of nothing).
    if (clocks == nullptr || clocks->terms.empty()) {
        return false;
    }
    for (const ClockConstraint& term : clocks->terms) {
        const Constant* left = asConstant(*term.left);
        const Constant* right = asConstant(*term.right);
        const Constant* bound = asConstant(*term.bound);
        if (left == nullptr || right == nullptr || bound == nullptr) {
            return false;
        }
        const uint32_t raw = 2u * static_cast<uint32_t>(bound->value) + (term.strict ? 0u : 1u);
        out.push_back(dbm::clock_constraint_t{static_cast<uint32_t>(left->value), static_cast<uint32_t>(right->value),
                                              static_cast<int32_t>(raw)});
    }
    return true;
}

}  // namespace

PlainConstraints PlainConstraints::of(const Expression* expression)
{
    PlainConstraints result;
    if (expression != nullptr && collect(*expression, result.constraints)) {
        result.plain = true;
    } else {
        result.constraints.clear();
    }
    return result;
}

bool PlainConstraints::applyConstraints(EvaluationContext& context) const
{
    return context.tighten(constraints.data(), constraints.size());
}
