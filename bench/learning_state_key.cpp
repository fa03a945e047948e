// Looking a state's key up among the keys a learned strategy met: a 4-value key evaluated
// into the strategy's key buffer and looked up among 10^4 keys without copying the buffer.
// Reports heap allocations per lookup (expected 0).
#include "allocation_counting.h"

#include "learning/state_key.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace {

using learning::StateKey;

constexpr uint64_t KEYS = 10000;
constexpr uint64_t VALUES = 4;

void fill(double* values, uint64_t n)
{
    values[0] = static_cast<double>(n % 10);
    values[1] = static_cast<double>((n / 10) % 10);
    values[2] = static_cast<double>((n / 100) % 10);
    values[3] = static_cast<double>(n / 1000) + 0.5;
}

void BM_StateKeyLookup(benchmark::State& state)
{
    std::unordered_map<StateKey, uint64_t, learning::StateKeyHash> map;
    for (uint64_t n = 0; n < KEYS; ++n) {
        StateKey key{std::make_shared<double[]>(VALUES), VALUES};
        fill(key.values.get(), n);
        map.emplace(std::move(key), n);
    }
    const std::shared_ptr<double[]> buffer = std::make_shared<double[]>(VALUES);

    uint64_t n = 0;
    uint64_t found = 0;
    const uint64_t before = allocationCount();
    int64_t lookups = 0;
    for (auto _ : state) {
        fill(buffer.get(), n);
        const StateKey key{buffer, VALUES};
        found += map.count(key);
        n = (n + 7919) % KEYS;
        ++lookups;
    }
    state.counters["allocs_per_lookup"] =
        static_cast<double>(allocationCount() - before) / static_cast<double>(lookups);
    state.counters["found_ratio"] = static_cast<double>(found) / static_cast<double>(lookups);
    state.SetItemsProcessed(lookups);
}
BENCHMARK(BM_StateKeyLookup);

}  // namespace
