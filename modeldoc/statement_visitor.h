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
    virtual std::int32_t visitEmptyStatement(EmptyStatement* statement) = 0;
    virtual std::int32_t visitExprStatement(ExprStatement* statement) = 0;
    virtual std::int32_t visitAssertStatement(AssertStatement* statement) = 0;
    virtual std::int32_t visitForStatement(ForStatement* statement) = 0;
    virtual std::int32_t visitIterationStatement(IterationStatement* statement) = 0;
    virtual std::int32_t visitWhileStatement(WhileStatement* statement) = 0;
    virtual std::int32_t visitDoWhileStatement(DoWhileStatement* statement) = 0;
    /// Also receives ExternalBlockStatement; tell them apart by the dynamic type.
    virtual std::int32_t visitBlockStatement(BlockStatement* statement) = 0;
    virtual std::int32_t visitSwitchStatement(SwitchStatement* statement) = 0;
    virtual std::int32_t visitCaseStatement(CaseStatement* statement) = 0;
    virtual std::int32_t visitDefaultStatement(DefaultStatement* statement) = 0;
    virtual std::int32_t visitIfStatement(IfStatement* statement) = 0;
    virtual std::int32_t visitBreakStatement(BreakStatement* statement) = 0;
    virtual std::int32_t visitContinueStatement(ContinueStatement* statement) = 0;
    virtual std::int32_t visitReturnStatement(ReturnStatement* statement) = 0;
};

class AbstractStatementVisitor : public StatementVisitor
{
public:
    /// Leaf statements: the result of visitStatement.
    std::int32_t visitEmptyStatement(EmptyStatement* statement) override;
    std::int32_t visitExprStatement(ExprStatement* statement) override;
    std::int32_t visitAssertStatement(AssertStatement* statement) override;
    /// Loops: the result of the body (0 for an iteration loop without body yet).
    std::int32_t visitForStatement(ForStatement* statement) override;
    std::int32_t visitIterationStatement(IterationStatement* statement) override;
    std::int32_t visitWhileStatement(WhileStatement* statement) override;
    std::int32_t visitDoWhileStatement(DoWhileStatement* statement) override;
    /// Every statement in order; the result of the last one, 0 for an empty block.
    std::int32_t visitBlockStatement(BlockStatement* statement) override;
    /// Switch, case and default: visitBlockStatement, called virtually.
    std::int32_t visitSwitchStatement(SwitchStatement* statement) override;
    std::int32_t visitCaseStatement(CaseStatement* statement) override;
    std::int32_t visitDefaultStatement(DefaultStatement* statement) override;
    /// Both branches; the else branch's result when there is one, else the then branch's.
    std::int32_t visitIfStatement(IfStatement* statement) override;
    std::int32_t visitBreakStatement(BreakStatement* statement) override;
    std::int32_t visitContinueStatement(ContinueStatement* statement) override;
    std::int32_t visitReturnStatement(ReturnStatement* statement) override;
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
