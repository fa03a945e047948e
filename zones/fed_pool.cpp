// The pools of federation bodies and member nodes, and their exit handling.
#include "zones/fed_pool.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

#include "zones/fed.h"
#include "zones/zone_pool.h"

namespace {

// Federation bodies and member nodes come from two process-wide free-list pools, set up on first
// use or during static initialisation, whichever comes first. Chunks grow on demand in addChunk,
// and trim returns wholly free ones while the program runs. At exit destroy closes a pool and
// frees its chunks at once if nothing is in use; otherwise the give() that brings inUse to 0 does
// it. Chunks and free elements are both chained through their first word, so a chunk's elements
// must leave the free list before its memory is released.
constexpr uint64_t kBodiesPerChunk = 200;
constexpr uint64_t kNodesPerChunk = 600;

// Pools are never destroyed by the runtime: exit handling closes them, and federations
// released later still find a valid pool.
union PoolStorage
{
    // As a union member the pool is not destroyed implicitly, and the empty destructor leaves it
    // intact.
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
    // Handlers run in reverse order of registration: bodies close first, then nodes, then the zone
    // pool.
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

size_t dbm_pools_trim() noexcept
{
    size_t bytes = dbm_fed_data_pool_get().trim() + dbm_fed_node_pool_get().trim();
    dbm::zone_pool& zones = dbm_pool_get();
    // The list index is the dimension that gives the size of its blocks.
    for (size_t n = 0; n < zones.freeLists.size(); ++n) {
        dbm::zone_data_t*& head = zones.freeLists[n];
        while (head != nullptr) {
            dbm::zone_data_t* block = head;
            head = block->next;
            bytes += dbm::zone_data_t::bytesFor(static_cast<uint32_t>(n));
            ::operator delete(block);
        }
    }
    return bytes;
}

size_t dbm_fed_pools_idle_bytes()
{
    // Counts free elements of partly used chunks too, which a trim keeps, but not the zone pool's
    // blocks.
    return dbm_fed_data_pool_get().idleBytes() + dbm_fed_node_pool_get().idleBytes();
}

namespace dbm {

size_t chunk_pool::trim() noexcept
{
    if (closed || freeList == nullptr) {
        return 0;
    }
    const size_t chunkBytes = sizeof(void*) + perChunk * elementBytes;
    std::vector<char*> starts;
    std::vector<uint64_t> freeIn;
    try {
        // Reserving here means the later push_back calls cannot allocate, so nothing throws out of
        // this noexcept function.
        starts.reserve(chunkTotal);
        freeIn.assign(chunkTotal, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    for (void* c = chunks; c != nullptr; c = *static_cast<void**>(c)) {
        starts.push_back(static_cast<char*>(c));
    }
    std::sort(starts.begin(), starts.end());
    // The chunk an element lies in: the last one starting below it.
    const auto chunkOf = [&](const void* e) {
        // Elements start after the link word, so strictly above their chunk's start. With starts
        // 1000 and 9000, element 1008 gives position 1, hence chunk 0.
        const auto after = std::upper_bound(starts.begin(), starts.end(), static_cast<const char*>(e), std::less<>());
        return static_cast<size_t>(after - starts.begin()) - 1;
    };
    for (void* e = freeList; e != nullptr; e = *static_cast<void**>(e)) {
        ++freeIn[chunkOf(e)];
    }
    // Unlink the free elements of wholly free chunks, keeping the order of the rest.
    void** link = &freeList;
    while (*link != nullptr) {
        void* e = *link;
        // After an unlink the link stays put, since the element that moved up may have to go too.
        if (freeIn[chunkOf(e)] == perChunk) {
            *link = *static_cast<void**>(e);
        } else {
            link = static_cast<void**>(e);
        }
    }
    size_t bytes = 0;
    void** chain = &chunks;
    while (*chain != nullptr) {
        void* c = *chain;
        // The chunk chain is in allocation order but the counts follow sorted addresses, so the
        // index is looked up.
        const size_t k =
            static_cast<size_t>(std::lower_bound(starts.begin(), starts.end(), static_cast<char*>(c)) - starts.begin());
        if (freeIn[k] == perChunk) {
            *chain = *static_cast<void**>(c);
            ::operator delete(c);
            --chunkTotal;
            bytes += chunkBytes;
        } else {
            chain = static_cast<void**>(c);
        }
    }
    return bytes;
}

void* chunk_pool::addChunk()
{
    static_assert(alignof(fed_data_t) <= alignof(void*) && alignof(fed_node_t) <= alignof(void*));
    auto* chunk = static_cast<char*>(::operator new(sizeof(void*) + perChunk * elementBytes));
    *reinterpret_cast<void**>(chunk) = chunks;
    chunks = chunk;
    ++chunkTotal;
    char* first = chunk + sizeof(void*);
    // Chain the elements after the first in address order, ending in the old free list
    // (empty whenever a chunk is added).
    void* following = freeList;
    // With perChunk 200, k runs from 199 down to 1; element 0 is left out for the caller.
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
    // Stays set for good, so a later give() can still trigger the freeing.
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
    // Cleared heads make a repeated destroy harmless.
    chunks = nullptr;
    freeList = nullptr;
    chunkTotal = 0;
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
    // Walks the whole list; the result equals chunkTotal * perChunk - inUse.
    for (void* e = freeList; e != nullptr; e = *static_cast<void**>(e)) {
        ++count;
    }
    return count;
}

}  // namespace dbm
