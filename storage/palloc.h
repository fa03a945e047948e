// palloc: a pool of fixed-size nodes behind a standard-conforming allocator, for the node
// containers of the state stores (the discrete storage's key maps). Single objects of
// exactly the node size are carved from chunks and recycled through a free list whose
// links sit in the first word of a free node; every other request (bucket arrays, odd
// sizes) goes to the general heap. Chunks go back to the heap only when the last holder
// of the shared state lets it go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace palloc {

// Nodes per chunk of the key maps' pools (1,048,584 bytes of 24-byte nodes).
constexpr uint64_t mapChunkNodes = 43691;

class state_t
{
public:
    std::vector<std::unique_ptr<char[]>> chunks;
    void* freeHead = nullptr;
    // Bytes handed out from chunks so far.
    uint64_t offset = 0;
    uint16_t nodeSize;
    uint64_t chunkSize;

    // nodeSize must be a multiple of 8 (the free-list link is a pointer).
    state_t(uint16_t nodeSize, uint64_t nodesPerChunk);
    state_t(const state_t&) = delete;
    state_t& operator=(const state_t&) = delete;

    // count objects of objectSize bytes; throws std::bad_alloc.
    void* allocate(size_t count, size_t objectSize)
    {
        if (count != 1 || objectSize != nodeSize) {
            return allocateOnHeap(count, objectSize);
        }
        if (freeHead != nullptr) {
            void* node = freeHead;
            std::memcpy(&freeHead, node, sizeof(void*));
            return node;
        }
        if (offset % chunkSize == 0) {
            addChunk();
        }
        void* node = chunks[offset / chunkSize].get() + offset % chunkSize;
        offset += nodeSize;
        return node;
    }

    // Takes back what allocate handed out for the same count and size.
    void deallocate(void* p, size_t count, size_t objectSize) noexcept
    {
        if (count != 1 || objectSize != nodeSize) {
            ::operator delete(p);
            return;
        }
        std::memcpy(p, &freeHead, sizeof(void*));
        freeHead = p;
    }

private:
    static void* allocateOnHeap(size_t count, size_t objectSize);
    void addChunk();
};

// The standard allocator face of a shared state_t; copies and rebinds share the state.
// Types aligned beyond 8 bytes never use the pool.
template <typename T>
class allocator
{
public:
    using value_type = T;

    explicit allocator(std::shared_ptr<state_t> state) noexcept : state(std::move(state)) {}
    template <typename U>
    allocator(const allocator<U>& other) noexcept : state(other.state)
    {
    }

    T* allocate(size_t count)
    {
        if constexpr (alignof(T) <= 8) {
            return static_cast<T*>(state->allocate(count, sizeof(T)));
        } else {
            return std::allocator<T>().allocate(count);
        }
    }

    void deallocate(T* p, size_t count) noexcept
    {
        if constexpr (alignof(T) <= 8) {
            state->deallocate(p, count, sizeof(T));
        } else {
            std::allocator<T>().deallocate(p, count);
        }
    }

    template <typename U>
    bool operator==(const allocator<U>& other) const noexcept
    {
        return state == other.state;
    }

    std::shared_ptr<state_t> state;
};

}  // namespace palloc
