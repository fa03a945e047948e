// Random walks of the random trace search on Fischer's protocol (fischer_model.h, N = 6,
// K = 10, compiled from its model document): one RET walk of depth 10,000 per iteration,
// without a goal. Reports steps per second (counted by the edges' visit counts, so that a
// walk ending early shows), invariant evaluations per step (the locations of Fischer's
// protocol read the shared lock, so most are evaluated again after every transition) and
// heap allocations per step (a walk copies its start state once; the steps themselves
// allocate nothing).
#include "allocation_counting.h"

#include "bench/compiled_document.h"
#include "bench/fischer_model.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/process.h"
#include "model/system.h"
#include "smc/random_walker.h"
#include "smc/walk_run_controller.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr uint32_t depth = 10000;

void BM_RandomWalkFischer(benchmark::State& st)
{
    bench_models::CompiledDocument model;
    if (!model.load(bench_models::fischerModelXml(static_cast<int>(st.range(0))))) {
        st.SkipWithError("the generated Fischer model has errors");
        return;
    }
    const std::shared_ptr<System>& system = model.system;
    {
        const std::unique_ptr<ConcreteState> initial = ConcreteState::createInitial(*system);
        RandomWalker walker(system, false, RandomHeuristic::RET);
        walker.storeState(*initial);
        WalkRunController rc(1, nullptr);
        walker.walk(rc, depth);  // the vectors grow to their size

        const uint64_t evaluationsBefore = walker.invariantEvaluations();
        const uint64_t allocationsBefore = allocationCount();
        for (auto _ : st) {
            benchmark::DoNotOptimize(walker.walk(rc, depth));
        }
        uint64_t fired = 0;
        for (const std::shared_ptr<Process>& process : system->layout().processes) {
            for (const std::shared_ptr<Edge>& edge : process->edges) {
                fired += edge->visitCount;
            }
        }
        const auto steps = static_cast<double>(fired - depth);
        st.counters["steps"] = benchmark::Counter(steps, benchmark::Counter::kIsRate);
        st.counters["invariants_per_step"] =
            static_cast<double>(walker.invariantEvaluations() - evaluationsBefore) / steps;
        st.counters["allocs_per_step"] = static_cast<double>(allocationCount() - allocationsBefore) / steps;
    }
}
BENCHMARK(BM_RandomWalkFischer)->Arg(6)->Unit(benchmark::kMillisecond);

}  // namespace
