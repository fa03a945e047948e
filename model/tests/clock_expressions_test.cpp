// Clock-constraint expressions: conjunction merging, negation, the union on zones, sums,
// flags, texts and visiting order.
#include "model/clock_expressions.h"

#include "model/exceptions.h"
#include "model/symbolic_eval_context.h"
#include "model/tests/clock_testing.h"
#include "model/tests/context_testing.h"

#include <gtest/gtest.h>

using namespace model_testing;

namespace {

// Clock indices: the expected texts show X as 2 and Y as 3. Index 0 is the reference clock, so
// term(X, 0, 3, false) means x <= 3.
constexpr uint32_t X = SymbolicFixture::X;
constexpr uint32_t Y = SymbolicFixture::Y;

std::string text(const Expression& e)
{
    return e.toString();
}

TEST(MakeAnd, MergesClockConjunctionsAndKeepsOtherKinds)
{
    const auto a = clockExpr({term(X, 0, 3, false)});
    const auto b = clockExpr({term(Y, 0, 4, true)});
    const auto merged = std::dynamic_pointer_cast<ClockExpr>(makeAnd(a, b));
    ASSERT_NE(merged, nullptr);
    ASSERT_EQ(merged->getTerms().size(), 2u);
    EXPECT_EQ(text(*merged), "(2 - 0 <= 3) && (3 - 0 < 4)");
    // The merge builds a new expression. The operands are shared pointers that may be used
    // elsewhere, so their own term lists must not grow.
    EXPECT_EQ(a->getTerms().size(), 1u);
    EXPECT_EQ(b->getTerms().size(), 1u);

    const auto sum = std::make_shared<SumExpr>();
    // A sum is not a ClockExpr, so there is no term list to merge and the two are wrapped in an
    // AndExpr.
    EXPECT_NE(std::dynamic_pointer_cast<AndExpr>(makeAnd(a, sum)), nullptr);
    // Null acts as the neutral element and the other operand comes back as the same object, so a
    // conjunction can be accumulated starting from nothing.
    EXPECT_EQ(makeAnd(nullptr, a), a);
    EXPECT_EQ(makeAnd(a, nullptr), a);
    EXPECT_EQ(makeAnd(nullptr, nullptr), nullptr);
}

TEST(ClockNegation, SwapsClocksAndNegatesTheBound)
{
    // The negation of x - y < 5 is y - x <= -5: the clocks change sides, strictness flips and the
    // bound changes sign.
    const auto negated = std::dynamic_pointer_cast<ClockExpr>(negation(clockExpr({term(X, Y, 5, true)})));
    ASSERT_NE(negated, nullptr);
    ASSERT_EQ(negated->getTerms().size(), 1u);
    const ClockConstraint& t = negated->getTerms()[0];
    EXPECT_EQ(text(*t.left), "3");
    EXPECT_EQ(text(*t.right), "2");
    EXPECT_FALSE(t.strict);
    // The bound expression is wrapped in a product with -1 and not computed, whereas the range
    // known for it is negated at once.
    EXPECT_EQ(text(*t.bound), "(-1) * (5)");
    EXPECT_EQ(t.boundRange.low, -5);
    EXPECT_EQ(t.boundRange.high, -5);
    // The clock range has to move together with its clock: the left side is now Y, index 3.
    EXPECT_EQ(t.leftClocks, (ExpressionAnalyser::indexrange_t{{3, 3}}));

    // Each negated term becomes a clock expression of its own, and they are joined from the left
    // as ((t1 || t2) || t3). That is why the left side of the outer disjunction is again an
    // OrExpr.
    const auto three = negation(clockExpr({term(X, 0, 1, true), term(Y, 0, 2, true), term(X, Y, 3, true)}));
    const auto outer = std::dynamic_pointer_cast<OrExpr>(three);
    ASSERT_NE(outer, nullptr);
    const auto inner = std::dynamic_pointer_cast<OrExpr>(outer->left);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(text(*three), "(0 - 2 <= (-1) * (1)) || (0 - 3 <= (-1) * (2)) || (3 - 2 <= (-1) * (3))");

    // De Morgan through makeAnd: the negated disjunction is one conjunction again.
    EXPECT_NE(std::dynamic_pointer_cast<ClockExpr>(negation(three)), nullptr);
    // Sums have no negation, and asking for one raises Bug.
    EXPECT_THROW(negation(std::make_shared<SumExpr>()), Bug);
}

TEST(DoubleClockExpr, NegationAndText)
{
    auto e =
        std::make_shared<DoubleClockExpr>(constant(X), constant(0), std::make_shared<DoubleConstant>(2.5), true, false);
    const auto n = std::dynamic_pointer_cast<DoubleClockExpr>(negation(e));
    ASSERT_NE(n, nullptr);
    EXPECT_FALSE(n->strict);
    // Here the bound object stays as it is and only a flag records the changed sign, which the
    // text shows as -2.5.
    EXPECT_TRUE(n->negateBound);
    EXPECT_EQ(text(*n), "0 - 2 <= -2.5");
    EXPECT_TRUE(e->isSimpleInvariant());
    EXPECT_TRUE(e->involvesClocks());
}

TEST(ClockExprEvaluation, OneTightenCallWithRawBounds)
{
    RecordingClocks clocks;
    struct Capturing : EvaluationContext
    {
        std::vector<dbm::clock_constraint_t> seen;
        using EvaluationContext::EvaluationContext;
        bool tighten(const dbm::clock_constraint_t* c, size_t n) override
        {
            // Copies the terms, since the array belongs to the caller. assign replaces earlier
            // contents, so one call per term would leave only the last term in seen.
            seen.assign(c, c + n);
            return true;
        }
    } context(nullptr, &clocks);
    EXPECT_EQ(clockExpr({term(X, 0, 3, false), term(0, Y, -2, true)})->evaluate(context), 1);
    // A raw bound is twice the value, plus one if it is not strict: <= 3 gives 7 and < -2 gives
    // -4.
    EXPECT_EQ(context.seen, (std::vector<dbm::clock_constraint_t>{{X, 0, 7}, {0, Y, -4}}));

    EvaluationContext plain(nullptr, &clocks);
    const auto empty = clockExpr({});
    EXPECT_EQ(text(*empty), "");
    EXPECT_EQ(empty->evaluate(plain), 1);
    // An empty conjunction is true, yet it still makes its one call, with zero terms. The first
    // evaluation left no entry here because the Capturing override kept it from reaching the
    // clocks.
    EXPECT_EQ(clocks.calls, std::vector<std::string>{"tighten 0"});
}

class OrOnZones : public ::testing::Test
{
protected:
    SymbolicFixture f;
    // Must be declared after f, since members are initialized in declaration order and this one
    // uses it. The second constraint reads 0 - x <= -2, which is x >= 2.
    StateHandle s{f.state(fedOf(4, {le(X, 0, 4), le(0, X, -2)}))};  // 2 <= x <= 4
};

TEST_F(OrOnZones, KeepsThePartOfEachSideThatHolds)
{
    SymbolicEvalContext context(s.get());
    // x > 6 does not meet the zone, x <= 3 does.
    OrExpr onlyRight(clockExpr({term(0, X, -6, true)}), clockExpr({term(X, 0, 3, false)}));
    // The left side fails on the zone, yet the right side must still be tried on the untouched
    // zone, which leaves 2 <= x <= 3.
    EXPECT_NE(onlyRight.evaluate(context), 0);
    EXPECT_EQ(s->zone.relation(fedOf(4, {le(X, 0, 3), le(0, X, -2)})), dbm::relation_equal);

    // Evaluation narrows the zone in place, so it is restored before the next case.
    s->zone = fedOf(4, {le(X, 0, 4), le(0, X, -2)});
    OrExpr both(clockExpr({term(X, 0, 2, false)}), clockExpr({term(0, X, -4, false)}));
    EXPECT_NE(both.evaluate(context), 0);
    // x <= 2 and x >= 4 cut the zone down to the separate values 2 and 4, which no single convex
    // zone can hold without the gap between them.
    EXPECT_EQ(s->zone.size(), 2u);
    EXPECT_TRUE(s->zone.satisfies(X, 0, dbm::boundLE(2)) && s->zone.satisfies(0, X, dbm::boundLE(-4)));
    // constrainToValue changes the federation it is called on, so the probe for x = 3 runs on a
    // copy.
    dbm::fed_t gap = s->zone;
    EXPECT_FALSE(gap.constrainToValue(X, 3));

    s->zone = fedOf(4, {le(X, 0, 4), le(0, X, -2)});
    OrExpr neither(clockExpr({term(0, X, -6, true)}), clockExpr({term(X, 0, 1, false)}));
    // x > 6 and x <= 1 both miss the range 2 to 4, so the disjunction is false.
    EXPECT_EQ(neither.evaluate(context), 0);
}

TEST_F(OrOnZones, ATrivialTrueSideLeavesTheZone)
{
    SymbolicEvalContext context(s.get());
    const dbm::fed_t before = s->zone;
    // A side that is true without looking at clocks holds on the whole zone, so x <= 3 must not
    // cut anything off.
    OrExpr trivialLeft(constant(1), clockExpr({term(X, 0, 3, false)}));
    EXPECT_EQ(trivialLeft.evaluate(context), 1);
    EXPECT_TRUE(s->zone.sameAs(before));
    // With the clock side first, its narrowing to x <= 3 must not survive once the right side
    // proves true.
    OrExpr trivialRight(clockExpr({term(X, 0, 3, false)}), constant(1));
    EXPECT_EQ(trivialRight.evaluate(context), 1);
    EXPECT_TRUE(s->zone.sameAs(before));
}

TEST(ClockExpressionFlags, FollowTheOperands)
{
    const auto clock = clockExpr({term(X, 0, 3, false)});
    const auto trivial = constant(1);
    // Operand order matters: with the trivial side on the left the disjunction counts as convex,
    // with the clock on the left it does not. Swapping operands therefore changes the flag.
    EXPECT_TRUE(OrExpr(trivial, clock).convex);
    EXPECT_FALSE(OrExpr(clock, trivial).convex);
    EXPECT_FALSE(OrExpr(clock, trivial).trivial);
    EXPECT_TRUE(OrExpr(trivial, trivial).trivial);
    EXPECT_TRUE(AndExpr(clock, clock).convex);
    // A conjunction is only as convex as its operands, and the disjunction of two clock
    // constraints is not convex.
    EXPECT_FALSE(AndExpr(clock, std::make_shared<OrExpr>(clock, clock)).convex);
    EXPECT_TRUE(AndExpr(clock, clock).clockConstraint);
    EXPECT_TRUE(AndExpr(clock, clock).isSimpleInvariant());
    EXPECT_FALSE(OrExpr(clock, clock).isSimpleInvariant());

    SumExpr sum;
    sum.add(trivial);
    EXPECT_TRUE(sum.trivial);
    // Each add updates the flags. One clock term on top of a trivial one keeps the sum convex, but
    // a further term added after the clock ends that.
    sum.add(clock);
    EXPECT_FALSE(sum.trivial);
    EXPECT_TRUE(sum.convex);
    sum.add(trivial);
    EXPECT_FALSE(sum.convex);
    // A sum yields a number, so it is no clock constraint even when one of its terms is.
    EXPECT_FALSE(sum.clockConstraint);
}

// Evaluates to its value and notes the evaluation.
class CountingValue : public TrivialExpression
{
public:
    int32_t value;
    // Not owned, and shared by all terms of a sum so that it shows the order across them; the
    // vector must outlive the terms.
    std::vector<int>* seen;

    CountingValue(int32_t value, std::vector<int>* seen) : value(value), seen(seen) {}
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(EvaluationContext&) override
    {
        seen->push_back(value);
        return value;
    }
    std::ostream& print(std::ostream& os) const override { return os << value; }
};

TEST(SumExpr, EvaluatesAndPrintsTheLatestTermFirst)
{
    RecordingClocks clocks;
    EvaluationContext context(nullptr, &clocks);
    SumExpr sum;
    std::vector<int> seen;
    // Distinct powers of two: the total 7 can only come from each term being counted once, and the
    // values in seen reveal the order.
    for (const int32_t value : {1, 2, 4}) {
        sum.add(std::make_shared<CountingValue>(value, &seen));
    }
    EXPECT_EQ(sum.evaluate(context), 7);
    EXPECT_EQ(seen, (std::vector<int>{4, 2, 1}));
    // The separator follows each term, the last one included.
    EXPECT_EQ(text(sum), "sum(4, 2, 1, )");
    EXPECT_EQ(text(SumExpr()), "sum()");
    EXPECT_EQ(SumExpr().evaluate(context), 0);

    SumExpr wrapping;
    wrapping.add(constant(INT32_MAX));
    wrapping.add(constant(1));
    // The total wraps modulo 2^32, so INT32_MAX + 1 becomes INT32_MIN.
    EXPECT_EQ(wrapping.evaluate(context), INT32_MIN);
}

TEST(ClockExpressionVisits, OperandsBeforeTheComposite)
{
    struct Order : ExpressionVisitor
    {
        std::string trace;
        void visitVariable(Variable&) override {}
        void visitConstant(Constant& c) override { trace += std::to_string(c.value); }
        void visitClockExpr(ClockExpr&) override { trace += "C"; }
        void visitAndExpr(AndExpr&) override { trace += "&"; }
        void visitOrExpr(OrExpr&) override { trace += "|"; }
        void visitSumExpr(SumExpr&) override { trace += "+"; }
    } visitor;
    const auto clock = clockExpr({term(X, 0, 3, false)});
    auto sum = std::make_shared<SumExpr>();
    sum->add(constant(1));
    sum->add(constant(2));
    // The disjunction gives C, 5 and |, the sum visits its latest term first and gives 2, 1 and +,
    // and the conjunction closes with &. The clock expression leaves only its C, with no digits
    // for the constants inside its term.
    AndExpr(std::make_shared<OrExpr>(clock, constant(5)), sum).accept(visitor);
    EXPECT_EQ(visitor.trace, "C5|21+&");
}

}  // namespace
