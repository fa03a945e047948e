// pdalloc: a pool of small objects of 8 to 263 bytes carved from 2^20-byte blocks, with
// one free list per object size (a free object's first bytes link to the next free one of
// its size). Objects never cross a block boundary: when the current block's tail is too
// short it goes on the free list of its own size and a new block starts. Nothing returns
// to the heap before the last holder of the shared state lets it go.
//
// The cursor keeps the current block's index above its low 20 bits and the offset of the
// next free byte in them. Objects lie at any byte offset, so links are copied, not loaded.
//
// The first heapBlocks blocks come from the heap, so a pool of a megabyte or two touches
// only the pages it uses; the later ones come two at a time from one mapping advised to be
// backed by a huge page (see base/large_array.h). A pool that grows past them mostly grows
// by millions of nodes, read and first written at random: with small pages nearly every
// such access also misses the address translation cache, and the first write into a new
// node waited on that for most of an insert (a tenth of a train-gate search). A huge page
// holds up to 2 MB more than the pool uses. Pages of a block are made present a stretch
// (readyBytes) at a time just before the cursor reaches them, in one call each rather than a
// fault per page (see base/populate.h).
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace pdalloc {

constexpr uint64_t blockBits = 20;
constexpr uint64_t blockSize = uint64_t{1} << blockBits;
constexpr size_t heapBlocks = 2;
// Bytes of the mapping that serves two blocks: the huge page size of base/large_array.h.
constexpr uint64_t pairBytes = 2 * blockSize;
// The stretch of a block made present at once: a pool that holds little stays small.
constexpr uint64_t readyBytes = uint64_t{1} << 16;
constexpr size_t minSize = 8;
constexpr size_t maxSize = 263;

// Blocks start on a cache line: an object whose size is a multiple of the line (a store
// node with its list's payload) then takes whole lines, and one load or prefetch of its
// first line brings all of it.
constexpr size_t blockAlignment = 64;

// How a block goes back: the heap's block alone, or the mapping of a pair (the pair's first
// block; its second gives back nothing).
struct BlockDelete
{
    enum Kind : uint8_t { heap, pairMapping, pairSecond };
    Kind kind = heap;
    void operator()(char* block) const noexcept;
};

class state_t
{
public:
    std::vector<std::unique_ptr<char[], BlockDelete>> blocks;
    // Entry s - minSize: first free object of size s, or null.
    void* freeHeads[maxSize - minSize + 1] = {};
    uint64_t cursor = 0;
    // Offset in the current block up to which its pages are present.
    uint64_t ready = 0;

    state_t() = default;
    state_t(const state_t&) = delete;
    state_t& operator=(const state_t&) = delete;

    // An object of s bytes, minSize <= s <= maxSize, uninitialised; throws std::bad_alloc.
    void* allocate(size_t s)
    {
        assert(s >= minSize && s <= maxSize);
        void*& head = freeHeads[s - minSize];
        if (head != nullptr) {
            void* p = head;
            std::memcpy(&head, p, sizeof(void*));
            return p;
        }
        const uint64_t offset = cursor & (blockSize - 1);
        if (offset == 0 || offset > ready - s) {
            return allocateAtEdge(s);
        }
        char* p = blocks.back().get() + offset;
        cursor += s;
        return p;
    }

    // Takes back an object of s bytes from this pool.
    void free(void* p, size_t s) noexcept
    {
        assert(s >= minSize && s <= maxSize);
        void*& head = freeHeads[s - minSize];
        std::memcpy(p, &head, sizeof(void*));
        head = p;
    }

private:
    // Past the present pages or the block: makes more pages present, or starts a block.
    void* allocateAtEdge(size_t s);
};

}  // namespace pdalloc
