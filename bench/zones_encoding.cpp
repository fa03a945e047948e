// The compact DBM encoding as the state stores use it, at 4, 8, 16 and 32 clocks: writing a
// zone (minimal form from the graph or from a cached graph, full copy), reading it back, and
// comparing a zone with a stored encoding (inclusion, exact relation, equality with a cached
// graph). Each run cycles through a pool of model-like zones; allocation goes through
// base::DataAllocator with the stores' five reserved words. The counters "words" and
// "matrix_words" give the average encoding size against the n * n words of the matrix.
#include <benchmark/benchmark.h>

#include "bench/zone_generators.h"

#include <random>
#include <vector>

#include "base/data_allocator.h"
#include "zones/clock_ops.h"
#include "zones/dbm.h"
#include "zones/mindbm.h"
#include "zones/mindbm_compare.h"
#include "zones/mingraph.h"

namespace {

using dbm::raw_bound_t;

constexpr size_t kReserved = 5;
constexpr size_t kPool = 1024;

using Matrix = std::vector<raw_bound_t>;

// Zones as exploration produces them: clocks in intervals with some differences bounded,
// constants up to a few hundred, a third of them delayed (no upper bounds).
Matrix randomZone(uint32_t n, std::mt19937& random)
{
    Matrix d = bench::randomClosedZone(n, random, 2 * n);
    if (random() % 3 == 0) {
        dbm_delay(d.data(), n);
    }
    return d;
}

struct Graph
{
    std::vector<uint32_t> bits;
    size_t count;
};

struct Pool
{
    uint32_t n;
    std::vector<Matrix> zones;
    std::vector<Graph> graphs;  // untrimmed, as the zone block caches them
    base::DataAllocator allocator;
    std::vector<uint32_t*> stored;  // minimal forms, 16-bit where they fit

    explicit Pool(uint32_t dimension) : n(dimension)
    {
        std::mt19937 random(n);
        for (size_t k = 0; k < kPool; ++k) {
            zones.push_back(randomZone(n, random));
            Graph g{std::vector<uint32_t>(dbm::graphWords(n)), 0};
            g.count = dbm_minimal_graph(zones.back().data(), n, g.bits.data());
            graphs.push_back(std::move(g));
            stored.push_back(dbm_min_write(zones.back().data(), n, true, true, kReserved, &allocator,
                                           &base::DataAllocator::allocateWords) +
                             kReserved);
        }
    }
    ~Pool()
    {
        for (uint32_t* encoding : stored) {
            allocator.deallocate(encoding - kReserved, kReserved + dbm_min_size(encoding));
        }
    }
};

void writeBench(benchmark::State& state, bool useGraph, bool cachedGraph)
{
    Pool pool(static_cast<uint32_t>(state.range(0)));
    const uint32_t n = pool.n;
    std::vector<uint32_t> graph(dbm::graphWords(n));
    size_t k = 0;
    size_t words = 0;
    size_t writes = 0;
    for (auto _ : state) {
        const raw_bound_t* zone = pool.zones[k].data();
        uint32_t* block;
        if (cachedGraph) {
            graph = pool.graphs[k].bits;
            block = dbm_min_write_graph(zone, n, graph.data(), pool.graphs[k].count, true, kReserved, &pool.allocator,
                                        &base::DataAllocator::allocateWords);
        } else {
            block =
                dbm_min_write(zone, n, useGraph, true, kReserved, &pool.allocator, &base::DataAllocator::allocateWords);
        }
        const size_t size = dbm_min_size(block + kReserved);
        words += size;
        ++writes;
        pool.allocator.deallocate(block, kReserved + size);
        k = (k + 1) % kPool;
    }
    state.counters["words"] = static_cast<double>(words) / static_cast<double>(writes);
    state.counters["matrix_words"] = static_cast<double>(n) * n;
}

void BM_WriteMinimal(benchmark::State& state)
{
    writeBench(state, true, false);
}
void BM_WriteCachedGraph(benchmark::State& state)
{
    writeBench(state, true, true);
}
void BM_WriteFull(benchmark::State& state)
{
    writeBench(state, false, false);
}

void BM_Read(benchmark::State& state)
{
    Pool pool(static_cast<uint32_t>(state.range(0)));
    Matrix out(size_t{pool.n} * pool.n);
    size_t k = 0;
    for (auto _ : state) {
        dbm_min_read(out.data(), pool.stored[k]);
        benchmark::DoNotOptimize(out.data());
        k = (k + 1) % kPool;
    }
}

// A zone against the encoding of the next zone of the pool: mostly unrelated, as most
// stored candidates are.
void BM_RelationInclusion(benchmark::State& state)
{
    Pool pool(static_cast<uint32_t>(state.range(0)));
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dbm_min_relation(pool.zones[k].data(), pool.n, pool.stored[(k + 1) % kPool], nullptr));
        k = (k + 1) % kPool;
    }
}

// A zone against its own encoding with a buffer: the minimal forms must decode to answer
// "equal", the expensive case.
void BM_RelationExactEqual(benchmark::State& state)
{
    Pool pool(static_cast<uint32_t>(state.range(0)));
    Matrix buffer(size_t{pool.n} * pool.n);
    size_t k = 0;
    for (auto _ : state) {
        buffer[0] = 0;
        benchmark::DoNotOptimize(dbm_min_relation(pool.zones[k].data(), pool.n, pool.stored[k], buffer.data()));
        k = (k + 1) % kPool;
    }
}

// Equality with a cached graph, as the stores look a zone up among its hash candidates.
void BM_EqualsCachedGraph(benchmark::State& state)
{
    Pool pool(static_cast<uint32_t>(state.range(0)));
    std::vector<uint32_t> graph(dbm::graphWords(pool.n));
    size_t k = 0;
    for (auto _ : state) {
        graph = pool.graphs[k].bits;
        size_t count = pool.graphs[k].count;
        benchmark::DoNotOptimize(
            dbm_min_equals_graph(pool.zones[k].data(), pool.n, graph.data(), &count, pool.stored[k]));
        k = (k + 1) % kPool;
    }
}

void dimensions(benchmark::internal::Benchmark* b)
{
    for (const int n : {4, 8, 16, 32}) {
        b->Arg(n);
    }
}

BENCHMARK(BM_WriteMinimal)->Apply(dimensions);
BENCHMARK(BM_WriteCachedGraph)->Apply(dimensions);
BENCHMARK(BM_WriteFull)->Apply(dimensions);
BENCHMARK(BM_Read)->Apply(dimensions);
BENCHMARK(BM_RelationInclusion)->Apply(dimensions);
BENCHMARK(BM_RelationExactEqual)->Apply(dimensions);
BENCHMARK(BM_EqualsCachedGraph)->Apply(dimensions);

}  // namespace
