// The expression checker's walk: operands first, one report per fault, the common end, and
// trees deeper than the call stack.
#include <gtest/gtest.h>

#include "typecheck/messages.h"
#include "typecheck/tests/checker_fixture.h"

namespace typecheck_test {
namespace {

// Tests the walk over the tree and not single rules, with a sum of an integer and a record as the
// standard fault. Operands are checked before their parent, a parent with a failed operand is
// neither typed nor reported, and results are stored in the nodes, where the tests read them
// through their own handles. The last two tests cover what happens when the checker itself is
// made.
class CheckExpression : public CheckerFixture
{
protected:
    void SetUp() override
    {
        a = intVar("a");
        s = declare("s", record({{"f", intType()}}));
    }
    symbol_t a, s;
};

TEST_F(CheckExpression, EmptyExpressionPassesSilently)
{
    EXPECT_TRUE(check(expression_t()));
    EXPECT_TRUE(errors().empty());
    EXPECT_TRUE(warnings().empty());
}

TEST_F(CheckExpression, LeavesKeepTheTypeTheirBuilderGave)
{
    expression_t identifier = id(a);
    type_t declared = identifier.getType();
    expression_t constant = num(4);
    type_t literal = constant.getType();
    // An identifier without a symbol has no type from the start; the checker accepts it and leaves
    // the type empty.
    expression_t untyped = id(symbol_t());
    EXPECT_TRUE(check(identifier));
    EXPECT_TRUE(check(constant));
    EXPECT_TRUE(check(untyped));
    EXPECT_EQ(identifier.getType(), declared);
    EXPECT_EQ(constant.getType(), literal);
    EXPECT_TRUE(untyped.getType().empty());
    EXPECT_TRUE(errors().empty());
}

TEST_F(CheckExpression, AFaultIsReportedOnceAtTheNodeItConcerns)
{
    expression_t sum = bin(PLUS, id(a), id(s));
    expression_t product = bin(MULT, sum, num(2));
    EXPECT_FALSE(check(product));
    EXPECT_EQ(errors(), std::vector<report_t>{at(msg::Type_error, sum)});
    EXPECT_TRUE(sum.getType().empty());
    EXPECT_TRUE(product.getType().empty());  // not looked at
}

TEST_F(CheckExpression, EveryOperandIsCheckedEvenAfterAFailure)
{
    expression_t left = bin(PLUS, id(a), id(s));
    expression_t right = bin(MINUS, id(s), id(a));
    expression_t fine = bin(PLUS, id(a), num(1));
    // Two faulty operands and one good one: both faults are reported in operand order and the last
    // operand is still typed, while the inline if adds no report of its own.
    expression_t top = tern(INLINE_IF, left, right, fine);
    EXPECT_FALSE(check(top));
    EXPECT_EQ(errors(), (std::vector<report_t>{at(msg::Type_error, left), at(msg::Type_error, right)}));
    EXPECT_EQ(typeKind(fine), INT);
}

TEST_F(CheckExpression, PassedOverKindsStillHaveTheirOperandsChecked)
{
    expression_t bad = bin(PLUS, id(a), id(s));
    expression_t good = bin(PLUS, id(a), num(1));
    expression_t listed = nary(LIST, {good, bad});
    // The field access already has its type from the builder, so a failure can only come from the
    // operand, s + 1, reached below as member[0].
    expression_t member = expression_t::createDot(bin(PLUS, id(s), num(1)), 0, fresh(), intType());
    EXPECT_FALSE(check(listed));
    EXPECT_EQ(typeKind(good), INT);
    EXPECT_FALSE(check(member));
    EXPECT_EQ(errors(), (std::vector<report_t>{at(msg::Type_error, bad), at(msg::Type_error, member[0])}));
    EXPECT_TRUE(check(nary(LIST, {good})));
}

TEST_F(CheckExpression, AbsentOperandsAreReportedAtTheUnknownPosition)
{
    // The missing left operand has no place of its own, so the report is expected at the unknown
    // position.
    expression_t comma = bin(COMMA, expression_t(), num(1));
    EXPECT_FALSE(check(comma));
    EXPECT_EQ(errors(), (std::vector<report_t>{{msg::Incompatible_type_for_comma_expression, position_t::unknown()}}));
}

TEST_F(CheckExpression, ResultTypesAreFreshPrimitivesAtTheUnknownPosition)
{
    expression_t sum = bin(PLUS, id(a), num(1));
    ASSERT_TRUE(check(sum));
    type_t t = sum.getType();
    EXPECT_EQ(t.getKind(), INT);
    EXPECT_EQ(t.getSize(), 0u);
    EXPECT_TRUE(t.getPosition().isUnknown());
}

TEST_F(CheckExpression, SharedOperandsAreCheckedWhereverTheyOccur)
{
    // The same node hangs on both sides of the &&. Two equal reports show that the walk keeps no
    // memory of nodes already checked.
    expression_t shared = bin(PLUS, id(a), id(s));
    EXPECT_FALSE(check(bin(AND, shared, shared)));
    EXPECT_EQ(errors(), (std::vector<report_t>{at(msg::Type_error, shared), at(msg::Type_error, shared)}));
}

TEST_F(CheckExpression, DeepTreesDoNotExhaustTheStack)
{
    // A sum of 100,000 terms is one left-leaning chain of that depth.
    expression_t sum = id(a);
    // Each step puts the previous sum on the left, so a walk that recursed once per level would
    // need 100,000 nested calls.
    for (int k = 0; k < 100000; ++k) sum = bin(PLUS, sum, num(k));
    EXPECT_TRUE(check(sum));
    EXPECT_EQ(typeKind(sum), INT);

    expression_t faulty = id(s);
    // The innermost sum, s + 0, is the fault; the 99,999 sums around it must stay silent.
    for (int k = 0; k < 100000; ++k) faulty = bin(PLUS, faulty, num(k));
    EXPECT_FALSE(check(faulty));
    EXPECT_EQ(errors().size(), 1u);  // only the innermost sum
}

TEST_F(CheckExpression, UpdateHooksAreCheckedWhenTheCheckerIsMade)
{
    expression_t before = bin(PLUS, id(a), id(s));
    expression_t after = bin(ASSIGN, id(a), num(1));
    // Both hooks have to be in the document before checker() is called, as making the checker is
    // what checks them. The second hook is typed even though the first one fails.
    doc.setBeforeUpdate(before);
    doc.setAfterUpdate(after);
    checker();
    EXPECT_EQ(errors(), std::vector<report_t>{at(msg::Type_error, before)});
    EXPECT_EQ(typeKind(after), typeKind(id(a)));
}

TEST_F(CheckExpression, ModelsWithoutUpdateHooksAreMadeWithoutReports)
{
    checker();
    EXPECT_TRUE(errors().empty());
    EXPECT_TRUE(warnings().empty());
}

}  // namespace
}  // namespace typecheck_test
