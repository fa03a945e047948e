// Simulate queries answered end to end: ModelChecker::modelCheck of
// "simulate [<=100; 1000] {heads, tails}" on tests/models/stochastic_coin.xml, read from the
// source tree (the coin lands at most 20 times per run, then waits out the bound). The model
// is loaded once; each iteration is one query: compilation, 1000 runs under the trajectory
// recorder (no sampling or tail log) and the trajectories kept. Reports recorded runs per
// second and the points kept per run.
#include "checker/model_checker.h"
#include "checker/tests/search_fixture.h"
#include "modeldoc/document.h"
#include "query/property_builder.h"
#include "smc/engines.h"
#include "typecheck/model_loading.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

constexpr const char* SIMULATE = "simulate [<=100; 1000] {heads, tails}";
constexpr int RUNS = 1000;

void BM_SimulateQueryCoin(benchmark::State& st)
{
    smc::registerEngines();
    std::ifstream file(TOLMAR_SOURCE_DIR "/tests/models/stochastic_coin.xml");
    std::stringstream read;
    read << file.rdbuf();
    QORL::Document doc;
    if (QORL::loadXmlModelBuffer(read.str().c_str(), doc, true, {}) != 0 || !doc.errors.empty()) {
        st.SkipWithError("stochastic_coin.xml does not load");
        return;
    }
    Options options;
    checker::ModelChecker checker(doc, options);
    checker.load();
    uint64_t runs = 0;
    uint64_t points = 0;
    for (auto _ : st) {
        PropertyBuilder builder(doc, nullptr);
        builder.parse(SIMULATE);
        auto job = std::make_shared<checker_testing::TestJob>();
        job->query = builder.getQueries().back();
        checker.modelCheck(job);
        if (job->status != AbstractJob::SATISFIED || job->simulation->runsDone != RUNS) {
            st.SkipWithError("the simulation did not make its runs");
            return;
        }
        runs += RUNS;
        for (const ObservedSeries& series : job->simulation->series) {
            for (const Trajectory& run : series.runs) {
                points += run.points.size();
            }
        }
    }
    st.counters["runs"] = benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kIsRate);
    st.counters["points_per_run"] = static_cast<double>(points) / static_cast<double>(runs);
}
BENCHMARK(BM_SimulateQueryCoin)->Unit(benchmark::kMillisecond);

}  // namespace
