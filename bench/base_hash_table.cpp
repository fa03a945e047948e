// Insert and find in the intrusive HashTable (the intern tables' pattern: look up by
// walking a chain, insert on a miss) and in the PointerSet.
#include "base/hash_table.h"
#include "base/pointer_set.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

// The table links these nodes in place through the base class, so the vector that holds them must
// neither reallocate nor die while a table uses them.
struct Entry : base::HashTable::Node
{
    uint64_t key = 0;
};

std::vector<Entry> makeEntries(size_t count, uint32_t seed)
{
    std::mt19937_64 random(seed);
    std::vector<Entry> entries(count);
    for (Entry& e : entries) {
        e.key = random();
        // The product wraps modulo 2^64 and is shifted after the multiplication, so the hash is
        // its upper 32 bits: key 1 gives 0x9e3779b9, key 2 gives 0x3c6ef372.
        e.hash = static_cast<uint32_t>(e.key * 0x9e3779b97f4a7c15u >> 32);
    }
    return entries;
}

const Entry* find(const base::HashTable& table, uint32_t hash, uint64_t key)
{
    for (const base::HashTable::Node* n = table.bucket(table.bucketOf(hash)); n != nullptr; n = n->next) {
        // Different keys can share a 32-bit hash, so the key decides after the cheaper hash test.
        // The downcast holds because only Entry nodes are inserted here.
        if (n->hash == hash && static_cast<const Entry*>(n)->key == key) {
            return static_cast<const Entry*>(n);
        }
    }
    return nullptr;
}

// Inserting n nodes into a fresh default table, growth included.
void BM_HashTableInsert(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0));
    std::vector<Entry> entries = makeEntries(count, 1);
    for (auto _ : state) {
        // Built anew in each iteration over the same entries, so its construction and destruction
        // are timed too.
        base::HashTable table;
        for (Entry& e : entries) {
            table.insert(&e);
        }
        benchmark::DoNotOptimize(table.size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

// Looking up present keys (hits) and absent ones (misses) in a table of n nodes.
void BM_HashTableFind(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0));
    std::vector<Entry> entries = makeEntries(count, 2);
    // Another seed than the stored entries' draws other 64-bit keys, so a match is next to
    // impossible.
    const std::vector<Entry> absent = makeEntries(count, 3);
    base::HashTable table;
    for (Entry& e : entries) {
        table.insert(&e);
    }
    size_t i = 0;
    for (auto _ : state) {
        const Entry& hit = entries[i % count];
        const Entry& miss = absent[i % count];
        benchmark::DoNotOptimize(find(table, hit.hash, hit.key));
        benchmark::DoNotOptimize(find(table, miss.hash, miss.key));
        ++i;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 2));
}

// The set takes addresses, so the entries keep key 0 and are never hashed by makeEntries.
void BM_PointerSetInsertErase(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0));
    std::vector<Entry> objects(count);
    for (auto _ : state) {
        base::PointerSet set;
        for (const Entry& o : objects) {
            set.insert(&o);
        }
        for (const Entry& o : objects) {
            set.erase(&o);
        }
        benchmark::DoNotOptimize(set.size());
    }
    // One insert and one erase per object: 1024 objects make 2048 items an iteration.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count * 2));
}

BENCHMARK(BM_HashTableInsert)->Arg(1 << 10)->Arg(1 << 16);
BENCHMARK(BM_HashTableFind)->Arg(1 << 10)->Arg(1 << 16);
BENCHMARK(BM_PointerSetInsertErase)->Arg(1 << 10)->Arg(1 << 16);

}  // namespace
