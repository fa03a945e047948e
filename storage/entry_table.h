// EntryTable: the part of the discrete storage that does not depend on the encoding:
// entries in chunks that never move, handles, the two key maps with their chains, the
// free list and the buffer pool.
//
// Chunks double in size, from 256 entries, so a small model writes little: handle h is entry
// h + 255 - 2^c of chunk c = floor(log2(h + 255)) - 8. Handles are handed out 1, 2, 3, ...
// and released ones are reused last released first. Entry buffers of 9 to
// 263 bytes come from and go back to a size-class pool; longer ones from the heap.
//
// The epoch names the table's entries of the variables map as they stand: it is drawn anew,
// from one counter of the process, whenever such an entry is freed and when the table is
// cleared. A handle read at some epoch still names the same vector while the epoch is the
// same, whatever table a state's mark came from.
#pragma once

#include "base/large_array.h"
#include "storage/blob.h"
#include "storage/discrete_storage.h"
#include "storage/pdalloc.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

namespace storage {

struct Entry
{
    blob_t blob;
    // Next entry of the same key, or next free entry while on the free list; 0 ends both.
    uint64_t next = 0;
    uint32_t key = 0;
    uint32_t refCount = 0;
};

class EntryTable
{
public:
    static constexpr unsigned firstChunkBits = 8;
    static constexpr uint64_t firstChunkEntries = uint64_t{1} << firstChunkBits;

    EntryTable();
    ~EntryTable();
    EntryTable(const EntryTable&) = delete;
    EntryTable& operator=(const EntryTable&) = delete;

    // Finds blob in key's chain of map; unless lookupOnly, retains the match or stores a
    // copy under a new handle.
    StoreResult store(const blob_t& blob, uint32_t key, bool lookupOnly, KeyMap& map);
    // One more reference to the live entry handle.
    void retain(uint64_t handle)
    {
        ++entry(handle).refCount;
        ++references;
    }
    // Drops a reference (handle 0: nothing); clears the table when both maps end up empty.
    void release(uint64_t handle, KeyMap& map);
    void clear();
    // The references the live entries hold, in all.
    uint64_t referenceCount() const { return references; }

    // handle must be live.
    Entry& entry(uint64_t handle)
    {
        const uint64_t position = handle - 1 + firstChunkEntries;
        const unsigned top = static_cast<unsigned>(std::bit_width(position)) - 1;
        return chunks[top - firstChunkBits][position - (uint64_t{1} << top)];
    }

    // Never 0.
    uint64_t epoch() const { return currentEpoch; }
    // Where the epoch is kept: it changes there for as long as the table lives.
    const uint64_t* epochPlace() const { return &currentEpoch; }

    KeyMap locations;
    KeyMap variables;

private:
    void renewEpoch();

    uint64_t takeHandle();
    void dropBuffer(Entry& entry);

    std::vector<base::LargeArray<Entry>> chunks;
    uint64_t counter = 0;
    uint64_t freeHead = 0;
    uint64_t currentEpoch = 0;
    uint64_t references = 0;
    std::shared_ptr<pdalloc::state_t> buffers;
};

}  // namespace storage
