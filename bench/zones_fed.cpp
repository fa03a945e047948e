// Federation set and time operations on federations of k members of dimension n (k x n as
// the arguments): union with inclusion reduction, adding a zone, subtracting a DBM from
// every member that meets it, delay and constrain on a shared federation (copy on write),
// and the member-wise relation.
//
// Every iteration starts from a handle sharing a prepared federation and releases what it
// made, so bodies, nodes and blocks come back to their pools. The counters show that the
// pools stop growing once warm: chunks added to the federation pools, and blocks taken
// from the system instead of the block pool's free lists, during the timed loop.
#include <benchmark/benchmark.h>

#include "bench/zone_generators.h"

#include <algorithm>
#include <random>
#include <vector>

#include "zones/dbm.h"
#include "zones/fed.h"
#include "zones/fed_pool.h"
#include "zones/mingraph.h"
#include "zones/zone_pool.h"

namespace {

using dbm::fed_t;
using dbm::raw_bound_t;
using dbm::zone_t;

using bench::randomFed;

size_t freeBlocks(uint32_t n)
{
    return dbm_pool_get().freeListLength(n);
}

// Pool growth over the timed loop: federation chunks added, and blocks of dimension n added
// to the free list (each one was taken from the system during the loop and given back).
struct PoolWatch
{
    uint32_t n;
    size_t bodyChunks = dbm_fed_data_pool_get().chunkCount();
    size_t nodeChunks = dbm_fed_node_pool_get().chunkCount();
    size_t blocks;

    explicit PoolWatch(uint32_t dim) : n(dim), blocks(freeBlocks(dim)) {}

    void report(benchmark::State& state) const
    {
        state.counters["fed_chunks_added"] = static_cast<double>(dbm_fed_data_pool_get().chunkCount() - bodyChunks +
                                                                 dbm_fed_node_pool_get().chunkCount() - nodeChunks);
        const size_t now = freeBlocks(n);
        state.counters["free_blocks_delta"] = static_cast<double>(now) - static_cast<double>(blocks);
    }
};

// One warm-up run of op outside the timing, so that the pools hold what an iteration needs.
template <class Op>
void runFed(benchmark::State& state, Op&& op)
{
    const auto k = static_cast<uint32_t>(state.range(0));
    const auto n = static_cast<uint32_t>(state.range(1));
    std::mt19937 random(17 + k * 100 + n);
    const fed_t a = randomFed(k, n, random);
    const fed_t b = randomFed(k, n, random);
    op(a, b);
    PoolWatch watch(n);
    for (auto _ : state) {
        op(a, b);
    }
    watch.report(state);
    state.counters["members"] = static_cast<double>(a.size());
}

void fedMoveUnion(benchmark::State& state)
{
    runFed(state, [](const fed_t& a, const fed_t& b) {
        fed_t f = a;
        fed_t g = b;
        f.moveUnion(g);
        benchmark::DoNotOptimize(f.size());
    });
}

void fedAddZone(benchmark::State& state)
{
    runFed(state, [](const fed_t& a, const fed_t& b) {
        fed_t f = a;
        for (const zone_t& z : b) {
            f.addZone(z);
        }
        benchmark::DoNotOptimize(f.size());
    });
}

// Every member of a minus the first member of b, along its minimal graph.
void fedSubtractFromNodes(benchmark::State& state)
{
    const auto n = static_cast<uint32_t>(state.range(1));
    std::vector<uint32_t> graph(dbm::graphWords(n));
    runFed(state, [&](const fed_t& a, const fed_t& b) {
        const raw_bound_t* c = b.begin()->getRaws();
        const size_t count = dbm_minimal_graph(c, n, graph.data());
        fed_t f = a;
        dbm::fed_data_t* data = f.makeUnique();
        dbm::fed_data_t result{0, nullptr, 0, n};
        for (dbm::fed_node_t* node = data->head; node != nullptr;) {
            dbm::fed_node_t* following = node->next;
            dbm::fed_data_t pieces{0, nullptr, 0, n};
            if (count > 0 && dbm_have_intersection(node->zone.getRaws(), c, n)) {
                pieces.size = fed_t::subtractFromNode(node, c, n, graph.data(), count, pieces.head);
            } else {
                node->next = nullptr;
                pieces = {1, node, 0, n};
            }
            result.appendAfter(pieces);
            node = following;
        }
        data->head = result.head;
        data->size = result.size;
        benchmark::DoNotOptimize(f.size());
    });
}

void fedDelay(benchmark::State& state)
{
    runFed(state, [](const fed_t& a, const fed_t&) {
        fed_t f = a;
        f.delay();
        benchmark::DoNotOptimize(f.size());
    });
}

// Constrain by the upper bound of x_1 at half the largest one among the members.
void fedConstrain(benchmark::State& state)
{
    runFed(state, [](const fed_t& a, const fed_t&) {
        const raw_bound_t half = dbm::boundLE(dbm::constantOf(std::min(a.maxUpperRaw(1), dbm::boundLE(400))) / 2);
        fed_t f = a;
        f.constrain(1, 0, half);
        benchmark::DoNotOptimize(f.size());
    });
}

void fedRelation(benchmark::State& state)
{
    runFed(state, [](const fed_t& a, const fed_t& b) { benchmark::DoNotOptimize(a.relation(b)); });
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

BENCHMARK(fedMoveUnion)->Apply(shapes);
BENCHMARK(fedAddZone)->Apply(shapes);
BENCHMARK(fedSubtractFromNodes)->Apply(shapes);
BENCHMARK(fedDelay)->Apply(shapes);
BENCHMARK(fedConstrain)->Apply(shapes);
BENCHMARK(fedRelation)->Apply(shapes);

}  // namespace
