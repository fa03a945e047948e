// The set builder under partial observability on the hand-built system of one process, one
// integer variable and three clocks: 10^4 successors of one explored set (5,000 discrete
// parts, two zones x <= k and x >= k + 2 each, 16 partition numbers, 8 actions; every fourth
// successor in the form [ALL_ACTIONS, a], the others [a]) recorded and closed into sets and
// edges of a fresh graph.
//
// Measured: ns per successor for the whole build (recording and closing), heap allocations
// per successor, and the sets made per build.
#include "allocation_counting.h"
#include "games/keys.h"
#include "games/po_build_set.h"
#include "games/po_set_graph.h"
#include "games/po_state_storage.h"
#include "games_one_process_system.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/keys.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int32_t successorCount = 10000;
constexpr int32_t partitionCount = 16;
constexpr int32_t actions = 8;

class KeyCount : public pipeline::Sink<zarn::waitingkey_t>
{
public:
    bool put(zarn::waitingkey_t*) override
    {
        ++keys;
        return true;
    }
    uint64_t keys = 0;
};

// The successor i: its discrete part, its zone and its partition.
SymbolicState* successor(System& system, int32_t i)
{
    SymbolicState* s = SymbolicState::allocate(system);
    s->setLocation(0, system.layout().processes[0]->locations[0]);
    s->intValues[0] = i / 2;
    s->poCounter = i % partitionCount;
    dbm::fed_t zone(5);
    zone.setInit();
    zone.constrainToValue(3, 0);
    zone.constrainToValue(4, 0);
    zone.delay();
    const int32_t k = i % 7;
    if (i % 2 == 0) {
        zone.constrain(2, 0, dbm::boundLE(k));
    } else {
        zone.constrain(0, 2, dbm::boundLE(-(k + 2)));
    }
    s->zone = zone;
    return s;
}

void BM_SetBuildTenThousandSuccessors(benchmark::State& state)
{
    std::shared_ptr<System> system = makeOneProcessSystem({"#t(0)", "#time", "x", "y", "z"}, 1, successorCount);
    system->compilerLayout().actionCount = actions;
    std::vector<SymbolicState*> prepared;
    for (int32_t i = 0; i < successorCount; ++i) {
        prepared.push_back(successor(*system, i));
    }
    uint64_t allocations = 0;
    uint64_t sets = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto storage = std::make_shared<zarn::POZarnStateStorage>();
        pipeline::send(*storage, pipeline::key::SYSTEM, system.get());
        auto graph = std::make_shared<zarn::POZarnSetGraph>();
        pipeline::send(*graph, zarn::key::POZARNSTATESTORAGE, storage.get());
        auto builder = zarn::POBuildSetFilter::create();
        KeyCount keys;
        builder->connect(&keys);
        pipeline::send(*builder, zarn::key::POZARNSETGRAPH, graph.get());
        pipeline::send(*builder, zarn::key::POZARNSTATESTORAGE, storage.get());
        pipeline::send(*builder, pipeline::key::SYSTEM, system.get());
        builder->init();
        SymbolicState* initial = prepared[0]->clone();
        zarn::POObservationSet* current = graph->addSet(*initial);
        initial->release();
        builder->setCurrentSet(&current);
        std::vector<zarn::POSuccessor> items(successorCount);
        for (int32_t i = 0; i < successorCount; ++i) {
            items[static_cast<size_t>(i)].state = prepared[static_cast<size_t>(i)]->clone();
            const int32_t a = (i / partitionCount) % actions;
            items[static_cast<size_t>(i)].actions =
                i % 4 == 3 ? zarn::POActionList{zarn::ALL_ACTIONS, a} : zarn::POActionList{a};
        }
        state.ResumeTiming();

        const uint64_t before = allocationCount();
        for (zarn::POSuccessor& item : items) {
            builder->put(&item);
        }
        builder->put(nullptr);
        allocations += allocationCount() - before;

        state.PauseTiming();
        sets += graph->size();
        builder->finish();
        builder.reset();
        graph.reset();
        storage.reset();
        state.ResumeTiming();
    }
    const auto n = static_cast<double>(state.iterations()) * successorCount;
    state.counters["ns_per_successor"] =
        benchmark::Counter(n * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocations_per_successor"] = static_cast<double>(allocations) / n;
    state.counters["sets_per_build"] = static_cast<double>(sets) / static_cast<double>(state.iterations());
    for (SymbolicState* s : prepared) {
        s->release();
    }
    system->clearStatePool();
}
BENCHMARK(BM_SetBuildTenThousandSuccessors)->Unit(benchmark::kMillisecond);

}  // namespace
