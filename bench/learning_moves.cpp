// A learned strategy's move in a concrete state: nextMove of a Q-learning strategy (over
// kavlin::SimpleRegressor) in a state with 3 enabled controllable edges, whose key is one of
// 10^3 learned keys; exploring (a random pick by weight) and greedy. Reports ns per move and
// heap allocations per move (expected 0).
#include "allocation_counting.h"
#include "learning_model.h"

#include "base/options.h"
#include "learning/learning_strategy.h"
#include "model/concrete_state.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace learning_moves {
namespace {

constexpr uint64_t KEYS = 1000;

void BM_NextMove(benchmark::State& state)
{
    model_testing::HandBuiltSystem h = model_testing::buildHandBuiltSystem();
    const std::vector<Edge*> edges = addControllableEdges(h, 3);
    learning::LearningStrategy<kavlin::QLearning<kavlin::SimpleRegressor>> strategy(h.system.get(), nullptr, false);
    const std::shared_ptr<Expression> v(h.system, h.v);
    strategy.setStateVariables({v}, {"v"});
    strategy.deterministic = state.range(0) == 0;
    const Options options;
    for (uint64_t k = 0; k < KEYS; ++k) {
        learning::StateKey key{std::make_shared<double[]>(1), 1};
        key.values[0] = static_cast<double>(k);
        for (size_t i = 0; i < edges.size(); ++i) {
            for (uint64_t n = 0; n <= i; ++n) {
                strategy.addSample(
                    {.from = key, .value = static_cast<double>((k + i) % 5), .action = learning::actionOf(edges[i])},
                    &options);
            }
        }
    }
    std::unique_ptr<ConcreteState> s = ConcreteState::createInitial(*h.system);
    strategy.nextMove(*s, 0.0);  // the candidate buffers grow once
    uint64_t taken = 0;
    const uint64_t before = allocationCount();
    int64_t moves = 0;
    for (auto _ : state) {
        taken += strategy.nextMove(*s, 0.0).first != nullptr;
        ++moves;
    }
    state.counters["allocs_per_move"] = static_cast<double>(allocationCount() - before) / static_cast<double>(moves);
    state.counters["edge_ratio"] = static_cast<double>(taken) / static_cast<double>(moves);
    state.SetItemsProcessed(moves);
    state.SetLabel(state.range(0) == 0 ? "greedy" : "exploring");
}
BENCHMARK(BM_NextMove)->Arg(0)->Arg(1);

}  // namespace
}  // namespace learning_moves
