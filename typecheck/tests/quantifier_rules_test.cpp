// The bounded quantifiers forall, exists and sum: the class each keeps of its body, the
// messages at the body, the side-effect test, and the bound variable that becomes known at
// compile time and whose declared type is checked.
#include <gtest/gtest.h>

#include "typecheck/messages.h"
#include "typecheck/tests/query_fixture.h"

namespace typecheck_test {
namespace {

// Each test parses quantifier texts over the symbols declared in SetUp, runs the checker on the
// built tree, and compares its type kind and the reported errors. Operand 0 of a quantifier node
// is its bound variable and operand 1 its body, so a fault of the body is expected at e[1] and one
// of the quantifier at e. Reports gather in the fixture's document, and expression() fails the
// test if it finds any there after parsing, so the tests clear them between texts.
class QuantifierRules : public QueryFixture
{
protected:
    void SetUp() override
    {
        declare("a", arrayOf(intType(), 3));
        declare("x", arrayOf(prim(CLOCK), 3));
        declare("d", arrayOf(prim(DOUBLE), 3));
        declare("s", record({{"f", intType()}}));
        symbol_t g = intVar("g");
        intVar("n");
        // A constant, while n above is a variable: int[0,N] has a bound known at compile time and
        // int[0,n] does not, which is what the test of the declared type compares.
        constant("N", 2);
        // bool f(int k) writes g.
        function_t* f = declareFunction("f", function(prim(BOOL), {intType()}));
        // The checker learns of the write from this set, and the row with f(i) in the side-effect
        // test depends on it.
        f->changes.insert(g);
    }
};

TEST_F(QuantifierRules, EachKindKeepsWhatItCanOfItsBodysClass)
{
    // The comparison decides the class under forall: x[i] > 5 still makes an invariant, == drops
    // to a guard and != to a constraint. In the nested row the inner exists has already lowered
    // its body to a constraint, and the outer forall keeps that.
    expectExpressionTypes({
        {"forall (i : int[0,2]) a[i] > 0", BOOL},
        {"forall (i : int[0,2]) i + 1", BOOL},  // an integer body is integral
        {"forall (i : int[0,2]) x[i] < 5", INVARIANT},
        {"forall (i : int[0,2]) x[i] <= 5 && a[i] > 0", INVARIANT},
        {"forall (i : int[0,2]) x[i]' == 2", INVARIANT_WR},
        {"forall (i : int[0,2]) x[i] > 5", INVARIANT},
        {"forall (i : int[0,2]) x[i] == 5", GUARD},
        {"forall (i : int[0,2]) x[i] != 5", CONSTRAINT},
        {"exists (i : int[0,2]) a[i] == 1", BOOL},
        {"exists (i : int[0,2]) x[i] < 5", CONSTRAINT},  // at best a constraint
        {"exists (i : int[0,2]) x[i] > 5", CONSTRAINT},
        {"sum (i : int[0,2]) a[i]", INT},
        {"sum (i : int[0,2]) a[i] > 0", INT},  // a bool counts as an integer
        {"sum (i : int[0,2]) d[i]", DOUBLE},
        {"sum (i : int[0,2]) x[i]", DOUBLE},
        {"forall (i : int[0,2]) exists (j : int[0,2]) x[i] - x[j] <= 3", CONSTRAINT},
        {"forall (i : scalar[3]) true", BOOL},
    });
}

TEST_F(QuantifierRules, ABodyOfTheWrongClassIsBlamedAndTheNodeIsNotTyped)
{
    struct row_t
    {
        const char* text;
        // The report at the body. The Type_error at the whole node follows in every row, so it is
        // not listed.
        const char* message;
    };
    for (const row_t& row : std::vector<row_t>{
             {"forall (i : int[0,2]) s", msg::Boolean_expected},
             {"forall (i : int[0,2]) d[i]", msg::Boolean_expected},
             {"exists (i : int[0,2]) d[i]", msg::Boolean_expected},
             {"exists (i : int[0,2]) x[i]", msg::Boolean_expected},
             {"sum (i : int[0,2]) s", msg::Number_expected},
         }) {
        SCOPED_TRACE(row.text);
        expression_t e = expression(row.text);
        EXPECT_FALSE(check(e));
        EXPECT_EQ(errors(), (std::vector<report_t>{at(row.message, e[1]), at(msg::Type_error, e)}));
        EXPECT_TRUE(e.getType().empty());
        // Without this the next expression() would find the old reports and fail as if its own
        // text had not parsed cleanly.
        doc.errors.clear();
    }
}

TEST_F(QuantifierRules, AWritingBodyIsReportedAndTheNodeIsStillTyped)
{
    struct row_t
    {
        const char* text;
        kind_t expected;
    };
    for (const row_t& row : std::vector<row_t>{
             {"exists (i : int[0,2]) g++ > i", BOOL},
             {"exists (i : int[0,2]) f(i)", BOOL},  // through the function it calls
             {"forall (i : int[0,2]) (g = i) > 0", BOOL},
             {"sum (i : int[0,2]) (g += i)", INT},
         }) {
        SCOPED_TRACE(row.text);
        expression_t e = expression(row.text);
        // The check returns true although an error is reported, so a caller that looks just at the
        // result misses the side effect.
        EXPECT_TRUE(check(e));
        EXPECT_EQ(errors(), std::vector<report_t>{at(msg::Expression_must_be_side_effect_free, e[1])});
        EXPECT_EQ(typeKind(e), row.expected);
        doc.errors.clear();
    }
}

TEST_F(QuantifierRules, AWritingBodyOfTheWrongClassGetsBothMessagesThenTheTypeError)
{
    // Assigning a record gives a record and also writes s, so the body breaks both rules. The
    // class message comes first and does not stop the side-effect test.
    expression_t e = expression("forall (i : int[0,2]) (s = s)");
    EXPECT_FALSE(check(e));
    EXPECT_EQ(errors(),
              (std::vector<report_t>{at(msg::Boolean_expected, e[1]),
                                     at(msg::Expression_must_be_side_effect_free, e[1]), at(msg::Type_error, e)}));
}

TEST_F(QuantifierRules, TheBoundVariableBecomesKnownAtCompileTime)
{
    expression_t e = expression("forall (i : int[0,3]) a[i] > 0");
    symbol_t i = e[0].getSymbol();
    ASSERT_FALSE(i.empty());
    EXPECT_TRUE(i.getType().isConstant());
    // The builder already makes the type constant, but the symbol enters the computable set during
    // the check, so it is looked up before and after.
    EXPECT_FALSE(checker().computable.contains(i));
    EXPECT_TRUE(check(e));
    EXPECT_EQ(typeKind(e), BOOL);
    EXPECT_TRUE(checker().computable.contains(i));
    EXPECT_TRUE(checker().isComputableAtCompileTime(e[0]));
}

TEST_F(QuantifierRules, AFaultyBodyHidesTheQuantifierAndItsVariable)
{
    expression_t e = expression("forall (i : int[0,2]) a[i] + s");
    EXPECT_FALSE(check(e));
    // The sum of an integer and a record fails inside the body, and the quantifier adds no
    // Type_error of its own on top.
    EXPECT_EQ(errors(), std::vector<report_t>{at(msg::Type_error, e[1])});
    EXPECT_FALSE(checker().computable.contains(e[0].getSymbol()));
}

TEST_F(QuantifierRules, TheVariablesDeclaredTypeIsChecked)
{
    // A bound that is not known at compile time is reported at the bound, and the
    // quantifier is still typed: the type check's reports are its own.
    expression_t variableBound = expression("forall (i : int[0,n]) a[i] > 0");
    EXPECT_TRUE(check(variableBound));
    EXPECT_EQ(typeKind(variableBound), BOOL);
    // The upper bound n is the second expression of the declared range, so the report is looked
    // for there and not at a node of the quantifier.
    type_t declared = variableBound[0].getSymbol().getType();
    EXPECT_EQ(errors(), std::vector<report_t>{at(msg::Must_be_computable_at_compile_time, declared.getRange().second)});
    doc.errors.clear();

    expression_t constantBound = expression("sum (i : int[0,N]) a[i]");
    EXPECT_TRUE(check(constantBound));
    EXPECT_EQ(errors(), std::vector<report_t>{});
}

TEST_F(QuantifierRules, ABooleanQuantifierIsReportedByTheBuilderAndCheckedAsUsual)
{
    // Parsed with parseExpression() because expression() would fail on the builder's report. The
    // FORALL node is built in spite of it, and the checker adds nothing.
    expression_t e = parseExpression("forall (b : bool) b");
    EXPECT_EQ(messages(), std::vector<std::string>{"$Quantifier_must_range_over_integer_or_scalar_set"});
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e.getKind(), FORALL);
    doc.errors.clear();
    EXPECT_TRUE(check(e));
    EXPECT_EQ(typeKind(e), BOOL);
    EXPECT_EQ(errors(), std::vector<report_t>{});
}

}  // namespace
}  // namespace typecheck_test
