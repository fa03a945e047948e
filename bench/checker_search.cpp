// The complete symbolic reachability search for A[] mutual exclusion on Fischer's protocol
// (N = 6..9, k = 10, built by hand in pipeline/tests/fischer_network.h, or compiled from the
// model document of fischer_model.h with the goal compiled from a formula): ReachabilityFilter
// over the default registry with the progress stage, a breadth-first CSSPassedWaitingList
// and lower/upper local extrapolation, with plain (kind 1) and compact (kind 3) zones. The
// property holds, so every run explores the whole state space.
//
// Counters: stored states; explored and stored states per second; heap allocations per
// explored state (pools growing included; one warm-up search fills the state pool); bytes
// per stored state as the growth of the resident set during the search, and as the node
// pool's blocks alone; the process's peak resident set.
#include "allocation_counting.h"

#include "fischer_model.h"
#include "process_status.h"

#include "checker/tests/compiled_model.h"
#include "checker/tests/search_fixture.h"
#include "pipeline/tests/fischer_network.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using bench_status::statusKiB;
using checker_testing::Search;
using checker_testing::SearchOptions;
using pipeline_testing::FischerNetwork;

std::shared_ptr<Expression> twoInCriticalSection(const FischerNetwork& fischer)
{
    return std::make_shared<checker_testing::StatePredicate>([&fischer](const SymbolicState& s) { return fischer.inCriticalSection(s) >= 2; });
}

// The system and goal of a benchmark run: hand-built (false) or compiled from XML (true).
template <bool fromXml>
struct FischerModel;

template <>
struct FischerModel<false>
{
    FischerNetwork fischer;
    std::shared_ptr<System> system = fischer.system;
    std::shared_ptr<Expression> goal = twoInCriticalSection(fischer);
    explicit FischerModel(int processes) : fischer(processes) {}
};

template <>
struct FischerModel<true>
{
    checker_testing::CompiledModel fischer;
    std::shared_ptr<System> system = fischer.system;
    std::shared_ptr<Expression> goal =
        fischer.formula("exists (i : id_t) exists (j : id_t) i != j && P(i).cs && P(j).cs");
    explicit FischerModel(int processes) : fischer(bench_models::fischerModelXml(processes), false) {}
};

template <bool compact, bool fromXml = false>
void BM_FischerMutualExclusion(benchmark::State& st)
{
    FischerModel<fromXml> model(static_cast<int>(st.range(0)));
    const std::shared_ptr<Expression>& goal = model.goal;
    SearchOptions options;
    options.compact = compact;
    options.extrapolation = pipeline::name::LU_LOCAL_EXTRAPOLATION_FILTER;
    {
        Search warmUp(model.system, goal, options);
        warmUp.run();
    }

    uint64_t explored = 0;
    uint64_t stored = 0;
    uint64_t allocations = 0;
    double rssBytes = 0;
    double poolBytes = 0;
    for (auto _ : st) {
        st.PauseTiming();
        auto search = std::make_unique<Search>(model.system, goal, options);
        const double rssBefore = statusKiB("VmRSS");
        const uint64_t allocationsBefore = allocationCount();
        st.ResumeTiming();
        const bool found = search->run();
        st.PauseTiming();
        if (found) st.SkipWithError("mutual exclusion violated");
        allocations += allocationCount() - allocationsBefore;
        explored += search->job->steps;
        stored = search->stored();
        rssBytes = (statusKiB("VmRSS") - rssBefore) * 1024.0;
        poolBytes = static_cast<double>(search->css->getNodePool()->blocks.size()) * double(pdalloc::blockSize);
        search.reset();
        st.ResumeTiming();
    }
    const double iterations = static_cast<double>(st.iterations());
    st.counters["stored_states"] = static_cast<double>(stored);
    st.counters["explored_per_s"] = benchmark::Counter(static_cast<double>(explored), benchmark::Counter::kIsRate);
    st.counters["stored_per_s"] = benchmark::Counter(static_cast<double>(stored) * iterations, benchmark::Counter::kIsRate);
    st.counters["allocs_per_explored"] = static_cast<double>(allocations) / static_cast<double>(explored);
    st.counters["rss_bytes_per_stored"] = rssBytes / static_cast<double>(stored);
    st.counters["node_pool_bytes_per_stored"] = poolBytes / static_cast<double>(stored);
    st.counters["peak_rss_MiB"] = statusKiB("VmHWM") / 1024.0;
}
BENCHMARK_TEMPLATE(BM_FischerMutualExclusion, false)->DenseRange(6, 9)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_TEMPLATE(BM_FischerMutualExclusion, true)->DenseRange(6, 9)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_TEMPLATE(BM_FischerMutualExclusion, false, true)->DenseRange(6, 9)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_TEMPLATE(BM_FischerMutualExclusion, true, true)->DenseRange(6, 9)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
