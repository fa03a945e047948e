// A fixed-length scratch array of trivially copyable values that lives on the stack while it
// is small and on the heap beyond Inline entries, so that arrays sized by member counts or
// graph bits never overflow the stack on large federations. Entries start uninitialised.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>

namespace dbm::internal {

template <class T, size_t Inline>
class small_buffer
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    explicit small_buffer(size_t count)
        : heap(count > Inline ? std::make_unique_for_overwrite<T[]>(count) : nullptr), items(heap ? heap.get() : local)
    {
    }
    small_buffer(const small_buffer&) = delete;
    small_buffer& operator=(const small_buffer&) = delete;

    T* data() { return items; }
    const T* data() const { return items; }
    T& operator[](size_t k) { return items[k]; }
    const T& operator[](size_t k) const { return items[k]; }

private:
    std::unique_ptr<T[]> heap;
    T local[Inline];
    T* items;
};

}  // namespace dbm::internal
