// dbm::chunk_pool, the process-wide pools of federation bodies and member nodes
// (zones/fed.h), and their exit handling.
//
// A pool hands out fixed-size elements from chunks taken from the global allocator: a chunk
// is a link word (chaining the pool's chunks) followed by perChunk elements. Free elements
// are chained through their first word; the last element given back is the next one handed
// out. Chunks never go back to the system while the program runs.
//
// Exit handling (dbm_fed_data_pool_destroy, dbm_fed_node_pool_destroy) never frees a chunk
// whose elements a live federation still uses: it closes the pool and frees the chunks when
// no element is in use, else at the moment the last one is given back (a federation held
// by a static object destroyed late).
#pragma once

#include <cstddef>
#include <cstdint>

namespace dbm {

class chunk_pool
{
public:
    constexpr chunk_pool(size_t elementSize, size_t elementsPerChunk)
        : perChunk(elementsPerChunk), elementBytes(elementSize)
    {
    }
    chunk_pool(const chunk_pool&) = delete;
    chunk_pool& operator=(const chunk_pool&) = delete;

    // An element, uninitialised: the head of the free list, or the first of a new chunk.
    void* take()
    {
        void* e = freeList;
        if (e == nullptr) {
            e = addChunk();
        } else {
            freeList = *static_cast<void**>(e);
        }
        ++inUse;
        return e;
    }
    // Puts an element taken from this pool in front of the free list.
    void give(void* e)
    {
        *static_cast<void**>(e) = freeList;
        freeList = e;
        if (--inUse == 0 && closed) {
            freeChunks();
        }
    }

    // Allocates a chunk, chains its elements after the first in address order as the free
    // list, and returns the first (not on the list).
    void* addChunk();
    // Exit handling: closes the pool and frees its chunks once nothing is in use. Idempotent.
    void destroy();

    size_t chunkCount() const;
    size_t freeCount() const;
    size_t elementsInUse() const { return inUse; }
    bool isClosed() const { return closed; }

    // Elements per chunk.
    uint64_t perChunk;
    // Allocated chunks, linked through their first word.
    void* chunks = nullptr;
    // First free element.
    void* freeList = nullptr;

private:
    void freeChunks();

    size_t elementBytes;
    size_t inUse = 0;
    bool closed = false;
};

}  // namespace dbm

// The pools of federation bodies (200 per chunk) and member nodes (600 per chunk). They
// exist from static initialisation on; the first use also sets up the zone pool, so that
// the exit handlers run before the zone pool's.
dbm::chunk_pool& dbm_fed_data_pool_get();
dbm::chunk_pool& dbm_fed_node_pool_get();

// The exit handlers (registered at set-up).
void dbm_fed_data_pool_destroy();
void dbm_fed_node_pool_destroy();
