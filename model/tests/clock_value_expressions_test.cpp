// ClockSupExpr and ClockInfExpr on zones and on clock values (with saturation of values
// beyond the bound range), and ValueClockExpr on a DynamicEvalContext and on a plain one.
#include "model/clock_value_expressions.h"
#include "model/concrete_eval_context.h"
#include "model/exceptions.h"
#include "model/symbolic_eval_context.h"
#include "model/tests/clock_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace clock_value_expressions_test {

using namespace model_testing;

namespace {

// Checks the integer encoding of a clock's supremum and infimum: twice the bound, plus one when
// the bound itself is attained. The same two expressions run on symbolic zones through onZone and
// on doubles written into a ConcreteState. The last test evaluates clock constraints as values,
// first in a context that also collects delays, then in a plain one.
constexpr uint32_t X = SymbolicFixture::X;
constexpr uint32_t Y = SymbolicFixture::Y;

class ClockValueExpressionsTest : public ::testing::Test
{
protected:
    SymbolicFixture f;
    std::shared_ptr<ClockSupExpr> sup = std::make_shared<ClockSupExpr>(constant(X), ExpressionAnalyser::indexrange_t{});
    std::shared_ptr<ClockInfExpr> inf = std::make_shared<ClockInfExpr>(constant(X), ExpressionAnalyser::indexrange_t{});

    int32_t onZone(Expression& e, const dbm::fed_t& zone)
    {
        // Declared before the context that uses it, so the state goes back to the pool only after
        // the context is destroyed.
        StateHandle s(f.state(zone));
        SymbolicEvalContext context(s.get());
        return e.evaluate(context);
    }
};

TEST_F(ClockValueExpressionsTest, SymbolicBoundsComeFromTheZone)
{
    // x <= 5 gives 2 * 5 + 1 = 11 and x < 5 gives 2 * 5 = 10; with no upper bound the result is
    // the raw infinity 0x7ffffffe.
    EXPECT_EQ(onZone(*sup, fedOf(4, {le(X, 0, 5)})), 11);
    EXPECT_EQ(onZone(*sup, fedOf(4, {lt(X, 0, 5)})), 10);
    EXPECT_EQ(onZone(*sup, fedOf(4, {})), 0x7ffffffe);
    // The zone holds x >= 3 as 0 - x <= -3; the infimum comes back with the sign turned, 2 * 3 + 1
    // = 7, or 6 when 3 is excluded.
    EXPECT_EQ(onZone(*inf, fedOf(4, {le(0, X, -3)})), 7);
    EXPECT_EQ(onZone(*inf, fedOf(4, {lt(0, X, -3)})), 6);
    // A federation made from a dimension alone contains no zone, so neither bound exists and both
    // answer INT32_MIN.
    const dbm::fed_t empty(4);
    EXPECT_EQ(onZone(*sup, empty), INT32_MIN);
    EXPECT_EQ(onZone(*inf, empty), INT32_MIN);
}

TEST_F(ClockValueExpressionsTest, ConcreteBoundsRoundTheValueAndSaturate)
{
    struct Case
    {
        double value;
        int32_t sup, inf;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // The supremum rounds up and the infimum down: 2.5 gives 2 * 3 + 1 = 7 and 2 * 2 + 1 = 5. The
    // largest finite result is 2 * 1073741822 + 1 = 2147483645, so 1073741822.5 turns infinite for
    // the supremum only. NaN reads as plus infinity.
    const Case cases[] = {
        {2.5, 7, 5},
        {3.0, 7, 7},
        {1073741822.0, 2147483645, 2147483645},
        {1073741822.5, 0x7ffffffe, 2147483645},
        {3e9, 0x7ffffffe, 0x7ffffffe},
        {infinity, 0x7ffffffe, 0x7ffffffe},
        {nan, 0x7ffffffe, 0x7ffffffe},
        {-1073741824.0, -2147483647, -2147483647},
        {-3e9, INT32_MIN, INT32_MIN},
        {-infinity, INT32_MIN, INT32_MIN},
    };
    ConcreteState s(f.system());
    ConcreteEvalContext context(&s);
    for (const Case& c : cases) {
        s.getClockValues().first[X] = c.value;
        EXPECT_EQ(sup->evaluate(context), c.sup) << c.value;
        EXPECT_EQ(inf->evaluate(context), c.inf) << c.value;
    }
}

TEST_F(ClockValueExpressionsTest, SupAndInfCannotBeNegatedAndAreVisitedByKind)
{
    EXPECT_THROW(
        {
            try {
                negation(inf);
            } catch (const Bug& e) {
                EXPECT_STREQ(e.what(), "ClockSupExpr cannot be negated.");
                // Rethrown so that EXPECT_THROW still sees the exception after its text is
                // checked.
                throw;
            }
        },
        Bug);
    struct Seen : ExpressionVisitor
    {
        // Separate counters show that the infimum reaches its own visit method, not the
        // supremum's.
        int sups = 0, infs = 0;
        void visitVariable(Variable&) override {}
        void visitClockSupExpr(ClockSupExpr&) override { ++sups; }
        void visitClockInfExpr(ClockInfExpr&) override { ++infs; }
    } seen;
    sup->accept(seen);
    inf->accept(seen);
    EXPECT_EQ(seen.sups, 1);
    EXPECT_EQ(seen.infs, 1);
    EXPECT_TRUE(inf->involvesClocks());
    EXPECT_FALSE(sup->trivial);
}

TEST_F(ClockValueExpressionsTest, ValueClocksRecordTheNextDelay)
{
    ConcreteState s(f.system());
    double* values = s.getClockValues().first;
    values[X] = 1;
    values[Y] = 0;
    const std::vector<double> rates{0, 1, 1, 1};
    DynamicEvalContext context(&s, &rates);
    // x <= 4 changes after 3, y >= 2 after 2.
    ValueClockExpr first(clockExpr({term(X, 0, 4, false)}));
    ValueClockExpr second(clockExpr({term(0, Y, -2, false)}));
    EXPECT_NE(first.evaluate(context), 0);
    EXPECT_EQ(context.doubleResult, 1.0);
    EXPECT_EQ(second.evaluate(context), 0);
    EXPECT_EQ(context.doubleResult, 0.0);
    EXPECT_TRUE(context.hasNextDelay());
    EXPECT_EQ(context.getNextDelay(), 2.0);

    auto negated = std::dynamic_pointer_cast<ValueClockExpr>(first.negate(nullptr));
    ASSERT_NE(negated, nullptr);
    EXPECT_NE(negated->inner, first.inner);

    // Any other concrete context gets the value now (a run's goal, an observed extremum).
    ConcreteEvalContext plain(&s);
    // Neither truth value is -1, so the results read below must have been written by these
    // evaluations.
    plain.doubleResult = -1.0;
    EXPECT_EQ(first.evaluate(plain), 1);
    EXPECT_EQ(plain.doubleResult, 1.0);
    EXPECT_EQ(second.evaluate(plain), 0);
    EXPECT_EQ(plain.doubleResult, 0.0);
}

}  // namespace

}  // namespace clock_value_expressions_test
