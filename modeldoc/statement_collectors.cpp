// The three collectors' handling of one expression.
#include "modeldoc/statement_collectors.h"

namespace QORL {

void CollectChangesVisitor::visitExpression(expression_t expression)
{
    // An omitted for clause or a return without value is an empty expression, with no symbols to
    // add.
    if (!expression.empty()) expression.collectWrittenSymbols(changes);
}

void CollectDependenciesVisitor::visitExpression(expression_t expression)
{
    // A symbol read several times stays one entry in the set.
    if (!expression.empty()) expression.collectReadSymbols(depends, false);
}

void CollectDynamicExpressions::visitExpression(expression_t expression)
{
    if (expression.empty()) return;
    // The move comes after both tests and takes from the by-value parameter, not the statement's
    // own field.
    if (expression.isDynamic() || expression.hasDynamicSub()) expressions.push_back(std::move(expression));
}

}  // namespace QORL
