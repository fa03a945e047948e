// The extremum recorder after transitions: 10^5 transitions, each writing one of 100 integer
// variables (v[k] for the k-th transition, k cycling), with the observed expression reading
// v[37] only. The write logs are made beforehand, so the timed loop is what a run loop
// spends in the recorder: replacing its write log and onTransition. Reports evaluations of
// the expression per transition (one transition in a hundred writes v[37]: 0.01), ns per
// transition and heap allocations per transition (expected 0).
#include "allocation_counting.h"

#include "model/edge.h"
#include "model/transition.h"
#include "model/variable.h"
#include "smc/extremum_recorder.h"
#include "smc/tests/observed_testing.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int64_t TRANSITIONS = 100000;
constexpr int VARIABLES = 100;

void BM_ExtremumRecorderTransitions(benchmark::State& st)
{
    smc_testing::ObservedModel m("int v[100]; clock x;\n"
                                 "process P() { state A { x <= 1 }; init A; trans A -> A { guard x >= 1; }; }\n"
                                 "system P;");
    const auto counted = m.counted("v[37]");
    ExtremumRecorder<TimeBound> recorder(*m.system, counted, TimeBound{1, 1000});
    ConcreteState& state = m.restart();
    std::vector<std::shared_ptr<ConcreteDWLogCtx>> logs;
    for (int k = 0; k < VARIABLES; ++k) {
        const auto& variable =
            static_cast<const StateVariable&>(*m.system->getVariable("v[" + std::to_string(k) + "]"));
        logs.push_back(std::make_shared<ConcreteDWLogCtx>(&state));
        logs.back()->setInt(static_cast<uint32_t>(variable.slot), k + 1);
    }
    Edge* edges[] = {m.edge("P", "A"), nullptr};
    const Transition transition(edges);
    recorder.begin(state);

    const int before = counted->evaluations;
    const uint64_t allocations = allocationCount();
    int64_t transitions = 0;
    for (auto _ : st) {
        recorder.writeLog = logs[static_cast<size_t>(transitions % VARIABLES)];
        benchmark::DoNotOptimize(recorder.onTransition(state, transition));
        ++transitions;
    }
    st.counters["evaluations_per_transition"] =
        static_cast<double>(counted->evaluations - before) / static_cast<double>(transitions);
    st.counters["allocs_per_transition"] =
        static_cast<double>(allocationCount() - allocations) / static_cast<double>(transitions);
    st.SetItemsProcessed(transitions);
}
BENCHMARK(BM_ExtremumRecorderTransitions)->Iterations(TRANSITIONS);

}  // namespace
