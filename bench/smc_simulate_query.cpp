// Simulate queries answered end to end: ModelChecker::modelCheck of
// "simulate [<=100; 1000] {heads, tails}" on tests/models/stochastic_coin.xml, read from the
// source tree (the coin lands at most 20 times per run, then waits out the bound), and of
// "simulate [<=100; 500] {P(1).cs, id}" on stochastic Fischer 6 (bench/smc_models.h). The
// model is loaded once; each iteration is one query: compilation, the runs under the
// trajectory recorder (no sampling or tail log) and the trajectories kept. Reports recorded
// runs per second and the points kept per run.
#include "bench/query_job.h"
#include "bench/smc_models.h"
#include "checker/model_checker.h"
#include "modeldoc/document.h"
#include "smc/engines.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

void simulateQuery(benchmark::State& st, const std::string& xml, const char* query, uint64_t runsWanted)
{
    smc::registerEngines();
    QORL::Document doc;
    if (!bench_models::loadsCleanly(doc, xml.c_str())) {
        st.SkipWithError("the model does not load");
        return;
    }
    Options options;
    checker::ModelChecker checker(doc, options);
    checker.load();
    uint64_t runs = 0;
    uint64_t points = 0;
    for (auto _ : st) {
        auto job = bench_models::parsedJob(doc, query);
        if (job == nullptr) {
            st.SkipWithError("the query does not parse");
            return;
        }
        checker.modelCheck(job);
        if (job->status != Verdict::SATISFIED || static_cast<uint64_t>(job->simulation->runsDone) != runsWanted) {
            st.SkipWithError("the simulation did not make its runs");
            return;
        }
        runs += runsWanted;
        for (const ObservedSeries& series : job->simulation->series) {
            for (const Trajectory& run : series.runs) {
                points += run.points.size();
            }
        }
    }
    st.counters["runs"] = benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kIsRate);
    st.counters["points_per_run"] = static_cast<double>(points) / static_cast<double>(runs);
}

void BM_SimulateQueryCoin(benchmark::State& st)
{
    simulateQuery(st, bench_models::readSource("tests/models/stochastic_coin.xml"),
                  "simulate [<=100; 1000] {heads, tails}", 1000);
}
BENCHMARK(BM_SimulateQueryCoin)->Unit(benchmark::kMillisecond);

void BM_SimulateQueryFischer6(benchmark::State& st)
{
    simulateQuery(st, bench_models::stochasticFischer(6), "simulate [<=100; 500] {P(1).cs, id}", 500);
}
BENCHMARK(BM_SimulateQueryFischer6)->Unit(benchmark::kMillisecond);

}  // namespace
