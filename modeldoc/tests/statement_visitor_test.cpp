// Statement visitors: dispatch, the walking defaults and the expression walk.
#include "modeldoc/statement_visitor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "modeldoc/tests/statement_builders.h"

using namespace modeldoc_test;

namespace {

/// Returns a fixed result for each leaf; expression statements return their constant.
class LeafResults : public AbstractStatementVisitor
{
public:
    // Not owned, and dangling once the visited tree is gone. Several tests visit temporary trees,
    // so after the walk only the number of entries is usable there.
    std::vector<Statement*> seen;
    std::int32_t visitStatement(Statement* s) override
    {
        seen.push_back(s);
        // getValue is meant for constants here, so the tests using this visitor build their
        // expression statements from num(). Other leaves give 0, which makes them easy to tell
        // from the nonzero constants.
        if (auto* e = dynamic_cast<ExprStatement*>(s)) return e->expr.getValue();
        return 0;
    }
};

/// Names every dispatched operation.
class DispatchLog : public StatementVisitor
{
public:
    std::vector<std::string> log;
    std::int32_t note(const char* name)
    {
        log.push_back(name);
        // The size after appending is the 1-based number of this visit, so each call returns a
        // different result and a lost or swapped return value shows up.
        return static_cast<std::int32_t>(log.size());
    }
    // None of these overrides walks into children. A for with an empty statement as its body
    // therefore logs "for" alone, and the log has one entry for each accept call.
    std::int32_t visitEmptyStatement(EmptyStatement*) override { return note("empty"); }
    std::int32_t visitExprStatement(ExprStatement*) override { return note("expr"); }
    std::int32_t visitAssertStatement(AssertStatement*) override { return note("assert"); }
    std::int32_t visitForStatement(ForStatement*) override { return note("for"); }
    std::int32_t visitIterationStatement(IterationStatement*) override { return note("iteration"); }
    std::int32_t visitWhileStatement(WhileStatement*) override { return note("while"); }
    std::int32_t visitDoWhileStatement(DoWhileStatement*) override { return note("dowhile"); }
    std::int32_t visitBlockStatement(BlockStatement*) override { return note("block"); }
    std::int32_t visitSwitchStatement(SwitchStatement*) override { return note("switch"); }
    std::int32_t visitCaseStatement(CaseStatement*) override { return note("case"); }
    std::int32_t visitDefaultStatement(DefaultStatement*) override { return note("default"); }
    std::int32_t visitIfStatement(IfStatement*) override { return note("if"); }
    std::int32_t visitBreakStatement(BreakStatement*) override { return note("break"); }
    std::int32_t visitContinueStatement(ContinueStatement*) override { return note("continue"); }
    std::int32_t visitReturnStatement(ReturnStatement*) override { return note("return"); }
};

/// Counts block visits, switch, case and default included.
class BlockCounter : public AbstractStatementVisitor
{
public:
    int blocks = 0;
    // Only this operation is overridden; switch, case and default are counted because the base
    // class routes them through it.
    std::int32_t visitBlockStatement(BlockStatement* s) override
    {
        ++blocks;
        // The base call continues the walk into the block's statements. Without it, nested blocks
        // would never be reached and the count would stay at 1.
        return AbstractStatementVisitor::visitBlockStatement(s);
    }
};

/// Records the text of every expression handed to visitExpression ("<empty>" for none).
class ExpressionLog : public ExpressionVisitor
{
public:
    std::vector<std::string> log;
    // An empty expression gets a text of its own, so that an absent part still shows up in the log
    // at its place.
    void visitExpression(expression_t e) override { log.push_back(e.empty() ? "<empty>" : e.toString()); }
};

}  // namespace

TEST(StatementVisitor, EachClassDispatchesToItsOwnOperation)
{
    std::vector<statement_ptr> statements;
    statements.push_back(empty());
    statements.push_back(exprStmt(num(1)));
    statements.push_back(std::make_unique<AssertStatement>(num(1)));
    statements.push_back(forStmt({}, {}, {}, empty()));
    statements.push_back(std::make_unique<IterationStatement>(frame_t::createFrame(), symbol_t(), empty()));
    statements.push_back(whileStmt(num(1), empty()));
    statements.push_back(doWhile(empty(), num(1)));
    statements.push_back(block());
    // The external block has no operation of its own and arrives as a block, which is why "block"
    // stands twice in a row in the expected log.
    statements.push_back(std::make_unique<ExternalBlockStatement>(frame_t::createFrame(), nullptr, false));
    statements.push_back(std::make_unique<SwitchStatement>(frame_t::createFrame(), num(1)));
    statements.push_back(std::make_unique<CaseStatement>(frame_t::createFrame(), num(1)));
    statements.push_back(std::make_unique<DefaultStatement>(frame_t::createFrame()));
    statements.push_back(ifStmt(num(1), empty()));
    statements.push_back(std::make_unique<BreakStatement>());
    statements.push_back(std::make_unique<ContinueStatement>());
    statements.push_back(ret());
    // One visitor serves all statements, as the expected results count on from 1. The order of the
    // pushes above must match the order of the names below.
    DispatchLog visitor;
    for (std::size_t i = 0; i < statements.size(); ++i)
        EXPECT_EQ(statements[i]->accept(&visitor), static_cast<std::int32_t>(i + 1));  // the visit's result
    EXPECT_EQ(visitor.log,
              (std::vector<std::string>{"empty", "expr", "assert", "for", "iteration", "while", "dowhile", "block",
                                        "block", "switch", "case", "default", "if", "break", "continue", "return"}));
}

TEST(AbstractStatementVisitor, BlockReturnsTheLastResult)
{
    LeafResults v;
    // With no statements there is no last result, and the block gives 0.
    EXPECT_EQ(block()->accept(&v), 0);
    EXPECT_EQ(block(exprStmt(num(9)), exprStmt(num(5)))->accept(&v), 5);
    // The last result counts even when it is 0: the 5 from the first statement is not kept.
    EXPECT_EQ(block(exprStmt(num(5)), empty())->accept(&v), 0);
}

TEST(AbstractStatementVisitor, IfReturnsTheElseResultWhenThereIsOne)
{
    LeafResults v;
    // The walk does not evaluate the condition, which is 0 in both calls. With an else the result
    // is 4 from the else branch; without one it is 3 from the then branch, although the condition
    // is false.
    EXPECT_EQ(ifStmt(num(0), exprStmt(num(3)), exprStmt(num(4)))->accept(&v), 4);
    EXPECT_EQ(ifStmt(num(0), exprStmt(num(3)))->accept(&v), 3);
    // The visitor is shared by both calls: two leaves from the first and one from the second.
    EXPECT_EQ(v.seen.size(), 3u);  // both branches were walked
}

TEST(AbstractStatementVisitor, LoopsReturnTheirBodyResult)
{
    // Each loop below has a different constant in its body, so a result left over from an earlier
    // call could not pass.
    LeafResults v;
    EXPECT_EQ(whileStmt(num(1), exprStmt(num(7)))->accept(&v), 7);
    EXPECT_EQ(doWhile(exprStmt(num(8)), num(1))->accept(&v), 8);
    EXPECT_EQ(forStmt({}, {}, {}, exprStmt(num(6)))->accept(&v), 6);
    EXPECT_EQ(IterationStatement(frame_t::createFrame(), symbol_t(), exprStmt(num(2))).accept(&v), 2);
    EXPECT_EQ(IterationStatement(frame_t::createFrame(), symbol_t()).accept(&v), 0);  // no body yet
}

TEST(AbstractStatementVisitor, VisitStatementSeesEveryLeafAtAnyDepth)
{
    // The switch is built apart from the body because its case and default are pushed as
    // statements of their own, each holding one leaf.
    auto sw = std::make_unique<SwitchStatement>(frame_t::createFrame(), num(1));
    auto cs = std::make_unique<CaseStatement>(frame_t::createFrame(), num(1));
    cs->push(std::make_unique<BreakStatement>());
    auto df = std::make_unique<DefaultStatement>(frame_t::createFrame());
    df->push(std::make_unique<ContinueStatement>());
    sw->push(std::move(cs));
    sw->push(std::move(df));
    auto body = block(empty(), exprStmt(num(1)), std::make_unique<AssertStatement>(num(1)),
                      ifStmt(num(1), block(whileStmt(num(1), ret()))), std::move(sw));
    LeafResults v;
    body->accept(&v);
    // The leaves are the empty statement, the expression, the assert, the return inside the while,
    // the break and the continue. The if, the while and the blocks are walked through but not
    // passed to visitStatement.
    EXPECT_EQ(v.seen.size(), 6u);
    // A second visitor walks the same tree, which is possible because accept leaves the tree with
    // its owner.
    BlockCounter counter;
    body->accept(&counter);
    EXPECT_EQ(counter.blocks, 5);  // the body, the then block, switch, case and default
}

TEST(ExpressionVisitor, VisitsExpressionsInStatementOrder)
{
    scope_t s;
    expression_t x = id(s.declare("x"));
    // The constants number the expressions in source order, so any place where the log departs
    // from 1 to 9 shows a visiting order that differs from the source.
    auto body = block(forStmt({}, {}, {}, exprStmt(num(1))), doWhile(exprStmt(num(2)), num(3)),
                      whileStmt(num(4), exprStmt(num(5))), ifStmt(num(6), exprStmt(num(7)), exprStmt(num(8))),
                      std::make_unique<AssertStatement>(num(9)), ret(), ret(x));
    ExpressionLog v;
    // The walk reports through visitExpression, not through its result, which is 0 here.
    EXPECT_EQ(body->accept(&v), 0);
    // The for gives three empty entries for init, condition and step before its body, 1. The
    // do-while gives its condition, 3, before its body, 2, although the body is written first. The
    // return without a value still hands over an empty expression.
    EXPECT_EQ(v.log, (std::vector<std::string>{"<empty>", "<empty>", "<empty>", "1", "3", "2", "4", "5", "6", "7", "8",
                                               "9", "<empty>", "x"}));
}

TEST(ExpressionVisitor, BlockVisitsLocalInitialisersFirst)
{
    function_t f;
    frame_t frame = frame_t::createFrame();
    frame.addSymbol("p", prim(INT), position_t());  // a parameter: no record, not visited
    variable_t& a = f.variables.emplace_back();
    // The symbol carries the address of its record as user data, and the visitor gets from the
    // frame to the initialiser that way. The record must therefore stay in place while the frame
    // is in use, also when further variables are appended.
    a.uid = frame.addSymbol("a", prim(INT), position_t(), &a);
    a.init = num(10);
    variable_t& b = f.variables.emplace_back();
    b.uid = frame.addSymbol("b", prim(INT), position_t(), &b);  // no initialiser
    BlockStatement body(frame);
    body.push(exprStmt(num(1)));
    ExpressionLog v;
    body.accept(&v);
    // p adds nothing, a gives 10, and b has a record with an empty initialiser and is still
    // visited. Only then does the block's own statement give 1.
    EXPECT_EQ(v.log, (std::vector<std::string>{"10", "<empty>", "1"}));
}

TEST(ExpressionVisitor, SwitchAndCaseVisitTheirValueThenTheirStatements)
{
    // No frame here declares a local, so only the switch and case values and the statements can
    // appear in the log.
    SwitchStatement sw(frame_t::createFrame(), num(1));
    auto cs = std::make_unique<CaseStatement>(frame_t::createFrame(), num(2));
    cs->push(exprStmt(num(3)));
    sw.push(std::move(cs));
    auto df = std::make_unique<DefaultStatement>(frame_t::createFrame());
    df->push(exprStmt(num(4)));
    sw.push(std::move(df));
    ExpressionLog v;
    sw.accept(&v);
    // The switch value 1 comes first, then the case value 2 ahead of its statement 3. A default
    // has no value, so it adds only its statement, 4.
    EXPECT_EQ(v.log, (std::vector<std::string>{"1", "2", "3", "4"}));
}
