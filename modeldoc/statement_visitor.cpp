// The walking defaults of AbstractStatementVisitor and the expression walk of
// ExpressionVisitor.
#include "modeldoc/statement_visitor.h"

#include "modeldoc/declarations.h"

namespace QORL {

namespace {

/// Accepts the visitor on a nested statement that may be missing (0 then).
std::int32_t acceptOn(const statement_ptr& statement, StatementVisitor* visitor)
{
    // Only single nested statements such as loop bodies and branches come through here; entries of
    // a block's list are called directly and must not be null.
    return statement ? statement->accept(visitor) : 0;
}

}  // namespace

// ---- AbstractStatementVisitor ----

std::int32_t AbstractStatementVisitor::visitStatement(Statement*)
{
    return 0;
}

// The defaults of the groups of statement.h; Class's operation returns result, an expression
// of `statement`.
#define TOLMAR_DEFAULT_VISIT(Class, result)                               \
    std::int32_t AbstractStatementVisitor::visit##Class(Class* statement) \
    {                                                                     \
        return result;                                                    \
    }
#define TOLMAR_LEAF_DEFAULT(Class) TOLMAR_DEFAULT_VISIT(Class, visitStatement(statement))
#define TOLMAR_LOOP_DEFAULT(Class) TOLMAR_DEFAULT_VISIT(Class, acceptOn(statement->body, this))
// Passes the statement on as a BlockStatement, so a class listed in this group has to derive from
// it.
#define TOLMAR_BLOCK_LIKE_DEFAULT(Class) TOLMAR_DEFAULT_VISIT(Class, visitBlockStatement(statement))
// The three groups must not overlap or contain the block and if classes defined by hand below, or
// a visit function would be defined twice.
TOLMAR_LEAF_STATEMENTS(TOLMAR_LEAF_DEFAULT)
TOLMAR_LOOP_STATEMENTS(TOLMAR_LOOP_DEFAULT)
TOLMAR_BLOCK_LIKE_STATEMENTS(TOLMAR_BLOCK_LIKE_DEFAULT)
#undef TOLMAR_LEAF_DEFAULT
#undef TOLMAR_LOOP_DEFAULT
#undef TOLMAR_BLOCK_LIKE_DEFAULT
#undef TOLMAR_DEFAULT_VISIT

std::int32_t AbstractStatementVisitor::visitBlockStatement(BlockStatement* s)
{
    std::int32_t result = 0;
    // Each result overwrites the one before: statements returning 3 and then 0 make the block
    // return 0.
    for (const statement_ptr& statement : s->statements) result = statement->accept(this);
    return result;
}

std::int32_t AbstractStatementVisitor::visitIfStatement(IfStatement* s)
{
    std::int32_t result = acceptOn(s->thenStatement, this);
    // With then returning 5 and else returning 0 the result is 0; without an else branch the 5
    // stands.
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
    // The handle is passed on untested, so an implementation of visitExpression has to cope with
    // an empty one.
    visitExpression(s->expr);
    return 0;
}

std::int32_t ExpressionVisitor::visitForStatement(ForStatement* s)
{
    visitExpression(s->init);
    visitExpression(s->cond);
    // The step is handed over before the body, although at run time it follows it.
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
    // Unlike the inherited walk, both branch results are dropped: a then branch returning 5 still
    // gives 0 here.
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
            // The cast is unchecked and relies on the rule above: another kind of record in a
            // block's frame would be misread as a variable.
            if (user != nullptr) visitExpression(static_cast<variable_t*>(user)->init);
        }
    }
    // Reached after all initialisers, so an expression statement written before a declaration is
    // still visited after that declaration's initialiser.
    for (const statement_ptr& statement : s->statements) statement->accept(this);
    return 0;
}

std::int32_t ExpressionVisitor::visitSwitchStatement(SwitchStatement* s)
{
    visitExpression(s->cond);
    // The call is virtual, so a subclass that overrides visitBlockStatement also receives switch
    // bodies, after their condition.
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
