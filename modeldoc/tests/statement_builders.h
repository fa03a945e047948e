// Shorthands for building statement trees in the tests.
#pragma once

#include <memory>
#include <utility>

#include "modeldoc/statement.h"
#include "modeldoc/tests/tree_builders.h"

namespace modeldoc_test {

// Like the other builders, this takes its parts by value and moves them into the node. A
// statement_ptr argument must itself be moved in or be a temporary.
inline statement_ptr exprStmt(expression_t e)
{
    return std::make_unique<ExprStatement>(std::move(e));
}

// Called without an argument, it passes an empty expression, which means a return without a value.
inline statement_ptr ret(expression_t e = expression_t())
{
    return std::make_unique<ReturnStatement>(std::move(e));
}

inline statement_ptr empty()
{
    return std::make_unique<EmptyStatement>();
}

/// A block over a new root frame holding the given statements in order.
template <class... S>
std::unique_ptr<BlockStatement> block(S&&... statements)
{
    auto b = std::make_unique<BlockStatement>(frame_t::createFrame());
    (b->push(std::forward<S>(statements)), ...);
    return b;
}

// A null elseStatement means no else branch at all, which is different from empty(), an else
// branch that does nothing.
inline statement_ptr ifStmt(expression_t cond, statement_ptr thenStatement, statement_ptr elseStatement = nullptr)
{
    return std::make_unique<IfStatement>(std::move(cond), std::move(thenStatement), std::move(elseStatement));
}

inline statement_ptr whileStmt(expression_t cond, statement_ptr body)
{
    return std::make_unique<WhileStatement>(std::move(cond), std::move(body));
}

// The arguments follow source order, so the body comes before the condition, the reverse of
// whileStmt.
inline statement_ptr doWhile(statement_ptr body, expression_t cond)
{
    return std::make_unique<DoWhileStatement>(std::move(body), std::move(cond));
}

// Pass {} for an absent init, cond or step.
inline statement_ptr forStmt(expression_t init, expression_t cond, expression_t step, statement_ptr body)
{
    return std::make_unique<ForStatement>(std::move(init), std::move(cond), std::move(step), std::move(body));
}

}  // namespace modeldoc_test
