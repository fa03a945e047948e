// Mapping large arrays on huge-page boundaries; see large_array.h.
#include "base/large_array.h"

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

// Large arrays are mapped in whole huge pages.
size_t mappedBytes(size_t bytes)
{
    return (bytes + hugePageBytes - 1) & ~(hugePageBytes - 1);
}

}  // namespace

void* allocateLarge(size_t bytes)
{
#ifdef __linux__
    if (bytes >= hugePageBytes) {
        return mapAligned(mappedBytes(bytes));  // anonymous mappings are zero-filled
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
    if (bytes >= hugePageBytes) {
        munmap(memory, mappedBytes(bytes));
        return;
    }
#endif
    void* raw = nullptr;
    std::memcpy(&raw, static_cast<char*>(memory) - sizeof(void*), sizeof(void*));
    std::free(raw);
}

}  // namespace base
