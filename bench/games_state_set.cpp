// The game graph's insert on 10^4 discrete parts (one process, two integer variables of 100
// values each) with zones over 4 clocks (dimension 5), kinds 1 and 3 of the zone storage.
// Each round inserts, for every discrete part, one new zone (boxes x <= r + 1, y <= 60 - r,
// pairwise unrelated, so nodes pile up in the part's chain) and then one covered zone inside
// it: half of the 10^6 inserts make a node, half are covered.
//
// Measured: ns per insert over the whole mix; heap allocations per covered insert (expected
// 0); bytes per node: the pooled node record, its stored zone in the data allocator and the
// discrete entries, shared entries counted once.
#include "allocation_counting.h"
#include "base/data_allocator.h"
#include "games/storage_state_set.h"
#include "games_one_process_system.h"
#include "model/location.h"
#include "model/process.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/keys.h"
#include "smoke_run.h"
#include "storage/abstract_zone_storage.h"
#include "storage/discrete_storage.h"
#include "storage/entry_table.h"
#include "zones/fed.h"
#include "zones/mindbm.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <set>
#include <vector>

namespace {

constexpr int32_t values = 100;  // per integer variable: 10^4 discrete parts
constexpr int32_t rounds = 50;   // new zones per discrete part
constexpr uint32_t dim = 5;

std::shared_ptr<System> makeSystem()
{
    return makeOneProcessSystem({"#t(0)", "#time", "x", "y", "z"}, 2, values - 1);
}

dbm::fed_t box(int32_t a, int32_t b, int32_t c)
{
    dbm::fed_t fed(dim);
    fed.setInit();
    fed.constrain(2, 0, (a << 1) | 1);
    fed.constrain(3, 0, (b << 1) | 1);
    fed.constrain(4, 0, (c << 1) | 1);
    fed.constrain(2, 4, (a << 1) | 1);
    fed.intern();
    return fed;
}

struct Graph
{
    std::shared_ptr<System> system = makeSystem();
    std::shared_ptr<zarn::ZarnStorageStateSet> graph;
    SymbolicState* state;

    explicit Graph(bool compact)
        : graph(std::static_pointer_cast<zarn::ZarnStorageStateSet>(compact ? zarn::makeCompactStateSet(nullptr)
                                                                            : zarn::makeStateSet(nullptr))),
          state(SymbolicState::allocate(*system))
    {
        pipeline::send(*graph, pipeline::key::SYSTEM, system.get());
        graph->setZoneStorage(std::make_shared<base::DataAllocator>());
        graph->setDiscreteStorage(storage::createDiscreteStorage(system, DiscreteCompression::COMPRESSED));
        state->setLocation(0, system->layout().processes[0]->locations[0]);
    }
    ~Graph() { state->release(); }

    bool insert(int32_t part, const dbm::fed_t& zone)
    {
        state->intValues[0] = part / values;
        state->intValues[1] = part % values;
        state->zone = zone;
        zarn::GameNode* node = nullptr;
        bool explore = false;
        const bool made = graph->insert(*state, node, explore);
        if (made) {
            graph->releaseForward(node);
        }
        return made;
    }
};

// Bytes per node: the record, the stored zone as the allocator rounds it, and the discrete
// entries with their key map nodes, each shared entry counted once.
void reportFootprint(benchmark::State& state, const zarn::ZarnStorageStateSet& graph)
{
    std::set<const void*> zones;
    std::set<uint64_t> entries;
    for (size_t b = 0; b < graph.nodes.bucketCount(); ++b) {
        for (const base::HashTable::Node* link = graph.nodes.bucket(b); link != nullptr; link = link->next) {
            const auto* node = static_cast<const zarn::GameNode*>(link);
            zones.insert(node->zone);
            entries.insert(node->locations);
            entries.insert(node->integers);
            entries.insert(node->meta);
        }
    }
    entries.erase(0);
    double zoneBytes = 0;
    for (const void* handle : zones) {
        const size_t words = storage::StoredZone::headerWords + dbm_min_size(static_cast<const uint32_t*>(handle));
        zoneBytes += static_cast<double>((words + 1) / 2 * 8);
    }
    const double nodes = static_cast<double>(graph.nodeCount);
    const double discreteBytes =
        static_cast<double>(entries.size()) * static_cast<double>(sizeof(storage::Entry) + storage::keyMapNodeSize);
    state.counters["nodes"] = nodes;
    state.counters["node_record_bytes"] = static_cast<double>(sizeof(zarn::GameNode));
    state.counters["bytes_per_node"] =
        static_cast<double>(sizeof(zarn::GameNode)) + (zoneBytes + discreteBytes) / nodes;
}

template <bool compact>
void BM_InsertHalfCovered(benchmark::State& state)
{
    const int32_t parts = static_cast<int32_t>(state.range(0));
    std::vector<dbm::fed_t> fresh;
    std::vector<dbm::fed_t> covered;
    for (int32_t r = 0; r < rounds; ++r) {
        fresh.push_back(box(r + 1, 60 - r, 30));
        covered.push_back(box(r + 1, 59 - r, 20));
    }
    double inserts = 0;
    double coveredInserts = 0;
    uint64_t coveredAllocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto g = std::make_unique<Graph>(compact);
        state.ResumeTiming();
        for (int32_t r = 0; r < rounds; ++r) {
            for (int32_t part = 0; part < parts; ++part) {
                g->insert(part, fresh[static_cast<size_t>(r)]);
                const uint64_t before = allocationCount();
                const bool made = g->insert(part, covered[static_cast<size_t>(r)]);
                coveredAllocations += allocationCount() - before;
                benchmark::DoNotOptimize(made);
            }
        }
        inserts += 2.0 * rounds * parts;
        coveredInserts += 1.0 * rounds * parts;
        state.PauseTiming();
        reportFootprint(state, *g->graph);
        g.reset();
        state.ResumeTiming();
    }
    state.counters["ns_per_insert"] =
        benchmark::Counter(inserts * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocations_per_covered_insert"] = static_cast<double>(coveredAllocations) / coveredInserts;
}

BENCHMARK_TEMPLATE(BM_InsertHalfCovered, false)
    ->Arg(bench::workSize(values* values, values))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_InsertHalfCovered, true)
    ->Arg(bench::workSize(values* values, values))
    ->Unit(benchmark::kMillisecond);

}  // namespace
