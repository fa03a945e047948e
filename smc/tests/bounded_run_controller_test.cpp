// The bounded controller: a goal over clocks stops the run just past the moment it starts to
// hold inside a delay, or after the delay; a goal without clocks only after transitions; the
// time bound cuts the last delay and the step bound counts transitions. A goal whose clock
// part holds inside the delay while the rest of it does not must not end the run.
#include "smc/bounded_run_controller.h"

#include "base/float_step.h"
#include "model/clock_expressions.h"
#include "model/exceptions.h"
#include "model/location.h"
#include "model/tests/edge_testing.h"
#include "model/variable.h"
#include "smc/tests/run_testing.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace smc_testing;

namespace {

constexpr uint32_t TIME = 1;  // #time, the clock of the time bound

class BoundedRun : public ::testing::Test
{
protected:
    RunFixture f;
    const double justPastThree = base::stepUp(3, 2e-6);

    BoundedRunController<TimeBound> controller(std::shared_ptr<Expression> goal, int32_t limit = 100)
    {
        return BoundedRunController<TimeBound>(f.system(), std::move(goal), TimeBound{TIME, limit});
    }
};

TEST_F(BoundedRun, ClockGoalInsideTheDelayCutsItJustPastTheGoal)
{
    auto run = controller(f.xAtLeast(4));
    ASSERT_TRUE(run.predicateReadsClocks);
    f.x() = 1;
    const DelayDecision decision = run.beforeDelay(f.state, &f.rates, 10);
    // A delay cut short: the run ends after it only when the goal holds where it arrives.
    EXPECT_EQ(decision, (DelayDecision{true, justPastThree}));
    EXPECT_DOUBLE_EQ(decision.delay, 3.000002);
    EXPECT_FALSE(run.satisfied);
    EXPECT_EQ(f.x(), 1);  // the search leaves the state as it was
    f.pass(decision.delay);
    EXPECT_FALSE(run.afterDelay(f.state, 0, decision.delay));
    EXPECT_TRUE(run.satisfied);
}

// Integrated clocks leave the straight line along which the search proposes the stop: where
// the goal does not hold yet after the cut delay, the run goes on.
TEST_F(BoundedRun, AGoalMissedAtTheProposedStopLetsTheRunGoOn)
{
    auto run = controller(f.xAtLeast(4));
    f.x() = 1;
    const DelayDecision decision = run.beforeDelay(f.state, &f.rates, 10);
    ASSERT_EQ(decision, (DelayDecision{true, justPastThree}));
    f.pass(2.5);
    EXPECT_TRUE(run.afterDelay(f.state, 0, decision.delay));
    EXPECT_FALSE(run.satisfied);
}

TEST_F(BoundedRun, ClockGoalAfterTheDelayLeavesItWhole)
{
    auto run = controller(f.xAtLeast(4));
    f.x() = 1;
    EXPECT_EQ(run.beforeDelay(f.state, &f.rates, 2), (DelayDecision{true, 2}));
    EXPECT_FALSE(run.satisfied);
    f.pass(2);
    EXPECT_TRUE(run.afterDelay(f.state, 0, 2));
    EXPECT_FALSE(run.satisfied);
}

// Where beforeDelay ends a delay of 10 for a clock goal, the time bound at 100 on #time.
using Goal = std::shared_ptr<Expression> (*)(RunFixture&);

std::shared_ptr<Expression> xAtLeastFour(RunFixture& f)
{
    return f.xAtLeast(4);
}

std::shared_ptr<Expression> xIsFour(RunFixture& f)
{
    return f.xEquals(4);
}

// x >= 4 && x <= 2 in one conjunction of constraints: its lower end moves to x reaching 4
// although the upper end has passed by then.
std::shared_ptr<Expression> xEmpty(RunFixture& f)
{
    auto both = f.xAtLeast(4);
    both->append(*f.xBound(2, false));
    return both;
}

struct CutCase
{
    const char* name;
    Goal goal;
    double x;
    double time;
    DelayDecision expected;
    bool satisfied;
};

class BoundedRunCut : public BoundedRun, public ::testing::WithParamInterface<CutCase>
{};

TEST_P(BoundedRunCut, DelayOfTen)
{
    const CutCase& c = GetParam();
    auto run = controller(c.goal(f));
    f.x() = c.x;
    f.state.getClockValues().first[TIME] = c.time;
    EXPECT_EQ(run.beforeDelay(f.state, &f.rates, 10), c.expected);
    EXPECT_FALSE(run.satisfied);  // only the state the delay reaches decides
    EXPECT_EQ(f.x(), c.x);
    f.pass(c.expected.delay);
    run.afterDelay(f.state, 0, c.expected.delay);
    EXPECT_EQ(run.satisfied, c.satisfied);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoundedRunCut,
    ::testing::Values(CutCase{"JustPastTheGoal", xAtLeastFour, 1, 0, {true, base::stepUp(3, 2e-6)}, true},
                      CutCase{"PointGoalStopsOnThePoint", xIsFour, 1, 0, {true, 3}, true},
                      CutCase{"HoldingAlreadyDoesNotCut", xAtLeastFour, 5, 0, {true, 10}, true},
                      CutCase{"GoalPastTheBoundLeavesTheBoundsCut", xAtLeastFour, 1, 98, {false, 2}, false},
                      CutCase{"EmptyGoalNeverStops", xEmpty, 1, 0, {true, 10}, false}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return info.param.name; });

// The conjunction stops at its clock operand, which only holds later, and never looks at
// v == 1: the delay context narrows the delay to x reaching 4 all the same.
TEST_F(BoundedRun, ClockPartAloneDoesNotSatisfyTheGoal)
{
    auto run = controller(std::make_shared<AndExpr>(f.xAtLeast(4), f.vEquals(1)));
    f.x() = 1;
    EXPECT_EQ(run.beforeDelay(f.state, &f.rates, 10), (DelayDecision{true, 10}));
    EXPECT_FALSE(run.satisfied);
    EXPECT_EQ(f.x(), 1);
    f.pass(10);
    EXPECT_TRUE(run.afterDelay(f.state, 0, 10));
    EXPECT_FALSE(run.satisfied);

    // With v == 1 the same goal does hold once x reaches 4.
    f.x() = 1;
    f.state.intValues[0] = 1;
    ASSERT_TRUE(goalHolds(*f.vEquals(1), f.state));
    EXPECT_EQ(run.beforeDelay(f.state, &f.rates, 10), (DelayDecision{true, justPastThree}));
    f.pass(justPastThree);
    EXPECT_FALSE(run.afterDelay(f.state, 0, justPastThree));
    EXPECT_TRUE(run.satisfied);
}

// The trace generator lists rate 1 for the reference clock too (it never moves it): the
// goal is still confirmed where x reaches 4.
TEST_F(BoundedRun, TheReferenceClockStandsStillWhateverItsRate)
{
    auto run = controller(f.xAtLeast(4));
    f.x() = 1;
    f.rates[0] = 1;
    EXPECT_EQ(run.beforeDelay(f.state, &f.rates, 10), (DelayDecision{true, justPastThree}));
    EXPECT_EQ(f.x(), 1);
}

TEST_F(BoundedRun, ErrorOfTheGoalPropagatesAndLeavesTheClocks)
{
    auto run =
        controller(std::make_shared<AndExpr>(f.xAtLeast(4), std::make_shared<model_testing::FailingExpression>()));
    f.x() = 1;
    EXPECT_THROW(run.beforeDelay(f.state, &f.rates, 10), CannotEvaluateExpression);
    EXPECT_EQ(f.x(), 1);
    EXPECT_EQ(f.state.getClockValues().first[TIME], 0);
}

TEST_F(BoundedRun, GoalWithoutClocksIsTestedAfterTransitionsOnly)
{
    auto goal = f.vEquals(0);  // holds throughout
    auto run = controller(goal);
    EXPECT_FALSE(run.predicateReadsClocks);
    EXPECT_EQ(run.beforeDelay(f.state, &f.rates, 10), (DelayDecision{true, 10}));
    f.pass(10);
    EXPECT_TRUE(run.afterDelay(f.state, 0, 10));
    EXPECT_EQ(goal->evaluations, 0);
    EXPECT_FALSE(run.satisfied);

    EXPECT_FALSE(run.onTransition(f.state, Transition(nullptr)));
    EXPECT_TRUE(run.satisfied);
    EXPECT_EQ(goal->evaluations, 1);
}

// A goal that is one location alone (P(1).cs) is read from the state instead of evaluated: the
// same answers and the same satisfied flag as the goal evaluated (the location variable inside
// an expression of another kind), for every goal location and every location of the slot.
TEST_F(BoundedRun, ALocationGoalIsReadAsItEvaluates)
{
    struct Slot
    {
        uint64_t process;
        std::vector<Location*> locations;
    };
    for (const Slot& slot : {Slot{0, {f.h.a, f.h.bLocation}}, Slot{1, {f.h.c}}}) {
        for (Location* goalAt : {f.h.a, f.h.bLocation, f.h.c}) {
            const auto at = std::make_shared<LocationVariable>(slot.process, goalAt);
            auto read = controller(at);
            auto evaluated = controller(std::make_shared<EqualsExpression>(at, 1));
            EXPECT_FALSE(read.predicateReadsClocks);
            for (Location* current : slot.locations) {
                f.state.setLocation(static_cast<uint32_t>(slot.process), current);
                const bool goOn = evaluated.onTransition(f.state, Transition(nullptr));
                EXPECT_EQ(read.onTransition(f.state, Transition(nullptr)), goOn) << current->name;
                EXPECT_EQ(goOn, current != goalAt) << current->name;
                EXPECT_EQ(read.satisfied, evaluated.satisfied) << current->name;
            }
        }
    }
}

TEST_F(BoundedRun, ClockGoalIsTestedAfterTransitionsToo)
{
    auto run = controller(f.xAtLeast(4));
    f.x() = 1;
    EXPECT_TRUE(run.onTransition(f.state, Transition(nullptr)));
    f.x() = 4;
    EXPECT_FALSE(run.onTransition(f.state, Transition(nullptr)));
    EXPECT_TRUE(run.satisfied);
}

TEST_F(BoundedRun, WithoutGoalOnlyTheBoundEndsTheRun)
{
    auto run = controller(nullptr);
    EXPECT_FALSE(run.predicateReadsClocks);
    f.x() = 1;
    EXPECT_EQ(run.beforeDelay(f.state, &f.rates, 10), (DelayDecision{true, 10}));
    EXPECT_TRUE(run.afterDelay(f.state, 0, 10));
    EXPECT_TRUE(run.onTransition(f.state, Transition(nullptr)));
    f.state.getClockValues().first[TIME] = 95;
    EXPECT_EQ(run.beforeDelay(f.state, &f.rates, 10), (DelayDecision{false, 5}));
    EXPECT_FALSE(run.satisfied);
}

TEST(BoundedStepRun, StepBoundEndsTheRunAtItsMaximum)
{
    RunFixture f;
    BoundedRunController<StepBound> run(f.system(), f.vEquals(5), StepBound{3});
    const Transition none(nullptr);
    ASSERT_TRUE(run.bound.reset());
    EXPECT_EQ(run.beforeDelay(f.state, &f.rates, 1e9), (DelayDecision{true, 1e9}));
    EXPECT_TRUE(run.onTransition(f.state, none));
    EXPECT_TRUE(run.afterDelay(f.state, 1, 1));
    EXPECT_TRUE(run.onTransition(f.state, none));
    EXPECT_FALSE(run.onTransition(f.state, none));
    EXPECT_FALSE(run.afterDelay(f.state, NO_PROCESS, 1));
    EXPECT_FALSE(run.satisfied);
}

TEST(BoundedStepRun, ClockGoalCutsAnInfiniteDelay)
{
    RunFixture f;
    BoundedRunController<StepBound> run(f.system(), f.xAtLeast(4), StepBound{3});
    f.x() = 1;
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(run.beforeDelay(f.state, &f.rates, inf), (DelayDecision{true, base::stepUp(3, 2e-6)}));
    f.pass(base::stepUp(3, 2e-6));
    EXPECT_FALSE(run.afterDelay(f.state, 0, base::stepUp(3, 2e-6)));
    EXPECT_TRUE(run.satisfied);
}

}  // namespace
