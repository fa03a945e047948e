// Comparisons over clocks: the cexpr/cdexpr code of guards and invariants, and the
// ClockExpr/DoubleClockExpr terms of formulas (clocks of each side, bound, strictness, bound
// range and read set), with the refusals.
#include "compiler_fixture.h"

#include "compiler/clock_difference.h"
#include "model/clock_expressions.h"
#include "model/evaluation_context.h"
#include "model/exceptions.h"
#include "model/expression.h"
#include "model/location.h"
#include "model/variable.h"

#include <bit>

namespace {

using compiler_testing::CompilerTest;
using V = std::vector<int32_t>;

// The tests reach the compiler by two routes over the same text: emitted returns the words of
// code, and formula returns the expression object, whose terms onlyTerm and value then take apart.
// Names in the texts resolve against the one model loaded in SetUp, so a test that needs a new
// variable has to declare it there.
class ClockConstraintTest : public CompilerTest
{
protected:
    void SetUp() override
    {
        // The ranges matter to the bound tests: w * w reaches 65536 * 65536 = 4294967296, which
        // wraps to 0 in 32 bits, while k gives a small range that is accepted.
        load("clock x, y; int[0,10] k; int[0,2000000000] K; double d; int[0,31] s; int[0,65536] w; bool b;"
             "int[0,7] small; int a[3];");
    }

    V emitted(const std::string& text)
    {
        const QORL::expression_t e = parse(text);
        // The label is taken before the emission, so that the words compared are those of this
        // expression alone and not the code already in the program.
        const int32_t start = program().label();
        EXPECT_EQ(compiler->emitExpression(e), nullptr) << text;
        return codeFrom(start);
    }

    // The code that leaves the clock's number.
    V clockValue(const std::string& name)
    {
        // What is pushed is the address of the clock's variable; the clock's number is loaded from
        // there when the code runs.
        return {op(Opcode::push), global(name).getAbsoluteOffset(), op(Opcode::loadN), 1};
    }

    int32_t clockNumber(const std::string& name)
    {
        // A clock's number is not its address: the number comes from evaluating the variable, and
        // it is what the terms of formulas are compared with.
        return compiler->variableAt(global(name).getAbsoluteOffset())->evaluate(globalEvaluationContext);
    }

    std::shared_ptr<Expression> formula(const std::string& text)
    {
        return compiler->compileFormula(parse(text), nullptr);
    }

    // A copy of the single term of a one-term ClockExpr (it shares the expressions).
    ClockConstraint onlyTerm(const std::shared_ptr<Expression>& e)
    {
        // The cast gives null for an expression of another type, such as a DoubleClockExpr, and x
        // == 4 has two terms. Throwing stops the test with the expression's text before a term
        // that is not there is read.
        const auto* clockExpr = dynamic_cast<const ClockExpr*>(e.get());
        if (clockExpr == nullptr || clockExpr->terms.size() != 1) {
            throw std::logic_error("not a one-term ClockExpr: " + e->toString());
        }
        // Callers pass the temporary result of formula, which may die at the end of their
        // statement, so a reference to the term could dangle.
        return clockExpr->terms.front();
    }

    static int32_t value(const std::shared_ptr<Expression>& e) { return e->evaluate(globalEvaluationContext); }

    static V concat(std::initializer_list<V> parts)
    {
        V all;
        for (const V& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    }
};

TEST_F(ClockConstraintTest, ComparisonsEmitOneConstraintInNormalForm)
{
    // Every comparison is brought to the form left - right < bound or left - right <= bound, and
    // the code pushes the three in that order. So x >= 3 becomes 0 - x <= -3: the constant 0
    // stands for the absent clock, and 3 is pushed and then negated.
    const V x = clockValue("x");
    const V y = clockValue("y");
    const V zero{op(Opcode::push), 0};
    const auto cexpr = [](bool strict) { return V{op(Opcode::cexpr), strict ? 1 : 0}; };
    const auto push = [](int32_t c) { return V{op(Opcode::push), c}; };
    const V negate{op(Opcode::uminus)};
    EXPECT_EQ(emitted("x < 5"), concat({x, zero, push(5), cexpr(true)}));
    EXPECT_EQ(emitted("x >= 3"), concat({zero, x, push(3), negate, cexpr(false)}));
    EXPECT_EQ(emitted("x - y <= 2"), concat({x, y, push(2), cexpr(false)}));
    EXPECT_EQ(emitted("5 < x"), concat({zero, x, push(5), negate, cexpr(true)}));
    // Constants on both sides gather in the bound: x + 1 < y + 3 is x - y < -1 + 3, that is 2, and
    // the sum is left to the emitted code.
    EXPECT_EQ(emitted("x + 1 < y + 3"), concat({x, y, push(1), negate, push(3), V{op(Opcode::plus)}, cexpr(true)}));
    // An equality takes two constraints, x - 0 <= 4 and 0 - x <= -4, whose outcomes are joined by
    // the final and_.
    EXPECT_EQ(emitted("x == 4"),
              concat({x, zero, push(4), cexpr(false), zero, x, push(4), negate, cexpr(false), V{op(Opcode::and_)}}));
}

TEST_F(ClockConstraintTest, DoubleBoundsUseCdexpr)
{
    // The double travels as two code words, the low half first. The bits of 2.5 are
    // 0x4004000000000000, so the words after doublePush are 0 and 0x40040000.
    const auto bits = std::bit_cast<uint64_t>(2.5);
    EXPECT_EQ(emitted("x < 2.5"),
              concat({clockValue("x"),
                      V{op(Opcode::push), 0, op(Opcode::doublePush), static_cast<int32_t>(static_cast<uint32_t>(bits)),
                        static_cast<int32_t>(static_cast<uint32_t>(bits >> 32)), op(Opcode::cdexpr), 1}}));
    // An integer added to a double keeps the bound a double.
    const V mixed = emitted("x < d + 1");
    // The opcode is the last word but one, since the strictness flag follows it; the size is
    // checked before indexing back from the end.
    ASSERT_GE(mixed.size(), 2U);
    EXPECT_EQ(mixed[mixed.size() - 2], op(Opcode::cdexpr));
    EXPECT_NE(dynamic_cast<DoubleClockExpr*>(formula("x < d + 1").get()), nullptr);
}

TEST_F(ClockConstraintTest, ConstraintsOutsideTheFiveComparisonsAreRefused)
{
    // As the type checker leaves it, a negated guard is not itself a guard: not over the
    // constraint's outcome.
    const QORL::expression_t negated = parse("!(x < 5)");
    // With the type CONSTRAINT the negation is compiled as an ordinary expression: the code of x <
    // 5 runs first and not_ inverts its outcome. The rest of the test relies on this starting
    // type.
    ASSERT_TRUE(negated.getType().is(QORL::CONSTRAINT));
    const int32_t start = program().label();
    compiler->compileStateExpression(negated, false);
    const V code = codeFrom(start);
    ASSERT_GE(code.size(), 4U);
    EXPECT_EQ((V{code.end() - 4, code.end()}), (V{op(Opcode::cexpr), 1, op(Opcode::not_), op(Opcode::halt)}));

    // Retyping the same expression as a guard sends it to the normalisation into clock
    // differences, which has no form for a negation and throws.
    negated.setType(QORL::type_t::createPrimitive(QORL::GUARD));
    try {
        compiler->compileStateExpression(negated, false);
        FAIL() << "a negated guard was normalised";
    } catch (const Bug& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot normalise " + negated.toString());
    }
}

TEST_F(ClockConstraintTest, FormulaTermsCarryClocksBoundAndRange)
{
    const int32_t xNumber = clockNumber("x");
    const int32_t yNumber = clockNumber("y");
    struct Case
    {
        const char* text;
        int32_t left;
        int32_t right;
        int32_t bound;
        bool strict;
    };
    // A lower bound swaps the clocks and changes the bound's sign, while the strictness stays: x -
    // y > 1 is y - x < -1, and x >= y + 2 is y - x <= -2.
    const Case cases[] = {
        {"x < 5", xNumber, 0, 5, true},
        {"x >= y + 2", yNumber, xNumber, -2, false},
        {"3 <= x", 0, xNumber, -3, false},
        {"x - y > 1", yNumber, xNumber, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ClockConstraint term = onlyTerm(formula(c.text));
        EXPECT_EQ(value(term.left), c.left);
        EXPECT_EQ(value(term.right), c.right);
        EXPECT_EQ(value(term.bound), c.bound);
        EXPECT_EQ(term.strict, c.strict);
        EXPECT_EQ(term.boundRange.low, c.bound);
        EXPECT_EQ(term.boundRange.high, c.bound);
        // The number 0 marks a side without a clock, so its set of clocks is expected to be empty
        // rather than to hold 0.
        const auto clocks = [](int32_t n) { return n == 0 ? IndexRanges{} : IndexRanges{{n, n}}; };
        EXPECT_EQ(term.leftClocks, clocks(c.left));
        EXPECT_EQ(term.rightClocks, clocks(c.right));
    }
    // x < 5: the read set is x's cell; the comparison's position is stamped.
    const QORL::expression_t e = parse("x < 5");
    const std::shared_ptr<Expression> compiled = compiler->compileFormula(e, nullptr);
    const int32_t xCell = global("x").getAbsoluteOffset();
    EXPECT_EQ(onlyTerm(compiled).reads, (IndexRanges{{xCell, xCell}}));
    EXPECT_EQ(compiled->position, e.getPosition());
    EXPECT_TRUE(compiled->involvesClocks());
    EXPECT_FALSE(compiled->trivial);
}

TEST_F(ClockConstraintTest, EqualityIsOneConjunctionAndInequalityAUnion)
{
    // x == 4 holds when both terms hold, x - 0 <= 4 and 0 - x <= -4, so one ClockExpr can carry
    // them. x != 4 leaves two separate stretches of time, which no single conjunction describes,
    // hence the OrExpr.
    const auto both = std::dynamic_pointer_cast<ClockExpr>(formula("x == 4"));
    ASSERT_NE(both, nullptr);
    ASSERT_EQ(both->terms.size(), 2U);
    EXPECT_EQ(value(both->terms[0].bound), 4);
    EXPECT_EQ(value(both->terms[1].bound), -4);

    const auto either = std::dynamic_pointer_cast<OrExpr>(formula("x != 4"));
    ASSERT_NE(either, nullptr);
    const ClockConstraint below = onlyTerm(either->left);
    // The upper part is 0 - x < -4, that is x > 4, so the clock is found on the right and the
    // bound is negative.
    const ClockConstraint above = onlyTerm(either->right);
    EXPECT_TRUE(below.strict);
    EXPECT_EQ(value(below.bound), 4);
    EXPECT_EQ(value(below.left), clockNumber("x"));
    EXPECT_TRUE(above.strict);
    EXPECT_EQ(value(above.bound), -4);
    EXPECT_EQ(value(above.right), clockNumber("x"));
}

TEST_F(ClockConstraintTest, IntegerBoundsMustFitTwiceIntoTheRawEncoding)
{
    // Too wide; wide only beyond 32 bits (a bound computed wrapping would pass); inverted
    // (no value the analysis can vouch for).
    for (const char* text : {"x < K", "x < (1 << s)", "x <= w * w", "x >= -w * w", "x < K + K", "x < (small = 20)"}) {
        // K alone fits into 32 bits, but twice its maximum is 4000000000, above the limit of
        // 2147483647. K + K would wrap to -294967296 and look harmless if the range were computed
        // in 32 bits.
        const QORL::expression_t refused = parse(text);
        try {
            compiler->compileFormula(refused, nullptr);
            ADD_FAILURE() << text << " was accepted";
        } catch (const CompileError& error) {
            EXPECT_EQ(std::string(error.what()), "$Out_of_range_clock_constraint") << text;
            // The error points at the whole comparison, not at the bound within it.
            EXPECT_EQ(error.getPosition(), refused.getPosition()) << text;
        }
    }
    // Truth values of xor and quantifiers bound like any other.
    for (const char* text : {"x <= (b xor k > 3) * 3", "x < (forall (i : int[0,2]) a[i] == 0) + 4",
                             "x > (exists (i : int[0,2]) a[i] > 0) * 2"}) {
        // A truth value is 0 or 1, so these bounds stay small: the first lies between 0 and 3, the
        // second between 4 and 5.
        EXPECT_NO_THROW(formula(text)) << text;
    }

    // A bound that is not constant takes the range its variable is declared with, and the
    // variable's cell joins the clock's in the read set.
    const ClockConstraint term = onlyTerm(formula("x < k"));
    EXPECT_EQ(term.boundRange.low, 0);
    EXPECT_EQ(term.boundRange.high, 10);
    const int32_t kCell = global("k").getAbsoluteOffset();
    EXPECT_TRUE(term.reads.contains(kCell));
    EXPECT_TRUE(term.reads.contains(global("x").getAbsoluteOffset()));

    EXPECT_NE(dynamic_cast<DoubleClockExpr*>(formula("x < d").get()), nullptr);
}

// A double bound keeps its value while time passes unless it may read a clock: by name, in a
// called function's body (also one call deep), or among the cells of clock arrays compared
// whole. The analyser places a call's result at the cell 0, a clock's: that is no read.
class SteadyBoundTest : public CompilerTest
{
protected:
    std::shared_ptr<Expression> formula(const std::string& text)
    {
        return compiler->compileFormula(parse(text), nullptr);
    }

    void SetUp() override
    {
        // The functions differ in where a clock can enter: id only through its argument, readsY in
        // its own body, and viaReadsY only through the function it calls.
        load("clock x, y; clock c[2], e[2]; double d = 1.5; double a[3]; int[0,2] i; struct { int k; bool on; } s;"
             "double id(double v) { return v; } double one() { return 1.5; }"
             "double cell(const double &row[3], int[0,2] k) { return row[k]; }"
             "double readsY() { return y; } double viaReadsY() { return readsY() + 1.0; }");
    }
};

TEST_F(SteadyBoundTest, ABoundIsSteadyUnlessItMayReadAClock)
{
    // The flag tells whether the bound is steady. id(d) and id(y) call the same function and
    // differ in the argument alone, so the answer has to be found per call and not per function.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"x >= d", true},
        {"x >= id(d)", true},
        {"x <= id(d)", true},
        {"x > one()", true},
        {"x >= id(id(d) / 2)", true},
        {"x >= cell(a, i)", true},
        {"x - y <= id(a[i])", true},
        {"x >= s.k * 0.5", true},
        {"x >= y * 0.5", false},
        {"x >= id(y)", false},
        {"x >= readsY()", false},
        {"x >= viaReadsY()", false},
        {"x >= (c == e ? 1.5 : 2.5)", false},
    };
    for (const auto& [text, steady] : cases) {
        const std::shared_ptr<Expression> compiled = formula(text);
        // These bounds are doubles, so an expression of another type would make the answer below
        // say nothing about this rule.
        ASSERT_NE(dynamic_cast<DoubleClockExpr*>(compiled.get()), nullptr) << text;
        EXPECT_EQ(compiled->isSimpleInvariant(), steady) << text;
        // Negation keeps what the bound reads.
        EXPECT_EQ(compiled->negate(compiled)->isSimpleInvariant(), steady) << text;
    }
}

TEST(ClockDifferenceTest, AStringCannotBoundAConstraint)
{
    const QORL::expression_t text = QORL::expression_t::createConstant(0, QORL::position_t{});
    // The constant is made a string by hand, which allows the refusal to be tested without a
    // model. The bound must still be empty after the throw.
    text.setType(QORL::type_t::createPrimitive(QORL::STRING));
    ClockDifference d;
    EXPECT_THROW(d.add(text, false), Bug);
    EXPECT_TRUE(d.bound.empty());
}

TEST_F(ClockConstraintTest, RateEquationsNeedTheLocationBeingCompiled)
{
    // Type checked as an invariant with a rate: without a location it has nowhere to go.
    const QORL::expression_t rate = parse("x' == 2");
    rate.setType(QORL::type_t::createPrimitive(QORL::INVARIANT_WR));
    // No current location has been set yet, so the rate has no list to join; this check has to
    // come before the assignment below.
    EXPECT_THROW(compiler->compileClockConstraint(rate), Bug);

    System& system = *compiler->system;
    Location* location = system.compilerLayout().locations.add(0, 0, "a", nullptr, false, false, true);
    compiler->currentLocation = location;
    // The rate itself is stored in the location, and the constant 1 takes its place in the
    // invariant, where it holds trivially.
    EXPECT_EQ(compiler->compileClockConstraint(rate), compiler->getConstantExpression(1));
    ASSERT_EQ(location->rates.size(), 1U);
    EXPECT_EQ(value(location->rates[0].clock), clockNumber("x"));
    // Checked before the double rate is compiled, since the feature belongs to the whole system
    // and the next rate turns it on.
    EXPECT_FALSE(system.features().fpClockRates);

    const QORL::expression_t doubleRate = parse("x' == d");
    doubleRate.setType(QORL::type_t::createPrimitive(QORL::INVARIANT_WR));
    compiler->compileClockConstraint(doubleRate);
    // The second rate is for the same clock, x, and is appended rather than replacing the first.
    EXPECT_EQ(location->rates.size(), 2U);
    EXPECT_TRUE(system.features().fpClockRates);
}

}  // namespace
