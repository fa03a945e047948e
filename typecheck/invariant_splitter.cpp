// The invariant splitter: walks the conjunction tree of an invariant in order, on an explicit
// stack so that long conjunctions are safe.
#include "typecheck/invariant_splitter.h"

#include <vector>

#include "modeldoc/expression_search.h"
#include "modeldoc/type.h"
#include "typecheck/type_predicates.h"

namespace QORL {

namespace {

/// Whether a conjunct `<` stands in the conjunction tree.
bool hasStrictBound(const expression_t& root)
{
    return anyNode(
        root, [](const expression_t& e) { return e.getKind() == LT; },
        [](const expression_t& e) { return e.getKind() == AND; });
}

}  // namespace

InvariantSplitter::InvariantSplitter() : invariant(expression_t::createConstant(1, position_t::unknown())) {}

void InvariantSplitter::append(const expression_t& conjunct, kind_t typeKind)
{
    invariant = expression_t::createBinary(AND, invariant, conjunct, conjunct.getPosition(),
                                           type_t::createPrimitive(typeKind, position_t::unknown()));
}

void InvariantSplitter::split(const expression_t& root, bool rootNoAdd)
{
    // A task either splits an expression or, once a rate-carrying conjunct's operand 1 has been
    // inspected, appends that conjunct whole.
    struct task_t
    {
        expression_t e;
        bool noAdd;
        bool appendWhole;
    };
    std::vector<task_t> stack{{root, rootNoAdd, false}};
    while (!stack.empty()) {
        task_t task = std::move(stack.back());
        stack.pop_back();
        const expression_t& e = task.e;
        if (task.appendWhole) {
            append(e, INVARIANT_WR);
            continue;
        }
        if (e.empty()) continue;
        if (hasInvariantType(e)) {
            // A conjunct without rates; a conjunction of them is appended whole, but each of
            // its bounds counts for the strictness.
            strict = strict || hasStrictBound(e);
            if (!task.noAdd) append(e, INVARIANT);
        } else if (e.getKind() == AND) {
            stack.push_back({e[1], task.noAdd, false});
            stack.push_back({e[0], task.noAdd, false});
        } else if (e.getKind() == EQ) {
            // x' == r or r == x': the side typed RATE holds the variable whose rate is fixed.
            bool rateLeft = typeOf(e[0]).getKind() == RATE;
            const expression_t& rateSide = rateLeft ? e[0] : e[1];
            const expression_t& value = rateLeft ? e[1] : e[0];
            if (rateSide.getSize() > 0 && hasCostType(rateSide[0])) {
                costRate = value;
                ++costRateCount;
            } else {
                rates = true;
                if (!task.noAdd) append(e, INVARIANT_WR);
            }
        } else {
            // A quantified or disjunctive conjunct carrying rates stays whole; its operand 1
            // (a quantifier's body, a disjunction's right side) is inspected for cost rates and
            // flags only. Met under noAdd (nested in another such conjunct) it is not appended
            // on its own: its enclosing conjunct already carries it, and alone it could hold
            // the outer quantifier's variable free.
            if (!task.noAdd) stack.push_back({e, false, true});
            if (e.getSize() > 1) stack.push_back({e[1], true, false});
        }
    }
}

}  // namespace QORL
