// The complete symbolic reachability search for A[] mutual exclusion on the scalarset variant
// of Fischer's protocol (fischer_model.h, N = 6..9, k = 10, compiled from its model document),
// with and without the symmetry stage: breadth first, lower/upper local extrapolation, plain
// zones. The property holds, so every run explores the whole (reduced) state space.
//
// Counters: those of search_measurement.h.
//
// BM_Canonicalise measures the symmetry stage alone on the states of the unreduced search
// (N = 6): each state brought to its representative, or a representative again (one pass of
// N - 1 comparisons); nanoseconds and heap allocations per state.
#include "fischer_model.h"
#include "search_measurement.h"

#include "checker/tests/compiled_model.h"
#include "checker/tests/search_fixture.h"
#include "pipeline/symmetry_filter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using checker_testing::Search;
using checker_testing::SearchOptions;

constexpr const char* TWO_IN_CRITICAL_SECTION = "exists (i : id_t) exists (j : id_t) i != j && P(i).cs && P(j).cs";

template <bool symmetry>
void BM_ScalarsetFischer(benchmark::State& st)
{
    checker_testing::CompiledModel model(bench_models::fischerScalarsetModelXml(static_cast<int>(st.range(0))), false);
    SearchOptions options;
    options.extrapolation = pipeline::name::LU_LOCAL_EXTRAPOLATION_FILTER;
    if (symmetry) options.scalarsets = &model.compiler->getScalarsetInfo();
    bench_search::measureSearch(st, model.system, model.formula(TWO_IN_CRITICAL_SECTION), options);
}
BENCHMARK_TEMPLATE(BM_ScalarsetFischer, false)->DenseRange(6, 9)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_TEMPLATE(BM_ScalarsetFischer, true)->DenseRange(6, 9)->Unit(benchmark::kMillisecond)->Iterations(1);

// Arg 0: states as the search stored them; 1: states that are representatives already.
void BM_Canonicalise(benchmark::State& st)
{
    checker_testing::CompiledModel model(bench_models::fischerScalarsetModelXml(6), false);
    SearchOptions options;
    options.extrapolation = pipeline::name::LU_LOCAL_EXTRAPOLATION_FILTER;
    Search search(model.system, model.formula(TWO_IN_CRITICAL_SECTION), options);
    search.run();
    const std::vector<SymbolicState*> states = search.storedStates();

    pipeline::SymmetryFilter filter;
    pipeline::send(filter, pipeline::key::SCALARSET_INFO, &model.compiler->getScalarsetInfo());
    pipeline::send(filter, pipeline::key::SYSTEM, model.system.get());
    filter.init();
    if (st.range(0) == 1) {
        for (SymbolicState* state : states) filter.canonicalise(*state);
    }
    SymbolicState* work = SymbolicState::allocate(*model.system);
    uint64_t allocations = 0;
    for (auto _ : st) {
        const uint64_t before = allocationCount();
        for (SymbolicState* state : states) {
            *work = *state;
            filter.canonicalise(*work);
        }
        allocations += allocationCount() - before;
    }
    const double calls = static_cast<double>(st.iterations()) * static_cast<double>(states.size());
    st.counters["states"] = static_cast<double>(states.size());
    st.counters["ns_per_state"] = benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    st.counters["allocs_per_state"] = static_cast<double>(allocations) / calls;
    work->release();
    for (SymbolicState* state : states) state->release();
}
BENCHMARK(BM_Canonicalise)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
