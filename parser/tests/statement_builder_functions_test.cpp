// Function and statement building: function records, returns, recursion, scopes, the statement
// trees of loops, conditionals and blocks, and recovery after syntax errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/tests/document_builder_helpers.h"
#include "parser/tests/expression_builder_fixture.h"

namespace QORL::testing {
namespace {

// Turns a statement into the class a test expects. A null pointer fails the cast just like a wrong
// class, so a missing statement ends the test with an exception instead of a crash. The reference
// points into the statement tree and is valid only while the document lives.
template <class T>
T& as(Statement* statement)
{
    auto* typed = dynamic_cast<T*>(statement);
    if (typed == nullptr) throw std::logic_error("unexpected statement class");
    return *typed;
}

// A source text with the exact messages expected for it, in order; an empty list stands for a
// clean build.
struct FunctionErrorCase
{
    const char* text;
    Texts errors;
};

class FunctionErrors : public ::testing::TestWithParam<FunctionErrorCase>
{};

// Besides the messages, this checks what the builder holds afterwards, because state left over
// from one function would affect whatever is built next.
TEST_P(FunctionErrors, ReportsExactTexts)
{
    BuiltDocument built;
    built.fragment(GetParam().text);
    EXPECT_EQ(built.errors(), GetParam().errors) << GetParam().text;
    // Whatever was reported, the builder is back outside any function.
    EXPECT_EQ(built.builder->currentFun, nullptr);
    EXPECT_TRUE(built.builder->blocks.empty());
    // The one remaining frame is the global scope.
    EXPECT_EQ(built.builder->frames.size(), 1u);
    // A syntax error may strand the operands read before it; a reported error strands nothing.
    if (built.errors().empty() || built.errors().front().rfind("$syntax_error", 0) != 0) {
        EXPECT_EQ(built.builder->exprStack().size(), 0u);
    }
}

// The return rows show what counts as returning: an if needs both branches to return, a nested
// block counts through its contents, and a while body does not count even if it returns. A call to
// the function itself is recursion, while calling an earlier function twice is fine. A local may
// reuse the name of its function. Names from an inner block or a ranged for are unknown after it.
// The last row gives a single message, so parsing picks up again at the statement after the error.
INSTANTIATE_TEST_SUITE_P(
    Table, FunctionErrors,
    ::testing::Values(
        FunctionErrorCase{"int f() { }", {"$Return_statement_expected"}}, FunctionErrorCase{"void f() { }", {}},
        FunctionErrorCase{"int f(int x) { if (x) return 1; }", {"$Return_statement_expected"}},
        FunctionErrorCase{"int f(int x) { if (x) return 1; else return 2; }", {}},
        FunctionErrorCase{"int f(int x) { while (x) return 1; }", {"$Return_statement_expected"}},
        FunctionErrorCase{"int f(int x) { { return x; } }", {}},
        FunctionErrorCase{"void f() { return 1; }", {"$return_with_a_value_in_function_returning_void"}},
        FunctionErrorCase{"int f() { return; }", {"$return_with_no_value_in_function_returning_non-void"}},
        FunctionErrorCase{"int f(int x) { return f(x - 1); }", {"$Recursion_is_not_allowed"}},
        FunctionErrorCase{"int g(int x) { return x; } int f(int x) { return g(x) + g(1); }", {}},
        FunctionErrorCase{"void f() { } void f() { }", {"$Duplicate_definition_of f"}},
        FunctionErrorCase{"int f; void f() { }", {"$Duplicate_definition_of f"}},
        FunctionErrorCase{"void f() { int f; f = 1; }", {}},
        FunctionErrorCase{"void f(int x) { int y = x; { int z = y; } z = 1; }", {"$Unknown_identifier: z"}},
        FunctionErrorCase{"void f() { for (i : int[0,3]) { } i = 1; }", {"$Unknown_identifier: i"}},
        FunctionErrorCase{"void f(int x) { x = ; x = 2; }", {"$syntax_error: $unexpected ';'"}}));

TEST(Functions, RecordHoldsTypeBodyAndLocals)
{
    BuiltDocument built;
    built.fragment("int f(int x, bool &b) { int y = x; const int k = 2; return y + k; }");
    ASSERT_TRUE(built.errors().empty());
    const function_t& f = built.function("f");
    EXPECT_EQ(f.uid.getType().getKind(), FUNCTION);
    // Three children are the return type and two parameters, which is why the parameter labels
    // start at index 1.
    EXPECT_EQ(f.uid.getType().getSize(), 3u);
    EXPECT_EQ(f.uid.getType().getLabel(1), "x");
    EXPECT_EQ(f.uid.getType().getLabel(2), "b");
    // The parameters x and b are not listed here; only y and k are local variables.
    ASSERT_EQ(f.variables.size(), 2u);
    EXPECT_EQ(f.variables.front().uid.getName(), "y");
    EXPECT_EQ(f.variables.front().init.toString(), "x");
    // Parameters and top-level locals share the body's scope.
    ASSERT_TRUE(f.body);
    const frame_t scope = f.body->frame;
    ASSERT_EQ(scope.getSize(), 4u);
    EXPECT_EQ(scope[0].getName(), "x");
    EXPECT_EQ(scope[1].getName(), "b");
    EXPECT_EQ(scope[2].getName(), "y");
    EXPECT_EQ(scope[3].getName(), "k");
    // Declarations leave no statement in the body. The initialiser of y is kept with the variable
    // instead.
    EXPECT_EQ(bodyTexts(f), (Texts{"return y + k;"}));
}

// The message does not stop the second function from being recorded with its own body. Note the
// difference from a duplicate typedef, where the first definition stays in force.
TEST(Functions, DuplicatesAreBothRecorded)
{
    BuiltDocument built;
    built.fragment("void f() { } int f() { return 1; }");
    EXPECT_EQ(built.errors(), Texts{"$Duplicate_definition_of f"});
    EXPECT_EQ(built.document.globals.functions.size(), 2u);
    // The later declaration is the one the name resolves to.
    EXPECT_EQ(bodyTexts(built.function("f")), (Texts{"return 1;"}));
}

// Both returns contradict the return type of their function, yet each statement is kept as
// written: the first with its expression, the second with an empty one.
TEST(Functions, ValueReturnedFromVoidFunctionIsKept)
{
    BuiltDocument built;
    built.fragment("void f() { return 1; } int g() { return; }");
    const auto& r1 = as<ReturnStatement>(built.function("f").body->back());
    EXPECT_EQ(r1.expr.toString(), "1");
    const auto& r2 = as<ReturnStatement>(built.function("g").body->back());
    EXPECT_TRUE(r2.expr.empty());
}

TEST(Functions, InnerScopesEndWithTheirBlock)
{
    BuiltDocument built;
    // The inner x hides the parameter without being a duplicate, and y is assigned from inside the
    // block to show which x is read there.
    built.fragment("int f(int x) { int y = x; { int x = 1; y = x; } return x; }");
    ASSERT_TRUE(built.errors().empty());
    const function_t& f = built.function("f");
    // Parameters enter the body's frame before the locals, so index 0 is x.
    const symbol_t parameter = f.body->frame[0];
    auto& inner = as<BlockStatement>(f.body->statements[0].get());
    ASSERT_EQ(inner.frame.getSize(), 1u);
    const symbol_t innerX = inner.frame[0];
    // Both symbols are named x, so comparing symbols is what tells them apart; the names would be
    // equal.
    EXPECT_NE(innerX, parameter);
    // y = x inside the block reads the inner x, return x after it the parameter.
    EXPECT_EQ(as<ExprStatement>(inner.back()).expr[1].getSymbol(), innerX);
    EXPECT_EQ(as<ReturnStatement>(f.body->back()).expr.getSymbol(), parameter);
}

TEST(Statements, BlocksNestTheirStatements)
{
    BuiltDocument built;
    built.fragment("void a() { } void b() { } void f() { { a(); b(); } ; }");
    ASSERT_TRUE(built.errors().empty());
    const function_t& f = built.function("f");
    // The block counts as one statement and the lone semicolon after it as another.
    ASSERT_EQ(f.body->statements.size(), 2u);
    auto& block = as<BlockStatement>(f.body->statements[0].get());
    ASSERT_EQ(block.statements.size(), 2u);
    EXPECT_EQ(as<ExprStatement>(block.statements[0].get()).expr.toString(), "a()");
    EXPECT_EQ(as<ExprStatement>(block.statements[1].get()).expr.toString(), "b()");
    // The result is not needed: the call throws unless the second statement is an EmptyStatement.
    as<EmptyStatement>(f.body->statements[1].get());
}

TEST(Statements, LoopsTakeTheirPartsInOrder)
{
    BuiltDocument built;
    // Every loop uses different expressions, so one stored in the wrong slot or attached to the
    // wrong loop shows up in the texts below.
    built.fragment(R"(int a[4];
void f() {
  int i; int n;
  for (i = 0; i < 4; i++) n++;
  while (n > 0) n--;
  do { n++; } while (n < 3);
  for (k : int[0,3]) a[k] = 0;
  assert(n == 3);
})");
    ASSERT_TRUE(built.errors().empty()) << built.errors().front();
    const function_t& f = built.function("f");
    // Four loops and the assert; the declarations of i and n add no statements.
    ASSERT_EQ(f.body->statements.size(), 5u);

    auto& counted = as<ForStatement>(f.body->statements[0].get());
    EXPECT_EQ(counted.init.toString(), "i = 0");
    EXPECT_EQ(counted.cond.toString(), "i < 4");
    EXPECT_EQ(counted.step.toString(), "i++");
    EXPECT_EQ(as<ExprStatement>(counted.body.get()).expr.toString(), "n++");

    auto& loop = as<WhileStatement>(f.body->statements[1].get());
    EXPECT_EQ(loop.cond.toString(), "n > 0");
    EXPECT_EQ(as<ExprStatement>(loop.body.get()).expr.toString(), "n--");

    auto& doLoop = as<DoWhileStatement>(f.body->statements[2].get());
    EXPECT_EQ(doLoop.cond.toString(), "n < 3");
    // Braces make the body a BlockStatement, while the unbraced bodies above are the expression
    // statement itself.
    EXPECT_EQ(as<BlockStatement>(doLoop.body.get()).statements.size(), 1u);

    auto& ranged = as<IterationStatement>(f.body->statements[3].get());
    EXPECT_EQ(ranged.symbol.getName(), "k");
    // The source says plain int[0,3], so the CONSTANT around it is added by the builder for the
    // loop variable.
    EXPECT_EQ(typeTree(ranged.symbol.getType()), "CONSTANT(RANGE(INT, 0, 3))");
    ASSERT_EQ(ranged.frame.getSize(), 1u);
    EXPECT_EQ(ranged.frame[0], ranged.symbol);
    // An index of -1 means the name is absent. k lives in the loop's own frame and not among the
    // locals of f.
    EXPECT_EQ(f.body->frame.getIndexOf("k"), -1);
    ASSERT_TRUE(ranged.body);
    EXPECT_EQ(as<ExprStatement>(ranged.body.get()).expr.toString(), "a[k] = 0");

    EXPECT_EQ(as<AssertStatement>(f.body->statements[4].get()).expr.toString(), "n == 3");
}

// The const sits below the label of the typedef, so the builder has to look through the label to
// notice it. Otherwise the type would gain a second CONSTANT on the outside.
TEST(Statements, ConstantIterationTypeIsNotWrappedTwice)
{
    BuiltDocument built;
    built.fragment("typedef const int[0,2] Rng; void f() { for (k : Rng) { } }");
    ASSERT_TRUE(built.errors().empty()) << built.errors().front();
    auto& ranged = as<IterationStatement>(built.function("f").body->statements[0].get());
    EXPECT_EQ(typeTree(ranged.symbol.getType()), "LABEL<Rng>(CONSTANT(RANGE(INT, 0, 2)))");
}

TEST(Statements, IfWithAndWithoutElse)
{
    BuiltDocument built;
    built.fragment("void f(int c) { int x; if (c) x = 1; else x = 2; if (c > 1) x = 3; }");
    ASSERT_TRUE(built.errors().empty());
    const function_t& f = built.function("f");
    ASSERT_EQ(f.body->statements.size(), 2u);
    auto& both = as<IfStatement>(f.body->statements[0].get());
    EXPECT_EQ(both.cond.toString(), "c");
    EXPECT_EQ(as<ExprStatement>(both.thenStatement.get()).expr.toString(), "x = 1");
    EXPECT_EQ(as<ExprStatement>(both.elseStatement.get()).expr.toString(), "x = 2");
    auto& single = as<IfStatement>(f.body->statements[1].get());
    EXPECT_EQ(single.cond.toString(), "c > 1");
    // An if without an else has a null pointer here, not an empty statement.
    EXPECT_EQ(single.elseStatement, nullptr);
}

// The else goes to if (b), the nearest one. The whole construct is then a single statement of f,
// and the outer if has no else.
TEST(Statements, DanglingElseBindsToTheInnerIf)
{
    BuiltDocument built;
    built.fragment("void f(int a, int b) { int x; if (a) if (b) x = 1; else x = 2; }");
    ASSERT_TRUE(built.errors().empty());
    const function_t& f = built.function("f");
    ASSERT_EQ(f.body->statements.size(), 1u);
    auto& outer = as<IfStatement>(f.body->statements[0].get());
    EXPECT_EQ(outer.cond.toString(), "a");
    EXPECT_EQ(outer.elseStatement, nullptr);
    auto& inner = as<IfStatement>(outer.thenStatement.get());
    EXPECT_EQ(inner.cond.toString(), "b");
    ASSERT_NE(inner.elseStatement, nullptr);
    EXPECT_EQ(as<ExprStatement>(inner.elseStatement.get()).expr.toString(), "x = 2");
}

// The for statement has one slot for each of its three parts. With i < 2, a < 3 joined under a
// COMMA, the condition takes exactly one expression and the parts next to it stay in their own
// slots.
TEST(Statements, CommaConditionsArriveAsOneExpression)
{
    BuiltDocument built;
    built.fragment("void f(int a) { int i; for (i = 0, a = 1; i < 2, a < 3; i++, a++) ; }");
    ASSERT_TRUE(built.errors().empty());
    auto& counted = as<ForStatement>(built.function("f").body->statements[0].get());
    EXPECT_EQ(counted.init.getKind(), COMMA);
    EXPECT_EQ(counted.cond.getKind(), COMMA);
    EXPECT_EQ(counted.step.getKind(), COMMA);
}

// The language has no break statement, so the word is looked up as a variable. The unknown name is
// reported, and the expression statement is still added to the body.
TEST(Statements, BreakAndContinueAreIdentifiers)
{
    BuiltDocument built;
    built.fragment("void f() { break; }");
    EXPECT_EQ(built.errors(), Texts{"$Unknown_identifier: break"});
    as<ExprStatement>(built.function("f").body->statements[0].get());
}

// A condition that fails to parse leaves a placeholder false, so the if statement never takes an
// unrelated expression (or a missing one) as its condition.
TEST(SyntaxErrorRecovery, FailedIfConditionBecomesFalse)
{
    BuiltDocument built;
    built.fragment("void f(int x) { x = 1; if (x = ) x = 2; else x = 3; x = 4; }");
    ASSERT_EQ(built.errors().size(), 1u);
    const function_t& f = built.function("f");
    // The statements are x = 1, the if, and x = 4, so building carries on normally after the
    // failed condition.
    ASSERT_EQ(bodyTexts(f).size(), 3u);
    EXPECT_EQ(as<ExprStatement>(f.body->statements[0].get()).expr.toString(), "x = 1");
    auto& conditional = as<IfStatement>(f.body->statements[1].get());
    // The placeholder is the constant 0. Both branches still hang on this if, as the next checks
    // show.
    EXPECT_EQ(conditional.cond.getKind(), CONSTANT);
    EXPECT_EQ(conditional.cond.getValue(), 0);
    EXPECT_EQ(as<ExprStatement>(conditional.thenStatement.get()).expr.toString(), "x = 2");
    EXPECT_EQ(as<ExprStatement>(conditional.elseStatement.get()).expr.toString(), "x = 3");
}

TEST(SyntaxErrorRecovery, FailedIfConditionInsideAnotherIf)
{
    BuiltDocument built;
    built.fragment("void f(int x) { if (x > 0) if ( ; ) x = 2; }");
    ASSERT_FALSE(built.errors().empty());
    auto& outer = as<IfStatement>(built.function("f").body->statements[0].get());
    // The inner failure must not use up x > 0, which belongs to the outer if and was read before
    // the error.
    EXPECT_EQ(outer.cond.toString(), "x > 0");
    auto& inner = as<IfStatement>(outer.thenStatement.get());
    EXPECT_EQ(inner.cond.getValue(), 0);
    // The placeholder was taken by the inner if and x > 0 by the outer one, so no operand is left.
    EXPECT_EQ(built.builder->exprStack().size(), 0u);
}

// Blocks that a syntax error leaves open end with the function, and their scopes with it: a
// declaration after the function is global and resolves nothing of the function.
TEST(SyntaxErrorRecovery, OpenBlocksAndTheirScopesEndWithTheFunction)
{
    BuiltDocument built;
    // The builder is called directly, in the order the parser would use, because this makes it
    // possible to leave out the calls that close the blocks.
    TestDocumentBuilder& builder = *built.builder;
    built.fragment("int g;");
    builder.typeVoid();
    builder.declFuncBegin("f");
    builder.statementBlockBegin();
    builder.statementBlockBegin();
    // The four frames are the global scope, the scope of f and one for each open block.
    EXPECT_EQ(builder.frames.size(), 4u);
    builder.exprNar(1);
    // The statement goes into the innermost open block, not directly into the body of f.
    builder.exprStatement();
    // Neither block was ended, so this one call has to remove three frames and both blocks.
    builder.declFuncEnd();
    EXPECT_EQ(builder.frames.size(), 1u);
    EXPECT_EQ(builder.currentFun, nullptr);
    EXPECT_TRUE(builder.blocks.empty());
    // The body keeps what was built directly in it; the dropped blocks are gone.
    EXPECT_TRUE(built.function("f").body->statements.empty());
}

TEST(SyntaxErrorRecovery, AbandonedFunctionKeepsItsBodyAndLeavesNoScope)
{
    BuiltDocument built;
    TestDocumentBuilder& builder = *built.builder;
    builder.typeVoid();
    builder.declFuncBegin("f");
    builder.exprNar(1);
    // No block is open yet, so this statement lands directly in the body and has to survive the
    // abandonment.
    builder.exprStatement();
    builder.statementBlockBegin();
    // The end of f never came: the next function abandons it.
    builder.typeVoid();
    builder.declFuncBegin("g");
    // Starting g has already removed the scope of f and that of its open block. What remains is
    // the global scope and the scope of g.
    EXPECT_EQ(builder.frames.size(), 2u);
    builder.declFuncEnd();
    EXPECT_EQ(builder.frames.size(), 1u);
    EXPECT_EQ(bodyTexts(built.function("f")), (Texts{"1;"}));
    // A later variable is a global one, not a local of the abandoned function.
    built.fragment("int after;");
    // If f were still the current function, the new variable would be recorded among its locals.
    EXPECT_EQ(built.function("f").variables.size(), 0u);
    EXPECT_EQ(built.global("after").getType().getKind(), RANGE);
}

TEST(SyntaxErrorRecovery, TemplateBeginEndsAFunctionCutOffInAnEarlierText)
{
    BuiltDocument built;
    built.fragment("void f() { int y; y = 1;");  // the text ends inside the body
    EXPECT_FALSE(built.errors().empty());
    // The second text goes to the same builder, which still has f open from the first one.
    built.fragment("process P() { int z; state s; init s; }");
    const template_t& p = built.templ("P");
    // z must belong to the template. Without the cleanup it could have ended up next to y in the
    // unfinished f.
    ASSERT_EQ(p.variables.size(), 1u);
    EXPECT_EQ(p.variables.front().uid.getName(), "z");
    EXPECT_EQ(built.builder->frames.size(), 1u);
}

// Two ways of refusing are checked. exprStatement and ifThenElse need a place to put a statement
// and throw when there is none, while returnStatement records a message and goes on.
TEST(Statements, StatementSlotsOutsideAFunctionAreReported)
{
    BuiltDocument built;
    TestDocumentBuilder& builder = *built.builder;
    built.fragment("int g;");
    builder.exprNar(1);
    EXPECT_THROW(builder.exprStatement(), TypeException);
    // The throw comes before the operand is taken, so the 1 stays on the stack for the return
    // further down.
    EXPECT_EQ(builder.exprStack().size(), 1u);
    EXPECT_THROW(builder.ifThenElse(false), TypeException);
    builder.returnStatement(true);
    EXPECT_EQ(built.errors(), Texts{"$Cannot_return_outside_of_function_declaration"});
    // With true the return carries a value, and it takes the operand even though the statement is
    // refused.
    EXPECT_EQ(builder.exprStack().size(), 0u);
}

}  // namespace
}  // namespace QORL::testing
