// Clock rates, exact Euler steps for constant rates, Fehlberg-controlled integration for
// rates that read the state (checked against closed forms at whole and cut steps), and the
// errors of integration that blows up or cannot step.
#include "concrete/errors.h"
#include "concrete/tests/compiled_generator.h"
#include "concrete/tests/generator_fixture.h"
#include "concrete/tests/trace_generator_access.h"
#include "model/exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

using namespace concrete_testing;
using Access = concrete_testing::TraceGeneratorAccess;

namespace {

class Integration : public ::testing::Test, protected GeneratorFixture
{
protected:
    void constantRate(Location* location, double rate)
    {
        location->addRate(std::make_shared<Constant>(static_cast<int32_t>(X)), std::make_shared<DoubleConstant>(rate));
    }
};

TEST_F(Integration, ConstantRateAdvancesExactlyInOneEulerStep)
{
    constantRate(h.a, 2.0);
    auto g = generator();
    EXPECT_TRUE(Access::hasRates(*g));
    EXPECT_FALSE(g->hasContinuousDynamics(state));
    g->advance(state, 1.5);
    EXPECT_EQ(clock(X), 3.0);
    EXPECT_EQ(clock(TIME), 1.5);
    EXPECT_EQ(clock(0), 0.0);  // the reference clock never moves
}

TEST_F(Integration, LaterSlotsRateWins)
{
    constantRate(h.a, 2.0);
    constantRate(h.c, 3.0);
    auto g = generator();
    std::vector<double> rates;
    g->computeRates(state, rates);
    EXPECT_EQ(rates, (std::vector<double>{1.0, 1.0, 3.0}));
}

TEST_F(Integration, EulerStepSnapsOnlyWithinTheTolerance)
{
    struct Case
    {
        double rate;
        double expected;
    };
    for (const Case& c : {Case{5e-11, 0.0}, Case{1e-10, 1e-10}, Case{-5e-11, 0.0}, Case{2.0 - 5e-11, 2.0}}) {
        GeneratorFixture f;
        f.h.a->addRate(std::make_shared<Constant>(static_cast<int32_t>(X)), std::make_shared<DoubleConstant>(c.rate));
        auto g = f.generator();
        Access::integrator(*g).eulerStep(f.state, 1.0);
        EXPECT_EQ(f.clock(X), c.expected) << "rate " << c.rate;
    }
}

TEST_F(Integration, DelaySnapsOnlyAfterDelaysLongerThanTheTolerance)
{
    struct Case
    {
        double start;
        double d;
        double expected;
    };
    for (const Case& c : {Case{1.0 - 3e-9 - 1e-9, 3e-9, 1.0}, Case{1.0 - 2e-9 - 1e-9, 2e-9, 1.0 - 1e-9}}) {
        GeneratorFixture f;
        f.clock(X) = c.start;
        auto g = f.generator();
        g->delay(f.state, c.d);
        EXPECT_EQ(f.clock(X), c.expected) << "delay " << c.d;
    }
}

TEST_F(Integration, DelayCountsEventTimesDown)
{
    auto g = generator();
    Access::events(*g)[0].time = 5;
    Access::events(*g)[1].time = std::numeric_limits<double>::infinity();
    Access::move(*g).delay = 2;
    g->delay(state, 1.5);
    EXPECT_EQ(Access::events(*g)[0].time, 3.5);
    EXPECT_EQ(Access::events(*g)[1].time, std::numeric_limits<double>::infinity());
    EXPECT_EQ(Access::move(*g).delay, 0.5);
}

TEST_F(Integration, DelayRunsClocksAddedSinceTheRatesAtRateOne)
{
    auto g = generator();
    h.system->makeClockVariable("z", true, false, 0.0);
    state.resizeToSystem();
    ASSERT_EQ(state.getClockValues().second, 4u);
    g->delay(state, 2.5);
    EXPECT_EQ(clock(3), 2.5);
    EXPECT_EQ(clock(TIME), 2.5);
}

TEST_F(Integration, DelayInIntegrationModeChecksInvariants)
{
    auto inv = xAtMost(1);
    inv->position = QORL::position_t(60, 66);
    invariant(inv);
    auto g = generator();
    g->delay(state, 1.5);  // not integrating: nothing is checked
    clock(X) = 0;
    Access::integrating(*g) = true;
    try {
        g->delay(state, 1.5);
        FAIL() << "no error for the violated invariant";
    } catch (const ViolatedInvariantError& e) {
        EXPECT_EQ(e.getPosition().start, 60u);
    }
}

TEST_F(Integration, StateDependentRateIntegratesDownToTheTarget)
{
    stateRate(-1, 0);  // x' = -x: x(t) = e^-t
    clock(X) = 1;
    auto g = generator();
    ASSERT_TRUE(g->hasContinuousDynamics(state));
    g->prepareStages(state);
    // The step control accepts a step when its error estimate is within the truncation
    // error; the decaying solution does not amplify earlier errors, so they add up to at
    // most one truncation error per step.
    const double perStep = options.truncationError;
    double previous = clock(X);
    int steps = 0;
    while (clock(TIME) < 1) {
        const double d = g->integrateStep(state, 1 - clock(TIME));
        g->checkIntegration(state);
        ++steps;
        ASSERT_GT(d, 0);
        ASSERT_LT(clock(X), previous);
        ASSERT_GT(clock(X), 0);
        if (d == Access::stepSize(*g)) {
            // A whole step lands on the solution the step control judged.
            ASSERT_NEAR(clock(X), std::exp(-clock(TIME)), steps * perStep) << "step " << steps;
        }
        previous = clock(X);
    }
    EXPECT_EQ(clock(TIME), 1.0);
    // Steps grow as far as the error estimate allows; the last one is cut to the target and
    // integrated with its own length.
    EXPECT_GT(steps, 2);
    EXPECT_NEAR(clock(X), std::exp(-1.0), steps * perStep);
}

TEST_F(Integration, AdvanceIntegratesUntilTheGlobalTimeReachesTheTarget)
{
    stateRate(-1, 0);
    clock(X) = 1;
    clock(TIME) = 0.25;
    auto g = generator();
    g->advance(state, 1);
    EXPECT_EQ(clock(TIME), 1.25);
    EXPECT_GT(clock(X), 0);
    EXPECT_LT(clock(X), 1);
}

TEST_F(Integration, ExactTrialsKeepTheStepFinite)
{
    // At x = 0 the rate -x is 0: both solutions of every trial agree exactly.
    stateRate(-1, 0);
    auto g = generator();
    g->advance(state, 1);
    EXPECT_EQ(clock(X), 0.0);
    EXPECT_EQ(clock(TIME), 1.0);
    EXPECT_TRUE(std::isfinite(Access::stepSize(*g)) && Access::stepSize(*g) > 0);
    EXPECT_TRUE(std::isfinite(Access::nextStepSize(*g)) && Access::nextStepSize(*g) > Access::stepSize(*g));
    g->advance(state, 1);
    EXPECT_EQ(clock(TIME), 2.0);
    EXPECT_TRUE(std::isfinite(Access::nextStepSize(*g)));
}

TEST_F(Integration, ChooseStepSizeLeavesTheClocksAlone)
{
    stateRate(-1, 0);
    clock(X) = 1;
    auto g = generator();
    g->prepareStages(state);
    const auto [used, next] = Access::integrator(*g).chooseStepSize(state, Access::rates(*g), 0.01, 0.01);
    EXPECT_GT(used, 0);
    EXPECT_GT(next, 0);
    EXPECT_EQ(clock(X), 1.0);
    EXPECT_EQ(clock(TIME), 0.0);
    // The slope to advance with is the secant of the step's solution e^-t.
    EXPECT_NEAR(Access::rates(*g)[X], (std::exp(-used) - 1) / used, 1e-6);
    EXPECT_EQ(Access::rates(*g)[TIME], 1.0);
}

TEST(IntegrationStepControl, ShrinksToTheDiscretizationAndGrowsWhereTheErrorAllows)
{
    struct Case
    {
        const char* name;
        double factor;  // x' = factor * x from x = 1
        double previous, trial;
        double used;
        bool grows;  // the proposed step is larger than the used one
    };
    for (const Case& c : {Case{"stiffFromDiscretization", -1000, 0.01, 0.01, 0.01, false},
                          Case{"stiffFromALargeStep", -1000, 0.5, 0.5, 0.01, false},
                          Case{"smoothFromDiscretization", -1, 0.01, 0.01, 0.01, true}}) {
        GeneratorFixture f;
        f.stateRate(c.factor, 0);
        f.clock(X) = 1;
        auto g = f.generator();
        g->prepareStages(f.state);
        const auto [used, next] =
            Access::integrator(*g).chooseStepSize(f.state, Access::rates(*g), c.previous, c.trial);
        EXPECT_EQ(used, c.used) << c.name;
        EXPECT_EQ(next > used, c.grows) << c.name << ": next " << next;
        EXPECT_TRUE(std::isfinite(next) && next > 0) << c.name;
    }
}

TEST_F(Integration, ZeroDiscretizationIsRefused)
{
    options.discretization = 0;
    stateRate(-1, 0);
    clock(X) = 1;
    auto g = generator();
    EXPECT_THROW(g->advance(state, 1), LogicError);
    EXPECT_EQ(clock(X), 1.0);
}

TEST_F(Integration, OverflowNamesTheClockAndSuggestsASmallerStep)
{
    stateRate(0, 1e307);
    auto g = generator();
    try {
        g->advance(state, 1000);
        FAIL() << "no error for an overflowing clock";
    } catch (const std::logic_error& e) {
        EXPECT_EQ(std::string(e.what()), "Try decreasing the discretization step in Options->Statistical Parameters:\n"
                                         "Overflow while integrating x");
    }
}

}  // namespace

// x' = -x from 1, x' = 1 - x from 0 and the logistic x' = x (1 - x) from 0.1, integrated to a
// row of horizons as a horizon run does (steps chosen by the step control, the last one to
// each horizon cut short): every point reached lies within the truncation error of the
// closed form, cut points included.
TEST(IntegrationAccuracy, EveryPointReachedIsWithinTheToleranceOfTheClosedForm)
{
    struct Ode
    {
        const char* rate;
        double x0;
        double (*exact)(double);
    };
    const Ode odes[] = {
        {"-x", 1.0, [](double t) { return std::exp(-t); }},
        {"1 - x", 0.0, [](double t) { return 1 - std::exp(-t); }},
        {"x * (1 - x)", 0.1, [](double t) { return 0.1 / (0.1 + 0.9 * std::exp(-t)); }},
    };
    for (const Ode& ode : odes) {
        for (const double tolerance : {1e-3, 1e-6}) {
            SCOPED_TRACE(testing::Message() << "x' = " << ode.rate << ", tolerance " << tolerance);
            CompiledGenerator c("clock x; process P() { state a { x' == " + std::string(ode.rate) +
                                " }; init a; } system P;");
            c.options.truncationError = tolerance;
            c.options.truncationTimeError = tolerance;
            c.setClock("x", ode.x0);
            ASSERT_TRUE(c.generator->hasContinuousDynamics(*c.state));
            const double* values = c.state->getClockValues().first;
            const size_t time = static_cast<size_t>(c.system->layout().timeClock);
            const size_t x = c.clockIndex("x");
            for (const double horizon : {0.05, 0.37, 1.0, 1.61, 3.0}) {
                int steps = 0;
                while (values[time] < horizon) {
                    c.generator->integrateStep(*c.state, horizon - values[time]);
                    ASSERT_LT(++steps, 100000);
                }
                EXPECT_EQ(values[time], horizon);
                EXPECT_NEAR(values[x], ode.exact(horizon), tolerance) << "at " << horizon;
            }
        }
    }
}
