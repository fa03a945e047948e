// Statements: `returns`, construction, block operations and ownership of nested statements.
#include "modeldoc/statement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "modeldoc/tests/statement_builders.h"

using namespace modeldoc_test;

namespace {

/// An empty statement that records its destruction.
class CountedStatement : public EmptyStatement
{
public:
    CountedStatement(std::vector<int>& log, int id) : log(log), id(id) {}
    ~CountedStatement() override { log.push_back(id); }

private:
    // Refers to the test's own vector, which must outlive the statement because the destructor
    // appends to it.
    std::vector<int>& log;
    int id;
};

statement_ptr counted(std::vector<int>& log, int id)
{
    return std::make_unique<CountedStatement>(log, id);
}

}  // namespace

TEST(StatementReturns, FollowsEachClassRule)
{
    struct case_t
    {
        const char* what;
        // The owning pointer makes the struct move-only, so the table is filled with push_back; a
        // braced initialiser list would have to copy its elements.
        statement_ptr statement;
        bool returns;
    };
    std::vector<case_t> cases;
    cases.push_back({"empty block", block(), false});
    // Only the last statement decides for a block. Here it is a return, so the answer is true; in
    // the next case an expression follows the return, so the answer is false.
    cases.push_back({"block ending in return after a loop", block(whileStmt(num(1), ret()), ret(num(1))), true});
    cases.push_back({"block with a return before its last statement", block(ret(), exprStmt(num(1))), false});
    cases.push_back({"return", ret(), true});
    // An if returns only when it has an else and both branches return. Without an else, a false
    // condition falls through to the next statement.
    cases.push_back({"if without else", ifStmt(num(1), ret()), false});
    cases.push_back({"if with both branches returning", ifStmt(num(1), ret(), ret()), true});
    cases.push_back({"if whose else does not return", ifStmt(num(1), ret(), empty()), false});
    cases.push_back({"if whose then does not return", ifStmt(num(1), empty(), ret()), false});
    // A do-while runs its body at least once and so takes the body's answer. A while or for may
    // run it zero times and answers false, even when the condition is the constant 1 or is absent.
    cases.push_back({"do-while ending in return", doWhile(block(exprStmt(num(1)), ret()), num(1)), true});
    cases.push_back({"while with the same body", whileStmt(num(1), block(exprStmt(num(1)), ret())), false});
    cases.push_back({"for with a returning body", forStmt({}, {}, {}, block(ret())), false});
    cases.push_back({"empty statement", empty(), false});
    cases.push_back({"expression", exprStmt(num(1)), false});
    cases.push_back({"assert", std::make_unique<AssertStatement>(num(1)), false});
    cases.push_back({"break", std::make_unique<BreakStatement>(), false});
    cases.push_back({"continue", std::make_unique<ContinueStatement>(), false});
    auto iteration = std::make_unique<IterationStatement>(frame_t::createFrame(), symbol_t(), block(ret()));
    cases.push_back({"iteration with a returning body", std::move(iteration), false});
    for (auto& cs : cases) EXPECT_EQ(cs.statement->returns(), cs.returns) << cs.what;
}

TEST(StatementReturns, SwitchCaseAndDefaultDoNotTakeTheBlockRule)
{
    // Each of the three gets a return as its only statement, which would make a plain block answer
    // true.
    SwitchStatement sw(frame_t::createFrame(), num(1));
    CaseStatement cs(frame_t::createFrame(), num(2));
    DefaultStatement df(frame_t::createFrame());
    sw.push(ret());
    cs.push(ret());
    df.push(ret());
    EXPECT_FALSE(sw.returns());
    EXPECT_FALSE(cs.returns());
    EXPECT_FALSE(df.returns());
}

TEST(StatementReturns, ExternalBodyAnswersItsFlag)
{
    // The answer is the third constructor argument alone; the null function address plays no part
    // in it.
    EXPECT_TRUE(ExternalBlockStatement(frame_t::createFrame(), nullptr, true).returns());
    EXPECT_FALSE(ExternalBlockStatement(frame_t::createFrame(), nullptr, false).returns());
}

TEST(Statement, ConstructorsTakeTheirParts)
{
    scope_t s;
    symbol_t i = s.declare("i");
    frame_t loopFrame = frame_t::createFrame();
    // Without a third argument the body is null, so code that handles an iteration must allow for
    // one that has no body yet.
    IterationStatement iteration(loopFrame, i);
    EXPECT_TRUE(iteration.frame == loopFrame);
    EXPECT_TRUE(iteration.symbol == i);
    EXPECT_EQ(iteration.body, nullptr);
    iteration.body = block();  // the builder fills the body in when the loop ends
    EXPECT_NE(iteration.body, nullptr);

    expression_t c = num(1);
    auto body = block();
    // Taken before the move, since body is null afterwards. The equal address shows that the loop
    // owns this very node and not a copy.
    Statement* bodyAddress = body.get();
    DoWhileStatement loop(std::move(body), c);
    EXPECT_EQ(loop.body.get(), bodyAddress);
    EXPECT_TRUE(loop.cond == c);

    ReturnStatement bare;
    EXPECT_TRUE(bare.expr.empty());

    // The address of any object will do, because it is only stored and compared here, never
    // called.
    int marker = 0;
    ExternalBlockStatement external(frame_t::createFrame(), &marker, true);
    EXPECT_EQ(external.functionAddress, &marker);
    EXPECT_TRUE(external.statements.empty());
    EXPECT_TRUE(external.declarations_t::frame.empty());  // the declarations part stays empty
}

TEST(BlockStatement, PushPopBackAndIteration)
{
    auto b = block();
    statement_ptr first = exprStmt(num(1));
    statement_ptr second = exprStmt(num(2));
    // Raw addresses are kept for the comparisons, as first and second are null once they have been
    // pushed.
    Statement* a1 = first.get();
    Statement* a2 = second.get();
    b->push(std::move(first));
    b->push(std::move(second));
    EXPECT_EQ(b->back(), a2);
    std::vector<Statement*> order;
    for (const statement_ptr& st : *b) order.push_back(st.get());
    EXPECT_EQ(order, (std::vector<Statement*>{a1, a2}));
    // pop hands ownership to the caller, so the node at a2 stays alive in popped after it has left
    // the block.
    statement_ptr popped = b->pop();
    EXPECT_EQ(popped.get(), a2);
    EXPECT_EQ(b->back(), a1);
    EXPECT_EQ(b->statements.size(), 1u);
}

TEST(StatementOwnership, DeletingABodyDeletesEveryNestedStatementOnce)
{
    // Declared outside the inner scope because the destructors write to it while that scope is
    // being left.
    std::vector<int> log;
    {
        // Ids run in source order: 2 is in the then branch of the if, 3 and 4 are in its else
        // branch, and 5 to 8 are loop bodies.
        auto body = block(
            counted(log, 1), ifStmt(num(1), block(counted(log, 2)), block(counted(log, 3), counted(log, 4))),
            whileStmt(num(1), counted(log, 5)), doWhile(counted(log, 6), num(0)), forStmt({}, {}, {}, counted(log, 7)),
            std::make_unique<IterationStatement>(frame_t::createFrame(), symbol_t(), counted(log, 8)), counted(log, 9));
        function_t f;
        // The function is now the sole owner. The log is still empty after this, so the handover
        // itself destroyed nothing.
        f.body.reset(body.release());
        EXPECT_TRUE(log.empty());
    }
    // Sorting takes the order out of the check: a missing id would be a leaked statement, a
    // repeated one a second destruction.
    std::vector<int> sorted = log;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // A block deletes its statements first to last, an if its else branch before its then.
    EXPECT_EQ(log.front(), 1);
    EXPECT_EQ(log.back(), 9);
    // Gives the place of an id in the destruction order. The log starts 1, 3, 4, 2, so at(3) is 1,
    // at(4) is 2 and at(2) is 3.
    auto at = [&](int id) { return std::find(log.begin(), log.end(), id) - log.begin(); };
    EXPECT_LT(at(3), at(2));
    EXPECT_LT(at(3), at(4));
}

TEST(StatementOwnership, PoppedStatementsLeaveTheBlock)
{
    std::vector<int> log;
    statement_ptr kept;
    {
        auto b = block(counted(log, 1), counted(log, 2));
        kept = b->pop();
    }
    // Leaving the scope deletes only statement 1. Statement 2 now belongs to kept and lives until
    // the reset below.
    EXPECT_EQ(log, (std::vector<int>{1}));
    kept.reset();
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
}
