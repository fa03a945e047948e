// The statements of function bodies: the abstract `Statement` and its sixteen classes.
//
// A function record owns its body, a BlockStatement; every compound statement owns the
// statements nested in it (std::unique_ptr fields and constructor arguments). Each class has
// three operations: `accept` (double dispatch to a statement visitor, statement_visitor.h),
// `returns` (control can never fall off the end) and `toString` (model text at an
// indentation, statement_text.cpp). Fields are public: the builders, the checkers and the
// compiler read and write them directly.
//
// Destroying a statement deletes everything nested in it on an explicit work list, so bodies
// nested tens of thousands of levels deep do not exhaust the call stack.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modeldoc/declarations.h"
#include "modeldoc/expression.h"
#include "modeldoc/frame.h"
#include "modeldoc/symbol.h"

// The statement classes with a visit operation of their own, one X(Class) each, in groups that
// share the walk's default (statement_visitor.h); ExternalBlockStatement is visited as the
// block it is. accept and the visitors' operations are generated from these lists.
#define TOLMAR_LEAF_STATEMENTS(X) \
    X(EmptyStatement)             \
    X(ExprStatement)              \
    X(AssertStatement)            \
    X(BreakStatement)             \
    X(ContinueStatement)          \
    X(ReturnStatement)
#define TOLMAR_LOOP_STATEMENTS(X) \
    X(ForStatement)               \
    X(IterationStatement)         \
    X(WhileStatement)             \
    X(DoWhileStatement)
// Statements that are blocks with something in front (a switch's or a case's condition).
#define TOLMAR_BLOCK_LIKE_STATEMENTS(X) \
    X(SwitchStatement)                  \
    X(CaseStatement)                    \
    X(DefaultStatement)
#define TOLMAR_STATEMENT_CLASSES(X) \
    TOLMAR_LEAF_STATEMENTS(X) TOLMAR_LOOP_STATEMENTS(X) X(BlockStatement) TOLMAR_BLOCK_LIKE_STATEMENTS(X) X(IfStatement)

namespace QORL {

class StatementVisitor;

class Statement
{
public:
    virtual ~Statement() = default;
    /// Calls the visit operation of the statement's class and returns its result.
    virtual std::int32_t accept(StatementVisitor* visitor) = 0;
    /// Whether every path through the statement ends in a return.
    virtual bool returns() const { return false; }
    /// The statement's model text; indent is the prefix of tabs of its lines.
    virtual std::string toString(const std::string& indent) const = 0;

protected:
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
};

using statement_ptr = std::unique_ptr<Statement>;

class EmptyStatement : public Statement
{
public:
    EmptyStatement() = default;
    std::int32_t accept(StatementVisitor* visitor) override;
    std::string toString(const std::string& indent) const override;
};

class ExprStatement : public Statement
{
public:
    explicit ExprStatement(expression_t expr) : expr(std::move(expr)) {}
    std::int32_t accept(StatementVisitor* visitor) override;
    std::string toString(const std::string& indent) const override;

    expression_t expr;  ///< evaluated for its effect
};

class AssertStatement : public Statement
{
public:
    explicit AssertStatement(expression_t expr) : expr(std::move(expr)) {}
    std::int32_t accept(StatementVisitor* visitor) override;
    std::string toString(const std::string& indent) const override;

    expression_t expr;  ///< the asserted condition
};

class ForStatement : public Statement
{
public:
    ForStatement(expression_t init, expression_t cond, expression_t step, statement_ptr body)
        : init(std::move(init)), cond(std::move(cond)), step(std::move(step)), body(std::move(body))
    {
    }
    ~ForStatement() override;
    std::int32_t accept(StatementVisitor* visitor) override;
    std::string toString(const std::string& indent) const override;

    expression_t init;  ///< any of the three may be empty
    expression_t cond;
    expression_t step;
    statement_ptr body;
};

/// A for loop running a variable over every value of a type: for (i : T).
class IterationStatement : public Statement
{
public:
    /// The builder passes no body and sets it when the loop ends.
    IterationStatement(frame_t frame, symbol_t symbol, statement_ptr body = nullptr)
        : frame(std::move(frame)), symbol(std::move(symbol)), body(std::move(body))
    {
    }
    ~IterationStatement() override;
    std::int32_t accept(StatementVisitor* visitor) override;
    std::string toString(const std::string& indent) const override;

    frame_t frame;    ///< the loop's scope, holding the loop variable
    symbol_t symbol;  ///< the loop variable; its type is the iterated type made constant
    statement_ptr body;
};

class WhileStatement : public Statement
{
public:
    WhileStatement(expression_t cond, statement_ptr body) : cond(std::move(cond)), body(std::move(body)) {}
    ~WhileStatement() override;
    std::int32_t accept(StatementVisitor* visitor) override;
    std::string toString(const std::string& indent) const override;

    expression_t cond;
    statement_ptr body;
};

class DoWhileStatement : public Statement
{
public:
    DoWhileStatement(statement_ptr body, expression_t cond) : body(std::move(body)), cond(std::move(cond)) {}
    ~DoWhileStatement() override;
    std::int32_t accept(StatementVisitor* visitor) override;
    /// The body runs at least once, so the loop returns when its body does.
    bool returns() const override;
    std::string toString(const std::string& indent) const override;

    statement_ptr body;
    expression_t cond;
};

/// A block: statements in source order and the block's scope. As a declarations block (the
/// second base) it stays empty: local variables live in the function record and in the frame
/// that declares them. The field `frame` hides the declarations block's own, unused frame.
class BlockStatement : public Statement, public declarations_t
{
public:
    using iterator = std::vector<statement_ptr>::iterator;
    using const_iterator = std::vector<statement_ptr>::const_iterator;

    explicit BlockStatement(frame_t frame) : frame(std::move(frame)) {}
    ~BlockStatement() override;
    std::int32_t accept(StatementVisitor* visitor) override;
    /// False for an empty block, else the answer of the last statement.
    bool returns() const override;
    /// The declarations of the block's scope (type definitions and local variables), then its
    /// statements, all at the indent; no braces (the statement holding the block writes them).
    std::string toString(const std::string& indent) const override;

    /// Appends a statement; the block takes ownership.
    void push(statement_ptr statement);
    /// Removes the last statement and hands it to the caller; the block must not be empty.
    statement_ptr pop();
    /// The last statement, still owned by the block; the block must not be empty.
    Statement* back() const;
    iterator begin() noexcept { return statements.begin(); }
    iterator end() noexcept { return statements.end(); }
    const_iterator begin() const noexcept { return statements.begin(); }
    const_iterator end() const noexcept { return statements.end(); }

    std::vector<statement_ptr> statements;
    frame_t frame;

    /// The block rule of the text: each statement at the same indent, then a line feed. A
    /// nested block that declares names is written in braces, so that its declarations stay
    /// in its own scope.
    std::string statementsText(const std::string& indent) const;
};

/// The body of a function imported from an external library: no statements, the address of
/// the library function and whether it returns a value.
class ExternalBlockStatement : public BlockStatement
{
public:
    ExternalBlockStatement(frame_t frame, void* functionAddress, bool returnsValue)
        : BlockStatement(std::move(frame)), functionAddress(functionAddress), returnsValue(returnsValue)
    {
    }
    bool returns() const override { return returnsValue; }

    void* functionAddress;  ///< null when the symbol was not found in the library
    bool returnsValue;      ///< the declared result type is not void
};

class SwitchStatement : public BlockStatement
{
public:
    SwitchStatement(frame_t frame, expression_t cond) : BlockStatement(std::move(frame)), cond(std::move(cond)) {}
    std::int32_t accept(StatementVisitor* visitor) override;
    /// A switch does not take the block's rule: false, whatever its last statement.
    bool returns() const override { return false; }
    std::string toString(const std::string& indent) const override;

    expression_t cond;  ///< the switch value
};

class CaseStatement : public BlockStatement
{
public:
    CaseStatement(frame_t frame, expression_t cond) : BlockStatement(std::move(frame)), cond(std::move(cond)) {}
    std::int32_t accept(StatementVisitor* visitor) override;
    bool returns() const override { return false; }
    std::string toString(const std::string& indent) const override;

    expression_t cond;  ///< the case label
};

class DefaultStatement : public BlockStatement
{
public:
    explicit DefaultStatement(frame_t frame) : BlockStatement(std::move(frame)) {}
    std::int32_t accept(StatementVisitor* visitor) override;
    bool returns() const override { return false; }
};

class IfStatement : public Statement
{
public:
    IfStatement(expression_t cond, statement_ptr thenStatement, statement_ptr elseStatement = nullptr)
        : cond(std::move(cond)), thenStatement(std::move(thenStatement)), elseStatement(std::move(elseStatement))
    {
    }
    ~IfStatement() override;
    std::int32_t accept(StatementVisitor* visitor) override;
    /// True when both branches return; the else branch is not asked when the then branch does
    /// not return.
    bool returns() const override;
    std::string toString(const std::string& indent) const override;

    expression_t cond;
    statement_ptr thenStatement;
    statement_ptr elseStatement;  ///< null when there is no else branch
};

class BreakStatement : public Statement
{
public:
    BreakStatement() = default;
    std::int32_t accept(StatementVisitor* visitor) override;
    std::string toString(const std::string& indent) const override;
};

class ContinueStatement : public Statement
{
public:
    ContinueStatement() = default;
    std::int32_t accept(StatementVisitor* visitor) override;
    std::string toString(const std::string& indent) const override;
};

class ReturnStatement : public Statement
{
public:
    /// An empty expression for a return without value.
    explicit ReturnStatement(expression_t expr = expression_t()) : expr(std::move(expr)) {}
    std::int32_t accept(StatementVisitor* visitor) override;
    bool returns() const override { return true; }
    std::string toString(const std::string& indent) const override;

    expression_t expr;
};

}  // namespace QORL
