// The deadlock predicate on the reachable states of Fischer's protocol (N = 6..9, k = 10,
// compiled from fischer_model.h): evaluations per second of "deadlock" and "not deadlock" on
// pooled copies of every stored state of a breadth-first search, allocations per evaluation,
// and the predicate's share of the whole search for A[] not deadlock (the search with the
// predicate as goal against the same search with a goal that never holds).
#include "allocation_counting.h"

#include "fischer_model.h"

#include "checker/deadlock.h"
#include "checker/tests/compiled_model.h"
#include "checker/tests/search_fixture.h"
#include "model/basic_expressions.h"
#include "model/symbolic_eval_context.h"
#include "smoke_run.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using checker_testing::CompiledModel;
using checker_testing::Search;
using checker_testing::SearchOptions;

double searchSeconds(const std::shared_ptr<System>& system, const std::shared_ptr<Expression>& goal)
{
    SearchOptions options;
    options.extrapolation = pipeline::name::LOCAL_EXTRAPOLATION_FILTER;
    Search search(system, goal, options);
    const auto start = std::chrono::steady_clock::now();
    search.run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <bool negated>
void BM_DeadlockPredicate(benchmark::State& st)
{
    CompiledModel fischer(bench_models::fischerModelXml(static_cast<int>(st.range(0))), false);
    pipeline::FilterConfiguration registry;
    std::shared_ptr<Expression> deadlock = std::make_shared<DeadlockExpr>(&registry, fischer.system.get());
    std::shared_ptr<Expression> predicate = negated ? negation(deadlock) : deadlock;

    // The stored states of the whole search, restored once.
    std::vector<SymbolicState*> states;
    const auto never = std::make_shared<Constant>(0);
    {
        SearchOptions options;
        options.extrapolation = pipeline::name::LOCAL_EXTRAPOLATION_FILTER;
        Search search(fischer.system, never, options);
        search.run();
        states = search.storedStates();
    }

    uint64_t evaluations = 0;
    uint64_t held = 0;
    uint64_t allocations = 0;
    for (auto _ : st) {
        const uint64_t before = allocationCount();
        for (SymbolicState* state : states) {
            SymbolicState* copy = state->clone();
            SymbolicEvalContext context(copy);
            held += static_cast<uint64_t>(predicate->evaluate(context));
            copy->release();
        }
        allocations += allocationCount() - before;
        evaluations += states.size();
    }
    benchmark::DoNotOptimize(held);
    st.counters["states"] = static_cast<double>(states.size());
    st.counters["evaluations_per_s"] =
        benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kIsRate);
    st.counters["allocs_per_evaluation"] = static_cast<double>(allocations) / static_cast<double>(evaluations);
    if (!negated) {
        const double withPredicate = searchSeconds(fischer.system, deadlock);
        const double without = searchSeconds(fischer.system, never);
        st.counters["share_of_search"] = (withPredicate - without) / withPredicate;
    }
    for (SymbolicState* state : states) state->release();
}
BENCHMARK_TEMPLATE(BM_DeadlockPredicate, false)->DenseRange(bench::workSize(6, 3), 9)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_DeadlockPredicate, true)->DenseRange(bench::workSize(6, 3), 9)->Unit(benchmark::kMillisecond);

}  // namespace
