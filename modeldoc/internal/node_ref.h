// The owning handle of the document's tree nodes: an intrusive reference count.
//
// Expression and type nodes are by far the most numerous objects of a loaded model. A count kept
// in the node itself costs four bytes, where a shared pointer costs a separate control block and
// a second pointer in every handle; handles are one pointer wide. The count is atomic because
// documents, and the nodes shared between documents, are read from several threads at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

namespace QORL::internal {

/// Base of a counted node: the number of handles that own it.
struct ref_counted {
    mutable std::atomic<std::uint32_t> refs{0};

    ref_counted() noexcept = default;
    ref_counted(const ref_counted&) = delete;
    ref_counted& operator=(const ref_counted&) = delete;
};

template <class T>
class node_ref {
public:
    node_ref() noexcept = default;
    /// Takes a new reference to the node (which may be fresh, with a count of zero).
    explicit node_ref(T* node) noexcept : pointer(node) { acquire(); }
    node_ref(const node_ref& other) noexcept : pointer(other.pointer) { acquire(); }
    node_ref(node_ref&& other) noexcept : pointer(std::exchange(other.pointer, nullptr)) {}
    node_ref& operator=(const node_ref& other) noexcept {
        node_ref(other).swap(*this);
        return *this;
    }
    node_ref& operator=(node_ref&& other) noexcept {
        node_ref(std::move(other)).swap(*this);
        return *this;
    }
    ~node_ref() { release(); }

    void swap(node_ref& other) noexcept { std::swap(pointer, other.pointer); }
    T* get() const noexcept { return pointer; }
    T* operator->() const noexcept { return pointer; }
    T& operator*() const noexcept { return *pointer; }
    explicit operator bool() const noexcept { return pointer != nullptr; }
    /// The number of handles owning the node; 0 for the null handle.
    std::uint32_t use_count() const noexcept {
        return pointer != nullptr ? pointer->refs.load(std::memory_order_acquire) : 0;
    }

    friend bool operator==(const node_ref& a, const node_ref& b) noexcept { return a.pointer == b.pointer; }
    friend bool operator!=(const node_ref& a, const node_ref& b) noexcept { return a.pointer != b.pointer; }
    friend bool operator<(const node_ref& a, const node_ref& b) noexcept { return std::less<T*>()(a.pointer, b.pointer); }

private:
    void acquire() const noexcept {
        if (pointer != nullptr)
            pointer->refs.fetch_add(1, std::memory_order_relaxed);
    }
    void release() noexcept {
        if (pointer != nullptr && pointer->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete pointer;
        pointer = nullptr;
    }

    T* pointer = nullptr;
};

}  // namespace QORL::internal
