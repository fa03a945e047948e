// Pooled allocator of small blocks of 32-bit words for data that the state stores
// keep for a whole verification run (above all compact zone encodings).
//
// Sizes cross the interface in 32-bit words; inside, a request of n words takes
// w = ceil(n / 2) 64-bit words, so every block is 8-byte aligned. Blocks are carved
// from 32 MiB pools and recycled through one free list per size w; memory goes back
// to the system only when the allocator is destroyed. A request larger than a pool
// gets a dedicated pool of its own, released again when the block is deallocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace base {

class DataAllocator : public std::enable_shared_from_this<DataAllocator>
{
public:
    static constexpr size_t poolWords = 4194304;     // usable 64-bit words per pool (32 MiB)
    static constexpr size_t initialFreeLists = 145;  // sizes 0..144 need no growth

    DataAllocator();
    virtual ~DataAllocator();
    DataAllocator(const DataAllocator&) = delete;
    DataAllocator& operator=(const DataAllocator&) = delete;

    // A block of count 32-bit words, uninitialised; null for count 0. Throws
    // std::bad_alloc when the system has no memory for a new pool.
    uint32_t* allocate(size_t count);

    // Takes back a block this allocator handed out; count must be the count it was
    // allocated with. count 0 does nothing.
    void deallocate(void* block, size_t count) noexcept;

    // allocate/deallocate for code that is given an allocation function and an
    // opaque context; allocator must point to a DataAllocator.
    static uint32_t* allocateWords(size_t count, void* allocator);
    static void deallocateWords(void* block, size_t count, void* allocator) noexcept;

    // Introspection for tests and diagnostics.
    size_t freeListCount() const { return listCount; }
    size_t poolCount() const;           // ordinary pools, not dedicated ones
    size_t dedicatedPoolCount() const;  // live blocks larger than a pool
    bool freeListEmpty(size_t words64) const { return words64 >= listCount || freeLists[words64] == nullptr; }

private:
    struct FreeBlock
    {
        FreeBlock* next;
    };
    struct PoolHeader
    {
        PoolHeader* older;
    };
    struct DedicatedHeader
    {
        DedicatedHeader* next;
        DedicatedHeader* prev;
    };

    static size_t words64(size_t count) { return count / 2 + (count & 1); }

    uint64_t* allocateSlow(size_t w);
    uint32_t* allocateDedicated(size_t w);
    void deallocateDedicated(void* block) noexcept;
    void pushFree(uint64_t* block, size_t w) noexcept;
    bool growFreeLists(size_t w) noexcept;
    static PoolHeader* newPool();
    void linkPool(PoolHeader* pool) noexcept;

    FreeBlock** freeLists;  // entry w: free blocks of exactly w 64-bit words
    size_t listCount;
    PoolHeader* pools;  // newest pool; each links to the next older one
    uint64_t* next;     // first word of the newest pool not yet handed out
    uint64_t* end;      // one past the last word of the newest pool
    DedicatedHeader* dedicated;
};

inline uint32_t* DataAllocator::allocate(size_t count)
{
    if (count == 0) {
        return nullptr;
    }
    const size_t w = words64(count);
    if (w < listCount && freeLists[w] != nullptr) {
        FreeBlock* block = freeLists[w];
        freeLists[w] = block->next;
        return reinterpret_cast<uint32_t*>(block);
    }
    if (static_cast<size_t>(end - next) >= w) {
        uint64_t* block = next;
        next += w;
        return reinterpret_cast<uint32_t*>(block);
    }
    return reinterpret_cast<uint32_t*>(allocateSlow(w));
}

inline void DataAllocator::deallocate(void* block, size_t count) noexcept
{
    if (count == 0 || block == nullptr) {
        return;
    }
    const size_t w = words64(count);
    if (w > poolWords) {
        deallocateDedicated(block);
        return;
    }
    uint64_t* start = static_cast<uint64_t*>(block);
    if (start + w == next) {
        next = start;  // the most recent block of the newest pool: give it back to the pool
        return;
    }
    pushFree(start, w);
}

inline uint32_t* DataAllocator::allocateWords(size_t count, void* allocator)
{
    return static_cast<DataAllocator*>(allocator)->allocate(count);
}

inline void DataAllocator::deallocateWords(void* block, size_t count, void* allocator) noexcept
{
    static_cast<DataAllocator*>(allocator)->deallocate(block, count);
}

}  // namespace base
