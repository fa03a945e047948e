// Statement visitors: the bare interface, defaults that walk the tree, and the walk that hands
// every expression of a body to one operation.
//
// `StatementVisitor` has one visit operation per statement class (an external function's body
// arrives as a block). `AbstractStatementVisitor` walks into nested statements by calling
// `accept` on them, so overrides in a subclass take effect at every level; the leaf statements
// share the fallback `visitStatement`. `ExpressionVisitor` replaces the walk so that every
// expression, in statement order and empty ones included, reaches `visitExpression`.
// Walks recurse on the call stack, one frame per nesting level.
#pragma once

#include <cstdint>

#include "modeldoc/expression.h"
#include "modeldoc/statement.h"

namespace QORL {

class StatementVisitor
{
public:
    virtual ~StatementVisitor() = default;
    // visitBlockStatement also receives ExternalBlockStatement; tell them apart by the dynamic
    // type.
#define TOLMAR_VISIT(Class) virtual std::int32_t visit##Class(Class* statement) = 0;
    TOLMAR_STATEMENT_CLASSES(TOLMAR_VISIT)
#undef TOLMAR_VISIT
};

// The walk's defaults, by the groups of statement.h:
// - leaf statements: the result of visitStatement;
// - loops: the result of the body (0 for an iteration loop without body yet);
// - a block: every statement in order; the result of the last one, 0 for an empty block;
// - switch, case and default: visitBlockStatement, called virtually;
// - if: both branches; the else branch's result when there is one, else the then branch's.
class AbstractStatementVisitor : public StatementVisitor
{
public:
#define TOLMAR_VISIT(Class) std::int32_t visit##Class(Class* statement) override;
    TOLMAR_STATEMENT_CLASSES(TOLMAR_VISIT)
#undef TOLMAR_VISIT
    /// The common fallback of the leaf statements: 0.
    virtual std::int32_t visitStatement(Statement* statement);
};

class ExpressionVisitor : public AbstractStatementVisitor
{
public:
    std::int32_t visitExprStatement(ExprStatement* statement) override;
    std::int32_t visitAssertStatement(AssertStatement* statement) override;
    /// Init, condition and step, then the body.
    std::int32_t visitForStatement(ForStatement* statement) override;
    std::int32_t visitWhileStatement(WhileStatement* statement) override;
    /// The condition first, then the body.
    std::int32_t visitDoWhileStatement(DoWhileStatement* statement) override;
    /// The initialisers of the block's local variables (frame order), then each statement.
    std::int32_t visitBlockStatement(BlockStatement* statement) override;
    std::int32_t visitSwitchStatement(SwitchStatement* statement) override;
    std::int32_t visitCaseStatement(CaseStatement* statement) override;
    std::int32_t visitDefaultStatement(DefaultStatement* statement) override;
    std::int32_t visitIfStatement(IfStatement* statement) override;
    std::int32_t visitReturnStatement(ReturnStatement* statement) override;

    /// Receives every expression of the walk, empty handles included.
    virtual void visitExpression(expression_t expression) = 0;
};

}  // namespace QORL
