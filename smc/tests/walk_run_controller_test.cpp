// The walk controller: never stops after a delay, tests its goal after every transition.
#include "smc/walk_run_controller.h"

#include "smc/tests/run_testing.h"

#include <gtest/gtest.h>

using namespace smc_testing;

namespace {

// vEquals(0) would hold at once, yet afterDelay returns true and leaves it unevaluated; only
// onTransition tests it, and its false return ends the walk.
TEST(WalkRunController, GoalEndsTheWalkOnlyAfterATransition)
{
    RunFixture f;
    auto goal = f.vEquals(0);  // holds throughout
    WalkRunController walk(RunFixture::X, goal);
    EXPECT_EQ(walk.bound.clock, RunFixture::X);
    EXPECT_EQ(walk.bound.limit, 0);
    EXPECT_TRUE(walk.afterDelay(f.state, NO_PROCESS, 50));
    EXPECT_EQ(goal->evaluations, 0);
    EXPECT_FALSE(walk.satisfied);
    EXPECT_FALSE(walk.onTransition(f.state, Transition(nullptr)));
    EXPECT_TRUE(walk.satisfied);
}

// x = 10 meets x >= 4 during the delay, but x is back at 1 when onTransition tests the goal.
// Remembering the value from the delay would wrongly end the walk here.
TEST(WalkRunController, GoalOverClocksIsNotTestedAfterDelaysEither)
{
    RunFixture f;
    WalkRunController walk(RunFixture::X, f.xAtLeast(4));
    f.x() = 10;
    EXPECT_TRUE(walk.afterDelay(f.state, 0, 10));
    EXPECT_FALSE(walk.satisfied);
    f.x() = 1;
    EXPECT_TRUE(walk.onTransition(f.state, Transition(nullptr)));
    EXPECT_FALSE(walk.satisfied);
}

// A null goal is allowed: onTransition returns true and satisfied stays false.
TEST(WalkRunController, WithoutGoalTheWalkGoesOn)
{
    RunFixture f;
    WalkRunController walk(RunFixture::X, nullptr);
    EXPECT_TRUE(walk.onTransition(f.state, Transition(nullptr)));
    EXPECT_FALSE(walk.satisfied);
}

}  // namespace
