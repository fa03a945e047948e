// Benchmarks of the decision-diagram store and operations: the diagram of one zone (unique
// table lookups), conjunctions of unions (cache and node making), reduction, taking a
// union apart into zones, and node churn through the free lists and collections.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "zones/cdd/cdd.h"
#include "zones/dbm.h"

namespace {

constexpr uint32_t kDim = 5;

void start()
{
    cdd_init_quiet();
    if (cdd_clock_count() < kDim) {
        cdd_add_clocks(static_cast<int>(kDim - cdd_clock_count()));
    }
}

// Closed random zones: random bounds applied with the kernel, kept while non-empty.
std::vector<std::vector<dbm::raw_bound_t>> randomZones(size_t count, uint32_t seed, uint32_t n = kDim)
{
    std::mt19937 rng(seed);
    std::vector<std::vector<dbm::raw_bound_t>> zones;
    while (zones.size() < count) {
        std::vector<dbm::raw_bound_t> d(size_t{n} * n);
        dbm_init(d.data(), n);
        bool ok = true;
        for (int k = 0; k < 4 && ok; ++k) {
            const uint32_t i = rng() % n;
            const uint32_t j = (i + 1 + rng() % (n - 1)) % n;
            int32_t c = static_cast<int32_t>(rng() % 20);
            if (i == 0) {
                c = -c;
            }
            const dbm::clock_constraint_t constraint{i, j, dbm::boundLE(c)};
            ok = dbm_constrain_n(d.data(), n, &constraint, 1);
        }
        if (ok) {
            zones.push_back(std::move(d));
        }
    }
    return zones;
}

cdd_handle unionOf(const std::vector<std::vector<dbm::raw_bound_t>>& zones, size_t from, size_t count)
{
    std::vector<dbm::raw_bound_t> flat;
    for (size_t k = from; k < from + count; ++k) {
        flat.insert(flat.end(), zones[k].begin(), zones[k].end());
    }
    return cdd_from_dbms(flat.data(), count, kDim);
}

void BM_DiagramOfZone(benchmark::State& state)
{
    start();
    const auto zones = randomZones(1000, 1);
    size_t k = 0;
    for (auto _ : state) {
        const cdd_handle h = cdd_handle::fromDbm(zones[k].data(), kDim);
        benchmark::DoNotOptimize(h.value());
        k = (k + 1) % zones.size();
    }
}
BENCHMARK(BM_DiagramOfZone);

void BM_UnionOfZones(benchmark::State& state)
{
    start();
    const auto members = static_cast<size_t>(state.range(0));
    const auto zones = randomZones(members * 50, 2);
    size_t k = 0;
    for (auto _ : state) {
        const cdd_handle u = unionOf(zones, k * members, members);
        benchmark::DoNotOptimize(u.value());
        k = (k + 1) % 50;
    }
}
BENCHMARK(BM_UnionOfZones)->Arg(2)->Arg(8);

void BM_ConjunctionAndReduce(benchmark::State& state)
{
    start();
    const auto zones = randomZones(400, 3);
    std::vector<cdd_handle> unions;
    for (size_t k = 0; k < 100; ++k) {
        unions.push_back(unionOf(zones, 4 * k, 4));
    }
    std::mt19937 rng(4);
    for (auto _ : state) {
        const cdd_handle r = (unions[rng() % 100] - unions[rng() % 100]).reduced();
        benchmark::DoNotOptimize(r.value());
    }
}
BENCHMARK(BM_ConjunctionAndReduce);

void BM_ExtractZones(benchmark::State& state)
{
    start();
    const auto zones = randomZones(8 * 20, 5);
    std::vector<cdd_handle> unions;
    for (size_t k = 0; k < 20; ++k) {
        unions.push_back(unionOf(zones, 8 * k, 8));
    }
    std::vector<dbm::raw_bound_t> out;
    size_t k = 0;
    for (auto _ : state) {
        out.clear();
        benchmark::DoNotOptimize(cdd_to_dbms(unions[k], kDim, out));
        k = (k + 1) % unions.size();
    }
}
BENCHMARK(BM_ExtractZones);

// A union of ten random zones taken apart into zones again: one reduction, then one walk
// over the paths of the diagram (thousands at 8 and 10 clocks, on a few thousand nodes).
void BM_UnionToZones(benchmark::State& state)
{
    const auto n = static_cast<uint32_t>(state.range(0)) + 1;
    cdd_init_quiet();
    if (cdd_clock_count() < n) {
        cdd_add_clocks(static_cast<int>(n - cdd_clock_count()));
    }
    constexpr size_t kZones = 10;
    const auto zones = randomZones(kZones, 6, n);
    std::vector<dbm::raw_bound_t> flat;
    for (const auto& zone : zones) {
        flat.insert(flat.end(), zone.begin(), zone.end());
    }
    const cdd_handle u = cdd_from_dbms(flat.data(), kZones, n);
    std::vector<dbm::raw_bound_t> out;
    for (auto _ : state) {
        out.clear();
        benchmark::DoNotOptimize(cdd_to_dbms(u, n, out));
    }
    state.counters["zones"] = static_cast<double>(out.size() / (size_t{n} * n));
}
BENCHMARK(BM_UnionToZones)->ArgName("clocks")->Arg(6)->Arg(8)->Arg(10)->Unit(benchmark::kMillisecond);

// Fresh nodes that die at once: free-list pops, unique-table inserts and collections.
void BM_NodeChurn(benchmark::State& state)
{
    start();
    int32_t bound = 0;
    for (auto _ : state) {
        const cdd_entry entries[2] = {{cdd_false, bound, 0}, {cdd_true, dbm::kInfinity, 0}};
        bound = (bound + 1) % 1000000;
        cdd_handle::fromNode(cdd_make_node(0, entries, 2));
    }
}
BENCHMARK(BM_NodeChurn);

}  // namespace
