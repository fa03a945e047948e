// RandomWalker::enumerateCandidates on one broadcast sender and 32 receiver processes whose
// windows on one clock are staggered (receiver k enabled for x in [k, k + 8]), all clocks
// at 0 and a delay bound of 50: 66 events sorted and swept into 64 stretches per call.
// Reports heap allocations per call (expected 0 once the walker's vectors have grown).
#include "allocation_counting.h"

#include "smc/tests/walker_testing.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int32_t RECEIVERS = 32;

void BM_WalkerBroadcastCandidates(benchmark::State& state)
{
    smc_testing::WalkerModel m;
    const int32_t b = m.channel("b", true);
    const uint32_t x = m.clock("x");
    Process& sender = m.process("S");
    m.edge(sender, 0, 1, b);
    for (int32_t k = 0; k < RECEIVERS; ++k) {
        Process& p = m.process("R" + std::to_string(k));
        m.edge(p, 0, 1, -b, smc_testing::between(x, k, k + 8));
    }
    m.finish();
    benchmark::DoNotOptimize(m.candidates(50).size());  // the vectors grow once

    const uint64_t before = allocationCount();
    int64_t calls = 0;
    size_t candidates = 0;
    for (auto _ : state) {
        candidates = m.candidates(50).size();
        benchmark::DoNotOptimize(candidates);
        ++calls;
    }
    state.counters["allocs_per_call"] = static_cast<double>(allocationCount() - before) / static_cast<double>(calls);
    state.counters["candidates"] = static_cast<double>(candidates);
    state.SetItemsProcessed(calls);
}
BENCHMARK(BM_WalkerBroadcastCandidates);

}  // namespace
