// DelayEvalContext: the delay interval of upper bounds, lower bounds and clock differences
// under rates; DynamicEvalContext: the next delay at which a constraint changes truth.
#include "model/concrete_eval_context.h"
#include "model/tests/clock_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace delay_eval_context_test {

using namespace model_testing;

namespace {

constexpr uint32_t X = SymbolicFixture::X;
constexpr uint32_t Y = SymbolicFixture::Y;
constexpr double inf = std::numeric_limits<double>::infinity();

struct DelayCase
{
    const char* name;
    uint32_t i, j;
    bool strict;
    double bound;
    double x, rateX;
    double y, rateY;
    bool result;
    bool blocked;
    double lower, upper;  // upper as getUpper answers it
};

class DelayEvalContextTest : public ::testing::TestWithParam<DelayCase>
{
protected:
    SymbolicFixture f;
};

TEST_P(DelayEvalContextTest, NarrowsTheInterval)
{
    const DelayCase& c = GetParam();
    ConcreteState s(f.system());
    double* values = s.getClockValues().first;
    values[X] = c.x;
    values[Y] = c.y;
    const std::vector<double> rates{0, 1, c.rateX, c.rateY};
    DelayEvalContext context(&s, &rates);
    EXPECT_EQ(context.tightenDouble(c.i, c.j, c.strict, nullptr, c.bound), c.result);
    EXPECT_EQ(context.isBlocked(), c.blocked);
    EXPECT_EQ(context.getLower(), c.lower);
    EXPECT_EQ(context.getUpper(), c.upper);
    EXPECT_EQ(values[X], c.x);  // the state is never changed
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DelayEvalContextTest,
    ::testing::Values(
        DelayCase{"UpperReachedLater", X, 0, false, 10, 4, 1, 0, 0, true, false, 0, 6},
        // Kept twice the state's relative rounding (1e-9 of the value) off a bound
        // past 1/2, and 1e-9 off a smaller one.
        DelayCase{"StrictUpperKeptOff", X, 0, true, 10, 4, 1, 0, 0, true, false, 0, 6 - 2e-8},
        DelayCase{"StrictUpperBelowAHalfKeptOff", X, 0, true, 0.25, 0, 1, 0, 0, true, false, 0, 0.25 - 1e-9},
        // A slower clock takes longer to keep the offset in value.
        DelayCase{"StrictUpperSlowClockKeptOff", X, 0, true, 10, 4, 0.5, 0, 0, true, false, 0, 12 - 4e-8},
        // A clock at the kept end, 3 - 6e-9 rounded: the end lies within a double
        // ahead, which no delay moves the clock by, so it is now; one double lower it
        // is still ahead.
        DelayCase{"StrictUpperAtItsKeptEnd", X, 0, true, 3, 3 - 6e-9, 1, 0, 0, true, false, 0, 0},
        DelayCase{"StrictUpperADoubleBeforeItsKeptEnd", X, 0, true, 3, std::nextafter(3 - 6e-9, 0.0), 1, 0, 0, true,
                  false, 0, (3 - std::nextafter(3 - 6e-9, 0.0)) - 1e-9 * 6},
        // Past the kept end but below the bound (rounding, or a delay another process's end
        // decided): no delay is left, and the bound holds now.
        DelayCase{"StrictUpperPastItsKeptEnd", X, 0, true, 52, 52 - 1e-7, 1, 0, 0, true, false, 0, 0},
        DelayCase{"UpperReachedNow", X, 0, false, 10, 10, 1, 0, 0, true, true, 0, 0},
        DelayCase{"UpperPassed", X, 0, false, 10, 11, 1, 0, 0, false, true, 0, 0},
        // Past by less than the state's rounding (a relative 1e-9), which reads the bound as met.
        DelayCase{"UpperPassedWithinTheStatesRounding", X, 0, false, 808, 808 + 1e-7, 1, 0, 0, true, true, 0, 0},
        DelayCase{"UpperAtRateZeroWithinTheStatesRounding", X, 0, false, 808, 808 + 1e-7, 0, 0, 0, true, false, 0, inf},
        DelayCase{"UpperRateZero", X, 0, false, 10, 4, 0, 0, 0, true, false, 0, inf},
        DelayCase{"UpperRateZeroViolated", X, 0, false, 10, 11, 0, 0, 0, false, true, 0, 0},
        DelayCase{"UpperFallingClockHoldsLater", X, 0, false, 10, 12, -1, 0, 0, true, false, 2, inf},
        DelayCase{"LowerLater", 0, X, false, -5, 2, 1, 0, 0, false, false, 3, inf},
        DelayCase{"LowerNow", 0, X, false, -5, 5, 1, 0, 0, true, false, 0, inf},
        // A rising clock a rounding past its bound has met it: nothing blocks.
        DelayCase{"LowerPassedByARounding", 0, X, false, -2, 2.0000000000000018, 1, 0, 0, true, false, 0, inf},
        DelayCase{"StrictLowerPassedByARounding", 0, X, true, -2, 2.0000000000000018, 1, 0, 0, true, false, 4e-9, inf},
        // Kept inside a strict lower bound as inside a strict upper one.
        DelayCase{"StrictLowerKeptOff", 0, X, true, -5, 2, 1, 0, 0, false, false, 3 + 1e-9 * 10, inf},
        DelayCase{"StrictLowerBelowAHalfKeptOff", 0, X, true, -0.25, 0, 1, 0, 0, false, false, 0.25 + 1e-9, inf},
        DelayCase{"StrictLowerSlowClockKeptOff", 0, X, true, -5, 2, 0.5, 0, 0, false, false, 6 + 1e-9 * 10 / 0.5, inf},
        DelayCase{"StrictUpperFallingClockKeptOff", X, 0, true, 10, 12, -1, 0, 0, true, false, 2 + 1e-9 * 20, inf},
        DelayCase{"LowerHoldsForever", 0, X, false, -5, 6, 1, 0, 0, true, false, 0, inf},
        DelayCase{"LowerBreaksWhenFalling", 0, X, false, -5, 8, -1, 0, 0, true, false, 0, 3},
        DelayCase{"StrictLowerFallingKeptOff", 0, X, true, -5, 5 + 2e-8, -1, 0, 0, true, false, 0,
                  ((5 + 2e-8) - 5) - 1e-9 * 10},
        DelayCase{"StrictLowerFallingPastItsKeptEnd", 0, X, true, -5, 5 + 1e-9, -1, 0, 0, true, false, 0, 0},
        DelayCase{"LowerNeverWithRateZero", 0, X, false, -5, 2, 0, 0, 0, false, true, 0, 0},
        DelayCase{"DifferenceGrows", X, Y, false, 5, 2, 2, 0, 1, true, false, 0, 3},
        DelayCase{"DifferenceFalls", X, Y, false, 5, 8, 1, 0, 2, true, false, 3, inf},
        DelayCase{"DifferenceEqualRatesHolds", X, Y, false, 5, 4, 1, 0, 1, true, false, 0, inf},
        DelayCase{"DifferenceEqualRatesNever", X, Y, false, 5, 6, 1, 0, 1, false, true, 0, 0},
        DelayCase{"DifferenceFellInThePast", X, Y, false, 5, 4, 1, 0, 2, true, false, 0, inf},
        DelayCase{"DifferenceGrewInThePast", X, Y, false, 5, 6, 2, 0, 1, false, true, 0, 0}),
    [](const ::testing::TestParamInfo<DelayCase>& info) { return info.param.name; });

// A run waits up to the kept end of a strict bound (x < c for a rising clock, x > c for a
// falling one), or until one starts to hold (x > c rising, x < c falling), and reads the state
// there: the two readings must agree, whatever the bound, the clock's rate and where it
// starts. The state must read the bound as holding and its complement as failing (x >= c at
// the end of x < c would take the run where the checker proves no run goes; y <= c beside
// x > c for a clock y equal to x likewise), and at an end the context must leave no delay.
TEST(DelayEvalContextRules, TheKeptEndsOfAStrictBoundLieInsideItAsTheStateReadsIt)
{
    SymbolicFixture f;
    for (const double c : {0.25, 0.75, 1.0, 1.5, 3.0, 26.0, 52.0, 808.0, 1e4, 1e6}) {
        for (const double rate : {1.0, 0.5, 3.0, -1.0, -0.5, -3.0}) {
            for (const bool end : {true, false}) {
                // x < c is x - 0 < c, x > c is 0 - x < -c; its complement the other, not strict.
                const bool below = (rate > 0) == end;
                const uint32_t i = below ? X : 0;
                const uint32_t j = below ? 0 : X;
                const double bound = below ? c : -c;
                for (const double share : {0.0, 1.0 / 3, 0.999}) {
                    ConcreteState s(f.system());
                    double* values = s.getClockValues().first;
                    // On the side of c the bound holds at the end, or fails before the start.
                    const double start = below == end ? c * share : c * (2 - share);
                    values[X] = start;
                    const std::vector<double> rates{0, 1, rate, 1};
                    DelayEvalContext kept(&s, &rates);
                    kept.tightenDouble(i, j, true, nullptr, bound);
                    const double d = end ? kept.getUpper() : kept.getLower();
                    ASSERT_GT(d, 0.0);
                    values[X] = start + rate * d;
                    const std::string at = std::string(below ? "x < " : "x > ") + std::to_string(c) + " at rate " +
                                           std::to_string(rate) + (end ? ", end" : ", start") + " from " +
                                           std::to_string(start) + ": kept at " + std::to_string(values[X]);
                    {
                        const ConcreteState::GuardQuestion asking(s);
                        EXPECT_TRUE(s.satisfiesDouble(i, j, true, bound)) << at;
                        EXPECT_FALSE(s.satisfiesDouble(j, i, false, -bound)) << at;
                    }
                    if (end) {
                        DelayEvalContext now(&s, &rates);
                        now.tightenDouble(i, j, true, nullptr, bound);
                        // At most the rounding of the clock's value is left.
                        EXPECT_LE(now.getUpper(), 4 * std::numeric_limits<double>::epsilon() * c) << at;
                    }
                }
            }
        }
    }
}

// A bound that the state reads as holding is never read as broken, whatever rounding left the
// clock a few doubles from it: one the clock moves towards holds now, with no delay or some
// delay left (x < c or x <= c a rounding below or past c while x rises), and one it moves
// away from holds from now on without blocking time where the clock has passed it (x >= c a
// rounding past c while x rises). A rising clock a rounding below x >= c meets it only a
// little later, as the event times judge it: the edge choice takes no such guard early.
TEST(DelayEvalContextRules, ABoundTheStateReadsAsHoldingIsNeverBroken)
{
    SymbolicFixture f;
    for (const double c : {0.5, 1.0, 2.0, 5.0, 52.0, 808.0, 1e6}) {
        for (const double rate : {1.0, 0.5, 3.0, -1.0, -0.5, -3.0}) {
            for (const bool upper : {true, false}) {
                for (const bool strict : {true, false}) {
                    const uint32_t i = upper ? X : 0;
                    const uint32_t j = upper ? 0 : X;
                    const double bound = upper ? c : -c;
                    // Moving away from the bound: a lower bound under a rising clock.
                    const bool away = upper == (rate < 0);
                    for (int ulps = -8; ulps <= 8; ++ulps) {
                        double v = c;
                        for (int k = 0; k < std::abs(ulps); ++k) {
                            v = std::nextafter(v, ulps < 0 ? 0.0 : inf);
                        }
                        ConcreteState s(f.system());
                        s.getClockValues().first[X] = v;
                        bool holds = false;
                        {
                            const ConcreteState::GuardQuestion asking(s);
                            holds = s.satisfiesDouble(i, j, strict, bound);
                        }
                        // The exact side of the bound the constraint holds on.
                        const bool inside = upper ? (strict ? v < c : v <= c) : (strict ? v > c : v >= c);
                        if (!holds || (away && !inside)) {
                            continue;
                        }
                        const std::vector<double> rates{0, 1, rate, 1};
                        DelayEvalContext context(&s, &rates);
                        const std::string at = std::string(upper ? "x " : "-x ") + (strict ? "< " : "<= ") +
                                               std::to_string(bound) + " at x = c + " + std::to_string(ulps) +
                                               " doubles, rate " + std::to_string(rate);
                        EXPECT_TRUE(context.tightenDouble(i, j, strict, nullptr, bound)) << at;
                        if (away) {
                            EXPECT_FALSE(context.isBlocked()) << at;
                            EXPECT_EQ(context.getUpper(), inf) << at;
                        } else {
                            EXPECT_EQ(context.getLower(), 0.0) << at;
                        }
                    }
                }
            }
        }
    }
}

TEST(DelayEvalContextRules, StrictDifferenceStopsOneDoubleShort)
{
    SymbolicFixture f;
    ConcreteState s(f.system());
    s.getClockValues().first[X] = 2;
    const std::vector<double> rates{0, 1, 2, 1};
    DelayEvalContext context(&s, &rates);
    EXPECT_TRUE(context.tightenDouble(X, Y, true, nullptr, 5));
    EXPECT_EQ(context.getUpper(), std::nextafter(3.0, 0.0));
}

TEST(DelayEvalContextRules, TightenAppliesEveryConstraintAndSatisfiesAnswersTrue)
{
    SymbolicFixture f;
    ConcreteState s(f.system());
    double* values = s.getClockValues().first;
    values[X] = 11;
    values[Y] = 1;
    const std::vector<double> rates{0, 1, 1, 1};
    DelayEvalContext context(&s, &rates);
    const dbm::clock_constraint_t both[] = {le(X, 0, 10), le(Y, 0, 4)};
    EXPECT_FALSE(context.tighten(both, 2));
    EXPECT_TRUE(context.isBlocked());
    EXPECT_EQ(context.upper, 3.0);  // the second was applied too
    EXPECT_TRUE(context.satisfies(X, 0, dbm::boundLE(0)));
    context.reset();
    EXPECT_TRUE(context.isUnbounded());
    EXPECT_FALSE(context.isBlocked());
    EXPECT_EQ(context.getInterval(), (std::pair<double, double>{0, inf}));
}

TEST(DynamicEvalContextRules, NextDelayIsTheSmallestPositiveCandidate)
{
    SymbolicFixture f;
    ConcreteState s(f.system());
    double* values = s.getClockValues().first;
    values[X] = 1;
    values[Y] = 0;
    const std::vector<double> rates{0, 1, 1, 1};
    DynamicEvalContext context(&s, &rates);
    EXPECT_FALSE(context.hasNextDelay());
    // x <= 4 breaks after 3, y >= 2 becomes true after 2.
    context.resetDelay();
    EXPECT_TRUE(context.tightenDouble(X, 0, false, nullptr, 4));
    context.noteCandidate();
    EXPECT_EQ(context.getNextDelay(), 3.0);
    context.resetDelay();
    EXPECT_FALSE(context.tightenDouble(0, Y, false, nullptr, -2));  // not yet true
    context.noteCandidate();
    EXPECT_EQ(context.getNextDelay(), 2.0);
    // A constraint that never changes does not replace a found delay.
    context.resetDelay();
    EXPECT_TRUE(context.tightenDouble(0, Y, false, nullptr, 0));
    context.noteCandidate();
    EXPECT_TRUE(context.hasNextDelay());
    EXPECT_EQ(context.getNextDelay(), 2.0);
    EXPECT_EQ(context.getConcreteState(), &s);
}

}  // namespace

}  // namespace delay_eval_context_test
