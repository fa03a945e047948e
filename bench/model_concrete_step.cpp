// One concrete simulation step on the four-clock model of model_step_model.h: copy the
// source state into the successor kept by the simulator, compute the delay interval of the
// invariant (x <= 10, y - x <= 50) and of the guard (x >= 2, z <= 100) under clock rates
// (y runs at rate 2), advance the clocks to the guard's lower end, check the guard, take
// the transition (x := 0) and check the invariant. Reports heap allocations per step
// (expected 0). A second benchmark copy-constructs the successor instead, which allocates
// its vectors and its clock array.
#include "allocation_counting.h"
#include "model_step_model.h"

#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/transition.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using step_model::StepModel;

// Delays the successor as the guard allows and takes the edge; whether all checks held.
bool concreteStep(StepModel& model, const Transition& transition, const std::vector<double>& rates, ConcreteState& next)
{
    System& system = *model.system;
    DelayEvalContext delay(&next, &rates);
    const bool canStay = model.a->invariant()->evaluate(delay) != 0;
    model.edge->evaluateConstraintGuard(delay);
    const double d = delay.isBlocked() ? 0.0 : delay.getLower();
    auto [values, count] = next.getClockValues();
    for (size_t k = 0; k < count; ++k) {
        values[k] += rates[k] * d;
    }
    ConcreteEvalContext context(&next);
    const bool enabled = model.edge->evaluateConstraintGuard(context);
    next.setLocation(0, model.edge->target);
    system.applyUpdates(context, &transition);
    const bool valid = model.a->invariant()->evaluate(context) != 0;
    return canStay && enabled && valid;
}

void BM_ConcreteStep(benchmark::State& state)
{
    StepModel model;
    const Transition transition(model.edges);
    const std::vector<double> rates{0, 1, 1, 2, 1, 1};
    const auto source = ConcreteState::createInitial(*model.system);
    ConcreteState next(*source);
    const uint64_t before = allocationCount();
    int64_t steps = 0;
    for (auto _ : state) {
        next = *source;
        benchmark::DoNotOptimize(concreteStep(model, transition, rates, next));
        ++steps;
    }
    state.counters["allocs_per_step"] = static_cast<double>(allocationCount() - before) / static_cast<double>(steps);
    state.SetItemsProcessed(steps);
}
BENCHMARK(BM_ConcreteStep);

void BM_ConcreteStepWithCopiedState(benchmark::State& state)
{
    StepModel model;
    const Transition transition(model.edges);
    const std::vector<double> rates{0, 1, 1, 2, 1, 1};
    const auto source = ConcreteState::createInitial(*model.system);
    const uint64_t before = allocationCount();
    int64_t steps = 0;
    for (auto _ : state) {
        ConcreteState next(*source);
        benchmark::DoNotOptimize(concreteStep(model, transition, rates, next));
        ++steps;
    }
    state.counters["allocs_per_step"] = static_cast<double>(allocationCount() - before) / static_cast<double>(steps);
    state.SetItemsProcessed(steps);
}
BENCHMARK(BM_ConcreteStepWithCopiedState);

}  // namespace
