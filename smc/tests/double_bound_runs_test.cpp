// Statistical runs over clock guards whose bound is a double of the state: a variable, an
// expression of variables, an array cell chosen by an integer, a clock difference. Such a bound stays put while time passes, so its window is the one of the
// same guard with the double written as a literal: runs must take the edge inside it (not
// time-lock at the invariant's end) and draw exactly the runs of the literal model.
// Each estimate runs until its 95% interval is 0.03 wide on either side; checks allow four
// standard deviations.
#include "smc/tests/query_run.h"

#include "model/exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace double_bound_runs {

constexpr double TOLERANCE = 0.06;

class DoubleBoundRuns : public smc_testing::EstimateTest
{
protected:
    // Accepted and total runs of the query, from a fresh seed counter, so that two models
    // that offer the same windows draw the same runs.
    std::pair<int64_t, int64_t> counts(const std::string& model, const char* query)
    {
        base::RandomGenerator::setSeedCounter(63);
        const auto answered = check(model.c_str(), query);
        EXPECT_NE(answered.message.find(" runs) Pr("), std::string::npos) << query << ": " << answered.message;
        return {answered.accepted, answered.runs};
    }
};

struct Case
{
    const char* what;
    // Declarations and the guard of A -> B, with the double, and with it written as a literal.
    std::string declarations;
    std::string guard;
    std::string literalDeclarations;
    std::string literalGuard;
    // A's invariant and exit rate.
    const char* stay;
    const char* query;
    double exact;
    bool entered = false;
};

// entered: P enters A at time 1 through S, resetting y, so that x - y is 1 in A.
std::string model(const std::string& declarations, const std::string& guard, const char* stay, bool entered = false)
{
    const std::string entry = entered ? "S { x <= 1 }, " : "";
    return "clock x, y; " + declarations + " process P() { state " + entry + "A { " + stay + " }, B { ; 1 }; init " +
           (entered ? "S" : "A") + "; trans " + (entered ? "S -> A { guard x >= 1; assign y = 0; }, " : "") +
           "A -> B { guard " + guard + "; }; } system P;";
}

TEST_F(DoubleBoundRuns, ADoubleBoundOpensTheWindowOfItsLiteral)
{
    const double fromOneAndAHalf = 1 - std::exp(-1.5);  // 1.5 + Exp(1) <= 3, or Exp(1) <= 1.5
    std::vector<Case> cases = {
        // Uniform over the window [1.5, 5] that the invariant leaves: by 3 with 1.5 / 3.5.
        {"x >= d, uniform", "double d = 1.5;", "x >= d", "", "x >= 1.5", "x <= 5", "Pr[<=3](<> P.B)", 1.5 / 3.5},
        {"x > d, uniform", "double d = 1.5;", "x > d", "", "x > 1.5", "x <= 5", "Pr[<=3](<> P.B)", 1.5 / 3.5},
        {"x >= d, exponential", "double d = 1.5;", "x >= d", "", "x >= 1.5", "; 1", "Pr[<=3](<> P.B)", fromOneAndAHalf},
        // Exp(1) beyond 1.5 finds no window: such a run stays in A.
        {"x <= d, exponential", "double d = 1.5;", "x <= d", "", "x <= 1.5", "; 1", "Pr[<=10](<> P.B)",
         fromOneAndAHalf},
        {"x < d, exponential", "double d = 1.5;", "x < d", "", "x < 1.5", "; 1", "Pr[<=10](<> P.B)", fromOneAndAHalf},
        {"d from an expression", "double d = 1.0; int k = 2;", "x >= d * k - 0.5", "", "x >= 1.5", "x <= 5",
         "Pr[<=3](<> P.B)", 1.5 / 3.5},
        {"a double cell indexed by a variable", "double a[3] = {0.5, 1.5, 2.5}; int i = 1;", "x >= a[i]", "",
         "x >= 1.5", "x <= 5", "Pr[<=3](<> P.B)", 1.5 / 3.5},
        // Bounds given by functions: a call reads no clock unless its body or arguments do.
        {"a function of a double", "double d = 1.5; double bound(double v) { return v; }", "x >= bound(d)", "",
         "x >= 1.5", "x <= 5", "Pr[<=3](<> P.B)", 1.5 / 3.5},
        {"a function without arguments", "double bound() { return 1.5; }", "x > bound()", "", "x > 1.5", "x <= 5",
         "Pr[<=3](<> P.B)", 1.5 / 3.5},
        {"a function of a function", "double d = 0.75; double twice(double v) { return 2 * v; }",
         "x >= twice(twice(d) / 2)", "", "x >= 1.5", "x <= 5", "Pr[<=3](<> P.B)", 1.5 / 3.5},
        {"a reference parameter into an array indexed by a variable",
         "double a[3] = {0.5, 1.5, 2.5}; int i = 1; double at(const double &row[3], int k) { return row[k]; }",
         "x >= at(a, i)", "", "x >= 1.5", "x <= 5", "Pr[<=3](<> P.B)", 1.5 / 3.5},
        {"a function reading a structure field by reference",
         "typedef struct { int k; bool on; } S; S s = {3, true}; double half(const S &t) { return t.k / 2.0; }",
         "x >= half(s)", "", "x >= 1.5", "x <= 5", "Pr[<=3](<> P.B)", 1.5 / 3.5},
        {"a structure field", "struct { int k; bool on; } s = {3, true};", "x >= s.k * 0.5", "", "x >= 1.5", "x <= 5",
         "Pr[<=3](<> P.B)", 1.5 / 3.5},
        // Exp(1) beyond 1.5 finds no window, as for x <= d.
        {"x <= a function, exponential", "double d = 1.5; double bound(double v) { return v; }", "x <= bound(d)", "",
         "x <= 1.5", "; 1", "Pr[<=10](<> P.B)", fromOneAndAHalf},
    };
    // Entered at 1, x - y stays 1 in A: on a non-strict bound the edge leaves at rate 1 (by 2
    // with 1 - e^-1), on a strict one never.
    const double fromOne = 1 - std::exp(-1.0);
    cases.push_back({"x - y <= d on the bound", "double d = 1.0;", "x - y <= d", "", "x - y <= 1", "; 1",
                     "Pr[<=2](<> P.B)", fromOne, true});
    cases.push_back({"x - y < d on the bound", "double d = 1.0;", "x - y < d", "", "x - y < 1", "; 1",
                     "Pr[<=2](<> P.B)", 0.0, true});
    // >= and > on a difference take a double as < and <= do, in either order.
    cases.push_back({"x - y >= d on the bound", "double d = 1.0;", "x - y >= d", "", "x - y >= 1", "; 1",
                     "Pr[<=2](<> P.B)", fromOne, true});
    cases.push_back({"x - y > d on the bound", "double d = 1.0;", "x - y > d", "", "x - y > 1", "; 1",
                     "Pr[<=2](<> P.B)", 0.0, true});
    cases.push_back({"d > x - y on the bound", "double d = 1.0;", "d > x - y", "", "1 > x - y", "; 1",
                     "Pr[<=2](<> P.B)", 0.0, true});
    cases.push_back({"x - y > a double literal, among conjuncts", "bool on = true;", "on && x - y > 0.5 && x >= 1",
                     "bool on = true;", "on && x - y > 0 && x >= 1", "; 1", "Pr[<=2](<> P.B)", fromOne, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string withDouble = model(c.declarations, c.guard, c.stay, c.entered);
        const std::string withLiteral = model(c.literalDeclarations, c.literalGuard, c.stay, c.entered);
        const auto [accepted, runs] = counts(withDouble, c.query);
        ASSERT_GT(runs, 0) << c.what;
        EXPECT_NEAR(static_cast<double>(accepted) / static_cast<double>(runs), c.exact, TOLERANCE) << c.what;
        EXPECT_EQ(counts(withLiteral, c.query), std::make_pair(accepted, runs)) << c.what;
    }
}

// The invariant side: x <= d bounds A's stay as x <= 1.5 does, uniform over [0, 1.5].
TEST_F(DoubleBoundRuns, ADoubleInvariantBoundsTheStayAsItsLiteral)
{
    const std::string withDouble = model("double d = 1.5;", "true", "x <= d");
    const std::string withLiteral = model("", "true", "x <= 1.5");
    const auto [accepted, runs] = counts(withDouble, "Pr[<=1](<> P.B)");
    ASSERT_GT(runs, 0);
    EXPECT_NEAR(static_cast<double>(accepted) / static_cast<double>(runs), 1 / 1.5, TOLERANCE);
    EXPECT_EQ(counts(withLiteral, "Pr[<=1](<> P.B)"), std::make_pair(accepted, runs));
}

// A guard whose bound reads a clock, or that compares clock values as numbers, changes truth
// as time passes in ways no one-step window tells: where it opens only step-wise integration
// finds. Runs integrate up to there: on an urgent output the edge is taken where it opens
// (within one integration step of 0.01), as a literal guard with that opening would be; on
// any other edge the run stops with the hybrid-guard error rather than pass the opening by.
TEST_F(DoubleBoundRuns, AGuardReadingAClockIsIntegratedUpToWhereItOpens)
{
    const struct
    {
        const char* guard;
        double opens;
    } cases[] = {
        {"y >= x * h + 1.0", 2.0},  // x = y: y >= y / 2 + 1
        {"x * x >= 2.25", 1.5},
        {"y - x * h >= 1.0", 2.0},
    };
    const auto model = [](const std::string& guard, bool urgent) {
        return "clock x, y; double h = 0.5, z = -1; urgent broadcast chan go;"
               "process P() { state A { y <= 5 }, B { ; 1 }; init A; trans A -> B { guard " +
               guard + (urgent ? "; sync go!" : "") + "; assign z = y; }; } system P;";
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.guard);
        const std::string where =
            "Pr[<=4](<> P.B && z >= " + std::to_string(c.opens) + " && z <= " + std::to_string(c.opens + 0.02) + ")";
        EXPECT_EQ(estimate(model(c.guard, true), where.c_str()), 1.0);
        const std::string literal = "y >= " + std::to_string(c.opens);
        EXPECT_EQ(estimate(model(literal, true), where.c_str()), 1.0);
        try {
            check(model(c.guard, false).c_str(), "Pr[<=4](<> P.B)");
            ADD_FAILURE() << "runs passed the opening of a general guard without an error";
        } catch (const CannotEvaluateExpression& e) {
            EXPECT_STREQ(e.what(), "A general hybrid guard is enabled without urgent synchronisation");
        }
    }
}

}  // namespace double_bound_runs
