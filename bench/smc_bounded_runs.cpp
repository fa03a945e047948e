// Bounded runs of the statistical checkers (TraceGenerator::simulate under a time-bounded
// controller without a goal) on tests/models/stochastic_coin.xml, read from the source tree:
// one run of 100 time units per iteration (the coin lands at most 20 times, then waits out
// the bound). Reports runs per second, transitions per second and heap allocations per run
// (a run copies the initial state once; its steps allocate nothing).
#include "allocation_counting.h"

#include "bench/compiled_document.h"
#include "bench/counting_controller.h"
#include "model/concrete_state.h"
#include "model/system.h"
#include "smc/bounded_run_controller.h"
#include "smc/bounded_runs.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

void BM_BoundedRunsCoin(benchmark::State& st)
{
    std::ifstream file(TOLMAR_SOURCE_DIR "/tests/models/stochastic_coin.xml");
    std::stringstream read;
    read << file.rdbuf();
    bench_models::CompiledDocument model;
    if (!model.load(read.str())) {
        st.SkipWithError("stochastic_coin.xml does not load");
        return;
    }
    const std::shared_ptr<System>& system = model.system;
    {
        const std::unique_ptr<ConcreteState> initial = ConcreteState::createInitial(*system);
        Options options;
        TraceGenerator generator(*system, &options);
        bench_models::CountingController controller(*system,
                                                    TimeBound{static_cast<uint32_t>(system->layout().timeClock), 100});
        smc::simulate(generator, *initial, controller);  // the vectors grow to their size
        controller.transitions = 0;

        const uint64_t allocationsBefore = allocationCount();
        uint64_t runs = 0;
        for (auto _ : st) {
            benchmark::DoNotOptimize(smc::simulate(generator, *initial, controller));
            ++runs;
        }
        st.counters["runs"] = benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kIsRate);
        st.counters["transitions"] =
            benchmark::Counter(static_cast<double>(controller.transitions), benchmark::Counter::kIsRate);
        st.counters["transitions_per_run"] = static_cast<double>(controller.transitions) / static_cast<double>(runs);
        st.counters["allocs_per_run"] =
            static_cast<double>(allocationCount() - allocationsBefore) / static_cast<double>(runs);
    }
}
BENCHMARK(BM_BoundedRunsCoin)->Unit(benchmark::kMicrosecond);

}  // namespace
