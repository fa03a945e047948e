// The basic expression kinds: evaluation, negation, texts, refusals and visiting order.
#include "model/basic_expressions.h"
#include "model/evaluation_context.h"
#include "model/exceptions.h"
#include "model/variable.h"
#include "model/visitors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Returned as a base-class pointer, so the result can be handed to negation and later compared by
// identity with an operand pointer.
std::shared_ptr<Expression> constant(int32_t v)
{
    return std::make_shared<Constant>(v);
}

// Stands for a clock constraint: not trivial.
class FakeClockConstraint : public Expression
{
public:
    FakeClockConstraint()
    {
        // Both flags are inherited members, so they can only be set in the constructor body, not
        // in its initializer list. The cleared trivial flag is what the refusal test below relies
        // on.
        trivial = false;
        clockConstraint = true;
    }
    void accept(ExpressionVisitor&) override {}
    // The overrides are mere placeholders that make the class instantiable. The refusal test
    // expects every constructor given this object to throw before any of them could matter.
    std::shared_ptr<Expression> negate(const std::shared_ptr<Expression>&) override { return nullptr; }
    int32_t evaluate(EvaluationContext&) override { return 1; }
    std::ostream& print(std::ostream& os) const override { return os; }
};

// Records the names of the visit operations in call order.
class RecordingVisitor : public ExpressionVisitor
{
public:
    // Nothing clears this list, so each traversal that is checked needs a recorder of its own.
    std::vector<std::string> calls;
    void visitVariable(Variable&) override { calls.push_back("visitVariable"); }
    void visitProduct(Product&) override { calls.push_back("visitProduct"); }
    void visitCommaExpression(CommaExpression&) override { calls.push_back("visitCommaExpression"); }
    void visitConstant(Constant&) override { calls.push_back("visitConstant"); }
    void visitNotExpression(NotExpression&) override { calls.push_back("visitNotExpression"); }
};

TEST(BasicExpressionsTest, ProductWrapsModulo2To32)
{
    struct Case
    {
        int32_t left;
        int32_t right;
        int32_t product;
    };
    // Each product is reduced to its low 32 bits and read as signed: 65536 * 65536 is 2^32, which
    // leaves 0; 2147483647 * 2 is 4294967294, which reads as -2; the smallest int times -1 is
    // 2^31, which wraps back to the smallest int. That value is written as -2147483647 - 1 because
    // the literal 2147483648 does not fit a 32-bit int.
    const std::vector<Case> cases = {
        {65536, 65536, 0}, {2147483647, 2, -2}, {-2147483647 - 1, -1, -2147483647 - 1}, {3, -4, -12}};
    for (const Case& c : cases) {
        // Signed overflow is undefined in C++, so a plain int32_t multiplication inside evaluate
        // could not be relied on for the first three rows.
        Product p(constant(c.left), constant(c.right));
        EXPECT_EQ(p.evaluate(globalEvaluationContext), c.product) << c.left << " * " << c.right;
    }
}

TEST(BasicExpressionsTest, NotComparesTheWholeInt)
{
    // The operand 2 is the telling case: its lowest bit is 0, so a test of that bit alone would
    // yield 1, and a bitwise complement would yield -3.
    for (auto [operand, result] : std::vector<std::pair<int32_t, int32_t>>{{2, 0}, {-1, 0}, {0, 1}, {1, 0}}) {
        EXPECT_EQ(NotExpression(constant(operand)).evaluate(globalEvaluationContext), result) << operand;
    }
}

TEST(BasicExpressionsTest, Texts)
{
    // A product puts parentheses around each operand, which keeps a negative one readable after
    // the star; the comma and the negation print theirs bare.
    EXPECT_EQ(Product(constant(3), constant(-4)).toString(), "(3) * (-4)");
    EXPECT_EQ(CommaExpression(constant(1), constant(2)).toString(), "1, 2");
    EXPECT_EQ(NotExpression(constant(0)).toString(), "!0");
    EXPECT_EQ(DoubleConstant(2.5).toString(), "2.5");
}

TEST(BasicExpressionsTest, NegationSharesOperands)
{
    auto operand = constant(0);
    auto negated = negation(operand);
    auto* asNot = dynamic_cast<NotExpression*>(negated.get());
    // Has to stop the test on failure, because the next line dereferences the pointer. The raw
    // pointer stays valid as long as negated owns the node.
    ASSERT_NE(asNot, nullptr);
    EXPECT_EQ(asNot->operand, operand);  // the same object, not a copy
    // Negating a negation unwraps it and hands back the original operand instead of stacking a
    // second NotExpression on top.
    EXPECT_EQ(negation(negated), operand);

    auto product = std::make_shared<Product>(constant(2), constant(3));
    auto negatedProduct = std::dynamic_pointer_cast<NotExpression>(negation(product));
    ASSERT_NE(negatedProduct, nullptr);
    EXPECT_EQ(negatedProduct->operand, product);
    // 2 * 3 is 6, which is nonzero, so its negation evaluates to 0.
    EXPECT_EQ(negatedProduct->evaluate(globalEvaluationContext), 0);
}

TEST(BasicExpressionsTest, NonTrivialOperandsAreRefused)
{
    auto clock = std::make_shared<FakeClockConstraint>();
    // The parameter is generic because each lambda passed in has its own type. The object is built
    // inside the call, so an exception from its constructor lands in the catch, and a missing one
    // is recorded as a failure while the remaining cases still run.
    auto expectBug = [](auto build, const std::string& text) {
        try {
            build();
            ADD_FAILURE() << "no Bug for " << text;
        } catch (const Bug& e) {
            EXPECT_EQ(std::string(e.what()), text);
        }
    };
    expectBug([&] { NotExpression n(clock); }, "NotExpression used with non-trivial expression.");
    // The clock is tried in both positions, so a constructor that looked at only one operand would
    // fail one of the two cases.
    expectBug([&] { CommaExpression e(constant(1), clock); }, "CommaExpression used with non-trivial expressions.");
    expectBug([&] { CommaExpression e(clock, constant(1)); }, "CommaExpression used with non-trivial expressions.");
    expectBug([&] { Product e(clock, constant(1)); }, "Product used with non-trivial expressions.");
    expectBug([&] { Product e(constant(1), clock); }, "Product used with non-trivial expressions.");
}

TEST(BasicExpressionsTest, IterationOperationsRaiseBugOnNormalExpressions)
{
    Constant c(1);
    // Lambdas have distinct types, so std::function gives them the common one that a vector needs.
    for (auto call : std::vector<std::function<void()>>{[&] { c.setVal(1); }, [&] { c.getVariable(); },
                                                        [&] { c.getTemplateIndex(); }}) {
        try {
            call();
            ADD_FAILURE() << "no Bug";
        } catch (const Bug& e) {
            // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
            EXPECT_STREQ(e.what(), "Should not be called on normal expressions");
        }
    }
    // Unlike the three calls above, this query answers on a normal expression without throwing.
    EXPECT_FALSE(c.isIterator());
}

TEST(BasicExpressionsTest, OperandsAreVisitedBeforeTheNode)
{
    RecordingVisitor visitor;
    // The temporary lives until the end of the full statement, so the whole traversal runs on a
    // live object. The product's two constants come first, then the product, then the negation.
    NotExpression(std::make_shared<Product>(constant(1), constant(2))).accept(visitor);
    EXPECT_EQ(visitor.calls,
              (std::vector<std::string>{"visitConstant", "visitConstant", "visitProduct", "visitNotExpression"}));

    RecordingVisitor comma;
    // The single visitConstant expected here comes from constant(2); the DoubleConstant leaves no
    // entry.
    CommaExpression(std::make_shared<DoubleConstant>(1.0), constant(2)).accept(comma);
    EXPECT_EQ(comma.calls, (std::vector<std::string>{"visitConstant", "visitCommaExpression"}));

    RecordingVisitor none;
    DoubleConstant(1.0).accept(none);
    EXPECT_TRUE(none.calls.empty());
}

TEST(BasicExpressionsTest, DoubleResultTravelsThroughTheContext)
{
    EvaluationContext context(nullptr, nullptr);
    // NaN stands for no double computed yet. It compares unequal even to itself, hence isnan
    // instead of an equality check.
    EXPECT_TRUE(std::isnan(context.doubleResult));
    // evaluate returns an int32_t and cannot carry a fraction, so it returns 0 and leaves the
    // value in doubleResult.
    EXPECT_EQ(DoubleConstant(2.25).evaluate(context), 0);
    EXPECT_EQ(context.doubleResult, 2.25);

    // The first operand runs first; the comma yields the second's result.
    CommaExpression comma(std::make_shared<DoubleConstant>(1.0), std::make_shared<DoubleConstant>(-3.5));
    EXPECT_EQ(comma.evaluate(context), 0);
    // Both operands write the same field, so 1.0 is overwritten by -3.5. Evaluating them in the
    // reverse order would leave 1.0.
    EXPECT_EQ(context.doubleResult, -3.5);
}

TEST(BasicExpressionsTest, Classification)
{
    Constant c(4);
    DoubleConstant dc(1.0);
    NotExpression n(constant(1));
    Product p(constant(1), constant(1));
    EXPECT_TRUE(c.isConstant() && c.isSimpleInvariant());
    EXPECT_TRUE(dc.isConstant() && dc.isSimpleInvariant());
    // Constant operands do not make the node constant: the classification goes by the kind of the
    // node, and nothing is folded.
    EXPECT_FALSE(n.isConstant() || n.isSimpleInvariant() || p.isConstant() || p.isSimpleInvariant());
    EXPECT_FALSE(c.involvesClocks());
    EXPECT_TRUE(c.position.isUnknown());
    EXPECT_TRUE(c.trivial && c.convex && !c.clockConstraint);
}

}  // namespace
