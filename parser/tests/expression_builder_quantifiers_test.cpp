// ExpressionBuilder's bounded quantifiers, dynamic quantifiers and dynamic-process expressions:
// the nodes, the scopes they open and close, and their errors.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modeldoc/template.h"
#include "parser/tests/expression_builder_fixture.h"

namespace QORL::testing {
namespace {

// Checks the nodes built by quantifiers over ranges and over dynamic templates, and above all that
// each scope opened for a variable is closed again. Most tests parse a text and compare tree,
// errors and leftover scopes through expectCases. Others compare symbols, because a quantified
// variable and a global of the same name print alike. Two tests replay builder events by hand,
// which lets them try bodies and unmatched ends directly. The fixture supplies one defined dynamic
// template, D, and one that is only declared, Later.
class ExpressionBuilderQuantifiers : public ExpressionBuilderTest
{
protected:
    void SetUp() override
    {
        // Must stay the first global: the shadowing and syntax error tests take frame[0] to be
        // this i.
        declareInt("i");
        declare("a", type_t::createArray(type_t::createPrimitive(INT),
                                         type_t::createRange(type_t::createPrimitive(INT),
                                                             expression_t::createConstant(0, {}),
                                                             expression_t::createConstant(3, {}))));
        d = document.addDynamicTemplate("D", frame_t::createFrame(), position_t());
        // Set by hand because no template body is parsed here. Later is left without it and so
        // gives the "referenced before used" error.
        d->isDefined = true;
        document.addVariable(*d, type_t::createPrimitive(INT), "x", expression_t(), position_t());
        undefined = document.addDynamicTemplate("Later", frame_t::createFrame(), position_t());
        // A plain global that serves as the body of the MITL quantifiers.
        declareInt("y");
    }

    // Also: the builder is back in the global frame with nothing left over.
    void expectCases(const std::vector<BuiltCase>& cases)
    {
        for (const BuiltCase& c : cases) {
            expectBuilt(c);
            // One frame means only the global one is open; a quantifier that failed to close would
            // leave a second.
            EXPECT_EQ(builder->frames.size(), 1u) << c.text;
            EXPECT_TRUE(builder->dynamicFrames.empty()) << c.text;
            EXPECT_TRUE(builder->typeFragments.empty()) << c.text;
        }
    }

    template_t* d = nullptr;
    template_t* undefined = nullptr;
};

TEST_F(ExpressionBuilderQuantifiers, BoundedQuantifiers)
{
    // A variable that is neither an integer nor a scalar is reported, but the node is still built
    // and its body still resolves the variable. In the nested case the inner quantifier takes the
    // whole of i + j as its body.
    expectCases({
        {"forall (i : int[0,3]) a[i] > 0", "FORALL(i, GT(ARRAY(a, i), 0))", ""},
        {"exists (j : int[0,2]) a[j] < 5", "EXISTS(j, LT(ARRAY(a, j), 5))", ""},
        {"sum (i : int[0,2]) i", "SUM(i, i)", ""},
        {"forall (i : int[0,1]) forall (j : int[0,1]) i + j", "FORALL(i, FORALL(j, PLUS(i, j)))", ""},
        {"forall (b : bool) b", "FORALL(b, b)", "$Quantifier_must_range_over_integer_or_scalar_set"},
        {"forall (c : clock) c", "FORALL(c, c)", "$Quantifier_must_range_over_integer_or_scalar_set"},
    });
}

TEST_F(ExpressionBuilderQuantifiers, TheVariableShadowsAGlobalOnlyInsideTheBody)
{
    const symbol_t global = document.globals.frame[0];
    ASSERT_EQ(parse("(sum (i : int[0,2]) i) + i"), 0);
    // The top node is the addition: [0] is the sum and [1] the i that follows its closing
    // parenthesis.
    const expression_t sum = builder->exprStack().get(0)[0];
    const expression_t after = builder->exprStack().get(0)[1];
    ASSERT_EQ(sum.getKind(), SUM);
    // Both symbols print as "i", so the trees could not show this difference.
    EXPECT_FALSE(sum[0].getSymbol() == global);
    EXPECT_TRUE(sum[1].getSymbol() == sum[0].getSymbol());  // the body's i is the variable
    EXPECT_TRUE(after.getSymbol() == global);
}

TEST_F(ExpressionBuilderQuantifiers, TheVariableIsConstantOnce)
{
    ASSERT_EQ(parse("forall (k : int[0,3]) k"), 0);
    const type_t type = builder->exprStack().get(0)[0].getType();
    // The variable receives a const prefix although the text has none, while the FORALL node
    // itself carries no type.
    EXPECT_EQ(typeTree(type), "CONSTANT(RANGE(INT, 0, 3))");
    EXPECT_TRUE(builder->exprStack().get(0).getType().empty());

    ASSERT_EQ(parse("forall (k : const int[0,3]) k"), 0);
    // A type that is already const is not wrapped a second time.
    EXPECT_EQ(typeTree(builder->exprStack().get(0)[0].getType()), "CONSTANT(RANGE(INT, 0, 3))");
}

TEST_F(ExpressionBuilderQuantifiers, DynamicQuantifiers)
{
    // In the nested case both variables are visible in the inner body, and each member access
    // names the variable it belongs to.
    expectCases({
        {"exists (p : D) (p.x == 1)", "EXISTS_DYNAMIC(p, D, EQ(PROCESS_VAR_MEMBER(x, p), 1))", ""},
        {"forall (p : D) (p.x > 0)", "FORALL_DYNAMIC(p, D, GT(PROCESS_VAR_MEMBER(x, p), 0))", ""},
        {"sum (p : D) (p.x)", "SUM_DYNAMIC(p, D, PROCESS_VAR_MEMBER(x, p))", ""},
        {"forall (p : D) (exists (q : D) (p.x == q.x))",
         "FORALL_DYNAMIC(p, D, EXISTS_DYNAMIC(q, D, EQ(PROCESS_VAR_MEMBER(x, p), PROCESS_VAR_MEMBER(x, q))))", ""},
    });
}

TEST_F(ExpressionBuilderQuantifiers, SumOverATemplateTakesTheMemberIntoItsBody)
{
    // Without parentheses the body ends after the member, so p.x + 1 adds 1 to the finished sum
    // instead of to each summand.
    expectCases({
        {"sum (p : D) p.x", "SUM_DYNAMIC(p, D, PROCESS_VAR_MEMBER(x, p))", ""},
        {"sum (p : D) p.x + 1", "PLUS(SUM_DYNAMIC(p, D, PROCESS_VAR_MEMBER(x, p)), 1)", ""},
        {"2 * sum (p : D) p.x", "MULT(2, SUM_DYNAMIC(p, D, PROCESS_VAR_MEMBER(x, p)))", ""},
    });
}

TEST_F(ExpressionBuilderQuantifiers, ForeachOverATemplateUpdatesEveryProcess)
{
    // Here the body reaches past the member and takes in the whole assignment, unlike a sum
    // without parentheses.
    ASSERT_EQ(parseQueries("E<> foreach (p : D) p.x = 0"), 0);
    EXPECT_EQ(errorTexts(document), "");
    ASSERT_EQ(builder->properties.size(), 1u);
    EXPECT_EQ(tree(builder->properties[0]), "EF(FOREACH_DYNAMIC(p, D, ASSIGN(PROCESS_VAR_MEMBER(x, p), 0)))");
    // Operand [0] of EF is the foreach node; it is typed as an integer.
    EXPECT_EQ(builder->properties[0][0].getType().getKind(), INT);
}

TEST_F(ExpressionBuilderQuantifiers, ASyntaxErrorInTheBodyClosesTheScope)
{
    // One builder parses several texts, as for the labels of a model: a quantifier cut off by a
    // syntax error must not leave its variable visible to the texts after it.
    TestExpressionBuilder b(document);
    const symbol_t global = document.globals.frame[0];
    ASSERT_EQ(global.getName(), "i");
    // The texts break off at different points: after an operator, inside a parenthesis, before any
    // body and around a member access, for both range and template quantifiers.
    for (const char* broken : {"forall (i : int[0,3]) a[i] +", "sum (i : int[0,3]) (i", "exists (i : int[0,3]) )",
                               "forall (i : D) (i.x > )", "sum (i : D) i. + 1"}) {
        document.errors.clear();
        // A syntax error returns -1, unlike an unknown name, which is reported while the parse
        // still returns 0.
        EXPECT_EQ(parseModelFragment(broken, &b, true, FragmentKind::Expression, ""), -1) << broken;
        EXPECT_NE(errorTexts(document).find("$syntax_error"), std::string::npos) << broken;
        EXPECT_EQ(b.frames.size(), 1u) << broken;
        EXPECT_TRUE(b.dynamicFrames.empty()) << broken;

        // A broken text may leave operands behind. They are dropped so that the size check below
        // counts only the new expression.
        b.exprStack().clear();
        ASSERT_EQ(parseModelFragment("i", &b, true, FragmentKind::Expression, ""), 0) << broken;
        ASSERT_EQ(b.exprStack().size(), 1u) << broken;
        // Were the quantifier's scope still open, i would resolve to its variable and not to the
        // global.
        EXPECT_TRUE(b.exprStack().get(0).getSymbol() == global) << broken;
        b.exprStack().clear();
    }
}

TEST_F(ExpressionBuilderQuantifiers, DynamicQuantifierTypes)
{
    struct TypeCase
    {
        const char* text;
        kind_t type;
    };
    // exists and forall are boolean whatever their body carries, while a sum takes over the type
    // of p.x.
    for (const TypeCase& c : std::vector<TypeCase>{{"exists (p : D) (p.x == 1)", BOOL},
                                                   {"forall (p : D) (true)", BOOL},
                                                   {"sum (p : D) (p.x)", INT},
                                                   {"sum (p : D) p.x", INT}}) {
        ASSERT_EQ(parse(c.text), 0) << c.text;
        const expression_t node = builder->exprStack().get(0);
        EXPECT_EQ(node.getType().getKind(), c.type) << c.text;
        EXPECT_EQ(node[0].getType().getKind(), PROCESSVAR) << c.text;
    }
    // A sum has its body's type as the body carries it: none for a comparison.
    ASSERT_EQ(parse("sum (p : D) (p.x > 1)"), 0);
    EXPECT_TRUE(builder->exprStack().get(0).getType().empty());
}

TEST_F(ExpressionBuilderQuantifiers, AfterADynamicQuantifierItsVariableIsUnknownAgain)
{
    // Outside the quantifier p is unknown and is replaced by the constant false. The dot then
    // meets that constant, which explains the second message about "false".
    ASSERT_EQ(parse("(exists (p : D) (p.x == 1)) && p.x == 1"), 0);
    EXPECT_EQ(errorTexts(document), "$Unknown_identifier: p | false $is_not_a_structure");
    EXPECT_EQ(builder->frames.size(), 1u);
}

TEST_F(ExpressionBuilderQuantifiers, DynamicQuantifierErrorsKeepTheScopeOpen)
{
    // The node is built in all three cases. An unknown name gives two messages and false as the
    // template operand; a template not yet defined and a global that is no template keep their own
    // names there. In the last case p.x fails because p is tied to no template, and the body falls
    // back to p alone.
    expectCases({
        // The body still resolves p as a process variable; its members are unknown.
        {"forall (p : Q) (p == p)", "FORALL_DYNAMIC(p, false, EQ(p, p))",
         "$Unknown_identifier: Q | Unknown dynamic template Q"},
        {"forall (p : Later) (p == p)", "FORALL_DYNAMIC(p, Later, EQ(p, p))", "Template referenced before used"},
        {"forall (p : i) (p.x)", "FORALL_DYNAMIC(p, i, p)", "Unknown dynamic template i | $Unknown_identifier: p"},
    });
}

TEST_F(ExpressionBuilderQuantifiers, MitlBodiesOfDynamicQuantifiers)
{
    TestExpressionBuilder b(document);
    b.addSourcePosition(1, 0, 1, "");
    // Replays the events of one quantifier: the template's name is pushed first, since it becomes
    // the second operand, then come begin, body and end. The builder is shared by all four calls,
    // so the check of the frames at the end covers each of them.
    const auto quantify = [&b](bool forall, bool atomOnly) {
        b.exprId("D");
        if (forall) {
            b.exprForAllDynamicBegin("p", "D");
        } else {
            b.exprExistsAllDynamicBegin("p", "D");
        }
        b.exprId("y");
        // This turns y into a formula. The exprMitlAtom that follows puts no second atom around
        // it, as the expected MITL_NEXT(MITL_ATOM(y)) shows.
        if (!atomOnly) b.exprMitlNext();
        b.exprMitlAtom();
        if (forall) {
            b.exprForAllDynamicEnd("p");
        } else {
            b.exprExistsAllDynamicEnd("p");
        }
        // The text is taken before the pop, which empties the stack for the next call.
        std::string text = tree(b.exprStack().get(0));
        b.exprStack().pop();
        return text;
    };
    EXPECT_EQ(quantify(true, false), "MITL_FORALL(p, D, MITL_NEXT(MITL_ATOM(y)))");
    EXPECT_EQ(quantify(false, false), "MITL_EXISTS(p, D, MITL_NEXT(MITL_ATOM(y)))");
    // A single atom keeps the quantifier ordinary, over (a copy of) the atom's expression.
    EXPECT_EQ(quantify(true, true), "FORALL_DYNAMIC(p, D, y)");
    EXPECT_EQ(quantify(false, true), "EXISTS_DYNAMIC(p, D, y)");
    EXPECT_EQ(b.frames.size(), 1u);
    EXPECT_EQ(errorTexts(document), "");
}

TEST_F(ExpressionBuilderQuantifiers, AnEndWithoutItsBeginLeavesTheEnclosingScopes)
{
    TestExpressionBuilder b(document);
    b.addSourcePosition(1, 0, 1, "");
    // These two entries stand where a begun quantifier would have its template and its body.
    b.exprId("D");
    b.exprNar(1);
    b.exprForAllDynamicEnd("p");
    // The unmatched end drops the template entry and keeps the body, so no quantifier node
    // appears.
    EXPECT_EQ(tree(b.exprStack().get(0)), "1");
    EXPECT_EQ(b.exprStack().size(), 1u);
    // The range quantifier's end has no second entry to drop and leaves the stack as it is.
    b.exprForAllEnd("i");
    EXPECT_EQ(tree(b.exprStack().get(0)), "1");
    // Neither end may close a scope it did not open: the global frame must survive, or later names
    // could not be resolved. The size is asserted first because front() needs an element.
    ASSERT_EQ(b.frames.size(), 1u);
    EXPECT_TRUE(b.frames.front() == document.globals.frame);
}

TEST_F(ExpressionBuilderQuantifiers, DynamicProcessExpressions)
{
    // The template is operand 0 and the arguments follow. D was created with no parameters, yet
    // spawn D(1, 2) reports nothing, so the argument count is not compared at this stage.
    expectCases({
        {"spawn D(1, 2)", "SPAWN(D, 1, 2)", ""},
        {"spawn D()", "SPAWN(D)", ""},
        {"exit()", "EXIT", ""},
    });
    ASSERT_EQ(parse("exit()"), 0);
    EXPECT_EQ(builder->exprStack().get(0).getType().getKind(), VOID_TYPE);
    ASSERT_EQ(parse("spawn D(1)"), 0);
    // A spawn has the type of the template's own symbol, whereas exit() is void.
    EXPECT_TRUE(builder->exprStack().get(0).getType() == d->uid.getType());
}

TEST_F(ExpressionBuilderQuantifiers, QueryOnlyDynamicExpressions)
{
    ASSERT_EQ(parseQueries("E<> numOf(D) > 1\nE<> foreach (p : D) (p.x = 0)"), 0);
    EXPECT_EQ(errorTexts(document), "");
    ASSERT_EQ(builder->properties.size(), 2u);
    EXPECT_EQ(tree(builder->properties[0]), "EF(GT(NUMOF(D), 1))");
    // The path [0][0] goes from EF through the comparison to NUMOF, which counts as an integer.
    EXPECT_EQ(builder->properties[0][0][0].getType().getKind(), INT);
    EXPECT_EQ(tree(builder->properties[1]), "EF(FOREACH_DYNAMIC(p, D, ASSIGN(PROCESS_VAR_MEMBER(x, p), 0)))");
    EXPECT_EQ(builder->properties[1][0].getType().getKind(), INT);
    EXPECT_EQ(builder->frames.size(), 1u);
}

}  // namespace
}  // namespace QORL::testing
