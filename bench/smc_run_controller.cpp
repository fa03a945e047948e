// The run controller's hooks for one step of a time-bounded run with a goal over clocks:
// beforeDelay (the bound's cut and the search for the goal inside the delay), afterDelay
// (the goal tested on the clocks) and onTransition (the goal tested on the new state), with
// a job counting progress. The clocks are put back to 0 after each step, as a reset would.
// Two goals: x >= 1000, found beyond every delay, and x >= 4 && v == 1 with v = 0, whose
// clock part holds inside each delay, so that every step also confirms the goal on moved
// clock values (and refutes it). Reports heap allocations per step (expected 0).
#include "allocation_counting.h"

#include "model/clock_expressions.h"
#include "smc/bounded_run_controller.h"
#include "smc/tests/run_testing.h"
#include "smoke_run.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

using smc_testing::RunFixture;

constexpr int64_t STEPS = 1000000;

void runSteps(benchmark::State& state, bool confirmed)
{
    RunFixture f;
    std::shared_ptr<Expression> goal = f.xAtLeast(1000);
    if (confirmed) {
        goal = std::make_shared<AndExpr>(f.xAtLeast(4), f.vEquals(1));
    }
    BoundedRunController<TimeBound> controller(f.system(), goal, TimeBound{1, 100});
    controller.observer = std::make_shared<smc_testing::CountingJob>();
    ConcreteState& concrete = f.state;
    Edge* const noEdges[1] = {nullptr};
    const Transition transition(noEdges);
    auto [values, count] = concrete.getClockValues();

    const uint64_t before = allocationCount();
    int64_t steps = 0;
    for (auto _ : state) {
        const DelayDecision decision = controller.beforeDelay(concrete, &f.rates, 10.0);
        f.pass(decision.delay);
        benchmark::DoNotOptimize(controller.afterDelay(concrete, 0, decision.delay));
        controller.recordTransition(concrete, transition);
        benchmark::DoNotOptimize(controller.onTransition(concrete, transition));
        std::fill_n(values, count, 0.0);
        ++steps;
    }
    state.counters["allocs_per_step"] = static_cast<double>(allocationCount() - before) / static_cast<double>(steps);
    state.counters["satisfied"] = controller.satisfied ? 1 : 0;
    state.SetItemsProcessed(steps);
}

void BM_BoundedRunStepClockGoal(benchmark::State& state)
{
    runSteps(state, false);
}
BENCHMARK(BM_BoundedRunStepClockGoal)->Iterations(bench::workSize(STEPS, int64_t{1000}));

void BM_BoundedRunStepConfirmedClockGoal(benchmark::State& state)
{
    runSteps(state, true);
}
BENCHMARK(BM_BoundedRunStepConfirmedClockGoal)->Iterations(bench::workSize(STEPS, int64_t{1000}));

}  // namespace
