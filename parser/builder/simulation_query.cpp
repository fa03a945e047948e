// ExpressionBuilder's simulation query simulate[bound; runs]{e1, ..., en} with its optional
// filter, and the observer query that replaces a scenario query once the observer composition
// has added its observer process.
#include <stdexcept>
#include <utility>
#include <vector>

#include "parser/builder/expression_builder.h"

namespace QORL {

void ExpressionBuilder::exprSimulate(int expressions, bool hasFilter, int count)
{
    // Stack: bound kind, bound value, run count, e1 .. en, and the filter when there is one.
    const std::uint32_t n = expressions > 0 ? static_cast<std::uint32_t>(expressions) : 0;
    const std::uint32_t taken = n + (hasFilter ? 4 : 3);
    fragments.require(taken);
    std::vector<expression_t> entries;
    entries.reserve(taken);
    for (std::uint32_t i = taken; i-- > 0;) entries.push_back(fragments.get(i));

    expression_t runs = entries[2];
    // Without a run count the grammar leaves -1: one run.
    if (runs.getKind() == CONSTANT && runs.getType().is(INT) && runs.getValue() < 0) runs = newConstant(1);

    std::vector<expression_t> operands;
    operands.reserve(taken + 1);
    operands.push_back(std::move(runs));
    operands.push_back(entries[0]);
    operands.push_back(entries[1]);
    for (std::uint32_t i = 3; i < taken; ++i) operands.push_back(entries[i]);
    if (hasFilter) operands.push_back(newConstant(count));

    fragments.pop(taken);
    fragments.push(
        expression_t::createNary(hasFilter ? SIMULATE_PRED : SIMULATE, std::move(operands), position, type_t()));
}

expression_t buildObserverQuery(ExpressionBuilder& builder)
{
    symbol_t observer;
    if (!builder.lookupSymbol(builder.document.observerName, observer)) {
        throw std::logic_error("Unresolved observer TA symbol");
    }
    const type_t observerType = observer.getType();
    auto field = [&](const char* name) {
        return expression_t::createDot(expression_t::createIdentifier(observer, position_t::unknown()),
                                       observerType.findIndexOf(name), builder.position,
                                       type_t::createPrimitive(BOOL, position_t::unknown()));
    };
    expression_t lmin = field("lmin");
    expression_t lmax = field("lmax");
    return expression_t::createBinary(SCENARIO_BOUNDS, std::move(lmin), std::move(lmax), builder.position, type_t());
}

}  // namespace QORL
