// The checks of query operands in their fixed places, one message each at the operand, and the
// clock-comparison walk of control under partial observation.
#include <gtest/gtest.h>

#include <functional>

#include "typecheck/messages.h"
#include "typecheck/tests/checker_fixture.h"

namespace typecheck_test {
namespace {

// Calls single check methods of the checker on operand trees built by hand, without the parser.
// Most tests hand a table of rows to expectOperandCheck, which compares the verdict and the
// messages and expects each message at the operand itself. Operands with an operator go through
// typed() first so that they carry a type, while bare identifiers and literals are passed as they
// are made. The clock-comparison tests have loops and rows of their own, since their reports can
// stand at nodes deep inside the property.
class QueryOperandChecks : public CheckerFixture
{
protected:
    void SetUp() override
    {
        i = intVar("i");
        x = clockVar("x");
        y = clockVar("y");
        v = doubleVar("v");
        b = boolVar("b");
        str = declare("str", prim(STRING));
        chan = declare("c", prim(CHANNEL));
        // N and HALF hold values that would pass as literals (5 as a bound, 0.5 as a threshold),
        // so the rows that refuse them show that the checks want a literal and not just a known
        // value.
        bigN = constant("N", 5);
        half = declare("HALF", prefixed(CONSTANT, prim(DOUBLE)), dbl(0.5));
    }

    /// The operand typed as the expression checker types it, with no report on the way.
    expression_t typed(expression_t e)
    {
        EXPECT_TRUE(check(e));
        // Needs an empty error list at the call, because reports left over from earlier work would
        // fail here too.
        EXPECT_TRUE(errors().empty());
        return e;
    }

    using check_t = std::function<bool(const expression_t&)>;
    // The expected verdict is not stored: an empty message list means that the check must return
    // true, and a filled one that it must return false.
    struct row_t
    {
        const char* text;
        expression_t operand;
        std::vector<const char*> messages;  ///< at the operand; none: the check passes
    };
    // The parameter check hides the fixture's check(), so the call in the loop runs the function
    // passed in. For the row "i" of BoundClock it must return false and leave one Clock_expected
    // at id(i).
    void expectOperandCheck(const check_t& check, std::vector<row_t> rows)
    {
        for (row_t& row : rows) {
            SCOPED_TRACE(row.text);
            // Typing the operands happened while the table was built, so clearing here leaves just
            // what this row's check reports.
            doc.errors.clear();
            EXPECT_EQ(check(row.operand), row.messages.empty());
            std::vector<report_t> want;
            for (const char* message : row.messages) want.push_back(at(message, row.operand));
            EXPECT_EQ(errors(), want);
        }
        doc.errors.clear();
    }

    symbol_t i, x, y, v, b, str, chan, bigN, half;
};

// An integer literal or a clock passes. The constant N is refused although its value is an
// integer, and so is the literal 2.5.
TEST_F(QueryOperandChecks, BoundClock)
{
    expectOperandCheck([this](const expression_t& e) { return checker().checkBoundClock(e); },
                       {
                           {"100", num(100), {}},
                           {"x", id(x), {}},
                           {"i", id(i), {msg::Clock_expected}},
                           {"N (a named constant, not a literal)", id(bigN), {msg::Clock_expected}},
                           {"v", id(v), {msg::Clock_expected}},
                           {"2.5", dbl(2.5), {msg::Clock_expected}},
                       });
}

// Integers and clock constraints count as predicates, even x != 5, but a double does not. The row
// i++ > 0 has a fitting class and fails for its write alone.
TEST_F(QueryOperandChecks, StatePredicate)
{
    expectOperandCheck(
        [this](const expression_t& e) { return checker().checkStatePredicate(e); },
        {
            {"b", id(b), {}},
            {"i", id(i), {}},
            {"x < 5", typed(bin(LT, id(x), num(5))), {}},
            {"x != 5", typed(bin(NEQ, id(x), num(5))), {}},
            {"v", id(v), {msg::Boolean_expected}},
            {"i++ > 0", typed(bin(GT, un(POST_INCREMENT, id(i)), num(0))), {msg::Property_must_be_side_effect_free}},
            // The class is tested first: a writing double gets only its message.
            {"v = 1.5", typed(bin(ASSIGN, id(v), dbl(1.5))), {msg::Boolean_expected}},
        });
}

// The node must be a double literal: 1 is refused for being an integer, and HALF for being a name,
// although it holds the same 0.5 as the accepted row.
TEST_F(QueryOperandChecks, ProbabilityThreshold)
{
    expectOperandCheck([this](const expression_t& e) { return checker().checkProbabilityThreshold(e); },
                       {
                           {"0.5", dbl(0.5), {}},
                           {"1", num(1), {msg::Probability_bound_expected}},
                           {"HALF (a named double constant)", id(half), {msg::Probability_bound_expected}},
                           {"v", id(v), {msg::Probability_bound_expected}},
                       });
}

// The same operand v is refused for a diamond and accepted for a box, so the kind passed along
// with the operand decides whether a predicate is required. The box rows even accept a string.
TEST_F(QueryOperandChecks, EstimateOperandDependsOnTheEstimation)
{
    auto diamond = [this](const expression_t& e) { return checker().checkEstimateOperand(e, PROBA_ESTIMATE_DIAMOND); };
    auto box = [this](const expression_t& e) { return checker().checkEstimateOperand(e, PROBA_ESTIMATE_BOX); };
    expectOperandCheck(diamond, {
                                    {"b", id(b), {}},
                                    {"x <= 3", typed(bin(LE, id(x), num(3))), {}},
                                    {"v", id(v), {msg::Boolean_expected}},
                                });
    expectOperandCheck(box, {
                                {"v", id(v), {}},
                                {"str", id(str), {}},
                            });
}

TEST_F(QueryOperandChecks, PathQuantifierAndAggregationCodes)
{
    expectOperandCheck([this](const expression_t& e) { return checker().checkPathQuantifierValue(e); },
                       {
                           {"BOX", num(BOX), {}},
                           {"i", id(i), {msg::Bug_bad_path_quantifier}},
                       });
    // Two messages tell the faults apart. The literal 2 is an integer above the highest accepted
    // value 1, so the value is blamed; i and 1.0 are not integer literals, so the expression is
    // blamed, even though 1.0 equals an accepted value.
    expectOperandCheck([this](const expression_t& e) { return checker().checkAggregationValue(e); },
                       {
                           {"0", num(0), {}},
                           {"1", num(1), {}},
                           {"-1 (compared as a signed value)", num(-1), {}},
                           {"2", num(2), {msg::Bug_bad_aggregation_value}},
                           {"i", id(i), {msg::Bug_bad_aggregation_expression}},
                           {"1.0", dbl(1.0), {msg::Bug_bad_aggregation_expression}},
                       });
}

TEST_F(QueryOperandChecks, ObservedExpression)
{
    expression_t dynamicSum = id(i).clone();
    // The check goes by the operand's type, so putting this type on a cloned identifier is enough,
    // and no dynamic template or sum has to be built.
    dynamicSum.setType(type_t::createPrimitive(DYNAMIC_CONSTRAINT_SUM, position_t::unknown()));
    expectOperandCheck([this](const expression_t& e) { return checker().checkObservedExpression(e); },
                       {
                           {"i", id(i), {}},
                           {"b", id(b), {}},
                           {"x", id(x), {}},
                           {"v", id(v), {}},
                           {"x - y", typed(bin(MINUS, id(x), id(y))), {}},
                           {"x > 3", typed(bin(GT, id(x), num(3))), {}},
                           {"a dynamic constraint sum", dynamicSum, {}},
                           {"str", id(str), {msg::Integer_or_clock_expected}},
                           {"c (a channel)", id(chan), {msg::Integer_or_clock_expected}},
                           {"i++", typed(un(POST_INCREMENT, id(i))), {msg::Property_must_be_side_effect_free}},
                       });
}

TEST_F(QueryOperandChecks, ClockComparisonsUnderPartialObservation)
{
    // Hides the row_t of the fixture. Each message comes with a function that picks the node it
    // must stand at, because the walk reports the faulty comparison and not the root.
    struct row_t
    {
        const char* text;
        expression_t property;
        std::vector<std::pair<const char*, std::function<expression_t(const expression_t&)>>> reports;
    };
    auto self = [](const expression_t& e) { return e; };
    auto left = [](const expression_t& e) { return e[0]; };
    auto right = [](const expression_t& e) { return e[1]; };
    const char* bound = msg::Clock_lower_bound_must_be_weak_and_upper_bound_strict;
    const char* difference = msg::Clock_differences_are_not_supported;
    // Sides are mirrored before judging: 5 < x means x > 5, a strict lower bound, and is reported,
    // while 5 > x means x < 5, a strict upper bound, and passes. A difference of clocks is
    // reported against the integer 5 but not against the double 1.5.
    std::vector<row_t> rows = {
        {"x < 5", bin(LT, id(x), num(5)), {}},
        {"x >= 5", bin(GE, id(x), num(5)), {}},
        {"5 > x", bin(GT, num(5), id(x)), {}},
        {"5 <= x", bin(LE, num(5), id(x)), {}},
        {"i < 5", bin(LT, id(i), num(5)), {}},
        {"x - y < 1.5", bin(LT, bin(MINUS, id(x), id(y)), dbl(1.5)), {}},
        {"x > 5", bin(GT, id(x), num(5)), {{bound, self}}},
        {"5 < x", bin(LT, num(5), id(x)), {{bound, self}}},
        {"x <= 5", bin(LE, id(x), num(5)), {{bound, self}}},
        {"5 >= x", bin(GE, num(5), id(x)), {{bound, self}}},
        {"x == 5 (the bound message, not the difference one)", bin(EQ, id(x), num(5)), {{bound, self}}},
        {"i != x", bin(NEQ, id(i), id(x)), {{bound, self}}},
        {"x - y < 5", bin(LT, bin(MINUS, id(x), id(y)), num(5)), {{difference, self}}},
        {"i == x - y", bin(EQ, id(i), bin(MINUS, id(x), id(y))), {{difference, self}}},
        {"x == y", bin(EQ, id(x), id(y)), {{difference, self}}},
        {"x < y", bin(LT, id(x), id(y)), {{difference, self}}},
        {"b && x > 5 (nested)", bin(AND, id(b), bin(GT, id(x), num(5))), {{bound, right}}},
        {"x > 5 && x - y <= 2 (two faults, two reports)",
         bin(AND, bin(GT, id(x), num(5)), bin(LE, bin(MINUS, id(x), id(y)), num(2))),
         {{bound, left}, {difference, right}}},
        {"control: A[] (x > 5)",
         un(CONTROL, un(AG, bin(GT, id(x), num(5)))),
         {{bound, [](const expression_t& e) { return e[0][0]; }}}},
    };
    for (row_t& row : rows) {
        SCOPED_TRACE(row.text);
        // Gives inner nodes such as x - y their types before the walk looks at them.
        typed(row.property);
        doc.errors.clear();
        // No result is read from the walk; the error list is the whole outcome. Its order counts,
        // so with two faults the left one must be reported first.
        checker().checkClockComparisons(row.property);
        std::vector<report_t> want;
        for (const auto& [message, pick] : row.reports) want.push_back(at(message, pick(row.property)));
        EXPECT_EQ(errors(), want);
        doc.errors.clear();
    }
}

TEST_F(QueryOperandChecks, TheClockComparisonWalkTakesAnyDepth)
{
    // 50,000 nested conjunctions with the faulty comparison at the bottom.
    expression_t property = bin(GT, id(x), num(5));
    // Keeps hold of the bottom comparison, since property is about to be replaced by each new root
    // and the report is expected at this node.
    expression_t faulty = property;
    // Each pass puts the previous tree on the right of a new conjunction, so the fault ends up
    // 50,000 levels down. A walk that called itself for each level would need as many stack
    // frames.
    for (int k = 0; k < 50000; ++k) property = bin(AND, id(b), property);
    checker().checkClockComparisons(property);  // untyped trees: nothing but the leaves is judged
    EXPECT_EQ(errors(), std::vector<report_t>{at(msg::Clock_lower_bound_must_be_weak_and_upper_bound_strict, faulty)});
}

}  // namespace
}  // namespace typecheck_test
