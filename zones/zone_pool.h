// dbm::zone_pool, the process-wide pool of DBM blocks, and the set-up and exit handling of
// the zone library's process globals (the pool and the intern table, zones/intern_table.h).
//
// Set-up runs at static initialisation, or earlier on first use by another static
// initialiser: the intern table, then the pool with its shared unit zone, each registering
// an exit handler. Exit handling never frees memory that a live handle still uses: it frees
// the free lists and the bucket array, takes the blocks that are still held out of the
// table, and closes both. A block released after that (by a static object destroyed late)
// goes straight back to the system allocator, and interning does nothing any more.
#pragma once

#include <cstdint>
#include <vector>

#include "zones/zone.h"
#include "zones/zone_data.h"

namespace dbm {

class zone_pool
{
public:
    constexpr zone_pool() = default;

    // Head of the free list of dimension n (blocks linked through next); null when empty.
    zone_data_t* freeListHead(uint32_t n) const { return n < freeLists.size() ? freeLists[n] : nullptr; }
    // Blocks waiting on the free list of dimension n.
    size_t freeListLength(uint32_t n) const;
    bool isClosed() const { return closed; }

    // Exit handling: releases unit and every waiting block, closes the pool. Idempotent.
    void destroy();

    // Free-list heads indexed by dimension.
    std::vector<zone_data_t*> freeLists;
    // The shared unit zone (dimension 1, the single bound <= 0, interned); the empty form
    // once the pool is closed.
    zone_t unit;
    // After exit handling: released blocks go back to the system allocator.
    bool closed = false;
};

}  // namespace dbm

// The process-wide pool, set up on first use.
dbm::zone_pool& dbm_pool_get();
