// The solver of partially observable games on the choice game chained over k stages
// (bench/po_chained_choice.h), observing whether an A location holds: "{ P.A0 || ... }
// control: A<> P.Goal", which the controller wins ("left" when A is seen, "right" otherwise).
// The solver is configured as the game checker configures it: the registry's stages, zones
// widened above the model's maximal constants, the automatic set waiting list.
//
// Counters: observation sets made, bytes per set (the growth of the resident set during the
// solve) and the process's peak resident set; the time is the whole solve.
#include "po_chained_choice.h"
#include "process_status.h"

#include "checker/tests/compiled_model.h"
#include "games/keys.h"
#include "games/po_set_graph.h"
#include "games/po_strategy.h"
#include "games/po_zarn_filter.h"
#include "games/waiting_list.h"
#include "model/symbolic_state.h"
#include "pipeline/filter_configuration.h"
#include "pipeline/keys.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

void BM_POSolverChainedChoice(benchmark::State& st)
{
    const int stages = static_cast<int>(st.range(0));
    checker_testing::CompiledModel model(bench_po::chainedChoice(stages), false);
    std::string seen = "P.A0";
    for (int i = 1; i < stages; ++i) seen += " || P.A" + std::to_string(i);
    auto job = std::make_shared<bench_po::ObjectiveJob>();
    job->addCompiled(QORL::expression_t(), model.formula(seen));
    job->addCompiled(QORL::expression_t(), model.formula("0"));
    job->addCompiled(QORL::expression_t(), model.formula("P.Goal"));
    pipeline::FilterConfiguration configuration;
    configuration.setFactory(zarn::name::PO_WAITING_LIST, &zarn::SingleSetWaitingList::create);
    const uint8_t forward = 0;
    const uint8_t backward = 1;
    const int32_t reachability = 0;

    size_t sets = 0;
    double rssBytes = 0;
    for (auto _ : st) {
        st.PauseTiming();
        const double rssBefore = bench_status::statusKiB("VmRSS");
        st.ResumeTiming();
        auto strategy = std::make_shared<zarn::POStrategy>(model.system, job);
        auto solver = zarn::POZarnFilter::createReach(configuration, strategy.get());
        solver->setProperty(pipeline::key::JOB, job.get());
        solver->setProperty(pipeline::key::SYSTEM, model.system.get());
        solver->setProperty(zarn::key::ZARNFORWARDSEARCH, &forward);
        solver->setProperty(zarn::key::ZARNBACKWARDSEARCH, &backward);
        solver->setProperty(zarn::key::ZARNDEFAULTSEARCH, &reachability);
        solver->init();
        SymbolicState* initial = model.system->createInitialState();
        const bool won = solver->put(initial);
        initial->release();
        solver->finish();
        st.PauseTiming();
        if (!won) st.SkipWithError("the controller should win");
        sets = solver->graph()->size();
        rssBytes = (bench_status::statusKiB("VmRSS") - rssBefore) * 1024.0;
        st.ResumeTiming();
    }
    st.counters["sets"] = static_cast<double>(sets);
    st.counters["rss_bytes_per_set"] = rssBytes / static_cast<double>(sets);
    st.counters["peak_rss_MiB"] = bench_status::statusKiB("VmHWM") / 1024.0;
}
BENCHMARK(BM_POSolverChainedChoice)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
