// The event-time draw of the concrete simulator: sampleEventTime of a process in a location
// with the invariant x <= 10 and four edges whose guards open the windows [1, 2], [4, 5],
// [7, 8] and [9, 10], so that draws in the gaps start again at the next window. The
// generator keeps its window set between draws; reports heap allocations per draw
// (expected 0).
#include "allocation_counting.h"

#include "concrete/tests/generator_fixture.h"
#include "concrete/tests/trace_generator_access.h"

#include <benchmark/benchmark.h>

#include <limits>

namespace {

using namespace concrete_testing;
using Access = concrete_testing::TraceGeneratorAccess;

void BM_SampleEventTime(benchmark::State& state)
{
    GeneratorFixture f;
    f.invariant(xAtMost(10));
    f.edge(xBetween(1, 2));
    f.edge(xBetween(4, 5));
    f.edge(xBetween(7, 8));
    f.edge(xAtLeast(9));
    auto generator = f.generator();
    generator->sampleEventTime(f.state, 0, false);  // sizes the window set once
    const uint64_t before = allocationCount();
    int64_t draws = 0;
    for (auto _ : state) {
        Access::maxDelay(*generator) = std::numeric_limits<double>::infinity();
        benchmark::DoNotOptimize(generator->sampleEventTime(f.state, 0, false));
        benchmark::DoNotOptimize(Access::events(*generator)[0].time);
        ++draws;
    }
    state.counters["allocs_per_draw"] = static_cast<double>(allocationCount() - before) / static_cast<double>(draws);
    state.SetItemsProcessed(draws);
}
BENCHMARK(BM_SampleEventTime);

}  // namespace
