// Breadth-first exploration of Fischer's protocol (N = 6..9, k = 10, built by hand in
// pipeline/tests/fischer_network.h) through the successor chain of a reachability search:
// transition -> copy -> successor -> delay -> lower/upper extrapolation, with a visited set
// local to the benchmark. Counters: successors per second (states leaving the chain),
// clones per expanded state (the copy filter makes one fewer than successors), and heap
// allocations per successor counted inside the chain's puts only, after one warm-up
// exploration has filled the state, federation and interned-transition pools.
#include "allocation_counting.h"

#include "pipeline/tests/fischer_network.h"

#include <benchmark/benchmark.h>

namespace pipeline_successors {
namespace {

using pipeline_testing::ChainExplorer;
using pipeline_testing::FischerNetwork;

void BM_FischerSuccessorChain(benchmark::State& st)
{
    FischerNetwork fischer(static_cast<int>(st.range(0)));
    System& system = *fischer.system;
    auto all = [](const SymbolicState&) { return true; };
    {
        ChainExplorer warmUp(system);
        warmUp.explore(system.createInitialState(), all);
    }

    uint64_t successors = 0;
    uint64_t expanded = 0;
    uint64_t clones = 0;
    uint64_t allocations = 0;
    uint64_t stored = 0;
    for (auto _ : st) {
        ChainExplorer explorer(system);
        explorer.allocationCounter = allocationCount;
        benchmark::DoNotOptimize(explorer.explore(system.createInitialState(), all));
        successors += explorer.counter.successors;
        expanded += explorer.expanded;
        clones += explorer.counter.successors - explorer.counter.batches;
        allocations += explorer.chainAllocations;
        stored = explorer.stored;
    }
    st.counters["states"] = static_cast<double>(stored);
    st.counters["successors_per_s"] = benchmark::Counter(static_cast<double>(successors), benchmark::Counter::kIsRate);
    st.counters["clones_per_state"] = static_cast<double>(clones) / static_cast<double>(expanded);
    st.counters["allocs_per_successor"] = static_cast<double>(allocations) / static_cast<double>(successors);
    st.SetItemsProcessed(static_cast<int64_t>(successors));
}
BENCHMARK(BM_FischerSuccessorChain)->DenseRange(6, 9)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace pipeline_successors
