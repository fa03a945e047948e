// The solver of partially observable games on the choice game chained over k stages
// (bench/po_chained_choice.h), observing whether an A location holds: "{ P.A0 || ... }
// control: A<> P.Goal", which the controller wins ("left" when A is seen, "right" otherwise).
// The solver is configured as the game checker configures it: the registry's stages, zones
// widened above the model's maximal constants, the automatic set waiting list.
//
// Counters: observation sets made, bytes per set (the growth of the resident set during the
// solve) and the process's peak resident set; the time is the whole solve.
//
// And a safety game of two processes and two clocks whose solve makes thousands of sets in
// few partitions (one clock reset round a loop, the other not), observing y >= 2 and P1.L1:
// the search for a set equal to a new one must not walk every set of its partition.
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

// A solver configured as the game checker configures it (a safety or a reachability game),
// solved from the model's initial state: whether the controller wins.
std::unique_ptr<zarn::POZarnFilter> makeSolver(const checker_testing::CompiledModel& model, AbstractJob* job,
                                               zarn::POStrategy* strategy, bool safety)
{
    static pipeline::FilterConfiguration configuration = [] {
        pipeline::FilterConfiguration made;
        made.setFactory(zarn::name::PO_WAITING_LIST, &zarn::SingleSetWaitingList::create);
        return made;
    }();
    static const SearchOrder forward = SearchOrder::BREADTH_FIRST;
    static const BackwardsOrder backward = BackwardsOrder::DEPTH_FIRST;
    static const int32_t objectives[] = {0, 1};  // reachability, safety
    auto solver = safety ? zarn::POZarnFilter::createSafety(configuration, strategy)
                         : zarn::POZarnFilter::createReach(configuration, strategy);
    pipeline::send(*solver, pipeline::key::JOB, job);
    pipeline::send(*solver, pipeline::key::SYSTEM, model.system.get());
    pipeline::send(*solver, zarn::key::ZARNFORWARDSEARCH, &forward);
    pipeline::send(*solver, zarn::key::ZARNBACKWARDSEARCH, &backward);
    pipeline::send(*solver, zarn::key::ZARNDEFAULTSEARCH, &objectives[safety ? 1 : 0]);
    solver->init();
    return solver;
}

bool solveFromInitial(zarn::POZarnFilter& solver, const checker_testing::CompiledModel& model)
{
    SymbolicState* initial = model.system->createInitialState();
    const bool won = solver.put(initial);
    initial->release();
    solver.finish();
    return won;
}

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
    size_t sets = 0;
    double rssBytes = 0;
    for (auto _ : st) {
        st.PauseTiming();
        const double rssBefore = bench_status::statusKiB("VmRSS");
        st.ResumeTiming();
        auto strategy = std::make_shared<zarn::POStrategy>(model.system, job);
        auto solver = makeSolver(model, job.get(), strategy.get(), false);
        const bool won = solveFromInitial(*solver, model);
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

// P1.L2 has no edge into it, so the controller wins; the observations make the sets many.
constexpr const char* MANY_SETS = R"(<nta><declaration>clock x, y;</declaration>
<template><name>P0</name>
<location id="a"><name>L0</name><label kind="invariant">y &lt;= 3</label></location>
<location id="b"><name>L1</name></location><init ref="a"/>
<transition action="a0"><source ref="b"/><target ref="b"/></transition>
<transition action="a1"><source ref="a"/><target ref="b"/><label kind="guard">y &gt;= 2</label><label kind="assignment">y = 0</label></transition>
<transition action="a2"><source ref="a"/><target ref="b"/><label kind="assignment">x = 0</label></transition>
<transition controllable="false"><source ref="a"/><target ref="a"/></transition>
<transition action="a4"><source ref="a"/><target ref="a"/><label kind="guard">x &gt;= 3 &amp;&amp; x &lt;= 2</label></transition>
<transition action="a5"><source ref="b"/><target ref="a"/><label kind="guard">y &gt;= 1</label></transition>
<transition action="a8"><source ref="a"/><target ref="b"/><label kind="guard">y &lt;= 2</label><label kind="assignment">y = 0</label></transition>
</template>
<template><name>P1</name>
<location id="c"><name>L0</name><label kind="invariant">y &lt;= 3</label></location>
<location id="d"><name>L1</name></location>
<location id="e"><name>L2</name><label kind="invariant">x &lt;= 2</label></location><init ref="c"/>
<transition controllable="false"><source ref="d"/><target ref="c"/></transition>
<transition action="a7"><source ref="c"/><target ref="d"/><label kind="guard">y &gt;= 2 &amp;&amp; y &lt;= 3</label></transition>
</template><system>system P0, P1;</system></nta>)";

void BM_POSolverSafetyManySets(benchmark::State& st)
{
    checker_testing::CompiledModel model(MANY_SETS, false);
    auto job = std::make_shared<bench_po::ObjectiveJob>();
    // The observations, then the location to avoid and the goal. Argument 0 also observes every
    // location and x, so the sets are few: the smoke run's size.
    const std::vector<const char*> job0 = {"y >= 2", "P1.L1", "P0.L0", "P0.L1", "P1.L0", "x >= 1", "P1.L2", "0"};
    const std::vector<const char*> job1 = {"y >= 2", "P1.L1", "P1.L2", "0"};
    for (const char* e : st.range(0) == 0 ? job0 : job1) job->addCompiled(QORL::expression_t(), model.formula(e));
    size_t sets = 0;
    for (auto _ : st) {
        auto strategy = std::make_shared<zarn::POStrategy>(model.system, job);
        auto solver = makeSolver(model, job.get(), strategy.get(), true);
        const bool won = solveFromInitial(*solver, model);
        st.PauseTiming();
        if (!won) st.SkipWithError("the controller should win");
        sets = solver->graph()->size();
        st.ResumeTiming();
    }
    st.counters["sets"] = static_cast<double>(sets);
}
BENCHMARK(BM_POSolverSafetyManySets)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
