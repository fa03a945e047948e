// Randomized exploration's whole search on tests/models/fischer.xml (read from the source
// tree) for "E<> false" with a time-out of 5 seconds (the argument; the 1-second search keeps
// the smoke run short), RandSimulator configured as the model checker's runner configures it:
// the walks start at depth 16 and double every eleven walks up to the default largest depth,
// 262,144. One search per iteration. Reports walks per second, steps per second (counted by
// the edges' visit counts) and the depth reached.
#include "bench/compiled_document.h"
#include "model/basic_expressions.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/process.h"
#include "model/system.h"
#include "pipeline/keys.h"
#include "smc/rand_simulator.h"
#include "smc/tests/run_testing.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

uint64_t firedEdges(const System& system)
{
    uint64_t fired = 0;
    for (const std::shared_ptr<Process>& process : system.layout().processes) {
        for (const std::shared_ptr<Edge>& edge : process->edges) {
            fired += edge->visitCount;
        }
    }
    return fired;
}

void BM_RandomizedSearchFischer(benchmark::State& st)
{
    std::ifstream file(TOLMAR_SOURCE_DIR "/tests/models/fischer.xml");
    std::stringstream read;
    read << file.rdbuf();
    bench_models::CompiledDocument model;
    if (!model.load(read.str())) {
        st.SkipWithError("fischer.xml does not load");
        return;
    }
    System& system = *model.system;
    const std::unique_ptr<ConcreteState> initial = ConcreteState::createInitial(system);
    const std::shared_ptr<Expression> goal = std::make_shared<Constant>(0);
    const auto job = std::make_shared<smc_testing::CountingJob>();
    Options options;
    options.exploration = ExplorationMode::RANDOMIZED;
    options.rtimeout = static_cast<int32_t>(st.range(0));
    const bool silent = true;
    const bool noLiveness = false;

    uint64_t walks = 0;
    uint32_t depth = 0;
    system.resetStatistics();
    for (auto _ : st) {
        smc::RandSimulator checker;
        pipeline::send(checker, pipeline::key::SYSTEM, &system);
        pipeline::send(checker, pipeline::key::SILENT, &silent);
        pipeline::send(checker, pipeline::key::JOB, job.get());
        pipeline::send(checker, pipeline::key::EXPRESSION, goal);
        pipeline::send(checker, pipeline::key::OPTIONTRACE, &options.diagnosticTrace);
        pipeline::send(checker, pipeline::key::OPTIMALITY, &options.optimalityCriterion);
        pipeline::send(checker, pipeline::key::RANDOPTIONS, &options);
        pipeline::send(checker, pipeline::key::LIVENESS, &noLiveness);
        checker.init();
        benchmark::DoNotOptimize(checker.put(initial.get()));
        walks += checker.walks;
        depth = checker.depthBound;
    }
    st.counters["walks"] = benchmark::Counter(static_cast<double>(walks), benchmark::Counter::kIsRate);
    st.counters["steps"] = benchmark::Counter(static_cast<double>(firedEdges(system)), benchmark::Counter::kIsRate);
    st.counters["depth"] = depth;
}
BENCHMARK(BM_RandomizedSearchFischer)->Arg(1)->Arg(5)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
