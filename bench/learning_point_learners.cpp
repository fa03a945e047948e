// The point-space learners of the learning library's stand-in: a RefinementTree learning a
// value that depends on one of four point dimensions (training: update per sample, the
// trees growing as they go; prediction: lookup and getBestQ at a point once the trees have
// grown), and an MLearning over 10^2 discrete keys learning steps between them (addSample
// per sample, and the value iteration of a batch end). Reports time and heap allocations
// per sample or prediction (a prediction allocates nothing).
#include "allocation_counting.h"

#include "learning/kavlin/learners.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace learning_point_learners {
namespace {

constexpr uint64_t DIMENSIONS = 4;
constexpr uint64_t ACTIONS[] = {0x1000, 0x2000, 0x3000};

// Points spread over [0, 10)^4 and a value per action that changes along dimension 1.
struct Samples
{
    uint64_t i = 0;
    double point[DIMENSIONS] = {};

    const double* next()
    {
        ++i;
        for (uint64_t d = 0; d < DIMENSIONS; ++d) {
            point[d] = std::fmod(static_cast<double>(i) * (0.6180339887 + 0.1 * static_cast<double>(d)), 1.0) * 10.0;
        }
        return point;
    }
    double value(uint64_t action) const { return action == ACTIONS[0] ? point[1] : 10.0 - point[1]; }
};

void BM_RefinementTreeUpdate(benchmark::State& state)
{
    const kavlin::propts_t options;
    kavlin::RefinementTree tree;
    Samples s;
    const uint64_t before = allocationCount();
    int64_t samples = 0;
    for (auto _ : state) {
        const double* x = s.next();
        const uint64_t action = ACTIONS[s.i % 3];
        tree.update(action, x, DIMENSIONS, s.value(action), 0.0, options);
        ++samples;
    }
    state.counters["allocs_per_sample"] =
        static_cast<double>(allocationCount() - before) / static_cast<double>(samples);
    state.counters["leaves"] = static_cast<double>(tree.leafCount());
    state.SetItemsProcessed(samples);
}
BENCHMARK(BM_RefinementTreeUpdate);

void BM_RefinementTreePrediction(benchmark::State& state)
{
    const kavlin::propts_t options;
    kavlin::RefinementTree tree;
    Samples s;
    for (int k = 0; k < 100000; ++k) {
        const double* x = s.next();
        const uint64_t action = ACTIONS[s.i % 3];
        tree.update(action, x, DIMENSIONS, s.value(action), 0.0, options);
    }
    const uint64_t before = allocationCount();
    int64_t predictions = 0;
    double sum = 0.0;
    for (auto _ : state) {
        const double* x = s.next();
        for (const uint64_t action : ACTIONS) {
            sum += tree.lookup(action, x, DIMENSIONS).mean;
        }
        sum += tree.getBestQ(x, true, ACTIONS, 3);
        ++predictions;
    }
    benchmark::DoNotOptimize(sum);
    state.counters["allocs_per_prediction"] =
        static_cast<double>(allocationCount() - before) / static_cast<double>(predictions);
    state.counters["leaves"] = static_cast<double>(tree.leafCount());
    state.SetItemsProcessed(predictions);
}
BENCHMARK(BM_RefinementTreePrediction);

// One step from key 1 + i % KEYS to another key (or to none, every seventh), the successor's
// point mirrored.
void learnStep(std::vector<kavlin::MLearning>& learners, Samples& s, const kavlin::propts_t& options)
{
    const uint64_t keys = learners.size() - 1;
    const double* x = s.next();
    double next[DIMENSIONS] = {};
    for (uint64_t d = 0; d < DIMENSIONS; ++d) {
        next[d] = 10.0 - x[d];
    }
    const uint64_t to = s.i % 7 == 0 ? 0 : 1 + (s.i * 31) % keys;
    const uint64_t action = ACTIONS[s.i % 3];
    learners[1 + s.i % keys].addSample(DIMENSIONS, x, next, ACTIONS, 3, action, to, s.value(action), learners, true,
                                       0.0, options);
}

constexpr uint64_t KEYS = 100;

void BM_MLearningAddSample(benchmark::State& state)
{
    const kavlin::propts_t options;
    std::vector<kavlin::MLearning> learners(KEYS + 1);
    Samples s;
    const uint64_t before = allocationCount();
    int64_t samples = 0;
    for (auto _ : state) {
        learnStep(learners, s, options);
        ++samples;
    }
    state.counters["allocs_per_sample"] =
        static_cast<double>(allocationCount() - before) / static_cast<double>(samples);
    state.SetItemsProcessed(samples);
}
BENCHMARK(BM_MLearningAddSample);

void BM_MLearningValueIteration(benchmark::State& state)
{
    const kavlin::propts_t options;
    std::vector<kavlin::MLearning> learners(KEYS + 1);
    Samples s;
    for (int k = 0; k < 100000; ++k) {
        learnStep(learners, s, options);
    }
    for (auto _ : state) {
        kavlin::MLearning::valueIteration(learners, true);
    }
}
BENCHMARK(BM_MLearningValueIteration);

}  // namespace
}  // namespace learning_point_learners
