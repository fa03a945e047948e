// The sub-expression list of an expression node: a vector reduced to what nodes need.
//
// Nodes are the bulk of a loaded model and their lists are short and almost never grow after
// the node is built, so the list keeps a pointer and two 32-bit counts (16 bytes, where a
// std::vector takes 24) and allocates exactly what it is asked to reserve.
#pragma once

#include <cassert>
#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace QORL::internal {

template <class T>
class node_array
{
public:
    using iterator = T*;
    using const_iterator = const T*;

    node_array() noexcept = default;
    node_array(const node_array& other)
    {
        reserve(other.count);
        for (const T& item : other) push_back(item);
    }
    node_array(node_array&& other) noexcept
        : items(std::exchange(other.items, nullptr)),
          count(std::exchange(other.count, 0)),
          capacity(std::exchange(other.capacity, 0))
    {
    }
    node_array& operator=(const node_array& other)
    {
        if (this != &other) node_array(other).swap(*this);
        return *this;
    }
    node_array& operator=(node_array&& other) noexcept
    {
        node_array(std::move(other)).swap(*this);
        return *this;
    }
    ~node_array()
    {
        clear();
        if (items != nullptr) std::allocator<T>().deallocate(items, capacity);
    }

    /// Replaces the contents with the vector's items (moved).
    void assign(std::vector<T>&& source)
    {
        node_array fresh;
        fresh.reserve(static_cast<std::uint32_t>(source.size()));
        for (T& item : source) fresh.push_back(std::move(item));
        fresh.swap(*this);
    }

    void swap(node_array& other) noexcept
    {
        std::swap(items, other.items);
        std::swap(count, other.count);
        std::swap(capacity, other.capacity);
    }

    std::size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    T& operator[](std::size_t i) noexcept
    {
        assert(i < count);
        return items[i];
    }
    const T& operator[](std::size_t i) const noexcept
    {
        assert(i < count);
        return items[i];
    }
    T* begin() noexcept { return items; }
    T* end() noexcept { return items + count; }
    const T* begin() const noexcept { return items; }
    const T* end() const noexcept { return items + count; }
    std::reverse_iterator<T*> rbegin() noexcept { return std::reverse_iterator<T*>(end()); }
    std::reverse_iterator<T*> rend() noexcept { return std::reverse_iterator<T*>(begin()); }
    std::reverse_iterator<const T*> rbegin() const noexcept { return std::reverse_iterator<const T*>(end()); }
    std::reverse_iterator<const T*> rend() const noexcept { return std::reverse_iterator<const T*>(begin()); }

    /// Destroys the items; the storage stays.
    void clear() noexcept
    {
        while (count > 0) std::destroy_at(items + --count);
    }
    /// Makes room for exactly n items when there is less.
    void reserve(std::size_t n)
    {
        if (n <= capacity) return;
        T* fresh = std::allocator<T>().allocate(n);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::construct_at(fresh + i, std::move(items[i]));
            std::destroy_at(items + i);
        }
        if (items != nullptr) std::allocator<T>().deallocate(items, capacity);
        items = fresh;
        capacity = static_cast<std::uint32_t>(n);
    }
    template <class... Args>
    T& emplace_back(Args&&... args)
    {
        if (count == capacity) reserve(capacity == 0 ? 1 : 2 * static_cast<std::size_t>(capacity));
        return *std::construct_at(items + count++, std::forward<Args>(args)...);
    }
    void push_back(const T& item)
    {
        T copy(item);  // the item may live in this array, which may move
        emplace_back(std::move(copy));
    }
    void push_back(T&& item) { emplace_back(std::move(item)); }

private:
    T* items = nullptr;
    std::uint32_t count = 0;
    std::uint32_t capacity = 0;
};

}  // namespace QORL::internal
