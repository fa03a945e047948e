// ExpressionBuilder's operators: the trees built for each operator, the provisional types some
// of them carry, and the MITL combination of binary operators.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parser/tests/expression_builder_fixture.h"

namespace QORL::testing {
namespace expression_builder_operators_test {
namespace {

// Parses short operator expressions and compares the printed trees, whose nesting makes precedence
// and grouping visible. The fixture declares the names used, and expectTrees runs a table of texts
// through the parser, one new builder for each. Other tests look at the type or position of the
// top node, or read finished queries from the builder's properties. One feeds events to a builder
// by hand to check how many stack entries each event takes.
struct Case
{
    const char* text;
    const char* tree;
};

class ExpressionBuilderOperators : public ExpressionBuilderTest
{
protected:
    void SetUp() override
    {
        // The order counts: x is the fifth global, and the type test below fetches it as frame[4].
        for (const char* name : {"a", "b", "c", "i", "x", "y"}) declareInt(name);
        declare("d", type_t::createPrimitive(DOUBLE));
        declare("clk", type_t::createPrimitive(CLOCK));
        // Four booleans, indexed 0 to 3; carr wraps the same type in a const prefix.
        arrayType = type_t::createArray(type_t::createPrimitive(BOOL), rangeType(0, 3));
        declare("arr", arrayType);
        declare("carr", arrayType.createPrefix(CONSTANT));
    }

    static type_t rangeType(std::int32_t lower, std::int32_t upper)
    {
        return type_t::createRange(type_t::createPrimitive(INT), expression_t::createConstant(lower, {}),
                                   expression_t::createConstant(upper, {}));
    }

    void expectTrees(const std::vector<Case>& cases, FragmentKind kind = FragmentKind::Expression)
    {
        for (const Case& c : cases) {
            EXPECT_EQ(parse(c.text, kind), 0) << c.text;
            EXPECT_EQ(built(), c.tree) << c.text;
        }
        // Nothing clears the errors between cases, so one check after the loop covers the whole
        // table.
        EXPECT_EQ(errorTexts(document), "");
    }

    // The builder stays in place afterwards, so a caller may still inspect the node itself.
    type_t typeOf(const std::string& text)
    {
        EXPECT_EQ(parse(text), 0) << text;
        return builder->exprStack().get(0).getType();
    }

    type_t arrayType;
};

TEST_F(ExpressionBuilderOperators, ArithmeticAndLogic)
{
    // Operators of equal strength group to the left: b / c % i is MOD(DIV(b, c), i) and a <? b >?
    // c is MAX(MIN(a, b), c). The words and, or and not build the same nodes as their symbols.
    // imply has no node of its own; a imply b is stored as OR(NOT(a), b).
    expectTrees({
        {"a + b * c", "PLUS(a, MULT(b, c))"},
        {"(a + b) * c", "MULT(PLUS(a, b), c)"},
        {"a - b / c % i", "MINUS(a, MOD(DIV(b, c), i))"},
        {"a & b | c ^ i", "BIT_OR(BIT_AND(a, b), BIT_XOR(c, i))"},
        {"a << 1 >> 2", "BIT_RSHIFT(BIT_LSHIFT(a, 1), 2)"},
        {"a < b && b <= c || c != i", "OR(AND(LT(a, b), LE(b, c)), NEQ(c, i))"},
        {"a == b", "EQ(a, b)"},
        {"a >= b", "GE(a, b)"},
        {"a > b", "GT(a, b)"},
        {"a and b or not c", "OR(AND(a, b), NOT(c))"},
        {"a xor b", "XOR(a, b)"},
        {"a imply b", "OR(NOT(a), b)"},
        {"a <? b >? c", "MAX(MIN(a, b), c)"},
        {"a ** 2", "POWER(a, 2)"},
    });
}

TEST_F(ExpressionBuilderOperators, UnaryOperators)
{
    // A unary plus leaves no node. The space in "- -x" matters, since "--x" is a decrement.
    expectTrees({
        {"+x", "x"},
        {"-x", "UNARY_MINUS(x)"},
        {"!x", "NOT(x)"},
        {"not x", "NOT(x)"},
        {"- -x", "UNARY_MINUS(UNARY_MINUS(x))"},
        {"clk'", "RATE(clk)"},
    });
}

TEST_F(ExpressionBuilderOperators, IncrementsAssignmentsAndSubscripts)
{
    // Assignments group to the right, so x = y = 1 stores the inner assignment as the value of the
    // outer one.
    expectTrees({
        {"x++", "POST_INCREMENT(x)"},
        {"++x", "PRE_INCREMENT(x)"},
        {"x--", "POST_DECREMENT(x)"},
        {"--x", "PRE_DECREMENT(x)"},
        {"x = y", "ASSIGN(x, y)"},
        {"x += 1", "ASSIGN_PLUS(x, 1)"},
        {"x -= 1", "ASSIGN_MINUS(x, 1)"},
        {"x *= 2", "ASSIGN_MULT(x, 2)"},
        {"x /= 2", "ASSIGN_DIV(x, 2)"},
        {"x %= 2", "ASSIGN_MOD(x, 2)"},
        {"x &= 1", "ASSIGN_AND(x, 1)"},
        {"x |= 1", "ASSIGN_OR(x, 1)"},
        {"x ^= 1", "ASSIGN_XOR(x, 1)"},
        {"x <<= 1", "ASSIGN_LSHIFT(x, 1)"},
        {"x >>= 1", "ASSIGN_RSHIFT(x, 1)"},
        {"x = y = 1", "ASSIGN(x, ASSIGN(y, 1))"},
        {"arr[i + 1]", "ARRAY(arr, PLUS(i, 1))"},
        {"a ? b : c", "INLINE_IF(a, b, c)"},
    });
    // The comma expression is parsed as an expression list, not with the default fragment kind.
    expectTrees({{"x = 1, y = 2", "COMMA(ASSIGN(x, 1), ASSIGN(y, 2))"}}, FragmentKind::ExpressionList);
}

TEST_F(ExpressionBuilderOperators, BuiltinFunctions)
{
    // Each of these functions is a node kind of its own with the arguments as operands in call
    // order, not a CALL node with a function symbol.
    expectTrees({
        {"abs(x)", "abs(x)"},
        {"sqrt(d)", "sqrt(d)"},
        {"pow(d, 2)", "pow(d, 2)"},
        {"fma(d, 2, 3)", "fma(d, 2, 3)"},
        {"random(10)", "random(10)"},
    });
}

TEST_F(ExpressionBuilderOperators, ProvisionalTypesFromOperands)
{
    // An assignment has its place's type, a comma its second operand's, an inline if its then
    // value's; pre-increments keep their operand's type, post-increments have none.
    EXPECT_TRUE(typeOf("x = 1") == document.globals.frame[4].getType());
    // The literal is an integer, so DOUBLE can only come from d, the assigned place.
    EXPECT_EQ(typeOf("d = 1").getKind(), DOUBLE);
    // The branches differ in type here, which shows that the else value x is not consulted.
    EXPECT_EQ(typeOf("a ? d : x").getKind(), DOUBLE);
    EXPECT_TRUE(typeOf("++x") == document.globals.frame[4].getType());
    EXPECT_TRUE(typeOf("--x") == document.globals.frame[4].getType());
    EXPECT_TRUE(typeOf("x++").empty());
    EXPECT_TRUE(typeOf("x--").empty());
    EXPECT_TRUE(typeOf("x + 1").empty());
    EXPECT_TRUE(typeOf("-x").empty());
    EXPECT_EQ(typeOf("pow(d, 2)").getKind(), DOUBLE);
    EXPECT_EQ(typeOf("fma(d, x, x)").getKind(), DOUBLE);
    // Unlike pow and fma above, sqrt of the same d carries no type at this stage.
    EXPECT_TRUE(typeOf("sqrt(d)").empty());
    // deadlock is checked through a query, so the tree is in properties, and [0][0] steps from AG
    // through NOT to the deadlock node.
    ASSERT_EQ(parseQueries("A[] not deadlock"), 0);
    EXPECT_EQ(tree(builder->properties.at(0)), "AG(NOT(deadlock))");
    EXPECT_EQ(builder->properties.at(0)[0][0].getType().getKind(), CONSTRAINT);

    ASSERT_EQ(parse("a, d", FragmentKind::ExpressionList), 0);
    EXPECT_EQ(builder->exprStack().get(0).getType().getKind(), DOUBLE);
}

TEST_F(ExpressionBuilderOperators, ASubscriptOfAnArrayHasTheElementType)
{
    // Only the element type is passed on; the index plays no part in it.
    EXPECT_EQ(typeOf("arr[1]").getKind(), BOOL);
    // The element keeps the const of the array.
    const type_t element = typeOf("carr[1]");
    EXPECT_EQ(element.getKind(), CONSTANT);
    // is(BOOL) looks through the const prefix that getKind reports above.
    EXPECT_TRUE(element.is(BOOL));
    // Anything else gets no type and no error yet.
    EXPECT_TRUE(typeOf("x[1]").empty());
    EXPECT_TRUE(typeOf("(x + 1)[1]").empty());
    EXPECT_EQ(errorTexts(document), "");
}

TEST_F(ExpressionBuilderOperators, NodesCarryTheRangeOfTheWholeConstruct)
{
    ASSERT_EQ(parse("a + bb2", FragmentKind::Expression), 0);  // bb2 unknown: one error
    const expression_t sum = builder->exprStack().get(0);
    ASSERT_EQ(sum.getKind(), PLUS);
    // The sum begins where its left operand begins and ends where its right operand ends. The end
    // lies one past the last character, so the seven characters of "a + bb2" give a difference of
    // 7. The unknown name keeps its position too.
    EXPECT_EQ(sum.getPosition().start, sum[0].getPosition().start);
    EXPECT_EQ(sum.getPosition().end, sum[1].getPosition().end);
    EXPECT_EQ(sum.getPosition().end - sum.getPosition().start, 7u);
}

TEST_F(ExpressionBuilderOperators, NaryTernaryAndLists)
{
    TestExpressionBuilder b(document);
    // With a count of zero nothing is taken from the stack, so this works even while it is empty,
    // and an empty list is pushed.
    b.exprNary(LIST, 0);
    EXPECT_EQ(tree(b.exprStack().get(0)), "LIST()");
    EXPECT_EQ(b.exprStack().get(0).getValue(), 0);
    b.exprNar(1);
    b.exprNar(2);
    // Takes the top three entries, the empty list included, and keeps them in the order they were
    // pushed.
    b.exprNary(LIST, 3);
    EXPECT_EQ(tree(b.exprStack().get(0)), "LIST(LIST(), 1, 2)");
    b.exprNar(5);
    b.exprNar(6);
    // With true, the constant 1 is supplied as first operand and only 5 and 6 are taken; the list
    // stays beneath.
    b.exprTernary(CONTROL_TIME_OPT, true);
    EXPECT_EQ(tree(b.exprStack().get(0)), "CONTROL_TIME_OPT(1, 5, 6)");
    b.exprNar(9);
    // With false, all three operands come from the stack: the list, the node just built and 9. One
    // entry remains.
    b.exprTernary(CONTROL_TIME_OPT, false);
    EXPECT_EQ(tree(b.exprStack().get(0)), "CONTROL_TIME_OPT(LIST(LIST(), 1, 2), CONTROL_TIME_OPT(1, 5, 6), 9)");
    EXPECT_EQ(b.exprStack().size(), 1u);
}

TEST_F(ExpressionBuilderOperators, QueryOperatorsAreOrdinaryNodes)
{
    // Ten queries in one text, one per line. sup without a predicate receives the constant true as
    // its first operand, whereas inf{a} keeps a.
    ASSERT_EQ(parseQueries("E<> a > 0\nA[] b\na --> b\nA<> c\nE[] x\nsup: x, y\ninf{a}: x\n"
                           "control: A<> a\ncontrol_t*(a, b): E<> c\nA[a U b]"),
              0);
    EXPECT_EQ(errorTexts(document), "");
    std::vector<std::string> trees;
    for (const expression_t& p : builder->properties) trees.push_back(tree(p));
    EXPECT_EQ(trees, (std::vector<std::string>{"EF(GT(a, 0))", "AG(b)", "LEADS_TO(a, b)", "AF(c)", "EG(x)",
                                               "SUP(true, LIST(x, y))", "INF(a, LIST(x))", "CONTROL(AF(a))",
                                               "CONTROL_TIME_OPT(a, b, EF(c))", "A_UNTIL(a, b)"}));
    // Each query was moved to properties, leaving nothing behind.
    EXPECT_EQ(builder->exprStack().size(), 0u);
}

struct MitlCase
{
    const char* query;
    const char* tree;
};

TEST_F(ExpressionBuilderOperators, ABinaryOperatorOverAFormulaCombinesFormulas)
{
    // When one side of && or || is already a formula, the other side is wrapped in an atom and the
    // two are joined as MITL_CONJ or MITL_DISJ. With two plain operands, as in a && b, the
    // ordinary AND is kept and wrapped as a whole. The diamond over [0,5] is written as an until
    // whose left atom is the constant 1.
    const std::vector<MitlCase> cases = {
        {"Pr ((<>[0,5] a) && b)",
         "MITL_FORMULA(MITL_CONJ(MITL_UNTIL(MITL_ATOM(1), 0, 5, MITL_ATOM(a)), MITL_ATOM(b)))"},
        {"Pr (b || (X a))", "MITL_FORMULA(MITL_DISJ(MITL_ATOM(b), MITL_NEXT(MITL_ATOM(a))))"},
        {"Pr ((X a) == b)", "MITL_FORMULA(MITL_DISJ(MITL_NEXT(MITL_ATOM(a)), MITL_ATOM(b)))"},
        {"Pr ((X a) and (X b))", "MITL_FORMULA(MITL_CONJ(MITL_NEXT(MITL_ATOM(a)), MITL_NEXT(MITL_ATOM(b))))"},
        {"Pr (a && b)", "MITL_FORMULA(MITL_ATOM(AND(a, b)))"},
    };
    for (const MitlCase& c : cases) {
        // A hard assertion, because properties[0] is read below.
        ASSERT_EQ(parseQueries(c.query), 0) << c.query;
        ASSERT_EQ(builder->properties.size(), 1u) << c.query;
        EXPECT_EQ(tree(builder->properties[0]), c.tree) << c.query;
    }
    EXPECT_EQ(errorTexts(document), "");
}

TEST_F(ExpressionBuilderOperators, AtomsMadeByCombinationHaveNoPositionOrType)
{
    ASSERT_EQ(parseQueries("Pr ((X a) && b)"), 0);
    // The property is the MITL_FORMULA node and its operand [0] the conjunction; conj[1] is the
    // atom put around b while combining.
    const expression_t conj = builder->properties.at(0)[0];
    ASSERT_EQ(conj.getKind(), MITL_CONJ);
    EXPECT_TRUE(conj[1].getPosition().isUnknown());
    EXPECT_TRUE(conj[1].getType().empty());
    EXPECT_FALSE(conj.getPosition().isUnknown());
}

}  // namespace
}  // namespace expression_builder_operators_test
}  // namespace QORL::testing
