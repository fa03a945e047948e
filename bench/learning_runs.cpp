// Single learning runs (ZarnSMC::simulateRun) on models compiled from their documents:
// - the choice model of the run tests (learning/tests/choice_model.h) under the strategy that
//   takes the first edge, time bound 10, goal P.G, objective cost: one delay of 0 and one
//   transition per run; µs and heap allocations per run (what a run allocates is its copy
//   of the start state, and its resize to the system);
// - a clock loop (an edge every time unit, drawn by the race) for 1000 time units under a
//   strategy that never moves: steps per second, and heap allocations per run (those of the
//   start state's copy and resize: the 1000 steps allocate nothing);
// - the whole learning of the choice model's query "minE(cost) [<=10] {cost} -> {} : <> P.G"
//   with the default options (Q-learning, 30 iterations of 200 training and 100 evaluation
//   runs): learning runs per second.
#include "allocation_counting.h"

#include "base/options.h"
#include "checker/tests/compiled_model.h"
#include "concrete/trace_generator.h"
#include "learning/learning_run_controller.h"
#include "learning/tests/choice_model.h"
#include "learning/tests/learning_query.h"
#include "learning/tests/zarn_smc_access.h"
#include "learning/zarn_smc.h"
#include "model/concrete_state.h"
#include "model/system.h"
#include "model/variable.h"
#include "query/property_type.h"
#include "smc/run_bounds.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using learning::LearningRunController;
using learning_test::EdgeStrategy;

const char* const CLOCK_LOOP =
    "<nta><declaration>clock x;</declaration><template><name>P</name>"
    "<location id=\"a\"><name>A</name><label kind=\"invariant\">x &lt;= 1</label></location>"
    "<init ref=\"a\"/><transition controllable=\"false\"><source ref=\"a\"/><target ref=\"a\"/>"
    "<label kind=\"guard\">x &gt;= 1</label><label kind=\"assignment\">x = 0</label></transition>"
    "</template><system>system P;</system></nta>";

// A driver over the compiled model, following the strategy that takes edge k.
struct Driver
{
    checker_testing::CompiledModel model;
    Options options;
    learning::RunningDriver running;
    learning::ZarnSMC& driver;
    std::unique_ptr<ConcreteState> start;

    // From a model text, or from a model file when fromFile is set.
    Driver(const std::string& text, bool fromFile, size_t k)
        : model(text, fromFile),
          running(*model.system, options),
          driver(*running.driver),
          start(ConcreteState::createInitial(*model.system))
    {
        running.generator().attachStrategy(std::make_shared<EdgeStrategy>(*model.system, k));
    }

    TimeBound timeBound(int32_t limit) const
    {
        return {static_cast<uint32_t>(model.system->layout().timeClock), limit};
    }
};

void BM_LearningRunChoice(benchmark::State& bench)
{
    Driver d(std::string(TOLMAR_SOURCE_DIR "/") + learning_test::CHOICE_MODEL_FILE, true, 0);
    LearningRunController<TimeBound> controller(*d.model.system, d.model.formula("P.G"), d.timeBound(10),
                                                d.model.formula("cost"));
    for (int i = 0; i < 100; ++i) {  // grows the generator's vectors
        d.driver.simulateRun(*d.start, controller);
    }
    const uint64_t before = allocationCount();
    int64_t runs = 0;
    for (auto _ : bench) {
        d.driver.simulateRun(*d.start, controller);
        ++runs;
    }
    if (!controller.satisfied || controller.value != 1) {
        bench.SkipWithError("the run did not take the first edge to the goal");
    }
    bench.counters["allocs_per_run"] = static_cast<double>(allocationCount() - before) / static_cast<double>(runs);
    bench.SetItemsProcessed(runs);
}
// The time per iteration is the time per run.
BENCHMARK(BM_LearningRunChoice)->Iterations(100000)->Unit(benchmark::kMicrosecond);

void BM_LearningRunSteps(benchmark::State& bench)
{
    constexpr int32_t LIMIT = 1000;
    Driver d(CLOCK_LOOP, false, 99);
    ClockVariable* x = d.model.system->layout().clocks.back();
    if (x->getName() != "x") {
        throw std::logic_error("the last clock is not x");
    }
    LearningRunController<TimeBound> controller(*d.model.system, d.model.formula("P.A && x > 2"), d.timeBound(LIMIT),
                                                d.model.system->sharedVariableAt(x->index));
    d.driver.simulateRun(*d.start, controller);  // grows the generator's vectors
    const uint64_t before = allocationCount();
    int64_t runs = 0;
    for (auto _ : bench) {
        d.driver.simulateRun(*d.start, controller);
        ++runs;
    }
    bench.counters["allocs_per_run"] = static_cast<double>(allocationCount() - before) / static_cast<double>(runs);
    bench.SetItemsProcessed(runs * LIMIT);
}
BENCHMARK(BM_LearningRunSteps)->Unit(benchmark::kMillisecond);

void BM_LearningQueryChoice(benchmark::State& bench)
{
    learning_test::LearningQuery q(std::string(TOLMAR_SOURCE_DIR "/") + learning_test::CHOICE_MODEL_FILE);
    q.makeJob(PT_MIN_EXP, "P.G", RunBound::TIME, 10, "cost", learning_test::COST_ONLY);
    const std::unique_ptr<ConcreteState> start = ConcreteState::createInitial(*q.model.system);
    uint64_t runs = 0;
    for (auto _ : bench) {
        learning::StrategySlot slot;
        std::unique_ptr<learning::ZarnSMC> driver = q.driver(&slot);
        driver->init();
        if (!driver->put(start.get())) bench.SkipWithError("nothing was learned");
        runs += learning::ZarnSMCAccess::totalRuns(*driver);
    }
    bench.SetItemsProcessed(static_cast<int64_t>(runs));
}
// items_per_second: learning runs (training and evaluation) per second.
BENCHMARK(BM_LearningQueryChoice)->Unit(benchmark::kMillisecond);

}  // namespace
