// Exact federation operations on federations of k members of dimension n (k x n as the
// arguments): subtraction of a federation of two members (subtracting k random dense zones
// fragments the result into tens of thousands of members at n = 10), merging of members by convex
// hull (a row of k adjacent boxes that merges into one, and random members that mostly do
// not merge), and the intersection with a federation of two members, which ends by merging.
//
// Every iteration starts from handles sharing prepared federations and releases what it
// made, so bodies, nodes and blocks come back to their pools. The counters show that memory
// is taken only through the pools: chunks added to the federation pools, and blocks that
// the block pool had to take from the system, during the timed loop (both 0 once warm).
#include <benchmark/benchmark.h>

#include "bench/zone_generators.h"

#include <random>
#include <vector>

#include "zones/dbm.h"
#include "zones/fed.h"
#include "zones/fed_pool.h"
#include "zones/zone_pool.h"

namespace zones_fed_exact {
namespace {

using dbm::fed_t;
using dbm::raw_bound_t;
using dbm::zone_t;

using bench::randomFed;

// k boxes side by side along x_1 (10 m <= x_1 <= 10 m + 10), every other clock in [0, 50]:
// merging at level 0 joins them into one.
fed_t boxRow(uint32_t k, uint32_t n)
{
    fed_t f(n);
    std::vector<raw_bound_t> d(size_t{n} * n);
    for (uint32_t m = 0; m < k; ++m) {
        dbm_init(d.data(), n);
        std::vector<dbm::clock_constraint_t> cs{{1, 0, dbm::boundLE(10 * m + 10)},
                                                {0, 1, dbm::boundLE(-int32_t(10 * m))}};
        for (uint32_t c = 2; c < n; ++c) {
            cs.push_back({c, 0, dbm::boundLE(50)});
        }
        dbm_constrain_n(d.data(), n, cs.data(), cs.size());
        fed_t member(zone_t(d.data(), n));
        f.moveAppendAfter(member);
    }
    return f;
}

struct PoolWatch
{
    uint32_t n;
    size_t chunks = dbm_fed_data_pool_get().chunkCount() + dbm_fed_node_pool_get().chunkCount();
    size_t freeBlocks;

    explicit PoolWatch(uint32_t dim) : n(dim), freeBlocks(dbm_pool_get().freeListLength(dim)) {}

    void report(benchmark::State& state) const
    {
        state.counters["fed_chunks_added"] =
            static_cast<double>(dbm_fed_data_pool_get().chunkCount() + dbm_fed_node_pool_get().chunkCount() - chunks);
        state.counters["free_blocks_delta"] =
            static_cast<double>(dbm_pool_get().freeListLength(n)) - static_cast<double>(freeBlocks);
    }
};

// One warm-up run outside the timing, so that the pools hold what an iteration needs.
template <class Make, class Op>
void run(benchmark::State& state, Make&& make, Op&& op)
{
    const auto k = static_cast<uint32_t>(state.range(0));
    const auto n = static_cast<uint32_t>(state.range(1));
    std::mt19937 random(23 + k * 100 + n);
    const fed_t a = make(k, n, random);
    const fed_t b = randomFed(2, n, random);
    uint64_t size = op(a, b);
    PoolWatch watch(n);
    for (auto _ : state) {
        size = op(a, b);
        benchmark::DoNotOptimize(size);
    }
    watch.report(state);
    state.counters["members_after"] = static_cast<double>(size);
}

void fedSubtractFed(benchmark::State& state)
{
    run(state, randomFed, [](const fed_t& a, const fed_t& b) {
        fed_t f = a;
        f.subtractFed(b);
        return f.size();
    });
}

void fedMergeBoxRow(benchmark::State& state)
{
    run(
        state, [](uint32_t k, uint32_t n, std::mt19937&) { return boxRow(k, n); },
        [](const fed_t& a, const fed_t&) {
            fed_t f = a;
            f.makeUnique()->reduce(f.getDimension());
            return f.size();
        });
}

void fedMergeRandom(benchmark::State& state)
{
    run(state, randomFed, [](const fed_t& a, const fed_t&) {
        fed_t f = a;
        f.makeUnique()->reduce(f.getDimension());
        return f.size();
    });
}

void fedIntersectFed(benchmark::State& state)
{
    run(state, randomFed, [](const fed_t& a, const fed_t& b) {
        fed_t f = a;
        f.intersectFed(b);
        return f.size();
    });
}

void shapes(benchmark::internal::Benchmark* b)
{
    for (const int64_t n : {3, 6, 10}) {
        for (const int64_t k : {2, 4, 8}) {
            b->Args({k, n});
        }
    }
    b->ArgNames({"k", "n"});
}

BENCHMARK(fedSubtractFed)->Apply(shapes);
BENCHMARK(fedMergeBoxRow)->Apply(shapes);
BENCHMARK(fedMergeRandom)->Apply(shapes);
BENCHMARK(fedIntersectFed)->Apply(shapes);

}  // namespace
}  // namespace zones_fed_exact
