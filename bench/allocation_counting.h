// Counts heap allocations in a benchmark executable: replaces the global operator new and
// delete with malloc and free plus a counter. Include it from exactly one source file of
// an executable; benchmarks report allocationCount() differences per operation.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace bench_allocations {
inline std::atomic<uint64_t> count{0};
}

inline uint64_t allocationCount()
{
    return bench_allocations::count.load();
}

void* operator new(size_t size)
{
    bench_allocations::count.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

// The replacement operator new above takes its memory from malloc, so free is the match;
// the compiler cannot see that once it has inlined both.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop
