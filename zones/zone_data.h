// One DBM block: the heap record behind every non-empty zone handle (zones/zone.h).
//
// A block of dimension n is one allocation of 8 + n * n + (n * n + 31) / 32 32-bit words:
// the 32-byte header below, then the n * n raw bounds of a closed, non-empty DBM (layout of
// zones/dbm.h), then the bit matrix of its cached minimal constraint graph (zones/mingraph.h).
// A block with refCount >= 2 is never written; its single holder may write it only after
// taking it out of the intern table and dropping the cached graph (zone_t::mutableRaws).
#pragma once

#include <cstddef>
#include <cstdint>

#include "zones/bound.h"

namespace dbm {

struct zone_data_t
{
    // Intern-table links, meaningful only while the block is interned: the next block of
    // the bucket chain, and the link that points to this block (the bucket slot or the
    // previous block's next). While the block lies on a free list of the pool, next links
    // the free list.
    zone_data_t* next;
    zone_data_t** back;
    // Bits 0-14: dimension; bits 15-30: bits 15-30 of the folded hash while interned;
    // bit 31: the block is in the intern table.
    uint32_t info;
    // Handles (and federation members) that hold the block.
    uint32_t refCount;
    // Constraints of the cached minimal graph; -1 while not computed.
    int64_t graphCount;

    static constexpr uint32_t kDimensionMask = 0x7fff;
    static constexpr uint32_t kHashMask = 0x7fff8000;
    static constexpr uint32_t kInterned = 0x80000000;

    // Bytes of a block of dimension n.
    static constexpr size_t bytesFor(uint32_t n)
    {
        const size_t entries = size_t{n} * n;
        return (8 + entries + (entries + 31) / 32) * sizeof(uint32_t);
    }

    // A fresh block from the pool: dimension n, held once, not interned, no cached graph.
    static zone_data_t* make(uint32_t n);

    uint32_t dimension() const { return info & kDimensionMask; }
    bool isInterned() const { return (info & kInterned) != 0; }

    raw_bound_t* bounds() { return reinterpret_cast<raw_bound_t*>(this + 1); }
    const raw_bound_t* bounds() const { return reinterpret_cast<const raw_bound_t*>(this + 1); }

    uint32_t* graphBits() { return reinterpret_cast<uint32_t*>(bounds() + size_t{dimension()} * dimension()); }

    // The minimal graph of the bounds (computed on first use, then cached); its number of
    // constraints goes to count. The block may be shared: the cache is not part of the zone.
    const uint32_t* minimalGraph(size_t& count);
};

static_assert(sizeof(zone_data_t) == 32, "the header takes 8 words");

}  // namespace dbm

// The pool of blocks (zones/zone_pool.cpp). Blocks never go back to the system while the
// program runs; released ones wait on a free list per dimension.

// A block of dimension n from its free list, or a new allocation; header uninitialised.
dbm::zone_data_t* dbm_block_alloc(uint32_t n);
// Puts a block that is not in the intern table on the free list of its dimension.
void dbm_block_recycle(dbm::zone_data_t* block);
// Releases a block whose refCount has reached 0: unlinks it from the intern table when it
// is interned, then recycles it.
void dbm_block_free(dbm::zone_data_t* block);
