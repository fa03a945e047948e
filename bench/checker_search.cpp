// The complete symbolic reachability search for A[] mutual exclusion on Fischer's protocol
// (N = 6..9, k = 10, built by hand in pipeline/tests/fischer_network.h, or compiled from the
// model document of fischer_model.h with the goal compiled from a formula): ReachabilityFilter
// over the default registry with the progress stage, a breadth-first CSSPassedWaitingList
// and lower/upper local extrapolation, with plain (kind 1) and compact (kind 3) zones. The
// property holds, so every run explores the whole state space.
//
// Counters: those of search_measurement.h.
#include "fischer_model.h"
#include "search_measurement.h"

#include "checker/tests/compiled_model.h"
#include "checker/tests/search_fixture.h"
#include "pipeline/tests/fischer_network.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using checker_testing::SearchOptions;
using pipeline_testing::FischerNetwork;

std::shared_ptr<Expression> twoInCriticalSection(const FischerNetwork& fischer)
{
    return std::make_shared<checker_testing::StatePredicate>(
        [&fischer](const SymbolicState& s) { return fischer.inCriticalSection(s) >= 2; });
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
    SearchOptions options;
    options.compact = compact;
    options.extrapolation = pipeline::name::LU_LOCAL_EXTRAPOLATION_FILTER;
    bench_search::measureSearch(st, model.system, model.goal, options);
}
BENCHMARK_TEMPLATE(BM_FischerMutualExclusion, false)->DenseRange(6, 9)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_TEMPLATE(BM_FischerMutualExclusion, true)->DenseRange(6, 9)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_TEMPLATE(BM_FischerMutualExclusion, false, true)
    ->DenseRange(6, 9)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_TEMPLATE(BM_FischerMutualExclusion, true, true)
    ->DenseRange(6, 9)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
