// The run bounds: where a time bound cuts the last delay, and how a step bound counts
// transitions and ends runs without a next mover or with an infinite delay.
#include "smc/run_bounds.h"

#include "model/transition.h"
#include "smc/tests/run_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using smc_testing::RunFixture;

namespace {

// Calls the two bounds directly, with no run loop around them. Each time case sets clock x, asks
// for one delay and compares both parts of the answer: whether the delay fits whole, and how long
// it then lasts. The step tests call the hooks themselves, so the count carried in the bound from
// call to call shows in the answers.
constexpr double inf = std::numeric_limits<double>::infinity();

struct TimeCase
{
    const char* name;
    double now;
    double d;
    DelayDecision expected;
};

class TimeBoundCut : public ::testing::TestWithParam<TimeCase>
{};

TEST_P(TimeBoundCut, LimitTen)
{
    const TimeCase& c = GetParam();
    RunFixture f;
    f.x() = c.now;
    // The bound finds its clock by number, so setting x to now is enough to place the run in time.
    const TimeBound bound{RunFixture::X, 10};
    EXPECT_EQ(bound.canDelay(f.state, c.d), c.expected);
}

// A cut delay is the smaller of d and the time left, the latter raised to at least 2e-6: at
// 9.9999995 only 5e-7 is left, giving 2e-6, while d = 1e-7 stays 1e-7.
INSTANTIATE_TEST_SUITE_P(Cases, TimeBoundCut,
                         ::testing::Values(TimeCase{"Inside", 5, 3, {true, 3}},
                                           TimeCase{"EndsExactlyAtTheLimit", 7, 3, {true, 3}},
                                           TimeCase{"CutAtTheLimit", 9.5, 3, {false, 0.5}},
                                           TimeCase{"NeverCutBelowTheMinimum", 9.9999995, 1, {false, 2e-6}},
                                           TimeCase{"TheMinimumNeverLengthens", 9.99999995, 1e-7, {false, 1e-7}},
                                           TimeCase{"PastTheLimitStillOneShortDelay", 12, 1, {false, 2e-6}},
                                           TimeCase{"LongerThanTheLimitItself", 0, 11, {false, 10}},
                                           TimeCase{"Infinite", 4, inf, {false, 6}}),
                         [](const ::testing::TestParamInfo<TimeCase>& info) { return info.param.name; });

TEST(StepBound, CountsTransitionsUntilTheMaximum)
{
    RunFixture f;
    const Transition none(nullptr);
    StepBound bound{3};
    ASSERT_TRUE(bound.reset());
    EXPECT_TRUE(bound.onTransition(f.state, none));
    EXPECT_TRUE(bound.onTransition(f.state, none));
    // The transition that reaches the maximum already answers false; no fourth call is needed.
    EXPECT_FALSE(bound.onTransition(f.state, none));
    // The next run starts from zero again.
    EXPECT_TRUE(bound.reset());
    EXPECT_EQ(bound.steps, 0u);
    EXPECT_TRUE(bound.onTransition(f.state, none));

    // With a maximum of 0, reset itself refuses the run.
    StepBound zero{0};
    EXPECT_FALSE(zero.reset());
}

TEST(StepBound, EndsTheRunWithoutMoverOrAfterAnInfiniteDelay)
{
    RunFixture f;
    const StepBound bound{5};
    EXPECT_FALSE(bound.afterDelay(f.state, NO_PROCESS, 1.0));
    // Process 0 is a real mover, distinct from NO_PROCESS.
    EXPECT_TRUE(bound.afterDelay(f.state, 0, 1.0));

    EXPECT_EQ(bound.canDelay(f.state, 1e300), (DelayDecision{true, 1e300}));
    EXPECT_EQ(bound.canDelay(f.state, std::numeric_limits<double>::max()),
              (DelayDecision{true, std::numeric_limits<double>::max()}));
    EXPECT_EQ(bound.canDelay(f.state, inf), (DelayDecision{false, inf}));
    // NaN equals nothing, itself included, so the fields are checked one by one.
    const DelayDecision nan = bound.canDelay(f.state, std::nan(""));
    EXPECT_TRUE(nan.whole);
    EXPECT_TRUE(std::isnan(nan.delay));
}

}  // namespace
