// Training from recorded runs: SMCTrainer::recordTransition at each step of a run and
// acceptRun at its end (feeding every step to a Q-learning strategy over
// kavlin::SimpleRegressor), runs of 100 steps over 10^3 discrete keys (v, m) in a state with
// 3 controllable edges. Reports ns per step and heap allocations per step.
#include "allocation_counting.h"
#include "learning_model.h"

#include "base/options.h"
#include "learning/learning_strategy.h"
#include "learning/smc_trainer.h"
#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr uint64_t KEYS = 1000;
constexpr int STEPS = 100;

// The hand-built system with 3 controllable edges from P.A, and its initial state.
struct Setup {
    model_testing::HandBuiltSystem h = model_testing::buildHandBuiltSystem();
    std::vector<Edge*> edges;
    std::unique_ptr<ConcreteState> state;

    Setup()
    {
        edges = addControllableEdges(h, 3);
        state = ConcreteState::createInitial(*h.system);
    }

    // Moves the state to key n: v = n % 10, m = n / 10.
    void enter(uint64_t n)
    {
        ConcreteEvalContext ctx(state.get());
        h.v->setValue(ctx, static_cast<int32_t>(n % 10));
        h.m->setValue(ctx, static_cast<int32_t>(n / 10));
    }
};

void BM_SMCTrainerRun(benchmark::State& bench)
{
    Setup s;
    using Q = learning::LearningStrategy<kavlin::QLearning<kavlin::SimpleRegressor>>;
    auto strategy = std::make_shared<Q>(s.h.system.get(), nullptr, false);
    const std::shared_ptr<Expression> v(s.h.system, s.h.v);
    const std::shared_ptr<Expression> m(s.h.system, s.h.m);
    strategy->setStateVariables({v, m}, {"v", "m"});
    const Options options;
    learning::SMCTrainer trainer(&options);
    trainer.setStrategy(strategy);
    trainer.setSamplingStrategy(strategy);
    trainer.setObjective(v);

    uint64_t n = 0;
    const auto run = [&] {
        trainer.beginRun(*s.state, 0, 0);
        for (int i = 0; i < STEPS; ++i) {
            s.enter(n % KEYS);
            Edge* const taken[] = {s.edges[n % 3], nullptr};
            strategy->lastChoice.edge = taken[0];
            trainer.recordTransition(taken, *s.state);
            n = n * 7 + 13;
        }
        trainer.acceptRun(*s.state, 200, 0, 5.0);
    };
    for (uint64_t i = 0; i < KEYS / STEPS * 3; ++i) {
        run();
    }
    const uint64_t before = allocationCount();
    int64_t steps = 0;
    for (auto _ : bench) {
        run();
        steps += STEPS;
        if (steps % (STEPS * 100) == 0) {
            trainer.flush();
        }
    }
    bench.counters["allocs_per_step"] =
        static_cast<double>(allocationCount() - before) / static_cast<double>(steps);
    bench.SetItemsProcessed(steps);
}
BENCHMARK(BM_SMCTrainerRun);

}  // namespace
