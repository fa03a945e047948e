// The pools of federation bodies and member nodes, and their exit handling.
#include "zones/fed_pool.h"

#include <cstdlib>
#include <new>

#include "zones/fed.h"
#include "zones/zone_pool.h"

namespace {

constexpr uint64_t kBodiesPerChunk = 200;
constexpr uint64_t kNodesPerChunk = 600;

// Pools are never destroyed by the runtime: exit handling closes them, and federations
// released later still find a valid pool.
union PoolStorage
{
    dbm::chunk_pool pool;
    constexpr PoolStorage(size_t elementSize, size_t perChunk) : pool(elementSize, perChunk) {}
    ~PoolStorage() {}
};
constinit PoolStorage g_bodies(sizeof(dbm::fed_data_t), kBodiesPerChunk);
constinit PoolStorage g_nodes(sizeof(dbm::fed_node_t), kNodesPerChunk);
constinit bool g_setUp = false;

void setUpFedPools()
{
    g_setUp = true;
    // The zone pool registers its exit handlers first, so that ours run before them.
    dbm_pool_get();
    std::atexit(dbm_fed_node_pool_destroy);
    std::atexit(dbm_fed_data_pool_destroy);
}

[[maybe_unused]] const bool g_setUpAtStart = (dbm_fed_data_pool_get(), true);

}  // namespace

dbm::chunk_pool& dbm_fed_data_pool_get()
{
    if (!g_setUp) {
        setUpFedPools();
    }
    return g_bodies.pool;
}

dbm::chunk_pool& dbm_fed_node_pool_get()
{
    if (!g_setUp) {
        setUpFedPools();
    }
    return g_nodes.pool;
}

void dbm_fed_data_pool_destroy()
{
    g_bodies.pool.destroy();
}
void dbm_fed_node_pool_destroy()
{
    g_nodes.pool.destroy();
}

namespace dbm {

void* chunk_pool::addChunk()
{
    static_assert(alignof(fed_data_t) <= alignof(void*) && alignof(fed_node_t) <= alignof(void*));
    auto* chunk = static_cast<char*>(::operator new(sizeof(void*) + perChunk * elementBytes));
    *reinterpret_cast<void**>(chunk) = chunks;
    chunks = chunk;
    char* first = chunk + sizeof(void*);
    // Chain the elements after the first in address order, ending in the old free list
    // (empty whenever a chunk is added).
    void* following = freeList;
    for (uint64_t k = perChunk; k-- > 1;) {
        char* e = first + k * elementBytes;
        *reinterpret_cast<void**>(e) = following;
        following = e;
    }
    freeList = following;
    return first;
}

void chunk_pool::destroy()
{
    closed = true;
    if (inUse == 0) {
        freeChunks();
    }
}

void chunk_pool::freeChunks()
{
    void* chunk = chunks;
    while (chunk != nullptr) {
        void* following = *static_cast<void**>(chunk);
        ::operator delete(chunk);
        chunk = following;
    }
    chunks = nullptr;
    freeList = nullptr;
}

size_t chunk_pool::chunkCount() const
{
    size_t count = 0;
    for (void* c = chunks; c != nullptr; c = *static_cast<void**>(c)) {
        ++count;
    }
    return count;
}

size_t chunk_pool::freeCount() const
{
    size_t count = 0;
    for (void* e = freeList; e != nullptr; e = *static_cast<void**>(e)) {
        ++count;
    }
    return count;
}

}  // namespace dbm
