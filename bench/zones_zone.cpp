// The zone handle's block machinery: interning a million distinct zones (the first run also
// grows the intern table from 32768 buckets to 2^20), interning a zone that is already in
// the table, and constrain on a shared zone (copy on write) against constrain that changes
// nothing (no copy).
#include <benchmark/benchmark.h>

#include "bench/zone_generators.h"

#include <random>
#include <vector>

#include "zones/dbm.h"
#include "zones/intern_table.h"
#include "zones/zone.h"
#include "zones/zone_pool.h"

namespace {

using dbm::raw_bound_t;
using dbm::zone_t;

constexpr int kZones = 1000000;

// Zone number k of dimension 3: x_1 <= k % 1000, x_2 <= k / 1000, written closed directly.
zone_t distinctZone(int k)
{
    const int32_t a = k % 1000;
    const int32_t b = k / 1000;
    dbm::zone_data_t* block = dbm::zone_data_t::make(3);
    raw_bound_t* d = block->bounds();
    const raw_bound_t le0 = dbm::kLeZero;
    d[0] = le0;
    d[1] = le0;
    d[2] = le0;
    d[3] = dbm::boundLE(a);
    d[4] = le0;
    d[5] = dbm::boundLE(a);
    d[6] = dbm::boundLE(b);
    d[7] = dbm::boundLE(b);
    d[8] = le0;
    return zone_t::adopt(block);
}

// Interns a million distinct zones into the table; the zones are built (and released)
// outside the timed part. Registered first with one iteration, so that its run is the one
// that grows the table.
void internMillion(benchmark::State& state)
{
    std::vector<zone_t> zones;
    zones.reserve(kZones);
    const uint32_t maskBefore = dbm_intern_table_get().mask;
    for (auto _ : state) {
        state.PauseTiming();
        for (int k = 0; k < kZones; ++k) {
            zones.push_back(distinctZone(k));
        }
        state.ResumeTiming();
        for (zone_t& z : zones) {
            z.intern();
        }
        state.PauseTiming();
        zones.clear();
        state.ResumeTiming();
    }
    state.counters["buckets_before"] = static_cast<double>(maskBefore) + 1;
    state.counters["buckets_after"] = static_cast<double>(dbm_intern_table_get().mask) + 1;
    state.SetItemsProcessed(state.iterations() * kZones);
}
BENCHMARK(internMillion)->Name("intern_1e6_with_growth")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(internMillion)->Name("intern_1e6_grown_table")->Unit(benchmark::kMillisecond);

// Interning a zone equal to one in the table: hash, chain walk, compare, recycle the copy.
void internHit(benchmark::State& state)
{
    std::vector<zone_t> held;
    for (int k = 0; k < 1000; ++k) {
        held.push_back(distinctZone(k * 997));
        held.back().intern();
    }
    int k = 0;
    for (auto _ : state) {
        zone_t z = distinctZone((k % 1000) * 997);
        z.intern();
        benchmark::DoNotOptimize(z.getData());
        ++k;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(internHit);

// A dense zone of dimension n.
zone_t denseZone(uint32_t n)
{
    std::mt19937 random(n);
    const std::vector<raw_bound_t> d = bench::randomClosedZone(n, random, 3 * n);
    return zone_t(d.data(), n);
}

// Constrain on a shared zone with a tightening bound: copy of the block, one bound, pair
// closure; the copy goes back to its free list when the handle goes.
void constrainSharedCopies(benchmark::State& state)
{
    const auto n = static_cast<uint32_t>(state.range(0));
    const zone_t shared = denseZone(n);
    // The tightest upper bound of x_1 that keeps the zone non-empty, one below its current.
    const raw_bound_t upper = shared(1, 0);
    const raw_bound_t tighter = dbm::isFinite(upper) ? upper - 2 : dbm::boundLE(1000);
    if (!zone_t(shared).constrain(1, 0, tighter)) {
        state.SkipWithError("the tighter bound empties the zone");
        return;
    }
    for (auto _ : state) {
        zone_t z = shared;
        const bool nonEmpty = z.constrain(1, 0, tighter);
        benchmark::DoNotOptimize(nonEmpty);
        benchmark::DoNotOptimize(z.getData());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(constrainSharedCopies)->Arg(5)->Arg(10)->Arg(20)->Arg(50);

// Constrain on a shared zone with a bound that is not tighter: tested on the shared block,
// nothing copied.
void constrainSharedUnchanged(benchmark::State& state)
{
    const auto n = static_cast<uint32_t>(state.range(0));
    const zone_t shared = denseZone(n);
    const raw_bound_t weaker = dbm::kInfinity;
    for (auto _ : state) {
        zone_t z = shared;
        const bool nonEmpty = z.constrain(1, 0, weaker);
        benchmark::DoNotOptimize(nonEmpty);
        benchmark::DoNotOptimize(z.getData());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(constrainSharedUnchanged)->Arg(5)->Arg(10)->Arg(20)->Arg(50);

}  // namespace
