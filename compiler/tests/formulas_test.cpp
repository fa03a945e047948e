// Formula compilation for the engines: state predicates, conjunctions and disjunctions,
// expanded quantifiers and sums, deadlock, positions of shared results, sup and inf.
#include "compiler_fixture.h"

#include "model/basic_expressions.h"
#include "model/clock_expressions.h"
#include "model/clock_value_expressions.h"
#include "model/evaluation_context.h"
#include "model/exceptions.h"
#include "model/program_expression.h"
#include "model/variable.h"

namespace {

using compiler_testing::CompilerTest;

// Compiles small query formulas and checks the shape of the expression tree that comes back: which
// node class is chosen, what its terms evaluate to, and whether the result is a shared object. The
// fixture loads one set of declarations before each test, and the tests parse their text against
// it. Clock terms are checked by evaluating their sides to clock numbers and comparing these with
// the numbers held by the declared clocks. Two tests build their node by hand, because parsing
// does not yield it.
class FormulaTest : public CompilerTest
{
protected:
    void SetUp() override { load("clock x, y; clock c[3]; int[0,10] k; int n; double d;"); }

    std::shared_ptr<Expression> formula(const std::string& text, const std::shared_ptr<Expression>& deadlock = nullptr)
    {
        return compiler->compileFormula(parse(text), deadlock);
    }

    // Evaluates without a model state, so it suits only parts fixed at compile time, such as clock
    // numbers and constant bounds.
    static int32_t value(const std::shared_ptr<Expression>& e) { return e->evaluate(globalEvaluationContext); }

    int32_t clockNumber(const std::string& name)
    {
        // The cell at a clock's offset holds the clock's number; for an array this is the first
        // element's, and element i has that number plus i.
        return compiler->variableAt(global(name).getAbsoluteOffset())->evaluate(globalEvaluationContext);
    }
};

TEST_F(FormulaTest, IntegralPredicatesAreStateExpressions)
{
    const std::shared_ptr<Expression> predicate = formula("k == 3 && n > 0");
    // Neither operand involves a clock, so the whole conjunction becomes one program instead of an
    // AndExpr.
    EXPECT_NE(dynamic_cast<ProgramExpression*>(predicate.get()), nullptr);
    EXPECT_TRUE(predicate->trivial);
}

TEST_F(FormulaTest, ConjunctionsOfConstraintsMergeAndDisjunctionsStayApart)
{
    // Three elements of a clock array: one ClockExpr of three terms.
    const auto all = std::dynamic_pointer_cast<ClockExpr>(formula("forall (i : int[0,2]) c[i] < 5"));
    ASSERT_NE(all, nullptr);
    ASSERT_EQ(all->terms.size(), 3U);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(value(all->terms[static_cast<size_t>(i)].left), clockNumber("c") + i);
    }

    // A state predicate joins the clock part as an AndExpr.
    EXPECT_NE(dynamic_cast<AndExpr*>(formula("x < 5 && k == 3").get()), nullptr);
    // A ClockExpr's terms hold jointly, so alternatives need a node of their own, even when each
    // is a single constraint.
    EXPECT_NE(dynamic_cast<OrExpr*>(formula("exists (i : int[0,1]) c[i] > 2").get()), nullptr);
    EXPECT_NE(dynamic_cast<OrExpr*>(formula("x < 1 || y > 2").get()), nullptr);
}

TEST_F(FormulaTest, EmptyRangesGiveTheSharedConstants)
{
    // The upper bound lies below the lower, so there is nothing to expand: forall gives 1 and
    // exists gives 0. Comparing the pointers proves that the cached constant itself is returned,
    // not an equal copy.
    EXPECT_EQ(formula("forall (i : int[3,2]) x < i"), compiler->getConstantExpression(1));
    EXPECT_EQ(formula("exists (i : int[3,2]) x < i"), compiler->getConstantExpression(0));
}

TEST_F(FormulaTest, SumsListTheirTermsFromTheLargestValue)
{
    // The type checker has no sum of constraints; the node is built over a forall's operands.
    const QORL::expression_t forall = parse("forall (i : int[1,3]) x < i");
    const QORL::expression_t sumNode = QORL::expression_t::createNary(
        QORL::SUM, {forall[0], forall[1]}, forall.getPosition(), QORL::type_t::createPrimitive(QORL::GUARD));
    const std::shared_ptr<Expression> compiled = compiler->compileFormula(sumNode, nullptr);
    auto* sum = dynamic_cast<SumExpr*>(compiled.get());
    ASSERT_NE(sum, nullptr);
    std::vector<int32_t> bounds;
    for (const std::shared_ptr<Expression>& term : sum->terms) {
        // Each term is x < i for one value of i, so its bound identifies that value; the reference
        // cast throws if a term is not a ClockExpr.
        bounds.push_back(value(dynamic_cast<ClockExpr&>(*term).terms.front().bound));
    }
    EXPECT_EQ(bounds, (std::vector<int32_t>{3, 2, 1}));
    try {
        negation(compiled);
        FAIL() << "a sum was negated";
    } catch (const Bug& error) {
        EXPECT_EQ(std::string(error.what()), "SumExpr cannot be negated.");
    }
}

TEST_F(FormulaTest, NegationIsTheOperandsOwn)
{
    const auto negated = std::dynamic_pointer_cast<ClockExpr>(formula("!(x < 5)"));
    ASSERT_NE(negated, nullptr);
    const ClockConstraint term = negated->terms.front();
    // Not x < 5 is x >= 5, or 0 - x <= -5: the sides swap and the strict comparison becomes
    // non-strict.
    EXPECT_EQ(value(term.left), 0);
    EXPECT_EQ(value(term.right), clockNumber("x"));
    EXPECT_FALSE(term.strict);
}

TEST_F(FormulaTest, DeadlockIsTheCallersExpressionAndKeepsItsPosition)
{
    const std::shared_ptr<Expression> deadlock = std::make_shared<Constant>(7);
    // Taken by value, so a later change to the shared node would show in the comparison.
    const QORL::position_t before = deadlock->position;
    // Deadlock belongs to the query language; the node is built by hand.
    const QORL::expression_t e = QORL::expression_t::createNary(QORL::DEADLOCK, {}, QORL::position_t{},
                                                                QORL::type_t::createPrimitive(QORL::CONSTRAINT));
    EXPECT_EQ(compiler->compileFormula(e, deadlock), deadlock);
    EXPECT_EQ(deadlock->position, before);
    // A deadlock node has no meaning without an expression supplied by the caller.
    EXPECT_THROW(compiler->compileFormula(e, nullptr), Bug);
}

TEST_F(FormulaTest, CachedConstantsKeepTheirPosition)
{
    const std::shared_ptr<Expression> one = compiler->getConstantExpression(1);
    const QORL::position_t before = one->position;
    const QORL::expression_t empty = parse("forall (i : int[3,2]) x < i");
    EXPECT_EQ(compiler->compileFormula(empty, nullptr), one);
    // The constant is shared by other formulas, so stamping it with this one's position would
    // change theirs too.
    EXPECT_EQ(one->position, before);

    // Objects of the formula's own are stamped.
    const QORL::expression_t constraint = parse("x < 5 || y < 3");
    EXPECT_EQ(compiler->compileFormula(constraint, nullptr)->position, constraint.getPosition());
}

TEST_F(FormulaTest, SupAndInfKnowTheClocksTheyAskAbout)
{
    const auto plusOne = std::dynamic_pointer_cast<ClockSupExpr>(compiler->compileSup(parse("x + 1")));
    ASSERT_NE(plusOne, nullptr);
    // x + 1 is not a plain clock, so no clock range is recorded.
    EXPECT_TRUE(plusOne->clocks.empty());

    const int32_t xNumber = clockNumber("x");
    const auto sup = std::dynamic_pointer_cast<ClockSupExpr>(compiler->compileSup(parse("x")));
    ASSERT_NE(sup, nullptr);
    EXPECT_EQ(sup->clocks, (IndexRanges{{xNumber, xNumber}}));
    EXPECT_EQ(value(sup->value), xNumber);

    const std::shared_ptr<Expression> inf = compiler->compileInf(parse("c[k % 3]"));
    ASSERT_NE(dynamic_cast<ClockInfExpr*>(inf.get()), nullptr);
    // The index depends on k, so the range, inclusive at both ends, covers all three elements.
    EXPECT_EQ(dynamic_cast<ClockInfExpr&>(*inf).clocks, (IndexRanges{{clockNumber("c"), clockNumber("c") + 2}}));
    EXPECT_TRUE(inf->involvesClocks());
}

}  // namespace
