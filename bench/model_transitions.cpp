// The per-successor and per-state paths of the compiled model's transitions: interning a
// transition that is already known (one hash and one chain walk), and the urgent
// synchronisation test run on every state about to be delayed. Each benchmark reports the
// heap allocations per call (expected 0): operator new calls plus new intern nodes, which
// come from the C allocator.
#include "model/basic_expressions.h"
#include "model/discrete_state.h"
#include "model/edge.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"
#include "model/transition.h"

#include "allocation_counting.h"
#include "model/tests/edge_testing.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using model_testing::makeEdge;

void reportAllocations(benchmark::State& state, uint64_t before, size_t nodesBefore)
{
    const uint64_t made = (allocationCount() - before) + (Transition::internTable().size() - nodesBefore);
    state.counters["allocs_per_call"] =
        static_cast<double>(made) / static_cast<double>(state.iterations() == 0 ? 1 : state.iterations());
}

void BM_InternKnownTransition(benchmark::State& state)
{
    auto system = std::make_shared<System>();
    system->reserveLocations(1);
    Location* location = system->compilerLayout().locations.add(0, 0, "l", nullptr, false, false, false);
    auto sender = makeEdge(location, location, 1);
    auto receiver = makeEdge(location, location, -1);
    // Other transitions in the table, as after some exploration.
    std::vector<std::shared_ptr<Edge>> others;
    for (int i = 0; i < 1000; ++i) {
        others.push_back(makeEdge(location, location, 0));
        Edge* one[] = {others.back().get(), nullptr};
        Transition::intern(Transition(one));
    }
    Edge* known[] = {sender.get(), receiver.get(), nullptr};
    Transition::intern(Transition(known));

    const uint64_t before = allocationCount();
    const size_t nodesBefore = Transition::internTable().size();
    for (auto _ : state) {
        Edge* temporary[] = {sender.get(), receiver.get(), nullptr};
        benchmark::DoNotOptimize(temporary);
        benchmark::DoNotOptimize(Transition::intern(Transition(temporary)).edges);
    }
    reportAllocations(state, before, nodesBefore);
    Transition::clearInterned();
}
BENCHMARK(BM_InternKnownTransition);

// 20 processes, each in a location offering an urgent send (disabled) and an urgent
// receive on neighbouring channels, and an urgent broadcast send (disabled): every pair is
// a candidate and no synchronisation is enabled, so the whole test runs.
void BM_UrgentSyncEnabled20Processes(benchmark::State& state)
{
    constexpr int kProcesses = 20;
    constexpr int kChannels = 10;
    auto system = std::make_shared<System>();
    for (int c = 0; c < kChannels; ++c) {
        system->addChannel(true, false, "u" + std::to_string(c));
    }
    const int32_t broadcast = system->addChannel(true, true, "ub");
    system->reserveLocations(kProcesses);
    std::vector<std::shared_ptr<Process>> processes;
    for (int i = 0; i < kProcesses; ++i) {
        auto process = std::make_shared<Process>("P" + std::to_string(i), "T", 1);
        system->addProcess(process, false);
        Location* location = system->compilerLayout().locations.add(i, 0, "l", nullptr, false, false, false);
        process->setLocation(0, location);
        process->initialLocation = location;
        const auto disabled = std::make_shared<Constant>(0);
        process->setEdges({makeEdge(location, location, 1 + i % kChannels, disabled),
                           makeEdge(location, location, -(1 + (i + 1) % kChannels)),
                           makeEdge(location, location, broadcast, disabled)});
        process->analyseReadWrite(*system, true);
        processes.push_back(process);
    }
    DiscreteState discrete(*system);
    for (int i = 0; i < kProcesses; ++i) {
        discrete.setLocation(static_cast<uint32_t>(i), processes[static_cast<size_t>(i)]->locations[0]);
    }

    const uint64_t before = allocationCount();
    const size_t nodesBefore = Transition::internTable().size();
    for (auto _ : state) {
        benchmark::DoNotOptimize(discrete.urgentSyncEnabled());
    }
    reportAllocations(state, before, nodesBefore);
}
BENCHMARK(BM_UrgentSyncEnabled20Processes);

}  // namespace
