// Training from recorded runs, in runs of 100 decisions over 10^3 discrete keys (v, m) in a
// state with 3 controllable edges:
// - SMCTrainer: recordTransition at each step and acceptRun at the run's end, feeding every
//   step to a Q-learning strategy over kavlin::SimpleRegressor;
// - the heap filter trainer of the naive clouds: recordTransition, acceptRun (offering each
//   decision to its state's heap filter) and a flush after every 10^5 decisions (each
//   state's cloud learning from its filter).
// Reports ns per step or decision and heap allocations per step or decision.
#include "allocation_counting.h"
#include "learning_model.h"

#include "base/options.h"
#include "learning/filter_trainer.h"
#include "learning/learning_strategy.h"
#include "learning/smc_trainer.h"
#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "smoke_run.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace learning_trainers {
namespace {

constexpr uint64_t KEYS = 1000;
constexpr int STEPS = 100;

// The hand-built system with 3 controllable edges from P.A, and its initial state.
struct Setup
{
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

    // One accepted run of STEPS decisions of the strategy, from the pseudo-random key n on.
    void run(learning::Trainer& trainer, learning::AbstractLearningStrategy& strategy, uint64_t& n, double value)
    {
        trainer.beginRun(*state, 0, 0);
        for (int i = 0; i < STEPS; ++i) {
            enter(n % KEYS);
            Edge* const taken[] = {edges[n % 3], nullptr};
            strategy.lastChoice.edge = taken[0];
            trainer.recordTransition(taken, *state);
            n = n * 7 + 13;
        }
        trainer.acceptRun(*state, 200, 0, value);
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
    const auto run = [&] { s.run(trainer, *strategy, n, 5.0); };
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
    bench.counters["allocs_per_step"] = static_cast<double>(allocationCount() - before) / static_cast<double>(steps);
    bench.SetItemsProcessed(steps);
}
BENCHMARK(BM_SMCTrainerRun);

void BM_HeapFilterTrainerBatch(benchmark::State& bench)
{
    Setup s;
    auto strategy =
        std::make_shared<learning::LearningStrategy<learning::NaiveCloud>>(s.h.system.get(), nullptr, false);
    const std::shared_ptr<Expression> v(s.h.system, s.h.v);
    const std::shared_ptr<Expression> m(s.h.system, s.h.m);
    strategy->setStateVariables({v, m}, {"v", "m"});
    Options options;
    options.learningMethod = LearningMethod::NAIVE;
    learning::FilterTrainer<learning::HeapFilter> trainer(&options, false, false);
    trainer.setStrategy(strategy);
    trainer.setSamplingStrategy(strategy);
    trainer.setObjective(v);

    uint64_t n = 0;
    const auto run = [&] { s.run(trainer, *strategy, n, static_cast<double>(n % 17)); };
    const uint64_t before = allocationCount();
    int64_t decisions = 0;
    for (auto _ : bench) {
        run();
        decisions += STEPS;
        if (decisions % 100000 == 0) {
            trainer.flush();
        }
    }
    bench.counters["allocs_per_decision"] =
        static_cast<double>(allocationCount() - before) / static_cast<double>(decisions);
    bench.SetItemsProcessed(decisions);
}
BENCHMARK(BM_HeapFilterTrainerBatch)->Iterations(bench::workSize(3000, 1000));

}  // namespace
}  // namespace learning_trainers
