// The symbolic query kinds: path formulas, leads-to and until, control objectives (plain,
// time-optimal, under partial observation, bounded), sup and inf, scenarios and MITL formulas.
// All of them are FORMULA or refused.
#include <gtest/gtest.h>

#include "typecheck/messages.h"
#include "typecheck/tests/query_fixture.h"

namespace typecheck_test {
namespace {

// Runs symbolic queries through the type checker and compares either the class given to the root
// expression or the reports left behind. Queries the grammar can produce are written as text and
// go through the table helpers of the base fixture. Shapes that need exact control of the tree are
// built by hand from the symbols SetUp keeps, then checked and compared with errors(). A report
// counts only when its message, its node and its place in the list agree, so tests that check more
// than one tree clear doc.errors in between.
class QueryRules : public QueryFixture
{
protected:
    // The query texts refer to these names, so a renamed declaration breaks rows in several
    // tables. Only the symbols needed for hand-built trees are kept in members. The variable n and
    // the constant N form a pair: both are integers, but only N can be computed at compile time.
    void SetUp() override
    {
        boolVar("p");
        boolVar("q");
        i = intVar("i");
        n = intVar("n");
        x = clockVar("x");
        clockVar("y");
        v = doubleVar("v");
        declare("s", record({{"f", intType()}}));
        bigN = constant("N", 10);
    }
    symbol_t i, n, x, v, bigN;
};

TEST_F(QueryRules, PathFormulasTakeAnyFormula)
{
    // The last two rows put a path formula under a conjunction, once spelled "and" and once "&&";
    // both spellings must accept it.
    expectQueryTypes({
        {"E<> p", FORMULA},
        {"E<> i == 3", FORMULA},
        {"A[] x < 5", FORMULA},
        {"E<> deadlock", FORMULA},  // deadlock is a constraint
        {"E<> x > 3 && deadlock", FORMULA},
        {"A<> p", FORMULA},
        {"E[] x - y <= 2", FORMULA},
        {"p --> q", FORMULA},
        {"x > 2 --> i == 1", FORMULA},
        {"A[p U q]", FORMULA},
        {"A[p W x < 3]", FORMULA},
        {"A[] (p and A<> q)", FORMULA},
        {"A[] (p && A<> q)", FORMULA},
    });
}

TEST_F(QueryRules, APathFormulaOverANonFormulaIsATypeError)
{
    // The two-sided forms get the double v on one side at a time, so a check that looked only at
    // the left or only at the right operand would let a row through.
    expectQueryTypes({
        {"E<> v", UNKNOWN},
        {"A[] s", UNKNOWN},
        {"A<> x", UNKNOWN},  // a clock is a value, not a formula
        {"p --> v", UNKNOWN},
        {"v --> p", UNKNOWN},
        {"A[p U v]", UNKNOWN},
        {"A[v W q]", UNKNOWN},
    });
}

TEST_F(QueryRules, ControlObjectives)
{
    // The braces hold the observations. A bool and an int may be observed, and so may nothing at
    // all, but a double or a clock spoils the list even when the element beside it is fine.
    expectQueryTypes({
        {"control: A<> p", FORMULA},
        {"control: A[] x <= 3", FORMULA},
        {"E<> control: A[] p", FORMULA},
        {"control_t*: A<> p", FORMULA},
        // For the time-optimal forms the first operand is the expression in parentheses.
        {"control_t*(i): A<> p", FORMULA},
        {"control_t*(i, 3): A<> p", FORMULA},
        {"control_t*(v): A<> p", UNKNOWN},
        {"control_t*(v, 3): A<> p", UNKNOWN},
        {"{i, p} control: A[] p", FORMULA},
        {"{} control: A[] p", FORMULA},
        {"{v} control: A[] p", UNKNOWN},
        {"{i, x} control: A[] p", UNKNOWN},
    });
}

TEST_F(QueryRules, NestedPathFormulasAreLeftToThePropertyCheck)
{
    // The fault sits two levels down, and the report stands at nested[0], the inner E<>, because
    // that is the node whose operand is no formula. The outer A[] adds no second report.
    expression_t nested = un(AG, un(EF, id(x)));  // A[] (E<> x): x is no formula
    EXPECT_FALSE(check(nested));
    EXPECT_EQ(errors(), std::vector<report_t>{at(msg::Type_error, nested[0])});
    // Drops the report of the faulty tree so that it is not counted against the next one.
    doc.errors.clear();
    expectTypes({{"A[] (E<> p)", un(AG, un(EF, id(i))), FORMULA}});
}

TEST_F(QueryRules, PartialControlNeedsAListOfObservations)
{
    // The goal A[] i is acceptable by itself, so the one report, placed at the whole node, can
    // only come from the first operand being a bare identifier instead of a list.
    expression_t notAList = bin(CONTROL_PARTIAL, id(i), un(AG, id(i)));
    EXPECT_FALSE(check(notAList));
    EXPECT_EQ(errors(), std::vector<report_t>{at(msg::Type_error, notAList)});
}

TEST_F(QueryRules, BoundedControl)
{
    struct row_t
    {
        const char* text;
        expression_t e;
        // The order matters, because the list is compared element by element with the reports in
        // the order the checker made them.
        std::vector<std::pair<std::string, int>> reports;  // message, operand (-1: the node)
    };
    // The text is only a label for the trace; the tree beside it is what gets checked, with
    // boolean(true) in the place of p. The first operand may be a clock or the literal 10, but not
    // the variable i. The second must be an integer known at compile time: 5 and N pass, n is not
    // constant and 2.5 is not an integer.
    std::vector<row_t> rows = {
        {"x, N, p", tern(CONTROL_BOUNDED, id(x), id(bigN), boolean(true)), {}},
        {"10, 5, i == 1", tern(CONTROL_BOUNDED, num(10), num(5), bin(EQ, id(i), num(1))), {}},
        {"i, N, p", tern(CONTROL_BOUNDED, id(i), num(5), boolean(true)), {{msg::Clock_expected, 0}}},
        {"10, n, p",
         tern(CONTROL_BOUNDED, num(10), id(n), boolean(true)),
         {{msg::Must_be_computable_at_compile_time, 1}}},
        {"10, 2.5, p", tern(CONTROL_BOUNDED, num(10), dbl(2.5), boolean(true)), {{msg::Integer_expected, 1}}},
        // Both operand checks are made; the goal is not looked at after them.
        {"v, n, v",
         tern(CONTROL_BOUNDED, id(v), id(n), id(v)),
         {{msg::Clock_expected, 0}, {msg::Must_be_computable_at_compile_time, 1}}},
        {"10, 5, v", tern(CONTROL_BOUNDED, num(10), num(5), id(v)), {{msg::Type_error, -1}}},
    };
    for (row_t& row : rows) {
        SCOPED_TRACE(row.text);
        bool passed = check(row.e);
        // Operand numbers become reports at this row's own nodes. For "v, n, v" that gives two
        // entries, at row.e[0] and then row.e[1]; for "10, 5, v" the -1 selects row.e itself.
        std::vector<report_t> want;
        for (const auto& [message, operand] : row.reports)
            want.push_back(at(message, operand < 0 ? row.e : row.e[static_cast<std::uint32_t>(operand)]));
        EXPECT_EQ(errors(), want);
        // The returned flag must agree with the reports: a refusal without a message fails here,
        // and so does a message beside a successful result.
        EXPECT_EQ(passed, want.empty());
        if (want.empty()) {
            EXPECT_EQ(typeKind(row.e), FORMULA);
        }
        doc.errors.clear();
    }
}

TEST_F(QueryRules, SupAndInf)
{
    // Operand 0 of sup and inf is the predicate and operand 1 the list, so element k is e[1][k].
    // The inner lambda copies k because it is called after the outer one has returned.
    auto element = [](std::uint32_t k) { return [k](const expression_t& e) { return e[1][k]; }; };
    // In "x, v, i++, s" the single report is at e[1][1], which is v. The i++ behind it, refused
    // when it stands alone, is not reached.
    expectQueryFaults({
        {"sup{true}: x, i", {}},
        {"sup: x", {}},
        {"inf{p}: x, i + 1", {}},
        {"sup{x > 1}: x", {}},
        {"sup{v}: x", {{msg::Boolean_expected, op<0>}}},
        {"sup{true}: v", {{msg::Type_error, element(0)}}},
        {"sup{true}: i++", {{msg::Expression_must_be_side_effect_free, element(0)}}},
        // The first bad element ends the rule.
        {"inf{true}: x, v, i++, s", {{msg::Type_error, element(1)}}},
        {"inf{true}: x, i = 2, v", {{msg::Expression_must_be_side_effect_free, element(1)}}},
    });
}

TEST_F(QueryRules, SupOverSomethingOtherThanAListIsATypeError)
{
    // A list holding x passes, so what is refused here is the missing list around it and not the
    // clock. The report therefore stands at the whole node.
    expression_t sup = bin(SUP, boolean(true), id(x));
    EXPECT_FALSE(check(sup));
    EXPECT_EQ(errors(), std::vector<report_t>{at(msg::Type_error, sup)});
}

TEST_F(QueryRules, ScenariosAndMitlFormulasAreFormulasWhateverTheirAtoms)
{
    expectQueryTypes({
        {"Pr (p U[0,10] q)", FORMULA},
        {"Pr (<>[0,5] p)", FORMULA},
        {"Pr ([][2,7] i > 2)", FORMULA},
        {"Pr (X p)", FORMULA},
        {"Pr (p U[0,5] (X q))", FORMULA},
        {"Pr ((<>[0,5] p) && q)", FORMULA},
        {"Pr ((<>[0,5] p) || (X q))", FORMULA},
        {"Pr (p R[1,4] q)", FORMULA},
        {"Pr x > 3", FORMULA},
        {"Pr v", FORMULA},  // an atom's class is not judged here
    });
    // The scenario refers to an empty symbol and is still a formula, so the rule does not depend
    // on what the identifier names. Bounds are stricter than MITL atoms: the int i is accepted as
    // the second operand, the double v is not.
    expression_t scenario = un(SCENARIO, id(symbol_t()));
    expression_t bounds = bin(SCENARIO_BOUNDS, boolean(true), id(i));
    expression_t badBounds = bin(SCENARIO_BOUNDS, boolean(true), id(v));
    expectTypes({{"SCENARIO", scenario, FORMULA},
                 {"SCENARIO_BOUNDS", bounds, FORMULA},
                 {"SCENARIO_BOUNDS over a double", badBounds, UNKNOWN}});
}

TEST_F(QueryRules, AFaultyAtomHidesTheWholeFormula)
{
    expression_t formula = query("Pr (s + 1 > 0 U[0,3] p)");
    // The index path below relies on this shape, so the test stops here if the parser yields
    // another kind.
    ASSERT_EQ(formula.getKind(), MITL_FORMULA);
    // From the root, [0] is the until, the next [0] its left atom, the next the comparison and the
    // last the sum s + 1. A record cannot be added to an int, so the sum is blamed, and the
    // comparison and the nodes above it stay silent.
    EXPECT_FALSE(check(formula));
    // MITL_FORMULA(MITL_UNTIL(MITL_ATOM(s + 1 > 0), 0, 3, MITL_ATOM(p)))
    EXPECT_EQ(errors(), std::vector<report_t>{at(msg::Type_error, formula[0][0][0][0])});
    // A class that does not fit is tolerated in an atom, as "Pr v" shows, but an atom that cannot
    // be typed at all leaves the root without a type.
    EXPECT_TRUE(formula.getType().empty());
}

}  // namespace
}  // namespace typecheck_test
