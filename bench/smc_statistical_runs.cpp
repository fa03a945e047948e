// The bounded runs behind the probability queries (TraceGenerator::simulate under a
// time-bounded controller without a goal), on the models scripts/bench-smc gives the server:
// Fischer's protocol (tests/models/fischer.xml) for N = 3, 6 and 10 with exponential rates 1
// on A, wait and cs, runs of 100 time units; the broadcast of tests/models/broadcast.xml to
// 8 listeners that fall asleep and wake up at rate 1, runs of 20 time units; and the
// temperature of bench/models/heater_ode.xml under its differential equation, runs of 20
// time units. Reports runs per second, nanoseconds per transition and transitions per run.
#include "bench/compiled_document.h"
#include "bench/counting_controller.h"
#include "bench/smc_models.h"
#include "model/concrete_state.h"
#include "model/system.h"
#include "smc/bounded_run_controller.h"
#include "smc/bounded_runs.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

void runModel(benchmark::State& st, const std::string& xml, int32_t timeBound)
{
    bench_models::CompiledDocument model;
    if (!model.load(xml)) {
        st.SkipWithError("the model does not load");
        return;
    }
    const std::shared_ptr<System>& system = model.system;
    const std::unique_ptr<ConcreteState> initial = ConcreteState::createInitial(*system);
    Options options;
    TraceGenerator generator(*system, &options);
    bench_models::CountingController controller(
        *system, TimeBound{static_cast<uint32_t>(system->layout().timeClock), timeBound});
    uint64_t runs = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(smc::simulate(generator, *initial, controller));
        ++runs;
    }
    const auto transitions = static_cast<double>(controller.transitions);
    st.counters["runs"] = benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kIsRate);
    // Seconds per transition.
    st.counters["per_transition"] =
        benchmark::Counter(transitions, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    st.counters["transitions_per_run"] = transitions / static_cast<double>(runs);
}

void BM_FischerRuns(benchmark::State& st)
{
    runModel(st, bench_models::stochasticFischer(static_cast<int>(st.range(0))), 100);
}
BENCHMARK(BM_FischerRuns)->Arg(3)->Arg(6)->Arg(10)->Unit(benchmark::kMicrosecond);

void BM_BroadcastRuns(benchmark::State& st)
{
    runModel(st, bench_models::broadcastListeners(), 20);
}
BENCHMARK(BM_BroadcastRuns)->Unit(benchmark::kMicrosecond);

void BM_OdeRuns(benchmark::State& st)
{
    runModel(st, bench_models::readSource("bench/models/heater_ode.xml"), 20);
}
BENCHMARK(BM_OdeRuns)->Unit(benchmark::kMicrosecond);

}  // namespace
