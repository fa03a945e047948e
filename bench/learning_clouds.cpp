// Weighing the candidate moves of a state by a covariance cloud: 4 actions built from 50
// samples each over n = 6 point components, looked up at a moving point. Reports heap
// allocations per lookup (expected 0).
#include "allocation_counting.h"

#include "learning/covariance_cloud.h"
#include "learning/run_filters.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using learning::CandidateMoves;
using learning::CovarianceCloud;
using learning::FilterSample;

constexpr uint64_t N = 6;
constexpr int ACTIONS = 4;
constexpr int SAMPLES = 50;

Edge* edge(int n)
{
    // The pointers are addresses of bytes in a static array, so they are distinct and stay the
    // same between calls. No Edge object lives there, so they serve as identities only and must
    // not be dereferenced.
    static char edges[ACTIONS];
    return reinterpret_cast<Edge*>(&edges[n]);
}

// Hands the cloud a fixed sample list: the benchmark fills kept directly, so add and finish have
// nothing to do.
class ListFilter : public learning::FilterBase
{
public:
    void finish(uint64_t, bool) override {}
    void add(const learning::StateKey&, Edge*, uint64_t, bool, double) override {}
    const std::vector<FilterSample>& samples() const override { return kept; }
    std::vector<FilterSample> kept;
};

void BM_CovarianceCloudLookup(benchmark::State& state)
{
    ListFilter filter;
    uint64_t seed = 12345;
    // A linear congruential step that wraps modulo 2^64; its top 24 bits over 2^24 give a value in
    // [0, 1). The fixed seed repeats the same sequence in every run.
    const auto next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(seed >> 40) / static_cast<double>(1ULL << 24);
    };
    for (int a = 0; a < ACTIONS; ++a) {
        for (int s = 0; s < SAMPLES; ++s) {
            std::shared_ptr<double[]> point = std::make_shared<double[]>(N);
            for (uint64_t k = 0; k < N; ++k) {
                // Action a's samples lie in [10a, 10a + 5) in each component, for example [20, 25)
                // for action 2, so the actions' clusters do not overlap.
                point[k] = 10.0 * a + 5.0 * next();
            }
            filter.kept.push_back({point, N, edge(a), 0.0});
        }
    }
    CovarianceCloud cloud;
    cloud.update(filter);
    CandidateMoves candidates;
    for (int a = 0; a < ACTIONS; ++a) {
        candidates.moves.push_back({0.0, edge(a), 1.0, 0, 0.0, 0});
    }
    std::vector<double> point(N, 0.0);

    double sum = 0.0;
    int64_t lookups = 0;
    // Read after the cloud and the candidates are built, so their allocations are not counted.
    const uint64_t before = allocationCount();
    for (auto _ : state) {
        // One component moves per lookup, in turn: lookup 6 writes component 0 again. The range
        // [0, 40) spans all four clusters and the gaps between them.
        point[static_cast<size_t>(lookups) % N] = 40.0 * next();
        sum += cloud.lookup(candidates, N, point.data()).second;
        ++lookups;
    }
    state.counters["allocs_per_lookup"] =
        static_cast<double>(allocationCount() - before) / static_cast<double>(lookups);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(lookups);
}
BENCHMARK(BM_CovarianceCloudLookup);

}  // namespace
