// The discrete storage on the vectors a model checker stores: the states of Fischer's
// protocol for N = 6..9 (N processes of 4 locations, one variable id in [0, N]) and a
// synthetic 200-variable vector, each with both encoders. Measured per state: storing new
// vectors, finding stored ones (lookup only), comparing and restoring. Lookups report the
// heap allocations they made (expected 0); the fill reports the bytes per distinct entry
// (entry record, heap blob bytes, key map node; the reserved bucket arrays are fixed).
#include "allocation_counting.h"
#include "fischer_states.h"
#include "storage/discrete_storage.h"
#include "storage/entry_table.h"
#include "storage/simple_int_storage.h"
#include "storage/tests/storage_system.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>

namespace {

using storage_bench::Workload;
using storage_bench::fischer;

constexpr int64_t syntheticWorkload = 200;

// 200 variables of mostly small values, counters and runs; each state changes a few
// positions of the one before, as successors do.
Workload synthetic()
{
    constexpr size_t integers = 200;
    constexpr size_t states = 50000;
    Workload w;
    w.system = storage_testing::makeSystem({4}, integers, 0);
    w.processes = 1;
    w.integers = integers;
    std::mt19937 random(1);
    std::vector<int32_t> values(integers, 0);
    for (size_t i = 0; i < integers; ++i) {
        values[i] = i % 20 < 8 ? static_cast<int32_t>(i % 20) : static_cast<int32_t>(random() % 4);
    }
    std::set<std::vector<int32_t>> seen;
    while (w.count < states) {
        for (int changes = 0; changes < 3; ++changes) {
            const size_t i = random() % integers;
            values[i] =
                random() % 10 == 0 ? static_cast<int32_t>(random() % 5000) : static_cast<int32_t>(random() % 8) - 2;
        }
        if (seen.insert(values).second) {
            w.add({static_cast<uint8_t>(random() % 4)}, values);
        }
    }
    w.makeKeys();
    return w;
}

const Workload& workload(int64_t id)
{
    static std::map<int64_t, Workload> cache;
    auto found = cache.find(id);
    if (found == cache.end()) {
        found = cache.emplace(id, id == syntheticWorkload ? synthetic() : fischer(static_cast<size_t>(id))).first;
    }
    return found->second;
}

struct Handles
{
    uint64_t locations;
    uint64_t integers;
};

std::vector<Handles> fill(storage::DiscreteStorage& storage, const Workload& w)
{
    std::vector<Handles> handles(w.count);
    DiscreteState state(*w.system);
    for (size_t i = 0; i < w.count; ++i) {
        w.load(i, state);
        handles[i] = {storage.storeLocations(state, w.locationKeys[i], false).handle.bits(),
                      storage.storeIntegers(state, w.integerKeys[i], false).handle.bits()};
    }
    return handles;
}

// Bytes per distinct entry: the entry record, the blob's heap bytes, the map node of a key.
template <typename Encoder>
void reportFootprint(benchmark::State& state, const Workload& w)
{
    Encoder encoder(*w.system);
    DiscreteState discrete(*w.system);
    std::set<std::string> locationBlobs;
    std::set<std::string> integerBlobs;
    std::set<uint32_t> locationKeys;
    std::set<uint32_t> integerKeys;
    for (size_t i = 0; i < w.count; ++i) {
        w.load(i, discrete);
        const storage::blob_t places = encoder.encodeLocations(discrete);
        locationBlobs.emplace(places.data(), places.size());
        const storage::blob_t values = encoder.encodeIntegers(discrete);
        integerBlobs.emplace(values.data(), values.size());
        locationKeys.insert(w.locationKeys[i]);
        integerKeys.insert(w.integerKeys[i]);
    }
    double blobBytes = 0;
    double inlineBytes = 0;
    for (const auto* blobs : {&locationBlobs, &integerBlobs}) {
        for (const std::string& blob : *blobs) {
            (blob.size() > storage::blob_t::inlineCapacity ? blobBytes : inlineBytes) +=
                static_cast<double>(blob.size());
        }
    }
    const double entries = static_cast<double>(locationBlobs.size() + integerBlobs.size());
    const double nodes = static_cast<double>(locationKeys.size() + integerKeys.size()) * storage::keyMapNodeSize;
    state.counters["states"] = static_cast<double>(w.count);
    state.counters["entries"] = entries;
    state.counters["encoded_bytes_per_entry"] = (blobBytes + inlineBytes) / entries;
    state.counters["heap_blob_bytes_per_entry"] = blobBytes / entries;
    state.counters["entry_bytes"] = static_cast<double>(sizeof(storage::Entry));
    state.counters["node_bytes_per_entry"] = nodes / entries;
    state.counters["bytes_per_entry"] = (blobBytes + nodes) / entries + static_cast<double>(sizeof(storage::Entry));
}

void reportPerState(benchmark::State& state, const Workload& w, uint64_t allocated)
{
    const double operations = static_cast<double>(state.iterations()) * static_cast<double>(w.count);
    state.SetItemsProcessed(static_cast<int64_t>(operations));
    state.counters["allocs_per_state"] = static_cast<double>(allocated) / operations;
    state.counters["time_per_state"] =
        benchmark::Counter(operations, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Stores every state's locations and integers into a fresh storage; its allocations are
// the handle list of the fill, entry buffers, map nodes' chunks and pool blocks.
template <typename Encoder>
void BM_StoreNew(benchmark::State& state)
{
    const Workload& w = workload(state.range(0));
    uint64_t allocated = 0;
    for (auto _ : state) {
        // Building and dropping a storage (reserved maps, the first 120,000-entry chunk) is
        // not timed: one integer vector outside the workload opens the chunk.
        state.PauseTiming();
        auto storage = std::make_unique<storage::SimpleIntStorage<Encoder>>(w.system);
        DiscreteState outsider(*w.system);
        outsider.intValues[0] = -1;
        storage->storeIntegers(outsider, 0, false);
        state.ResumeTiming();
        const uint64_t before = allocationCount();
        benchmark::DoNotOptimize(fill(*storage, w).data());
        allocated += allocationCount() - before;
        state.PauseTiming();
        storage.reset();
        state.ResumeTiming();
    }
    reportPerState(state, w, allocated);
    reportFootprint<Encoder>(state, w);
}

// Runs op(i) for every state per iteration, counting the heap allocations inside.
template <typename Op>
void measureEachState(benchmark::State& state, const Workload& w, Op op)
{
    uint64_t allocated = 0;
    for (auto _ : state) {
        const uint64_t before = allocationCount();
        for (size_t i = 0; i < w.count; ++i) {
            op(i);
        }
        allocated += allocationCount() - before;
    }
    reportPerState(state, w, allocated);
}

// Finds every stored state's vectors again (lookup only, as the game stores ask first).
template <typename Encoder>
void BM_Find(benchmark::State& state)
{
    const Workload& w = workload(state.range(0));
    storage::SimpleIntStorage<Encoder> storage(w.system);
    fill(storage, w);
    DiscreteState discrete(*w.system);
    measureEachState(state, w, [&](size_t i) {
        w.load(i, discrete);
        benchmark::DoNotOptimize(storage.storeLocations(discrete, w.locationKeys[i], true));
        benchmark::DoNotOptimize(storage.storeIntegers(discrete, w.integerKeys[i], true));
    });
}

// Compares every state with its own entries.
template <typename Encoder>
void BM_Equal(benchmark::State& state)
{
    const Workload& w = workload(state.range(0));
    storage::SimpleIntStorage<Encoder> storage(w.system);
    const std::vector<Handles> handles = fill(storage, w);
    DiscreteState discrete(*w.system);
    measureEachState(state, w, [&](size_t i) {
        w.load(i, discrete);
        benchmark::DoNotOptimize(storage.equalLocations(discrete, handles[i].locations));
        benchmark::DoNotOptimize(storage.equalIntegers(discrete, handles[i].integers));
    });
}

// Restores every state from its handles.
template <typename Encoder>
void BM_Restore(benchmark::State& state)
{
    const Workload& w = workload(state.range(0));
    storage::SimpleIntStorage<Encoder> storage(w.system);
    const std::vector<Handles> handles = fill(storage, w);
    DiscreteState discrete(*w.system);
    measureEachState(state, w, [&](size_t i) {
        storage.restoreLocations(discrete, handles[i].locations);
        storage.restoreIntegers(discrete, handles[i].integers);
        benchmark::ClobberMemory();
    });
}

void workloads(benchmark::internal::Benchmark* b)
{
    for (int64_t id : {int64_t{6}, int64_t{7}, int64_t{8}, int64_t{9}, syntheticWorkload}) {
        b->Arg(id);
    }
    b->ArgName("workload")->Unit(benchmark::kMillisecond);
}

using storage::AlignedEncoder;
using storage::CopyEncoder;

BENCHMARK_TEMPLATE(BM_StoreNew, CopyEncoder)->Apply(workloads);
BENCHMARK_TEMPLATE(BM_StoreNew, AlignedEncoder)->Apply(workloads);
BENCHMARK_TEMPLATE(BM_Find, CopyEncoder)->Apply(workloads);
BENCHMARK_TEMPLATE(BM_Find, AlignedEncoder)->Apply(workloads);
BENCHMARK_TEMPLATE(BM_Equal, CopyEncoder)->Apply(workloads);
BENCHMARK_TEMPLATE(BM_Equal, AlignedEncoder)->Apply(workloads);
BENCHMARK_TEMPLATE(BM_Restore, CopyEncoder)->Apply(workloads);
BENCHMARK_TEMPLATE(BM_Restore, AlignedEncoder)->Apply(workloads);

}  // namespace
