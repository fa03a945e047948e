// LargeArray<T>: a fixed-size, value-initialised array for the big tables of a search (hash
// buckets, key slots, entry chunks). An array of hugePageBytes or more gets a mapping of its
// own, aligned to hugePageBytes and advised to be backed by huge pages where the system
// offers them: such tables are read at random, and with small pages nearly every read also
// misses the address translation cache. An array of base::populateBytes or more
// (base/populate.h) gets a mapping of its own with every page present from the start;
// smaller arrays come from the heap, on a cache line. The memory is given back when the
// array goes.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace base {

inline constexpr size_t hugePageBytes = size_t{1} << 21;

// Arrays start on a cache line (lineBytes), so that elements of 16, 32 or 64 bytes never
// straddle two lines.
inline constexpr size_t lineBytes = 64;

// Zero-filled memory for bytes (> 0), aligned to at least lineBytes; throws std::bad_alloc.
void* allocateLarge(size_t bytes);
// Gives back what allocateLarge(bytes) returned.
void freeLarge(void* memory, size_t bytes) noexcept;

template <typename T>
class LargeArray
{
    static_assert(alignof(T) <= lineBytes, "allocateLarge aligns to a line");

public:
    LargeArray() = default;
    // n value-initialised elements (none when n is 0).
    explicit LargeArray(size_t n) : count(n)
    {
        if (n == 0) {
            return;
        }
        items = static_cast<T*>(allocateLarge(n * sizeof(T)));
        if constexpr (!std::is_trivially_default_constructible_v<T>) {
            // The memory is zero already; constructors that set more run here (noexcept,
            // as the tables' element types are).
            static_assert(std::is_nothrow_default_constructible_v<T>);
            for (size_t i = 0; i < n; ++i) {
                new (items + i) T();
            }
        }
    }
    ~LargeArray() { reset(); }
    LargeArray(LargeArray&& other) noexcept
        : items(std::exchange(other.items, nullptr)), count(std::exchange(other.count, 0))
    {
    }
    LargeArray& operator=(LargeArray&& other) noexcept
    {
        if (this != &other) {
            reset();
            items = std::exchange(other.items, nullptr);
            count = std::exchange(other.count, 0);
        }
        return *this;
    }
    LargeArray(const LargeArray&) = delete;
    LargeArray& operator=(const LargeArray&) = delete;

    // Destroys the elements and gives the memory back; the array is then empty.
    void reset() noexcept
    {
        if (items == nullptr) {
            return;
        }
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (size_t i = 0; i < count; ++i) {
                items[i].~T();
            }
        }
        freeLarge(items, count * sizeof(T));
        items = nullptr;
        count = 0;
    }

    T& operator[](size_t i) { return items[i]; }
    const T& operator[](size_t i) const { return items[i]; }
    T* get() const { return items; }
    size_t size() const { return count; }
    explicit operator bool() const { return items != nullptr; }
    bool operator==(std::nullptr_t) const { return items == nullptr; }

private:
    T* items = nullptr;
    size_t count = 0;
};

}  // namespace base
