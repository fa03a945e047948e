// The combined state store on Fischer's protocol for N = 6..9, with zones over N clocks
// (kinds 1, full copy on int16, and 3, minimal graph on int16). The discrete parts are the
// reachable ones of fischer_states.h; the zones are plausible ones made with the zone
// library (delays, resets for waiting processes, the bounds of requesting and critical
// processes, and nested variants on clock 1 so that inclusion and domination occur). The
// real reachable symbolic states come once the successor pipeline lands.
//
// Measured: inserts per second, checkCovered per second (with heap allocations per call,
// expected 0), a search-like mix of both with the bytes per stored state: the pooled
// node with an 8-byte payload, the stored zone in the data allocator, and the shared
// discrete entries; and finds of parts that are not stored.
#include "allocation_counting.h"
#include "base/data_allocator.h"
#include "fischer_states.h"
#include "storage/abstract_zone_storage.h"
#include "storage/css.h"
#include "storage/discrete_storage.h"
#include "storage/entry_table.h"
#include "storage/state_hash.h"
#include "zones/mindbm.h"
#include "zones/zone.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cassert>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace storage_css {
namespace {

using storage::CSS;
using storage_bench::Workload;

constexpr int32_t K = 10;
constexpr size_t variants = 4;  // variant v bounds clock 1 by K * (2 + v); 3 is never inserted
constexpr size_t payloadBytes = 8;

dbm::raw_bound_t le(int32_t c)
{
    return (c << 1) | 1;
}
dbm::raw_bound_t lt(int32_t c)
{
    return c << 1;
}

// The zone of a Fischer state (location of process p: 0 idle, 1 req, 2 wait, 3 cs) in
// variant v; the empty form when the constraints contradict.
dbm::zone_t fischerZone(const std::vector<uint8_t>& places, size_t v)
{
    const auto n = static_cast<uint32_t>(places.size() + 1);
    dbm::zone_t zone(n);
    zone.setZero();
    zone.delay();
    for (uint32_t p = 0; p + 1 < n; ++p) {
        if (places[p] == 2) {
            zone.assignValue(p + 1, 0);
        }
    }
    zone.delay();
    bool ok = true;
    for (uint32_t p = 0; p + 1 < n && ok; ++p) {
        if (places[p] == 1) {
            ok = zone.constrain(p + 1, 0, le(K));
        } else if (places[p] == 3) {
            ok = zone.constrain(0, p + 1, lt(-K));
        }
    }
    if (ok && zone.constrain(1, 0, le(K * static_cast<int32_t>(2 + v)))) {
        zone.intern();
    }
    return zone;
}

struct Symbolic
{
    const Workload* discrete;
    std::vector<dbm::zone_t> zones;  // state i, variant v at i * variants + v

    const dbm::zone_t& zone(size_t i, size_t v) const { return zones[i * variants + v]; }
};

const Symbolic& workload(int64_t n)
{
    static std::map<int64_t, Workload> discrete;
    static std::map<int64_t, Symbolic> symbolic;
    auto found = symbolic.find(n);
    if (found == symbolic.end()) {
        const Workload& w = discrete.emplace(n, storage_bench::fischer(static_cast<size_t>(n))).first->second;
        Symbolic s{&w, {}};
        for (size_t i = 0; i < w.count; ++i) {
            const std::vector<uint8_t> places(w.locations.begin() + static_cast<ptrdiff_t>(i * w.processes),
                                              w.locations.begin() + static_cast<ptrdiff_t>((i + 1) * w.processes));
            for (size_t v = 0; v < variants; ++v) {
                s.zones.push_back(fischerZone(places, v));
            }
        }
        found = symbolic.emplace(n, std::move(s)).first;
    }
    return found->second;
}

struct Store
{
    std::shared_ptr<base::DataAllocator> allocator = std::make_shared<base::DataAllocator>();
    std::shared_ptr<storage::DiscreteStorage> discrete;
    std::shared_ptr<CSS> css;
    uint32_t color;

    Store(const Workload& w, bool compact)
        : discrete(storage::createDiscreteStorage(w.system, DiscreteCompression::COMPRESSED)),
          css(std::make_shared<CSS>(w.system, compact, allocator, discrete)),
          color(css->newColor())
    {
    }

    void insert(const CSS::Key& key, const dbm::fed_t& federation)
    {
        for (const dbm::zone_t& zone : federation) {
            auto* node = static_cast<CSS::Node*>(css->getNodePool()->allocate(sizeof(CSS::Node) + payloadBytes));
            css->insert(key, zone, color, node);
            node->colorWord &= ~CSS::heldBit;  // no list holds it: removal frees it
        }
    }
};

CSS::Key keyOf(const Workload& w, size_t i, DiscreteState& state)
{
    w.load(i, state);
    const uint32_t locations = w.locationKeys[i];
    const uint32_t integers = w.integerKeys[i];
    return {locations, integers, storage::nodeHash(locations, integers), &state, 0};
}

void rates(benchmark::State& state, double inserts, double checks)
{
    if (inserts > 0) {
        state.counters["inserts_per_s"] = benchmark::Counter(inserts, benchmark::Counter::kIsRate);
    }
    if (checks > 0) {
        state.counters["checkCovered_per_s"] = benchmark::Counter(checks, benchmark::Counter::kIsRate);
    }
}

// Bytes per stored state: node with payload, stored zone (as the allocator rounds it),
// discrete entries and their key map nodes, shared among the nodes that use them.
void reportFootprint(benchmark::State& state, const CSS& css)
{
    std::set<const void*> zones;
    std::set<uint64_t> locations;
    std::set<uint64_t> variables;
    for (size_t b = 0; b < css.getTable().bucketCount(); ++b) {
        for (const base::HashTable::Node* link = css.getTable().bucket(b); link != nullptr; link = link->next) {
            const auto* node = static_cast<const CSS::Node*>(link);
            zones.insert(node->zoneHandle);
            locations.insert(node->locationHandle);
            variables.insert(node->integerHandle);
        }
    }
    double zoneBytes = 0;
    for (const void* handle : zones) {
        if (const auto* sketch = css.sharedSketchOf(handle)) {
            zoneBytes += static_cast<double>(sizeof(*sketch) + sketch->size);
            continue;
        }
        const size_t words = storage::StoredZone::headerWords + dbm_min_size(static_cast<const uint32_t*>(handle));
        zoneBytes += static_cast<double>((words + 1) / 2 * 8);
    }
    const double stored = static_cast<double>(css.size());
    const double entries = static_cast<double>(locations.size() + variables.size());
    const double discreteBytes = entries * static_cast<double>(sizeof(storage::Entry) + storage::keyMapNodeSize);
    const double nodeBytes = static_cast<double>(sizeof(CSS::Node) + payloadBytes);
    state.counters["stored_states"] = stored;
    state.counters["distinct_zones"] = static_cast<double>(zones.size());
    state.counters["node_bytes"] = nodeBytes;
    state.counters["zone_bytes_per_state"] = zoneBytes / stored;
    state.counters["discrete_bytes_per_state"] = discreteBytes / stored;
    state.counters["bytes_per_state"] = nodeBytes + (zoneBytes + discreteBytes) / stored;
}

// Stores variant 2 of every step-th state (the timed loops come after).
void fill(Store& store, const Symbolic& s, DiscreteState& discrete, size_t step)
{
    const Workload& w = *s.discrete;
    for (size_t i = 0; i < w.count; i += step) {
        if (!s.zone(i, 2).isEmpty()) {
            store.insert(keyOf(w, i, discrete), dbm::fed_t(s.zone(i, 2)));
        }
    }
}

// Inserts one zone per state into a fresh store (its construction not timed).
template <bool compact>
void BM_Insert(benchmark::State& state)
{
    const Symbolic& s = workload(state.range(0));
    const Workload& w = *s.discrete;
    DiscreteState discrete(*w.system);
    double inserts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<Store>(w, compact);
        state.ResumeTiming();
        for (size_t i = 0; i < w.count; ++i) {
            const dbm::zone_t& zone = s.zone(i, 2);
            if (!zone.isEmpty()) {
                auto* node =
                    static_cast<CSS::Node*>(store->css->getNodePool()->allocate(sizeof(CSS::Node) + payloadBytes));
                store->css->insert(keyOf(w, i, discrete), zone, store->color, node);
                ++inserts;
            }
        }
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    rates(state, inserts, 0);
}

// checkCovered of every state against a filled store: variant 0 (covered) and variant 3
// (not covered; nothing removable), with the heap allocations per call.
template <bool compact>
void BM_CheckCovered(benchmark::State& state)
{
    const Symbolic& s = workload(state.range(0));
    const Workload& w = *s.discrete;
    DiscreteState discrete(*w.system);
    Store store(w, compact);
    fill(store, s, discrete, 1);
    const CSS::ColorSet mine{store.color};
    const CSS::ColorSet none;
    double checks = 0;
    uint64_t allocated = 0;
    dbm::fed_t federation(1);
    for (auto _ : state) {
        const uint64_t before = allocationCount();
        for (size_t i = 0; i < w.count; ++i) {
            for (size_t v : {size_t{0}, size_t{3}}) {
                if (s.zone(i, v).isEmpty()) {
                    continue;
                }
                federation.setZone(s.zone(i, v));
                benchmark::DoNotOptimize(store.css->checkCovered(keyOf(w, i, discrete), federation, none, mine, mine));
                ++checks;
            }
        }
        allocated += allocationCount() - before;
    }
    rates(state, 0, checks);
    state.counters["allocs_per_check"] = static_cast<double>(allocated) / checks;
}

// What a passed list does with each new state: checkCovered, then insert what is left.
// Per state the variants come as 1, 0, 2, 0: stored, covered, dominating (the stored
// variant 1 is removed), covered.
template <bool compact>
void BM_CoverAndInsert(benchmark::State& state)
{
    const Symbolic& s = workload(state.range(0));
    const Workload& w = *s.discrete;
    DiscreteState discrete(*w.system);
    double inserts = 0;
    double checks = 0;
    std::unique_ptr<Store> store;
    dbm::fed_t federation(1);
    for (auto _ : state) {
        state.PauseTiming();
        store = std::make_unique<Store>(w, compact);
        const CSS::ColorSet mine{store->color};
        state.ResumeTiming();
        for (size_t v : {size_t{1}, size_t{0}, size_t{2}, size_t{0}}) {
            for (size_t i = 0; i < w.count; ++i) {
                if (s.zone(i, v).isEmpty()) {
                    continue;
                }
                federation.setZone(s.zone(i, v));
                const CSS::Key key = keyOf(w, i, discrete);
                ++checks;
                if (!store->css->checkCovered(key, federation, mine, mine, mine)) {
                    store->insert(key, federation);
                    inserts += static_cast<double>(federation.size());
                }
            }
        }
    }
    rates(state, inserts, checks);
    reportFootprint(state, *store->css);
}

// find of discrete parts that are not stored (every other state stored, the others looked
// up), the common case of a search that meets new states: the bucket's filter answers most
// of them without reading a node.
template <bool compact>
void BM_FindAbsent(benchmark::State& state)
{
    const Symbolic& s = workload(state.range(0));
    const Workload& w = *s.discrete;
    DiscreteState discrete(*w.system);
    Store store(w, compact);
    fill(store, s, discrete, 2);
    const CSS::ColorSet mine{store.color};
    double finds = 0;
    for (auto _ : state) {
        for (size_t i = 1; i < w.count; i += 2) {
            benchmark::DoNotOptimize(store.css->find(keyOf(w, i, discrete), mine).current);
            ++finds;
        }
    }
    state.counters["finds_per_s"] = benchmark::Counter(finds, benchmark::Counter::kIsRate);
}

// Long parts of zones that the store keeps as shared sketches, as a large search of the
// critical region has them: each discrete part of Fischer's protocol for 8 processes (parts
// only, N = 7: 5,000 parts?) holds longParts zones over 6 clocks (dimension 7), pairwise incomparable boxes, and
// the nodes of a part lie far apart in memory (inserted a zone of every part at a time). A
// zone has three clocks at 0 (one of the 20 sets of three, which tells it apart from the
// part's zones of another set by the signatures alone) and the others below bounds that
// make zones of one set incomparable too.
constexpr size_t longParts = 40;

dbm::zone_t longPartZone(size_t part, size_t j, int32_t third)
{
    // The sets of three of six clocks, as bit masks, in a fixed order.
    static const std::vector<uint32_t> sets = [] {
        std::vector<uint32_t> out;
        for (uint32_t m = 0; m < 64; ++m) {
            if (__builtin_popcount(m) == 3) {
                out.push_back(m);
            }
        }
        return out;
    }();
    const uint32_t zeros = sets[(part + j) % sets.size()];
    const auto r = static_cast<int32_t>(j / sets.size());
    dbm::zone_t zone(7);
    zone.setInit();
    int32_t bounds[3] = {1 + r, 6 - r, third};
    size_t free = 0;
    for (uint32_t c = 1; c <= 6; ++c) {
        const bool ok =
            (zeros >> (c - 1) & 1u) != 0 ? zone.constrain(c, 0, le(0)) : zone.constrain(c, 0, le(bounds[free++]));
        assert(ok);
        (void)ok;
    }
    zone.intern();
    return zone;
}

// checkCovered of a zone of each part (in a shuffled order) against the long parts: one
// that a stored zone covers (a box of it, tightened) and one that none covers (a stored
// zone widened), which walks the whole part. Nothing is removed: the store stays as filled.
void BM_CheckCoveredLongParts(benchmark::State& state)
{
    const Workload& w = *workload(state.range(0)).discrete;
    DiscreteState discrete(*w.system);
    Store store(w, true);
    const CSS::ColorSet mine{store.color};
    dbm::fed_t federation(1);
    for (size_t j = 0; j < longParts; ++j) {
        for (size_t i = 0; i < w.count; ++i) {
            federation.setZone(longPartZone(i, j, 20));
            const CSS::Key key = keyOf(w, i, discrete);
            if (!store.css->checkCovered(key, federation, mine, mine, mine)) {
                store.insert(key, federation);
            }
        }
    }
    std::vector<std::pair<size_t, dbm::zone_t>> probes;
    for (size_t i = 0; i < w.count; ++i) {
        probes.emplace_back(i, longPartZone(i, (i * 7) % longParts, 10));
        dbm::zone_t wide = longPartZone(i, (i * 11) % longParts, 20);
        wide.delay();
        probes.emplace_back(i, wide);
    }
    std::shuffle(probes.begin(), probes.end(), std::mt19937(5));
    const CSS::ColorSet none;
    double checks = 0;
    for (auto _ : state) {
        for (const auto& [i, zone] : probes) {
            federation.setZone(zone);
            benchmark::DoNotOptimize(store.css->checkCovered(keyOf(w, i, discrete), federation, none, mine, mine));
            ++checks;
        }
    }
    rates(state, 0, checks);
    state.counters["parts"] = static_cast<double>(w.count);
    state.counters["stored_per_part"] = static_cast<double>(store.css->size()) / static_cast<double>(w.count);
}

void sizes(benchmark::internal::Benchmark* b)
{
    for (int64_t n = 6; n <= 9; ++n) {
        b->Arg(n);
    }
    b->ArgName("N")->Unit(benchmark::kMillisecond);
}

BENCHMARK_TEMPLATE(BM_Insert, false)->Name("BM_Insert/kind1")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_Insert, true)->Name("BM_Insert/kind3")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_CheckCovered, false)->Name("BM_CheckCovered/kind1")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_CheckCovered, true)->Name("BM_CheckCovered/kind3")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_CoverAndInsert, false)->Name("BM_CoverAndInsert/kind1")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_CoverAndInsert, true)->Name("BM_CoverAndInsert/kind3")->Apply(sizes);
BENCHMARK_TEMPLATE(BM_FindAbsent, false)->Name("BM_FindAbsent/kind1")->Apply(sizes);
BENCHMARK(BM_CheckCoveredLongParts)->Arg(7)->ArgName("N")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace storage_css
