// Q-learning samples: addSample of a Q-learning strategy over kavlin::SimpleRegressor with
// 10^3 discrete keys (known after a warm-up pass) and 4 actions per state, each sample
// from one key to another with the successor's action list. Reports ns per sample and heap
// allocations per sample (expected 0 once every key and action is known).
#include "allocation_counting.h"

#include "base/options.h"
#include "learning/learning_strategy.h"
#include "model/tests/system_fixture.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace learning_q_learning {
namespace {

using learning::StateKey;

constexpr uint64_t KEYS = 1000;
constexpr uint64_t ACTIONS = 4;

void BM_QLearningAddSample(benchmark::State& state)
{
    model_testing::HandBuiltSystem h = model_testing::buildHandBuiltSystem();
    learning::LearningStrategy<kavlin::QLearning<kavlin::SimpleRegressor>> strategy(h.system.get(), nullptr, false);
    strategy.setStateVariables({}, {});
    const Options options;
    std::vector<StateKey> keys;
    for (uint64_t k = 0; k < KEYS; ++k) {
        StateKey key{std::make_shared<double[]>(2), 2};
        key.values[0] = static_cast<double>(k % 37);
        key.values[1] = static_cast<double>(k / 37);
        keys.push_back(key);
    }
    const std::vector<uint64_t> actions{0x1000, 0x2000, 0x3000, 0x4000};
    const StateKey none;
    uint64_t n = 0;
    const auto sample = [&] {
        const uint64_t from = n % KEYS;
        const uint64_t to = (n * 7919 + 13) % KEYS;
        strategy.addSample({.from = keys[from],
                            .to = keys[to],
                            .fromPoint = none,
                            .toPoint = none,
                            .actions = actions,
                            .value = static_cast<double>(n % 11),
                            .action = actions[(n / KEYS) % ACTIONS]},
                           &options);
        ++n;
    };
    for (uint64_t i = 0; i < KEYS * ACTIONS * 2; ++i) {
        sample();
    }
    const uint64_t before = allocationCount();
    int64_t samples = 0;
    for (auto _ : state) {
        sample();
        ++samples;
    }
    state.counters["allocs_per_sample"] =
        static_cast<double>(allocationCount() - before) / static_cast<double>(samples);
    state.SetItemsProcessed(samples);
}
BENCHMARK(BM_QLearningAddSample);

}  // namespace
}  // namespace learning_q_learning
