// The statistical query kinds: hypothesis tests, estimations, comparisons and expectations of
// probabilities, simulations, and the strategy optimisations minE/maxE/minPr/maxPr. Each row
// names the reports of its check and the operands they stand at.
#include <gtest/gtest.h>

#include "typecheck/messages.h"
#include "typecheck/tests/query_fixture.h"

namespace typecheck_test {
namespace {

// Checks which operand of a statistical query gets which message, and how many messages one query
// can collect. Most tests give query text to expectQueryFaults with selectors such as op<3>, so
// the operand numbers in the rows also record the layout of each node kind. Where the grammar
// cannot produce a wanted operand, a test parses a good query and overwrites that operand, or
// builds the node directly. The kinds differ in when they stop: probability queries and
// expectations go on after a bad operand, while simulations end at the first one.
class StatisticalQueryRules : public QueryFixture
{
protected:
    // The string, the record and the array exist to be measured or recorded: expectations refuse
    // the first two, while simulations take records and arrays. N serves as the constant bound
    // beside the variable n.
    void SetUp() override
    {
        boolVar("p");
        boolVar("goal");
        i = intVar("i");
        n = intVar("n");
        x = clockVar("x");
        v = doubleVar("v");
        declare("str", prim(STRING));
        declare("s", record({{"f", intType()}}));
        declare("a", arrayOf(intType(), 3));
        constant("N", 10);
    }
    symbol_t i, n, x, v;
};

TEST_F(StatisticalQueryRules, HypothesisTests)
{
    // The number of runs is operand 0, the clock that is bounded operand 1, the bound operand 2
    // and the formula operand 3. In the last row operand 3 is the negation wrapped around v, which
    // is why the message is Type_error and not the Boolean_expected that a bare v gets.
    expectQueryFaults({
        {"Pr[x<=100](<> goal) >= 0.9", {}},
        {"Pr[#<=10]([] p) >= 0.5", {}},
        {"Pr[<=N](<> goal) >= 0.5", {}},
        {"Pr[<=10](<> x > 3) >= 0.5", {}},
        {"Pr[i<=10](<> p) >= 0.5", {{msg::Clock_expected, op<1>}}},
        {"Pr[v<=10](<> p) >= 0.5", {{msg::Clock_expected, op<1>}}},
        {"Pr[<=n](<> p) >= 0.5", {{msg::Must_be_computable_at_compile_time, op<2>}}},
        {"Pr[<=10.5](<> p) >= 0.5", {{msg::Integer_expected, op<2>}}},
        {"Pr[<=10](<> v) >= 0.5", {{msg::Boolean_expected, op<3>}}},
        {"Pr[<=10](<> i++ > 0) >= 0.5", {{msg::Property_must_be_side_effect_free, op<3>}}},
        // Every operand check is made, so one query gets all its messages.
        {"Pr[i<=n; 5](<> v) >= 0.5",
         {{msg::Explicit_number_of_runs, op<0>},
          {msg::Clock_expected, op<1>},
          {msg::Must_be_computable_at_compile_time, op<2>},
          {msg::Boolean_expected, op<3>}}},
        // An upper bound is stored negated, and the negation is checked first.
        {"Pr[<=10]([] v) <= 0.1", {{msg::Type_error, op<3>}}},
    });
}

TEST_F(StatisticalQueryRules, AnIntegerThresholdIsRefused)
{
    // The grammar only passes floating-point thresholds; a built node may hold anything.
    expression_t built = query("Pr[<=10](<> p) >= 0.5");
    // Operand 4 is the threshold only in this kind of node, so the replacement below makes no
    // sense for another one.
    ASSERT_EQ(built.getKind(), PROBA_GE_DIAMOND);
    // The new value goes in before the first check, so the checker never sees the 0.5 that was
    // parsed.
    built[4] = num(1);
    EXPECT_FALSE(check(built));
    EXPECT_EQ(errors(), std::vector<report_t>{at(msg::Probability_bound_expected, built[4])});
}

TEST_F(StatisticalQueryRules, Estimations)
{
    // Reports follow operand order, not reading order: for "v U v" the goal on the right is
    // reported first, as operand 3, and the formula on the left second, as operand 4.
    expectQueryFaults({
        {"Pr[<=100](<> goal)", {}},
        {"Pr[x<=5](<> p)", {}},
        {"Pr[#<=10; 500]([] i > 2)", {}},
        {"Pr[<=10](p U goal)", {}},
        {"Pr[<=10]([] x < 4)", {}},
        {"Pr[v<=10](<> p)", {{msg::Clock_expected, op<1>}}},
        {"Pr[<=n](<> p)", {{msg::Must_be_computable_at_compile_time, op<2>}}},
        {"Pr[<=10](<> v)", {{msg::Boolean_expected, op<3>}}},
        // "a U b" keeps its goal b in operand 3, as "<> b" does; the held formula a is operand 4
        // and a predicate too.
        {"Pr[<=10](v U p)", {{msg::Boolean_expected, op<4>}}},
        {"Pr[<=10](p U v)", {{msg::Boolean_expected, op<3>}}},
        {"Pr[<=10](v U v)", {{msg::Boolean_expected, op<3>}, {msg::Boolean_expected, op<4>}}},
        {"Pr[v<=n](<> s)",
         {{msg::Clock_expected, op<1>},
          {msg::Must_be_computable_at_compile_time, op<2>},
          {msg::Boolean_expected, op<3>}}},
    });
}

TEST_F(StatisticalQueryRules, TheSecondFormulaOfABoxEstimationIsNotJudged)
{
    expression_t built = query("Pr[<=10]([] p)");
    ASSERT_EQ(built.getKind(), PROBA_ESTIMATE_BOX);
    // In a "U" estimation a double in operand 4 earns Boolean_expected. A box estimation has no
    // use for that operand, so the same v must pass here without a report.
    built[4] = id(v);
    EXPECT_TRUE(check(built));
    EXPECT_EQ(typeKind(built), FORMULA);
}

TEST_F(StatisticalQueryRules, Comparisons)
{
    // The operands of the second probability follow those of the first at a distance of four, so
    // the formulas are operands 3 and 7. In the third row i is the clock of the first side at 0, v
    // its formula at 3 and n the bound of the second side at 5: faults on one side do not stop the
    // check of the other.
    expectQueryFaults({
        {"Pr[<=10](<> p) >= Pr[<=20]([] goal)", {}},
        {"Pr[x<=10](<> p) >= Pr[#<=N](<> x > 1)", {}},
        {"Pr[i<=10](<> v) >= Pr[<=n]([] goal)",
         {{msg::Clock_expected, op<0>},
          {msg::Boolean_expected, op<3>},
          {msg::Must_be_computable_at_compile_time, op<5>}}},
        {"Pr[<=10](<> p) >= Pr[<=10]([] i++ > 1)", {{msg::Property_must_be_side_effect_free, op<7>}}},
    });
}

TEST_F(StatisticalQueryRules, APathQuantifierCodeMustBeALiteral)
{
    expression_t built = query("Pr[<=10](<> p) >= Pr[<=20]([] goal)");
    ASSERT_EQ(built.getKind(), PROBA_COMPARE);
    // The variable i is an int as the parsed code was, but its value is not fixed in the tree, so
    // the checker cannot tell which quantifier is meant.
    built[6] = id(i);
    EXPECT_FALSE(check(built));
    EXPECT_EQ(errors(), std::vector<report_t>{at(msg::Bug_bad_path_quantifier, built[6])});
}

TEST_F(StatisticalQueryRules, Expectations)
{
    // Operand 3 is the aggregation code and operand 4 the measured expression. Despite the wording
    // of the message, a double and a comparison such as x > 3 can be measured too; a string and a
    // record cannot.
    expectQueryFaults({
        {"E[<=10; 200](max: i)", {}},
        {"E[<=10](min: x)", {}},
        {"E[x<=10](max: v)", {}},
        {"E[<=10](max: x > 3)", {}},
        {"E[<=10](max: str)", {{msg::Integer_or_clock_expected, op<4>}}},
        {"E[<=10](min: s)", {{msg::Integer_or_clock_expected, op<4>}}},
        {"E[<=10](max: i++)", {{msg::Property_must_be_side_effect_free, op<4>}}},
        {"E[i<=n](max: s)",
         {{msg::Clock_expected, op<1>},
          {msg::Must_be_computable_at_compile_time, op<2>},
          {msg::Integer_or_clock_expected, op<4>}}},
    });
}

TEST_F(StatisticalQueryRules, AnAggregationCodeIsZeroOrOne)
{
    struct row_t
    {
        const char* text;
        expression_t code;
        const char* message;  // null: accepted
    };
    // Two different faults are told apart: 2 is a literal outside the range and gets the value
    // message, while i is no literal and gets the expression message.
    std::vector<row_t> rows = {
        {"0", num(0), nullptr},
        {"1", num(1), nullptr},
        {"2", num(2), msg::Bug_bad_aggregation_value},
        {"i", id(i), msg::Bug_bad_aggregation_expression},
    };
    for (row_t& row : rows) {
        SCOPED_TRACE(row.text);
        // Parsed again for each row, so the code written into one tree cannot carry over into the
        // next.
        expression_t built = query("E[<=10](max: i)");
        ASSERT_EQ(built.getKind(), PROBA_EXPECTED);
        built[3] = row.code;
        EXPECT_EQ(check(built), row.message == nullptr);
        EXPECT_EQ(errors(),
                  row.message == nullptr ? std::vector<report_t>{} : std::vector<report_t>{at(row.message, row.code)});
        doc.errors.clear();
    }
}

TEST_F(StatisticalQueryRules, Simulations)
{
    // The recorded expressions start at operand 3, so the second one is operand 4: that is where
    // str stands in "i, str, i++". With a single recorded expression operand 4 is the filter
    // instead. The filter gets both its class check and its side effect check, so "(v = 1.5)"
    // collects two messages at one operand, whereas a recorded expression stops at its first.
    expectQueryFaults({
        {"simulate[x<=10]{v, x - 1}", {}},
        {"simulate[<=N; 4]{i, x > 2, i == 1}", {}},
        {"simulate[<=10]{s, a}", {}},  // records and arrays are recorded whole
        {"simulate[<=10]{x} : p", {}},
        {"simulate[i<=10]{x}", {{msg::Clock_expected, op<1>}}},
        {"simulate[<=n]{x}", {{msg::Must_be_computable_at_compile_time, op<2>}}},
        {"simulate[<=10.5]{x}", {{msg::Integer_expected, op<2>}}},
        {"simulate[<=10]{str}", {{msg::Integer_or_clock_expected, op<3>}}},
        // A simulation stops at its first bad operand.
        {"simulate[i<=n]{str}", {{msg::Clock_expected, op<1>}}},
        {"simulate[<=10]{i, str, i++}", {{msg::Integer_or_clock_expected, op<4>}}},
        {"simulate[<=10]{i, x = 1}", {{msg::Property_must_be_side_effect_free, op<4>}}},
        // The filter: simulate[..]{x} : f is SIMULATE_PRED(runs, kind, bound, x, f, 0).
        {"simulate[<=10]{x} : v", {{msg::Boolean_expected, op<4>}}},
        {"simulate[<=10]{x} : 3 : i++ > 0", {{msg::Property_must_be_side_effect_free, op<4>}}},
        {"simulate[<=10]{x} : (v = 1.5)",
         {{msg::Boolean_expected, op<4>}, {msg::Property_must_be_side_effect_free, op<4>}}},
        // A bad filter ends the check before the recorded expressions are looked at.
        {"simulate[<=10]{str} : v", {{msg::Boolean_expected, op<4>}}},
    });
}

TEST_F(StatisticalQueryRules, SimulationOperandsTheGrammarNeverLeavesAreCheckedToo)
{
    struct row_t
    {
        const char* text;
        expression_t e;
        const char* message;
        std::uint32_t at;  // the operand, or the size for the node
    };
    // These nodes are built by hand because they break the shape itself. The runs in operand 0 and
    // the count in the last operand of a filtered simulation must be literals, so the int variable
    // i is refused in both places. Two operands are too few for a plain simulation, and four for a
    // filtered one, which also carries a filter and a count.
    std::vector<row_t> rows = {
        {"runs not a literal", nary(SIMULATE, {id(i), num(1), num(10), id(x)}), msg::Integer_expected, 0},
        {"count not a literal", nary(SIMULATE_PRED, {num(1), num(1), num(10), id(x), boolean(true), id(i)}),
         msg::Integer_expected, 5},
        {"too few operands", nary(SIMULATE, {num(1), num(1)}), msg::Bug_wrong_number_of_arguments, 2},
        {"filtered with too few operands", nary(SIMULATE_PRED, {num(1), num(1), num(10), boolean(true)}),
         msg::Bug_wrong_number_of_arguments, 4},
    };
    for (row_t& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_FALSE(check(row.e));
        // The size is one past the last operand, so it has to be tested before indexing. With two
        // operands and at equal to 2 the node itself is blamed; with at equal to 0 it is row.e[0].
        expression_t blamed = row.at == row.e.getSize() ? row.e : row.e[row.at];
        EXPECT_EQ(errors(), std::vector<report_t>{at(row.message, blamed)});
        doc.errors.clear();
    }
    // Without a recorded expression a simulation still passes.
    expression_t bare = nary(SIMULATE, {num(1), num(1), num(10)});
    // Three operands are thus the least a plain simulation may have: runs, kind and bound.
    EXPECT_TRUE(check(bare));
    EXPECT_EQ(typeKind(bare), FORMULA);
}

TEST_F(StatisticalQueryRules, StrategyOptimisation)
{
    // The clock is operand 0 here and the bound operand 1, one place earlier than in the Pr
    // queries. The optimised expression is operand 3, and in the row with braces the i++ of the
    // first list is found at operand 5. A goal of the wrong class is blamed on the whole node, and
    // only if no operand writes: the last row has both faults and reports just the assignment.
    expectQueryFaults({
        {"minE(i) [<=10] : <> goal", {}},
        {"maxE [x<=10] : <> goal", {}},
        {"maxPr [<=10] {i} -> {x} : <> goal", {}},
        {"minPr [<=N] : <> x > 4", {}},
        {"minE(i) [v<=10] : <> goal", {{msg::Clock_expected, op<0>}}},
        {"minE(i) [<=n] : <> goal", {{msg::Must_be_computable_at_compile_time, op<1>}}},
        // The bound-kind message is remembered, and the bound's comes after it.
        {"maxE(i) [v<=n] : <> goal", {{msg::Clock_expected, op<0>}, {msg::Must_be_computable_at_compile_time, op<1>}}},
        {"minE(i) [<=10] : <> v", {{msg::Type_error, node}}},
        {"minE(i++) [<=10] : <> goal", {{msg::Property_must_be_side_effect_free, op<3>}}},
        {"maxE(i) [<=10] {i++} -> {x} : <> goal", {{msg::Property_must_be_side_effect_free, op<5>}}},
        // A writing operand is reported before the goal's class decides the result.
        {"minE(i = 1) [<=10] : <> v", {{msg::Property_must_be_side_effect_free, op<3>}}},
    });
}

}  // namespace
}  // namespace typecheck_test
