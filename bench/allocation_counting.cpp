// The counting replacement of the global operator new for the benchmarks that report heap
// allocations.
#include "allocation_counting.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<uint64_t> allocations{0};
std::atomic<uint64_t> bytes{0};

void* counted(void* p)
{
    if (p != nullptr) {
        allocations.fetch_add(1, std::memory_order_relaxed);
        bytes.fetch_add(malloc_usable_size(p), std::memory_order_relaxed);
    }
    return p;
}

void release(void* p)
{
    if (p != nullptr) {
        bytes.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
        std::free(p);
    }
}
}  // namespace

uint64_t allocationCount()
{
    return allocations.load(std::memory_order_relaxed);
}

uint64_t liveBytes()
{
    return bytes.load(std::memory_order_relaxed);
}

void* operator new(size_t size)
{
    if (void* p = counted(std::malloc(size == 0 ? 1 : size))) {
        return p;
    }
    throw std::bad_alloc();
}

// The standard library's temporary buffers (stable_sort) come from the nothrow form and go
// back through the plain delete below: both forms must take their memory from the same place.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return counted(std::malloc(size == 0 ? 1 : size));
}

// The replacement operator new above takes its memory from malloc, so free is the match;
// the compiler cannot see that once it has inlined both.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept
{
    release(p);
}

void operator delete(void* p, size_t) noexcept
{
    release(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    release(p);
}
#pragma GCC diagnostic pop
