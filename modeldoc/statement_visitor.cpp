// The walking defaults of AbstractStatementVisitor and the expression walk of
// ExpressionVisitor.
#include "modeldoc/statement_visitor.h"

#include "modeldoc/declarations.h"

namespace QORL {

namespace {

/// Accepts the visitor on a nested statement that may be missing (0 then).
std::int32_t acceptOn(const statement_ptr& statement, StatementVisitor* visitor)
{
    return statement ? statement->accept(visitor) : 0;
}

}  // namespace

// ---- AbstractStatementVisitor ----

std::int32_t AbstractStatementVisitor::visitStatement(Statement*)
{
    return 0;
}

std::int32_t AbstractStatementVisitor::visitEmptyStatement(EmptyStatement* s)
{
    return visitStatement(s);
}
std::int32_t AbstractStatementVisitor::visitExprStatement(ExprStatement* s)
{
    return visitStatement(s);
}
std::int32_t AbstractStatementVisitor::visitAssertStatement(AssertStatement* s)
{
    return visitStatement(s);
}
std::int32_t AbstractStatementVisitor::visitBreakStatement(BreakStatement* s)
{
    return visitStatement(s);
}
std::int32_t AbstractStatementVisitor::visitContinueStatement(ContinueStatement* s)
{
    return visitStatement(s);
}
std::int32_t AbstractStatementVisitor::visitReturnStatement(ReturnStatement* s)
{
    return visitStatement(s);
}

std::int32_t AbstractStatementVisitor::visitForStatement(ForStatement* s)
{
    return acceptOn(s->body, this);
}
std::int32_t AbstractStatementVisitor::visitIterationStatement(IterationStatement* s)
{
    return acceptOn(s->body, this);
}
std::int32_t AbstractStatementVisitor::visitWhileStatement(WhileStatement* s)
{
    return acceptOn(s->body, this);
}
std::int32_t AbstractStatementVisitor::visitDoWhileStatement(DoWhileStatement* s)
{
    return acceptOn(s->body, this);
}

std::int32_t AbstractStatementVisitor::visitBlockStatement(BlockStatement* s)
{
    std::int32_t result = 0;
    for (const statement_ptr& statement : s->statements) result = statement->accept(this);
    return result;
}

std::int32_t AbstractStatementVisitor::visitSwitchStatement(SwitchStatement* s)
{
    return visitBlockStatement(s);
}
std::int32_t AbstractStatementVisitor::visitCaseStatement(CaseStatement* s)
{
    return visitBlockStatement(s);
}
std::int32_t AbstractStatementVisitor::visitDefaultStatement(DefaultStatement* s)
{
    return visitBlockStatement(s);
}

std::int32_t AbstractStatementVisitor::visitIfStatement(IfStatement* s)
{
    std::int32_t result = acceptOn(s->thenStatement, this);
    if (s->elseStatement) result = s->elseStatement->accept(this);
    return result;
}

// ---- ExpressionVisitor ----

std::int32_t ExpressionVisitor::visitExprStatement(ExprStatement* s)
{
    visitExpression(s->expr);
    return 0;
}

std::int32_t ExpressionVisitor::visitAssertStatement(AssertStatement* s)
{
    visitExpression(s->expr);
    return 0;
}

std::int32_t ExpressionVisitor::visitReturnStatement(ReturnStatement* s)
{
    visitExpression(s->expr);
    return 0;
}

std::int32_t ExpressionVisitor::visitForStatement(ForStatement* s)
{
    visitExpression(s->init);
    visitExpression(s->cond);
    visitExpression(s->step);
    return acceptOn(s->body, this);
}

std::int32_t ExpressionVisitor::visitWhileStatement(WhileStatement* s)
{
    visitExpression(s->cond);
    return acceptOn(s->body, this);
}

std::int32_t ExpressionVisitor::visitDoWhileStatement(DoWhileStatement* s)
{
    visitExpression(s->cond);
    return acceptOn(s->body, this);
}

std::int32_t ExpressionVisitor::visitIfStatement(IfStatement* s)
{
    visitExpression(s->cond);
    acceptOn(s->thenStatement, this);
    acceptOn(s->elseStatement, this);
    return 0;
}

std::int32_t ExpressionVisitor::visitBlockStatement(BlockStatement* s)
{
    // In a block's frame only local variables carry a user pointer (their variable record);
    // parameters and type names carry none.
    if (!s->frame.empty()) {
        for (std::uint32_t i = 0; i < s->frame.getSize(); ++i) {
            void* user = s->frame[static_cast<std::int32_t>(i)].getData();
            if (user != nullptr) visitExpression(static_cast<variable_t*>(user)->init);
        }
    }
    for (const statement_ptr& statement : s->statements) statement->accept(this);
    return 0;
}

std::int32_t ExpressionVisitor::visitSwitchStatement(SwitchStatement* s)
{
    visitExpression(s->cond);
    return visitBlockStatement(s);
}

std::int32_t ExpressionVisitor::visitCaseStatement(CaseStatement* s)
{
    visitExpression(s->cond);
    return visitBlockStatement(s);
}

std::int32_t ExpressionVisitor::visitDefaultStatement(DefaultStatement* s)
{
    return visitBlockStatement(s);
}

}  // namespace QORL
