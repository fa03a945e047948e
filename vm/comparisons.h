// The comparisons of a block of byte code that is a conjunction of comparisons (a clock
// constraint, or a variable against a constant: id == 0, x > k && id == pid), evaluated
// without the interpreter. Program::makeExpression makes such blocks a ComparisonExpression;
// a hot loop may take their comparisons and test them itself, without the expression's
// virtual call and fault wrapping, when every variable is read as a plain slot.
#pragma once

#include "model/evaluation_context.h"

#include <cassert>
#include <cstdint>
#include <vector>

class Expression;

namespace vm {

// One comparison of a conjunction: a clock constraint (cexpri i j raw), or a variable
// against a constant (lid v, push c, lt/le/eq, perhaps not; or push c, lid v, ...).
struct Comparison
{
    enum Kind : uint8_t { CLOCK, LESS, LESS_EQUAL, EQUAL };
    Kind kind;
    // The constant is the left operand.
    bool constantFirst;
    bool negated;
    int32_t a;  // clock i, or the variable's index
    int32_t b;  // clock j, or the constant
    int32_t c;  // the raw bound of a clock constraint; the slot of a plain integer variable
    // The variable is a static StateVariable, read as it reads itself: the context's
    // integer at its slot.
    bool plainSlot = false;

    // value compared with the constant as the block compares them.
    bool compare(int32_t value) const
    {
        assert(kind != CLOCK);
        // The common case (id == 0, id == pid) first: equality reads the same either way round.
        if (kind == EQUAL && !negated) {
            return value == b;
        }
        const int32_t left = constantFirst ? b : value;
        const int32_t right = constantFirst ? value : b;
        bool result;
        switch (kind) {
        case LESS: result = left < right; break;
        case LESS_EQUAL: result = left <= right; break;
        default: result = left == right; break;
        }
        return result != negated;
    }

    // A clock constraint, or a comparison of a plain slot: what the block's code computes.
    bool holdsDirectly(EvaluationContext& context) const
    {
        assert(kind == CLOCK || plainSlot);
        if (kind == CLOCK) {
            return context.satisfies(static_cast<uint32_t>(a), static_cast<uint32_t>(b), c);
        }
        return compare(context.getInt(static_cast<uint32_t>(c)));
    }
};

// out := the comparisons of e, true, when e is a conjunction of comparisons whose variables
// are all plain slots and whose evaluation polls nothing; false otherwise (out then empty).
bool directComparisons(const Expression& e, std::vector<Comparison>& out);

// The conjunction of comparisons that directComparisons gave, on context, stopping at the
// first false one as the block does.
inline bool allHold(const std::vector<Comparison>& comparisons, EvaluationContext& context)
{
    for (const Comparison& k : comparisons) {
        if (!k.holdsDirectly(context)) {
            return false;
        }
    }
    return true;
}

// allHold on a context whose dynamic type is Context itself, which does not override the
// integer reads: the same reads and clock questions without virtual calls.
template <typename Context>
inline bool allHoldOn(const Comparison* first, const Comparison* last, Context& context)
{
    for (const Comparison* k = first; k != last; ++k) {
        assert(k->kind == Comparison::CLOCK || k->plainSlot);
        const bool holds =
            k->kind == Comparison::CLOCK
                ? context.Context::satisfies(static_cast<uint32_t>(k->a), static_cast<uint32_t>(k->b), k->c)
                : k->compare(context.Context::getInt(static_cast<uint32_t>(k->c)));
        if (!holds) {
            return false;
        }
    }
    return true;
}

template <typename Context>
inline bool allHoldOn(const std::vector<Comparison>& comparisons, Context& context)
{
    return allHoldOn(comparisons.data(), comparisons.data() + comparisons.size(), context);
}

}  // namespace vm
