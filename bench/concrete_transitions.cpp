// The enumeration of a concrete state's transitions, as the simulator's successor command
// runs it after every step: Fischer's protocol (fischer_model.h, N = 6, K = 10, compiled from
// its model document), on 64 states reached from the initial one by taking listed transitions
// after delays within their ranges. Reports the time per call (one state per call, in turn),
// transitions listed per call and heap allocations per call (the answer is a fresh set of
// vectors, so some are expected).
#include "allocation_counting.h"

#include "base/options.h"
#include "bench/fischer_model.h"
#include "checker/tests/compiled_model.h"
#include "concrete/trace_generator.h"
#include "model/concrete_state.h"
#include "model/system.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t STATES = 64;
constexpr double HORIZON = std::numeric_limits<double>::infinity();

void BM_EnumerateTransitionsFischer(benchmark::State& st)
{
    const checker_testing::CompiledModel fischer(bench_models::fischerModelXml(static_cast<int>(st.range(0))), false);
    System& system = *fischer.system;
    Options options;
    TraceGenerator generator(system, &options);

    // States along one run: a listed transition, after a delay within its first range (at
    // most 20 past its start).
    std::vector<ConcreteState> states;
    ConcreteState current = *ConcreteState::createInitial(system);
    std::mt19937 rng(65);
    while (states.size() < STATES) {
        states.push_back(current);
        const ConcreteSuccessors next = generator.enumerateTransitions(system, current, HORIZON);
        if (next.transitions.empty()) {
            st.SkipWithError("the run reached a deadlock");
            return;
        }
        const TimedTransition& t = next.transitions[rng() % next.transitions.size()];
        const DelayRange& r = t.ranges.front();
        const double d = r.start + std::min(r.finish - r.start, 20.0) * std::uniform_real_distribution<>(0, 1)(rng);
        generator.delayAndFire(current, t.transition, d);
    }

    size_t i = 0;
    uint64_t listed = 0;
    uint64_t calls = 0;
    const uint64_t before = allocationCount();
    for (auto _ : st) {
        const ConcreteSuccessors result = generator.enumerateTransitions(system, states[i], HORIZON);
        listed += result.transitions.size();
        benchmark::DoNotOptimize(result.maxDelay);
        i = (i + 1) % STATES;
        ++calls;
    }
    const auto n = static_cast<double>(calls);
    st.counters["transitions_per_call"] = static_cast<double>(listed) / n;
    st.counters["allocs_per_call"] = static_cast<double>(allocationCount() - before) / n;
}
BENCHMARK(BM_EnumerateTransitionsFischer)->Arg(6)->Unit(benchmark::kMicrosecond);

}  // namespace
