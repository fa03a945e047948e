// FrequencyData::build on 10^6 sampled end times of runs (reals in [0, 100)), with the
// automatic bucket choice (1000 buckets) and with a requested width of 0.5 (199 buckets), and
// on 10^6 step counts (whole numbers): values per second.
#include "base/frequency_data.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr size_t valueCount = 1000000;

std::vector<double> sample(bool continuous)
{
    std::mt19937_64 random(63);
    std::uniform_real_distribution<double> time(0, 100);
    std::vector<double> values(valueCount);
    for (double& v : values) {
        v = continuous ? time(random) : static_cast<double>(random() % 500);
    }
    return values;
}

void BM_FrequencyDataBuild(benchmark::State& state)
{
    const bool continuous = state.range(0) != 0;
    const double width = static_cast<double>(state.range(1)) / 2;
    const std::vector<double> values = sample(continuous);
    FrequencyData data;
    for (auto _ : state) {
        data.build(continuous, 0, values, 2 * valueCount, "run duration in time", width);
        benchmark::DoNotOptimize(data.maxCount);
    }
    state.counters["buckets"] = static_cast<double>(data.bucketCount);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * valueCount));
}
// (continuous, twice the requested width)
BENCHMARK(BM_FrequencyDataBuild)->Args({1, 0})->Args({1, 1})->Args({0, 0})->Unit(benchmark::kMillisecond);

}  // namespace
