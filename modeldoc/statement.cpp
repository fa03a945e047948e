// Statements: dispatch to visitors, `returns`, the block operations and destruction.
//
// Destruction runs on a work list: a statement's nested statements are detached before it is
// deleted, and deleted in turn from the list, so no destructor recurses into another one. The
// list takes memory: when there is none left, a statement it cannot hold is deleted where it
// is (recursively), since a destructor must not throw.
#include "modeldoc/statement.h"

#include <cassert>
#include <new>
#include <utility>

#include "modeldoc/statement_visitor.h"

namespace QORL {

namespace {

using pending_t = std::vector<statement_ptr>;

/// Puts the statement on the work list, or deletes it now when the list has no room.
void putAside(pending_t& pending, statement_ptr& statement) noexcept
{
    try {
        pending.push_back(std::move(statement));
    } catch (const std::bad_alloc&) {
        statement.reset();
    }
}

/// Moves the statements nested directly in the visited statement onto the work list, so that
/// the one to delete first ends up last.
class NestedDetacher final : public StatementVisitor
{
public:
    explicit NestedDetacher(pending_t& pending) : pending(pending) {}

    std::int32_t visitEmptyStatement(EmptyStatement*) override { return 0; }
    std::int32_t visitExprStatement(ExprStatement*) override { return 0; }
    std::int32_t visitAssertStatement(AssertStatement*) override { return 0; }
    std::int32_t visitForStatement(ForStatement* s) override { return take(s->body); }
    std::int32_t visitIterationStatement(IterationStatement* s) override { return take(s->body); }
    std::int32_t visitWhileStatement(WhileStatement* s) override { return take(s->body); }
    std::int32_t visitDoWhileStatement(DoWhileStatement* s) override { return take(s->body); }
    std::int32_t visitBlockStatement(BlockStatement* s) override { return takeAll(*s); }
    std::int32_t visitSwitchStatement(SwitchStatement* s) override { return takeAll(*s); }
    std::int32_t visitCaseStatement(CaseStatement* s) override { return takeAll(*s); }
    std::int32_t visitDefaultStatement(DefaultStatement* s) override { return takeAll(*s); }
    std::int32_t visitIfStatement(IfStatement* s) override
    {
        take(s->thenStatement);  // the else branch goes first
        return take(s->elseStatement);
    }
    std::int32_t visitBreakStatement(BreakStatement*) override { return 0; }
    std::int32_t visitContinueStatement(ContinueStatement*) override { return 0; }
    std::int32_t visitReturnStatement(ReturnStatement*) override { return 0; }

private:
    std::int32_t take(statement_ptr& statement)
    {
        if (statement) putAside(pending, statement);
        return 0;
    }
    std::int32_t takeAll(BlockStatement& block)
    {
        for (auto it = block.statements.rbegin(); it != block.statements.rend(); ++it)
            take(*it);  // last first, so that the first statement is deleted first
        block.statements.clear();
        return 0;
    }

    pending_t& pending;
};

/// Deletes the statements of the work list and everything nested in them.
void deletePending(pending_t& pending)
{
    NestedDetacher detacher(pending);
    while (!pending.empty()) {
        statement_ptr next = std::move(pending.back());
        pending.pop_back();
        next->accept(&detacher);
        next.reset();  // nothing is nested in it any more
    }
}

void deleteNested(statement_ptr& statement)
{
    if (!statement) return;
    pending_t pending;
    putAside(pending, statement);
    deletePending(pending);
}

}  // namespace

// ---- Destruction ----

ForStatement::~ForStatement()
{
    deleteNested(body);
}

IterationStatement::~IterationStatement()
{
    deleteNested(body);
}

WhileStatement::~WhileStatement()
{
    deleteNested(body);
}

DoWhileStatement::~DoWhileStatement()
{
    deleteNested(body);
}

IfStatement::~IfStatement()
{
    pending_t pending;
    if (thenStatement) putAside(pending, thenStatement);
    if (elseStatement) putAside(pending, elseStatement);
    deletePending(pending);
}

BlockStatement::~BlockStatement()
{
    pending_t pending;
    try {
        pending.reserve(statements.size());
    } catch (const std::bad_alloc&) {
        // putAside deletes what the list cannot hold.
    }
    for (auto it = statements.rbegin(); it != statements.rend(); ++it) putAside(pending, *it);
    statements.clear();
    deletePending(pending);
}

// ---- Block operations ----

void BlockStatement::push(statement_ptr statement)
{
    statements.push_back(std::move(statement));
}

statement_ptr BlockStatement::pop()
{
    assert(!statements.empty());
    statement_ptr last = std::move(statements.back());
    statements.pop_back();
    return last;
}

Statement* BlockStatement::back() const
{
    assert(!statements.empty());
    return statements.back().get();
}

// ---- returns ----

bool DoWhileStatement::returns() const
{
    return body && body->returns();
}

bool BlockStatement::returns() const
{
    return !statements.empty() && statements.back()->returns();
}

bool IfStatement::returns() const
{
    return thenStatement && thenStatement->returns() && elseStatement && elseStatement->returns();
}

// ---- accept ----

#define TOLMAR_ACCEPT(Class)                              \
    std::int32_t Class::accept(StatementVisitor* visitor) \
    {                                                     \
        return visitor->visit##Class(this);               \
    }
TOLMAR_STATEMENT_CLASSES(TOLMAR_ACCEPT)
#undef TOLMAR_ACCEPT

}  // namespace QORL
