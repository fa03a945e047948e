// Run filters: offering 10^6 random values to a heap filter of capacity 100 (a binary
// search and at most one insertion per sample, no allocation once full), and the sweep
// filter's finish over 10^4 one-dimensional samples. Both report the time per sample.
#include "allocation_counting.h"

#include "learning/run_filters.h"
#include "learning/state_key.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

using learning::StateKey;

void BM_HeapFilterAdd(benchmark::State& state)
{
    constexpr uint64_t SAMPLES = 1000000;
    constexpr uint64_t CAPACITY = 100;
    // The fixed seed gives the same values in every run, and drawing them before the loop keeps
    // the generator's cost out of the measurement.
    std::mt19937_64 random(1);
    std::uniform_real_distribution<double> value(0.0, 1000.0);
    std::vector<double> values(SAMPLES);
    for (double& v : values) {
        v = value(random);
    }
    // All samples share this one point, whose single coordinate is zero, so only their values tell
    // them apart.
    const StateKey point{std::make_shared<double[]>(1), 1};
    uint64_t allocations = 0;
    for (auto _ : state) {
        // A new filter per iteration starts empty, so the insertions that fill it are measured
        // each time. The allocation count is first read after its construction.
        learning::HeapFilter filter;
        const uint64_t before = allocationCount();
        for (const double v : values) {
            filter.add(point, nullptr, CAPACITY, true, v);
        }
        allocations += allocationCount() - before;
        benchmark::DoNotOptimize(filter.samples().data());
    }
    const double samples = static_cast<double>(state.iterations() * SAMPLES);
    // kIsRate divides the samples by the elapsed time and kInvert takes the reciprocal, giving
    // seconds per sample: 10^7 samples in 0.5 s show as 50 ns.
    state.counters["time_per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_sample"] = static_cast<double>(allocations) / samples;
}
BENCHMARK(BM_HeapFilterAdd)->Unit(benchmark::kMillisecond);

void BM_SweepFilterFinish(benchmark::State& state)
{
    constexpr uint64_t SAMPLES = 10000;
    std::mt19937_64 random(2);
    std::uniform_real_distribution<double> coordinate(0.0, 100.0);
    std::uniform_real_distribution<double> value(0.0, 1000.0);
    std::vector<StateKey> points;
    std::vector<double> values;
    for (uint64_t n = 0; n < SAMPLES; ++n) {
        // Allocated inside the loop so that each key has its own coordinate; a shared array would
        // leave all points at the last value drawn.
        StateKey p{std::make_shared<double[]>(1), 1};
        p.values[0] = coordinate(random);
        points.push_back(p);
        values.push_back(value(random));
    }
    for (auto _ : state) {
        // Filling the filter is kept out of the timing, and each iteration fills a new one so that
        // finish starts from the same 10^4 samples. The filter's destruction at the end of the
        // iteration is still timed.
        state.PauseTiming();
        learning::SweepFilter filter;
        for (uint64_t n = 0; n < SAMPLES; ++n) {
            filter.add(points[n], nullptr, SAMPLES, true, values[n]);
        }
        state.ResumeTiming();
        // The first argument is half the number of samples offered, 5000 of 10000.
        filter.finish(SAMPLES / 2, true);
        benchmark::DoNotOptimize(filter.samples().data());
    }
    const double samples = static_cast<double>(state.iterations() * SAMPLES);
    state.counters["time_per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SweepFilterFinish)->Unit(benchmark::kMicrosecond);

}  // namespace
