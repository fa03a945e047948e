// One symbolic successor step as the engines take it, on a system of 4 clocks: clone the
// source state, constrain by the edge's guard, run the transition's updates (one clock
// reset), constrain by the target invariant, delay, constrain again, release the
// successor to the pool. Reports heap allocations per step (expected 0 once the state,
// zone and federation pools are warm).
#include "allocation_counting.h"
#include "model_step_model.h"

#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "model/transition.h"

#include <benchmark/benchmark.h>

namespace {

using step_model::StepModel;

void BM_SymbolicSuccessorStep(benchmark::State& state)
{
    StepModel model;
    System& system = *model.system;
    const Transition transition(model.edges);
    SymbolicState* source = system.createInitialState();
    source->delay();
    {
        SymbolicEvalContext context(source);
        model.a->invariant()->evaluate(context);
    }
    const uint64_t before = allocationCount();
    int64_t steps = 0;
    for (auto _ : state) {
        SymbolicState* next = source->clone();
        SymbolicEvalContext context(next);
        const bool enabled = model.edge->evaluateConstraintGuard(context);
        next->setLocation(0, model.edge->target);
        system.applyUpdates(context, &transition);
        const bool valid = model.a->invariant()->evaluate(context) != 0;
        next->delay();
        model.a->invariant()->evaluate(context);
        benchmark::DoNotOptimize(enabled && valid);
        next->release();
        ++steps;
    }
    state.counters["allocs_per_step"] = static_cast<double>(allocationCount() - before) / static_cast<double>(steps);
    state.SetItemsProcessed(steps);
    source->release();
}
BENCHMARK(BM_SymbolicSuccessorStep);

}  // namespace
