// Pooled data allocator; see data_allocator.h.
#include "base/data_allocator.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>

namespace base {

DataAllocator::DataAllocator()
    : freeLists(nullptr), listCount(0), pools(nullptr), next(nullptr), end(nullptr), dedicated(nullptr)
{
    freeLists = static_cast<FreeBlock**>(std::calloc(initialFreeLists, sizeof(FreeBlock*)));
    if (freeLists == nullptr) {
        throw std::bad_alloc();
    }
    listCount = initialFreeLists;
    try {
        linkPool(newPool());
    } catch (...) {
        std::free(freeLists);
        throw;
    }
}

DataAllocator::~DataAllocator()
{
    while (pools != nullptr) {
        PoolHeader* older = pools->older;
        ::operator delete(pools);
        pools = older;
    }
    while (dedicated != nullptr) {
        DedicatedHeader* following = dedicated->next;
        ::operator delete(dedicated);
        dedicated = following;
    }
    std::free(freeLists);
}

size_t DataAllocator::poolCount() const
{
    size_t count = 0;
    for (const PoolHeader* pool = pools; pool != nullptr; pool = pool->older) {
        ++count;
    }
    return count;
}

size_t DataAllocator::dedicatedPoolCount() const
{
    size_t count = 0;
    for (const DedicatedHeader* d = dedicated; d != nullptr; d = d->next) {
        ++count;
    }
    return count;
}

DataAllocator::PoolHeader* DataAllocator::newPool()
{
    static_assert(sizeof(PoolHeader) == sizeof(uint64_t));
    // Taken through operator new, as the rest of the checker's memory is, so that what limits
    // or counts the process's heap sees the pools too.
    void* memory = ::operator new(sizeof(PoolHeader) + poolWords * sizeof(uint64_t), std::nothrow);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return static_cast<PoolHeader*>(memory);
}

void DataAllocator::linkPool(PoolHeader* pool) noexcept
{
    pool->older = pools;
    pools = pool;
    next = reinterpret_cast<uint64_t*>(pool + 1);
    end = next + poolWords;
}

// Neither the free list nor the newest pool can serve w words.
uint64_t* DataAllocator::allocateSlow(size_t w)
{
    if (w > poolWords) {
        return reinterpret_cast<uint64_t*>(allocateDedicated(w));
    }
    PoolHeader* pool = newPool();  // first, so that a failure changes nothing
    const size_t tail = static_cast<size_t>(end - next);
    if (tail > 0) {
        // The old pool's tail serves a later request of exactly its size.
        pushFree(next, tail);
    }
    linkPool(pool);
    uint64_t* block = next;
    next += w;
    return block;
}

// A block larger than a pool lives alone in memory of its own, behind a header that
// links it into the list of dedicated blocks so that it can be released in O(1).
uint32_t* DataAllocator::allocateDedicated(size_t w)
{
    static_assert(sizeof(DedicatedHeader) % sizeof(uint64_t) == 0);
    if (w > (SIZE_MAX - sizeof(DedicatedHeader)) / sizeof(uint64_t)) {
        throw std::bad_alloc();
    }
    void* memory = ::operator new(sizeof(DedicatedHeader) + w * sizeof(uint64_t), std::nothrow);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    DedicatedHeader* header = static_cast<DedicatedHeader*>(memory);
    header->prev = nullptr;
    header->next = dedicated;
    if (dedicated != nullptr) {
        dedicated->prev = header;
    }
    dedicated = header;
    return reinterpret_cast<uint32_t*>(header + 1);
}

void DataAllocator::deallocateDedicated(void* block) noexcept
{
    DedicatedHeader* header = static_cast<DedicatedHeader*>(block) - 1;
    if (header->prev != nullptr) {
        header->prev->next = header->next;
    } else {
        assert(dedicated == header);
        dedicated = header->next;
    }
    if (header->next != nullptr) {
        header->next->prev = header->prev;
    }
    ::operator delete(header);
}

// When the free-list array cannot grow for lack of memory, the block is dropped: it
// stays unused until the allocator is destroyed, which is safe.
void DataAllocator::pushFree(uint64_t* block, size_t w) noexcept
{
    assert(w > 0 && w <= poolWords);
    if (w >= listCount && !growFreeLists(w)) {
        return;
    }
    FreeBlock* free = reinterpret_cast<FreeBlock*>(block);
    free->next = freeLists[w];
    freeLists[w] = free;
}

// Replaces the free-list array by one of w + 8 entries; false when out of memory.
bool DataAllocator::growFreeLists(size_t w) noexcept
{
    const size_t count = w + 8;
    FreeBlock** lists = static_cast<FreeBlock**>(std::calloc(count, sizeof(FreeBlock*)));
    if (lists == nullptr) {
        return false;
    }
    std::memcpy(lists, freeLists, listCount * sizeof(FreeBlock*));
    std::free(freeLists);
    freeLists = lists;
    listCount = count;
    return true;
}

}  // namespace base
