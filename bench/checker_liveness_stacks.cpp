// The two stacks of the liveness search on the reachable states of Fischer's protocol (N =
// 6..9, k = 10, compiled from fischer_model.h): `DFSStack::put` of one stored state of a
// breadth-first search per discrete part (pushed), then of a copy of each (the index key, the
// chain walk and the cycle check, which each copy ends by inclusion in its original; the
// backward fixpoint needs a real path and is measured with the whole liveness search), and
// `WaitingStack` put and take of three pending transitions per state. Counters: ns per put
// (or per put and take) and allocations per operation after the first round.
#include "allocation_counting.h"

#include "fischer_model.h"

#include "checker/dfs_stack.h"
#include "checker/tests/compiled_model.h"
#include "checker/tests/search_fixture.h"
#include "checker/waiting_stack.h"
#include "model/basic_expressions.h"
#include "model/process.h"
#include "model/symbolic_state.h"
#include "model/transition.h"
#include "pipeline/successor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

using checker_testing::SearchOptions;

// Every stored state of the breadth-first search, or the first of each discrete part; the
// caller releases them.
std::vector<SymbolicState*> reachableStates(const std::shared_ptr<System>& system, bool onePerDiscretePart)
{
    // Lower/upper bounds keep the search short (few zones per discrete part).
    SearchOptions options;
    options.extrapolation = pipeline::name::LU_LOCAL_EXTRAPOLATION_FILTER;
    checker_testing::Search search(system, std::make_shared<Constant>(0), options);
    search.run();
    std::vector<SymbolicState*> states = search.storedStates();
    if (!onePerDiscretePart) return states;
    std::unordered_map<uint32_t, std::vector<SymbolicState*>> byKey;
    std::vector<SymbolicState*> kept;
    for (SymbolicState* state : states) {
        std::vector<SymbolicState*>& same = byKey[checker::DFSStack::key(*state)];
        if (std::any_of(same.begin(), same.end(), [state](SymbolicState* k) { return k->discreteEquals(*state); })) {
            state->release();
            continue;
        }
        same.push_back(state);
        kept.push_back(state);
    }
    return kept;
}

class NoCycles : public pipeline::Sink<pipeline::trace_t>
{
public:
    uint64_t count = 0;
    bool put(pipeline::trace_t*) override
    {
        ++count;
        return true;
    }
};

void BM_DFSStackPut(benchmark::State& st)
{
    checker_testing::CompiledModel fischer(bench_models::fischerModelXml(static_cast<int>(st.range(0))), false);
    const std::vector<SymbolicState*> states = reachableStates(fischer.system, true);
    checker::DFSStack stack(nullptr);
    NoCycles cycles;
    stack.connect(&cycles);
    std::vector<SymbolicState*> copies(2 * states.size());
    uint64_t puts = 0;
    double seconds = 0;
    uint64_t allocations = 0;
    bool warm = false;
    for (auto _ : st) {
        for (size_t i = 0; i < states.size(); ++i) {
            copies[i] = states[i]->clone();
            copies[states.size() + i] = states[i]->clone();
        }
        const uint64_t before = allocationCount();
        const auto start = std::chrono::steady_clock::now();
        for (SymbolicState* copy : copies) {
            pipeline::Successor item;
            item.state = copy;
            stack.put(&item);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (warm) allocations += allocationCount() - before;
        puts += copies.size();
        warm = true;
        stack.clear();
    }
    st.counters["states"] = static_cast<double>(states.size());
    st.counters["cycles"] = static_cast<double>(cycles.count);
    st.counters["ns_per_put"] = 1e9 * seconds / static_cast<double>(puts);
    st.counters["allocs_per_put"] = static_cast<double>(allocations) / static_cast<double>(puts);
    for (SymbolicState* state : states) state->release();
}
BENCHMARK(BM_DFSStackPut)->DenseRange(6, 9)->Unit(benchmark::kMillisecond);

void BM_WaitingStackPutTake(benchmark::State& st)
{
    checker_testing::CompiledModel fischer(bench_models::fischerModelXml(static_cast<int>(st.range(0))), false);
    const std::vector<SymbolicState*> states = reachableStates(fischer.system, false);
    std::vector<Transition> transitions;
    for (const auto& edge : fischer.system->layout().processes[0]->edges) {
        Edge* edges[2] = {edge.get(), nullptr};
        transitions.push_back(Transition(edges));
        transitions.back() = Transition::intern(transitions.back());
    }
    checker::WaitingStack stack;
    uint64_t operations = 0;
    uint64_t allocations = 0;
    double seconds = 0;
    bool warm = false;
    for (auto _ : st) {
        const uint64_t before = allocationCount();
        const auto start = std::chrono::steady_clock::now();
        pipeline::Successor item;
        for (SymbolicState* state : states) {
            item.state = state;
            for (size_t t = 0; t < 3; ++t) {
                item.transition = transitions[t % transitions.size()];
                stack.put(&item);
            }
            // As the search does: one item taken for every state expanded.
            stack.take(item);
        }
        while (stack.take(item)) {
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (warm) allocations += allocationCount() - before;
        operations += 3 * states.size();
        warm = true;
    }
    st.counters["states"] = static_cast<double>(states.size());
    st.counters["ns_per_put_take"] = 1e9 * seconds / static_cast<double>(operations);
    st.counters["allocs_per_put_take"] = static_cast<double>(allocations) / static_cast<double>(operations);
    for (SymbolicState* state : states) state->release();
}
BENCHMARK(BM_WaitingStackPutTake)->DenseRange(6, 9)->Unit(benchmark::kMillisecond);

}  // namespace
