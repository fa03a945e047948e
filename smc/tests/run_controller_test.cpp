// What every controller does: one progress step of the job per delay and per transition
// (none when muted or without a job), the recorder told of each step in order and forgotten
// at the end of the run. Run over each controller type, since a derived controller hides the
// base hooks and must still reach them.
#include "smc/run_controller.h"

#include "smc/bounded_run_controller.h"
#include "smc/tests/run_testing.h"
#include "smc/walk_run_controller.h"

#include <gtest/gtest.h>

using namespace smc_testing;

namespace {

template <typename Controller>
Controller make(RunFixture& f);

template <>
RunController make<RunController>(RunFixture&)
{
    return RunController();
}

template <>
BoundedRunController<TimeBound> make<BoundedRunController<TimeBound>>(RunFixture& f)
{
    return BoundedRunController<TimeBound>(f.system(), f.xAtLeast(1000), TimeBound{RunFixture::X, 100});
}

template <>
BoundedRunController<StepBound> make<BoundedRunController<StepBound>>(RunFixture& f)
{
    return BoundedRunController<StepBound>(f.system(), nullptr, StepBound{100});
}

template <>
WalkRunController make<WalkRunController>(RunFixture& f)
{
    return WalkRunController(RunFixture::X, f.vEquals(7));
}

template <typename Controller>
class EveryController : public ::testing::Test
{
protected:
    RunFixture f;
    Controller controller = make<Controller>(f);
    Edge* const noEdges[1] = {nullptr};
    const Transition transition{noEdges};

    // 5 delays and 4 transitions, as a run loop takes them; whether every hook answered
    // that the run goes on.
    bool run()
    {
        bool goOn = controller.begin(f.state);
        for (int k = 0; k < 5; ++k) {
            if (k > 0) {
                controller.recordTransition(f.state, transition);
                goOn = controller.onTransition(f.state, transition) && goOn;
            }
            goOn = controller.afterDelay(f.state, 0, 1.0) && goOn;
        }
        controller.finish(f.state);
        return goOn;
    }
};

using Controllers = ::testing::Types<RunController, BoundedRunController<TimeBound>, BoundedRunController<StepBound>,
                                     WalkRunController>;
TYPED_TEST_SUITE(EveryController, Controllers);

TYPED_TEST(EveryController, CountsOneProgressStepPerDelayAndTransition)
{
    auto job = std::make_shared<CountingJob>();
    this->controller.observer = job;
    EXPECT_TRUE(this->run());
    EXPECT_EQ(job->steps, 9);

    this->controller.observerMuted = true;
    EXPECT_TRUE(this->run());
    EXPECT_EQ(job->steps, 9);

    this->controller.observer = nullptr;
    this->controller.observerMuted = false;
    EXPECT_TRUE(this->run());
}

TYPED_TEST(EveryController, StartsWithoutObserverOrRecorder)
{
    EXPECT_EQ(this->controller.observer, nullptr);
    EXPECT_FALSE(this->controller.observerMuted);
    EXPECT_EQ(this->controller.recorder, nullptr);
}

TYPED_TEST(EveryController, RecorderSeesTheRunInOrderAndIsForgottenAtItsEnd)
{
    LoggingRecorder recorder;
    this->controller.recorder = &recorder;
    std::vector<double> rates{0, 1, 1};
    this->controller.beforeDelay(this->f.state, &rates, 2.0);
    this->controller.afterDelay(this->f.state, 1, 2.0);
    this->controller.recordTransition(this->f.state, this->transition);
    this->controller.onTransition(this->f.state, this->transition);
    this->controller.finish(this->f.state);
    EXPECT_EQ(this->controller.recorder, nullptr);
    this->controller.finish(this->f.state);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"state 2.000000", "delay 1 2.000000", "transition", "end"}));
    EXPECT_EQ(recorder.rates, &rates);
    EXPECT_EQ(recorder.edges, this->transition.edges);
}

TEST(RunController, BaseHooksNeverEndTheRun)
{
    RunFixture f;
    RunController controller;
    std::vector<double> rates{0, 1, 1};
    EXPECT_EQ(controller.beforeDelay(f.state, &rates, 7.5), (DelayDecision{true, 7.5}));
    EXPECT_TRUE(controller.afterDelay(f.state, NO_PROCESS, 7.5));
    EXPECT_TRUE(controller.onTransition(f.state, Transition(nullptr)));
}

}  // namespace
