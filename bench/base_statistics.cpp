// The stop rule of a probability estimate (clopperPearsonWithin) along the runs of an estimate
// at epsilon 0.005 and alpha 0.05 (about 38,000 runs for p = 0.5), against the exact interval
// computed after every run: nanoseconds per run.
#include "base/statistics.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr double alpha = 0.05;
constexpr double epsilon = 0.005;

// The success counts after each run of a Bernoulli(p) sequence, up to the exact stop.
std::vector<uint64_t> successCounts(double p)
{
    std::mt19937_64 random(5);
    std::bernoulli_distribution outcome(p);
    std::vector<uint64_t> counts{0};
    for (uint64_t runs = 1; runs < 200000; ++runs) {
        counts.push_back(counts.back() + (outcome(random) ? 1 : 0));
        const ConfidenceInterval interval(runs, counts.back(), alpha);
        if (epsilon >= std::max(interval.upper - interval.estimate, interval.estimate - interval.lower)) {
            break;
        }
    }
    return counts;
}

template <bool exact>
void BM_StopRule(benchmark::State& state)
{
    const std::vector<uint64_t> counts = successCounts(static_cast<double>(state.range(0)) / 1000);
    uint64_t stops = 0;
    for (auto _ : state) {
        for (uint64_t runs = 0; runs < counts.size(); ++runs) {
            bool within = false;
            if constexpr (exact) {
                const ConfidenceInterval interval(runs, counts[runs], alpha);
                within = epsilon >= std::max(interval.upper - interval.estimate, interval.estimate - interval.lower);
            } else {
                within = clopperPearsonWithin(runs, counts[runs], alpha, epsilon);
            }
            stops += within ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(stops);
    state.counters["runs"] = static_cast<double>(counts.size());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * counts.size()));
}
// p in thousandths
BENCHMARK(BM_StopRule<false>)->Arg(500)->Arg(950)->Arg(999)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StopRule<true>)->Arg(500)->Arg(999)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
