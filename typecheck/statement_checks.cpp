// The checks of the statements of function bodies, reached from the function check only.
//
// Every visit answers 0 or, for loops, what the body answered. Switch, case, default, break
// and continue keep the walk of AbstractStatementVisitor: a switch's blocks arrive here as
// blocks. Unlike global ones, local initialisers may read anything in scope.
#include "typecheck/messages.h"
#include "typecheck/type_checker.h"
#include "typecheck/type_predicates.h"

namespace QORL {

namespace {

/// Runs the visitor on a nested statement that may be absent (0 then).
std::int32_t walk(const statement_ptr& statement, StatementVisitor* visitor)
{
    return statement ? statement->accept(visitor) : 0;
}

}  // namespace

std::int32_t TypeChecker::visitExprStatement(ExprStatement* statement)
{
    checkAssignmentExpression(statement->expr);
    return 0;
}

std::int32_t TypeChecker::visitAssertStatement(AssertStatement* statement)
{
    const expression_t& e = statement->expr;
    if (checkExpression(e) && e.changesAnyVariable()) handleError(e, msg::Assertion_must_be_side_effect_free);
    return 0;
}

std::int32_t TypeChecker::visitForStatement(ForStatement* statement)
{
    checkAssignmentExpression(statement->init);
    // for (;;) has no condition: it loops until a break or return.
    if (!statement->cond.empty() && checkExpression(statement->cond)) checkCondition(statement->cond);
    checkAssignmentExpression(statement->step);
    return walk(statement->body, this);
}

std::int32_t TypeChecker::visitIterationStatement(IterationStatement* statement)
{
    type_t type = statement->symbol.getType();
    checkType(type, false, false);
    // The builder makes the loop variable constant with a wrapper of its own, at no place in
    // the text: a fault of the type is the written type's.
    const type_t written =
        type.getKind() == CONSTANT && type.getSize() > 0 && type.getPosition().isUnknown() ? type.get(0) : type;
    if (!type.is(SCALAR) && !type.is(INT))
        handleError(written, msg::Scalar_set_or_integer_expected);
    else if (!type.is(RANGE))
        handleError(written, msg::Range_expected);
    return walk(statement->body, this);
}

std::int32_t TypeChecker::visitWhileStatement(WhileStatement* statement)
{
    if (checkExpression(statement->cond)) checkCondition(statement->cond);
    return walk(statement->body, this);
}

std::int32_t TypeChecker::visitDoWhileStatement(DoWhileStatement* statement)
{
    if (checkExpression(statement->cond)) checkCondition(statement->cond);
    return walk(statement->body, this);
}

std::int32_t TypeChecker::visitBlockStatement(BlockStatement* statement)
{
    if (!statement->frame.empty()) {
        for (const symbol_t& symbol : statement->frame) {
            type_t type = symbol.getType();
            checkType(type, false, false);
            // Local variables carry their record; parameters and type names carry none.
            if (symbol.getData() == nullptr || type.getKind() == TYPEDEF || type.is(FUNCTION)) continue;
            variable_t& variable = *static_cast<variable_t*>(symbol.getData());
            if (variable.init.empty() || !checkExpression(variable.init)) continue;
            if (variable.init.changesAnyVariable())
                handleError(variable.init, msg::Initialiser_must_be_side_effect_free);
            else
                variable.init = matchInitialiser(type, variable.init);
        }
    }
    for (const statement_ptr& nested : statement->statements) walk(nested, this);
    return 0;
}

std::int32_t TypeChecker::visitIfStatement(IfStatement* statement)
{
    if (checkExpression(statement->cond)) checkCondition(statement->cond);
    walk(statement->thenStatement, this);
    walk(statement->elseStatement, this);
    return 0;
}

std::int32_t TypeChecker::visitReturnStatement(ReturnStatement* statement)
{
    const expression_t& e = statement->expr;
    if (e.empty()) return 0;
    // The value is matched against the return type even when it was rejected: an unusable
    // value does not fit either.
    checkExpression(e);
    if (currentFunction != nullptr) checkArgument(currentFunction->uid.getType()[0], e);
    return 0;
}

}  // namespace QORL
