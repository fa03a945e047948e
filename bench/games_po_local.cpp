// The local reachability of one observation set under partial observability, on the choice
// game of tests/models/po_choice.xml chained over k stages (bench/po_chained_choice.h). Only
// Bad is observed, with the objective "A<> P.Goal", so the whole play up to Goal or Bad stays
// in the initial set and one put explores it all.
//
// Measured: entries explored (the action filter's discrete expansions) per second, with the
// reachability action filter and without extrapolation (exact zones), for k = 4, 8, 16;
// heap allocations per entry.
#include "allocation_counting.h"
#include "po_chained_choice.h"

#include "checker/tests/compiled_model.h"
#include "games/keys.h"
#include "games/po_local_reachability.h"
#include "games/po_set_graph.h"
#include "games/po_state_storage.h"
#include "model/symbolic_state.h"
#include "pipeline/filter_configuration.h"
#include "pipeline/filter_names.h"
#include "pipeline/keys.h"
#include "pipeline/transition_filter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// Counts the states expanded by the discrete transition filters: of the two instances every
// action filter makes, the first one made.
class CountingTransitionFilter : public pipeline::TransitionFilter
{
public:
    static inline uint64_t made = 0;
    static inline uint64_t expanded = 0;
    static std::unique_ptr<pipeline::Connectable> create(pipeline::FilterConfiguration*)
    {
        auto filter = std::make_unique<CountingTransitionFilter>();
        filter->counting = made++ % 2 == 0;
        return filter;
    }
    bool put(SymbolicState* state) override
    {
        expanded += counting ? 1 : 0;
        return TransitionFilter::put(state);
    }

private:
    bool counting = false;
};

class CountingSink : public pipeline::Sink<zarn::POSuccessor>
{
public:
    bool put(zarn::POSuccessor* item) override
    {
        if (item != nullptr) item->state->release();
        return true;
    }
};

void BM_LocalReachabilityChainedChoice(benchmark::State& st)
{
    checker_testing::CompiledModel model(bench_po::chainedChoice(static_cast<int>(st.range(0))), false);
    auto job = std::make_shared<bench_po::ObjectiveJob>();
    job->addCompiled(QORL::expression_t(), model.formula("P.Bad"));
    job->addCompiled(QORL::expression_t(), model.formula("0"));
    job->addCompiled(QORL::expression_t(), model.formula("P.Goal"));
    pipeline::FilterConfiguration configuration;
    configuration.remove(pipeline::name::ZARN_EXTRAPOLATION_FILTER);
    configuration.setFactory(pipeline::name::TRANSITION_FILTER, &CountingTransitionFilter::create);
    auto storage = std::make_shared<zarn::POZarnStateStorage>();
    auto graph = std::make_shared<zarn::POZarnSetGraph>();
    CountingSink sink;
    auto filter = zarn::POLocalReachabilityFilter::create(configuration, false);
    filter->connect(&sink);
    for (pipeline::Connectable* stage :
         {static_cast<pipeline::Connectable*>(storage.get()), static_cast<pipeline::Connectable*>(graph.get()),
          static_cast<pipeline::Connectable*>(filter.get())}) {
        pipeline::send(*stage, pipeline::key::SYSTEM, model.system.get());
        pipeline::send(*stage, pipeline::key::JOB, job.get());
        pipeline::send(*stage, zarn::key::POZARNSTATESTORAGE, storage.get());
        pipeline::send(*stage, zarn::key::POZARNSETGRAPH, graph.get());
    }
    filter->init();
    SymbolicState* initial = model.system->createInitialState();
    filter->isSinglePartition(*initial);
    const void* set = graph->addSet(*initial);
    initial->release();

    CountingTransitionFilter::expanded = 0;
    uint64_t allocations = 0;
    for (auto _ : st) {
        const uint64_t before = allocationCount();
        filter->put(&set);
        allocations += allocationCount() - before;
    }
    const double entries = static_cast<double>(CountingTransitionFilter::expanded);
    st.counters["entries/s"] = benchmark::Counter(entries, benchmark::Counter::kIsRate);
    st.counters["entries/put"] = entries / static_cast<double>(st.iterations());
    st.counters["allocs/entry"] = static_cast<double>(allocations) / entries;
    filter->finish();
}
BENCHMARK(BM_LocalReachabilityChainedChoice)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMicrosecond);

}  // namespace
