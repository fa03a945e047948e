// Taking location invariants apart into clock part, rate equations and cost rate.
#include <gtest/gtest.h>

#include "typecheck/invariant_splitter.h"
#include "typecheck/tests/checker_fixture.h"

namespace typecheck_test {
namespace {

// Feeds type-checked invariants to an InvariantSplitter and inspects what it gathers. Bounds and
// clock rate equations are conjoined, in their order, to an invariant that starts as the literal
// 1, while a cost rate that stands as a conjunct of its own is moved to costRate and counted. The
// flags strict and rates record what was met on the way, also inside conjuncts that stay whole.
// One splitter accumulates over several calls of split, so a test that wants a clean start makes a
// new one.
class InvariantSplitting : public CheckerFixture
{
protected:
    void SetUp() override
    {
        x = clockVar("x");
        y = clockVar("y");
        c = costVar("c");
        b = boolVar("b");
    }
    /// v' == value
    expression_t rateOf(const symbol_t& v, expression_t value) { return bin(EQ, un(RATE, id(v)), std::move(value)); }
    /// A checked expression.
    expression_t checked(expression_t e)
    {
        // Checking puts the types on the expression itself, so the parts a test has built can
        // later be compared with the conjuncts of the result.
        EXPECT_TRUE(check(e));
        return e;
    }
    /// The conjuncts of a rebuilt invariant after the leading 1, in order; every AND node is
    /// expected to be typed INVARIANT or INVARIANT_WR by the conjunct it appends.
    static std::vector<expression_t> conjuncts(expression_t invariant, std::vector<kind_t>* kinds = nullptr)
    {
        std::vector<expression_t> result;
        // The rebuilt invariant leans to the left: 1 && p && q is (1 && p) && q. The walk takes
        // the right operand, q before p, and inserts each at the front to restore the order. Only
        // left operands are followed, so a conjunct that is itself an AND comes out whole.
        while (invariant.getKind() == AND) {
            result.insert(result.begin(), invariant[1]);
            // This is the kind of the AND node, not of the conjunct beside it; both lists are
            // filled at the front and stay parallel.
            if (kinds != nullptr) kinds->insert(kinds->begin(), invariant.getType().getKind());
            invariant = invariant[0];
        }
        EXPECT_EQ(invariant.getKind(), CONSTANT);
        EXPECT_EQ(invariant.getValue(), 1);
        return result;
    }

    symbol_t x, y, c, b;
};

TEST_F(InvariantSplitting, StartsFromTheLiteralOne)
{
    InvariantSplitter splitter;
    EXPECT_TRUE(splitter.invariant.isTrue());
    EXPECT_TRUE(splitter.costRate.empty());
    EXPECT_FALSE(splitter.strict);
    EXPECT_FALSE(splitter.rates);
    EXPECT_EQ(splitter.costRateCount, 0u);
}

TEST_F(InvariantSplitting, SimpleBoundIsConjoinedToOne)
{
    expression_t bound = checked(bin(LE, id(x), num(5)));
    InvariantSplitter splitter;
    splitter.split(bound, false);
    EXPECT_EQ(splitter.invariant.toString(), "1 && x <= 5");
    std::vector<kind_t> kinds;
    EXPECT_EQ(conjuncts(splitter.invariant, &kinds), std::vector<expression_t>{bound});
    EXPECT_EQ(kinds, std::vector<kind_t>{INVARIANT});
    // The AND node that joins a conjunct takes over the conjunct's position.
    EXPECT_EQ(splitter.invariant.getPosition(), bound.getPosition());
    EXPECT_FALSE(splitter.strict);
    EXPECT_FALSE(splitter.rates);
}

TEST_F(InvariantSplitting, OnlyALessThanConjunctIsStrict)
{
    InvariantSplitter lessThan;
    lessThan.split(checked(bin(LT, id(x), num(5))), false);
    EXPECT_TRUE(lessThan.strict);
    InvariantSplitter greaterThan;
    // 5 > x bounds x just as x < 5 does, but strict follows the operator as written, and only LT
    // sets it.
    greaterThan.split(checked(bin(GT, num(5), id(x))), false);
    EXPECT_FALSE(greaterThan.strict);
}

TEST_F(InvariantSplitting, CostRatesAreTakenOutAndCounted)
{
    expression_t bound = bin(LE, id(x), num(5));
    expression_t rate = rateOf(y, num(2));
    expression_t three = num(3);
    // Both rates have the same form, and the variable decides: y is a clock, so y' == 2 stays in
    // the invariant and sets rates, while c is a cost variable, so its 3 goes to costRate.
    expression_t invariant = checked(bin(AND, bin(AND, bound, rate), rateOf(c, three)));
    InvariantSplitter splitter;
    splitter.split(invariant, false);
    EXPECT_EQ(splitter.invariant.toString(), "1 && x <= 5 && y' == 2");
    std::vector<kind_t> kinds;
    EXPECT_EQ(conjuncts(splitter.invariant, &kinds), (std::vector<expression_t>{bound, rate}));
    EXPECT_EQ(kinds, (std::vector<kind_t>{INVARIANT, INVARIANT_WR}));
    EXPECT_TRUE(splitter.rates);
    EXPECT_FALSE(splitter.strict);
    EXPECT_EQ(splitter.costRate, three);
    EXPECT_EQ(splitter.costRateCount, 1u);
}

TEST_F(InvariantSplitting, TheLastOfSeveralCostRatesWins)
{
    expression_t later = num(4);
    // The second cost rate sits in a nested conjunction on the right. Both are counted, the 4
    // replaces the 3, and rates stays false because it stands for clock rates alone.
    expression_t invariant = checked(bin(AND, rateOf(c, num(3)), bin(AND, bin(LT, id(x), num(1)), rateOf(c, later))));
    InvariantSplitter splitter;
    splitter.split(invariant, false);
    EXPECT_EQ(splitter.costRateCount, 2u);
    EXPECT_EQ(splitter.costRate, later);
    EXPECT_TRUE(splitter.strict);
    EXPECT_FALSE(splitter.rates);
    EXPECT_EQ(splitter.invariant.toString(), "1 && x < 1");
}

TEST_F(InvariantSplitting, RateOnTheRightIsTheSame)
{
    expression_t two = num(2);
    expression_t costRate = checked(bin(EQ, two, un(RATE, id(c))));
    // The two equations go to the same splitter in separate calls; the second call adds to the
    // state the first one left.
    expression_t clockRate = checked(bin(EQ, num(0), un(RATE, id(y))));
    InvariantSplitter splitter;
    splitter.split(costRate, false);
    splitter.split(clockRate, false);
    EXPECT_EQ(splitter.costRate, two);
    EXPECT_EQ(splitter.costRateCount, 1u);
    EXPECT_TRUE(splitter.rates);
    EXPECT_EQ(conjuncts(splitter.invariant), std::vector<expression_t>{clockRate});
}

TEST_F(InvariantSplitting, RateCarryingConjunctsStayWholeButAreInspected)
{
    // b || c' == 2 carries a cost rate inside a disjunction: counted, not taken out.
    expression_t disjunction = checked(bin(OR, id(b), rateOf(c, num(2))));
    ASSERT_EQ(typeKind(disjunction), INVARIANT_WR);
    InvariantSplitter splitter;
    splitter.split(disjunction, false);
    std::vector<kind_t> kinds;
    EXPECT_EQ(conjuncts(splitter.invariant, &kinds), std::vector<expression_t>{disjunction});
    EXPECT_EQ(kinds, std::vector<kind_t>{INVARIANT_WR});
    // The count can thus be above zero while the cost rate is still part of the invariant.
    EXPECT_EQ(splitter.costRateCount, 1u);
    EXPECT_FALSE(splitter.rates);
}

TEST_F(InvariantSplitting, NestedQuantifiedRateIsAppendedOnlyWithItsOuterConjunct)
{
    // forall (i) forall (j) (y' == 1 && x < 3): the inner quantifier is not appended on its own.
    frame_t bound = frame_t::createFrame();
    symbol_t i = bound.addSymbol("i", range(0, 1), fresh());
    symbol_t j = bound.addSymbol("j", range(0, 1), fresh());
    expression_t body = checked(bin(AND, rateOf(y, num(1)), bin(LT, id(x), num(3))));
    // The quantifiers are put together by hand and do not pass through the checker, so they need
    // their INVARIANT_WR type from here.
    type_t wr = type_t::createPrimitive(INVARIANT_WR, position_t::unknown());
    expression_t inner = expression_t::createBinary(FORALL, id(j), body, fresh(), wr);
    expression_t outer = expression_t::createBinary(FORALL, id(i), inner, fresh(), wr);
    expression_t first = checked(bin(LE, id(x), num(9)));
    InvariantSplitter splitter;
    splitter.split(first, false);
    splitter.split(outer, false);
    EXPECT_EQ(conjuncts(splitter.invariant), (std::vector<expression_t>{first, outer}));
    EXPECT_TRUE(splitter.rates);
    EXPECT_TRUE(splitter.strict);  // seen inside, although the conjunct stays whole
}

TEST_F(InvariantSplitting, ConjunctionWithoutRatesIsAppendedWhole)
{
    // With no rate inside, the conjunction is not taken apart: the result is 1 && (x < 5 && y <=
    // 3), one conjunct rather than two.
    expression_t invariant = checked(bin(AND, bin(LT, id(x), num(5)), bin(LE, id(y), num(3))));
    InvariantSplitter splitter;
    splitter.split(invariant, false);
    EXPECT_EQ(conjuncts(splitter.invariant), std::vector<expression_t>{invariant});
    EXPECT_TRUE(splitter.strict);  // each bound of the conjunction counts, although it stays whole
}

TEST_F(InvariantSplitting, LongConjunctionsKeepTheirOrder)
{
    // Clock bounds alternate with rate equations, so every conjunction carries rates and is
    // taken apart down to its 50,000 conjuncts.
    std::vector<expression_t> parts;
    expression_t invariant = bin(LE, id(x), num(0));
    parts.push_back(invariant);
    // Odd k gives y' == k and even k gives x <= k, after the x <= 0 above. The tree ends up 49,999
    // ANDs deep on the left, so code that recursed once per level would need that many stack
    // frames.
    for (int k = 1; k < 50000; ++k) {
        expression_t part = k % 2 == 0 ? bin(LE, id(x), num(k)) : rateOf(y, num(k));
        parts.push_back(part);
        invariant = bin(AND, invariant, part);
    }
    ASSERT_TRUE(check(invariant));
    InvariantSplitter splitter;
    splitter.split(invariant, false);
    expression_t rebuilt = splitter.invariant;
    // Counting down with k-- > 0 visits 49,999 to 0 without letting the unsigned index wrap inside
    // the body. The assertions stop at the first mismatch instead of reporting thousands that
    // follow from it.
    for (std::size_t k = parts.size(); k-- > 0;) {
        ASSERT_EQ(rebuilt.getKind(), AND);
        ASSERT_EQ(rebuilt[1], parts[k]);
        rebuilt = rebuilt[0];
    }
    EXPECT_TRUE(rebuilt.isTrue());
}

}  // namespace
}  // namespace typecheck_test
