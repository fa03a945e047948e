// The observation set graph with 10^3 and 10^4 sets spread over 8 small partition numbers
// (0..7), each set one stored state of its own (one process, one integer variable).
//
// Measured per call, for each set count (flat in the count is expected): findSets of a
// small partition no set has; findSets of a populated partition, per set listed; copySet of
// one state followed by removeSet of the new set, which keeps the count fixed.
#include "base/data_allocator.h"
#include "games/keys.h"
#include "games/po_set_graph.h"
#include "games/po_state_storage.h"
#include "games_one_process_system.h"
#include "model/location.h"
#include "model/process.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/keys.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace games_po_set_graph {
namespace {

constexpr int32_t partitions = 8;

std::shared_ptr<System> makeSystem(int32_t values)
{
    return makeOneProcessSystem({"#t(0)", "#time", "x"}, 1, values);
}

struct Graph
{
    std::shared_ptr<System> system;
    std::shared_ptr<zarn::POZarnStateStorage> storage = std::make_shared<zarn::POZarnStateStorage>();
    std::shared_ptr<zarn::POZarnSetGraph> graph = std::make_shared<zarn::POZarnSetGraph>();
    SymbolicState* state;
    zarn::POStoredState* spare = nullptr;

    explicit Graph(int32_t sets) : system(makeSystem(sets + 1)), state(SymbolicState::allocate(*system))
    {
        pipeline::send(*storage, pipeline::key::SYSTEM, system.get());
        pipeline::send(*graph, zarn::key::POZARNSTATESTORAGE, storage.get());
        state->setLocation(0, system->layout().processes[0]->locations[0]);
        dbm::fed_t zone(3);
        zone.setInit();
        state->zone = zone;
        for (int32_t i = 0; i < sets; ++i) {
            zarn::POStoredState* entry = store(i, i % partitions);
            graph->copySet({{entry}});
            storage->release(entry);
        }
        spare = store(sets, 3);
    }
    ~Graph()
    {
        storage->release(spare);
        graph.reset();
        state->release();
    }

    zarn::POStoredState* store(int32_t value, int32_t partition)
    {
        state->intValues[0] = value;
        state->poCounter = partition;
        return storage->insert(*state);
    }
};

void BM_FindSetsAbsent(benchmark::State& state)
{
    Graph g(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        zarn::POSetList list;
        g.graph->findSets(partitions + 1, list);
        benchmark::DoNotOptimize(list.empty());
    }
}

void BM_FindSetsPerListedSet(benchmark::State& state)
{
    const auto sets = static_cast<int32_t>(state.range(0));
    Graph g(sets);
    int64_t listed = 0;
    for (auto _ : state) {
        zarn::POSetList list;
        g.graph->findSets(3, list);
        listed += sets / partitions;
        benchmark::DoNotOptimize(list.empty());
    }
    state.SetItemsProcessed(listed);
}

void BM_CopyAndRemoveSet(benchmark::State& state)
{
    Graph g(static_cast<int32_t>(state.range(0)));
    const zarn::POGroupList groups{{g.spare}};
    for (auto _ : state) {
        zarn::POObservationSet* set = g.graph->copySet(groups);
        g.graph->removeSet(set);
    }
}

BENCHMARK(BM_FindSetsAbsent)->Arg(1000)->Arg(10000);
BENCHMARK(BM_FindSetsPerListedSet)->Arg(1000)->Arg(10000);
BENCHMARK(BM_CopyAndRemoveSet)->Arg(1000)->Arg(10000);

}  // namespace
}  // namespace games_po_set_graph
