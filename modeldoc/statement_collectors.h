// Collectors over function bodies: the symbols a body may write, the symbols it reads, and
// the expressions that use dynamic-template constructs.
//
// Each fills a container that the caller owns and that outlives the walk; none clears it, so
// walking several bodies accumulates. The type checker runs all three on every function.
#pragma once

#include <list>
#include <set>

#include "modeldoc/expression.h"
#include "modeldoc/statement_visitor.h"
#include "modeldoc/symbol.h"

namespace QORL {

/// Adds the symbols each expression may write (collectWrittenSymbols).
class CollectChangesVisitor : public ExpressionVisitor
{
public:
    explicit CollectChangesVisitor(std::set<symbol_t>& changes) : changes(changes) {}
    void visitExpression(expression_t expression) override;

    std::set<symbol_t>& changes;
};

/// Adds the symbols each expression reads (collectReadSymbols, without the random marker).
class CollectDependenciesVisitor : public ExpressionVisitor
{
public:
    explicit CollectDependenciesVisitor(std::set<symbol_t>& depends) : depends(depends) {}
    void visitExpression(expression_t expression) override;

    std::set<symbol_t>& depends;
};

/// Appends each visited expression that is dynamic or has a dynamic sub-expression, once per
/// visit, in the order found.
class CollectDynamicExpressions : public ExpressionVisitor
{
public:
    explicit CollectDynamicExpressions(std::list<expression_t>& expressions) : expressions(expressions) {}
    void visitExpression(expression_t expression) override;

    std::list<expression_t>& expressions;
};

}  // namespace QORL
