// Mapping large arrays on huge-page boundaries, middle ones with their pages present (see
// populate.h); see large_array.h.
#include "base/large_array.h"

#include "base/populate.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace base {

namespace {

#ifdef __linux__
// Maps bytes + hugePageBytes and keeps the aligned part: a huge page needs an aligned
// address. The trimmed ends go back at once.
void* mapAligned(size_t bytes)
{
    const size_t mapped = bytes + hugePageBytes;
    void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + hugePageBytes - 1) & ~(uintptr_t{hugePageBytes} - 1);
    if (aligned > start) {
        munmap(raw, aligned - start);
    }
    const uintptr_t end = start + mapped;
    if (end > aligned + bytes) {
        munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
    }
    // Only advice: without huge pages the mapping works as it is.
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}
#endif

constexpr uintptr_t pageBytes = 4096;

// Large arrays are mapped in whole huge pages, middle ones in whole pages.
size_t mappedBytes(size_t bytes)
{
    const size_t unit = bytes >= hugePageBytes ? hugePageBytes : pageBytes;
    return (bytes + unit - 1) & ~(unit - 1);
}

}  // namespace

void populate(void* memory, size_t bytes) noexcept
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    // The whole pages that hold the range: the pages are mapped and writable, and being made
    // present changes nothing in them.
    const uintptr_t start = reinterpret_cast<uintptr_t>(memory) & ~(pageBytes - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(memory) + bytes + pageBytes - 1) & ~(pageBytes - 1);
    madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);  // a failure leaves the faults
#else
    (void)memory;
    (void)bytes;
#endif
}

void* allocateLarge(size_t bytes)
{
#ifdef __linux__
    // Anonymous mappings are zero-filled.
    if (bytes >= hugePageBytes) {
        return mapAligned(mappedBytes(bytes));
    }
    if (bytes >= populateBytes) {
        void* memory = mmap(nullptr, mappedBytes(bytes), PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (memory == MAP_FAILED) {
            throw std::bad_alloc();
        }
        return memory;
    }
#endif
    // A line more than asked for: the array starts on the first line boundary past the
    // heap's address, which the word before the array keeps for freeLarge.
    void* raw = std::calloc(1, bytes + lineBytes);
    if (raw == nullptr) {
        throw std::bad_alloc();
    }
    const uintptr_t start = (reinterpret_cast<uintptr_t>(raw) + lineBytes) & ~(uintptr_t{lineBytes} - 1);
    std::memcpy(reinterpret_cast<void*>(start - sizeof(void*)), &raw, sizeof(void*));
    return reinterpret_cast<void*>(start);
}

void freeLarge(void* memory, size_t bytes) noexcept
{
#ifdef __linux__
    if (bytes >= populateBytes) {
        munmap(memory, mappedBytes(bytes));
        return;
    }
#endif
    void* raw = nullptr;
    std::memcpy(&raw, static_cast<char*>(memory) - sizeof(void*), sizeof(void*));
    std::free(raw);
}

}  // namespace base
