// dbm::chunk_pool, the process-wide pools of federation bodies and member nodes
// (zones/fed.h), and their exit handling.
//
// A pool hands out fixed-size elements from chunks taken from the global allocator: a chunk
// is a link word (chaining the pool's chunks) followed by perChunk elements. Free elements
// are chained through their first word; the last element given back is the next one handed
// out. Chunks go back to the system only when trimmed (a chunk all of whose elements are
// free) or at exit.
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
    // Frees every chunk whose elements are all free; the other free elements keep their
    // order. Returns the bytes given back. Does nothing (0) when it finds no memory for its
    // count of the chunks.
    size_t trim() noexcept;
    // Bytes of the elements free in the chunks, counted without a walk.
    size_t idleBytes() const { return (chunkTotal * perChunk - inUse) * elementBytes; }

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
    size_t chunkTotal = 0;
    bool closed = false;
};

}  // namespace dbm

// The pools of federation bodies (200 per chunk) and member nodes (600 per chunk). They
// exist from static initialisation on; the first use also sets up the zone pool, so that
// the exit handlers run before the zone pool's.
dbm::chunk_pool& dbm_fed_data_pool_get();
dbm::chunk_pool& dbm_fed_node_pool_get();

// Gives the zone library's idle memory back to the system allocator: the DBM blocks waiting
// on the zone pool's free lists and the chunks of both federation pools that hold no
// federation. A search or a trace of many states fills the pools when its states go, and
// they would otherwise keep that memory for the rest of the process. Returns the bytes given
// back.
size_t dbm_pools_trim() noexcept;
// Bytes free in the chunks of the federation pools: one body and one node per state a search
// or a trace let go, so a measure of what a trim would give back (without a walk).
size_t dbm_fed_pools_idle_bytes();

// The exit handlers (registered at set-up).
void dbm_fed_data_pool_destroy();
void dbm_fed_node_pool_destroy();
