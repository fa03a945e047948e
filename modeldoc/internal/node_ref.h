// The owning handle of the document's tree nodes: an intrusive reference count.
//
// Expression and type nodes are by far the most numerous objects of a loaded model. A count kept
// in the node itself costs four bytes, where a shared pointer costs a separate control block and
// a second pointer in every handle; handles are one pointer wide. The count is atomic because
// documents, and the nodes shared between documents, are read from several threads at once.
// Names are shared the same way: copies of a type, and the frames that index a symbol, hold the
// one text instead of copies of it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace QORL::internal {

/// Base of a counted node: the number of handles that own it.
struct ref_counted
{
    mutable std::atomic<std::uint32_t> refs{0};

    ref_counted() noexcept = default;
    ref_counted(const ref_counted&) = delete;
    ref_counted& operator=(const ref_counted&) = delete;
};

template <class T>
class node_ref
{
public:
    node_ref() noexcept = default;
    /// Takes a new reference to the node (which may be fresh, with a count of zero).
    explicit node_ref(T* node) noexcept : pointer(node) { acquire(); }
    node_ref(const node_ref& other) noexcept : pointer(other.pointer) { acquire(); }
    node_ref(node_ref&& other) noexcept : pointer(std::exchange(other.pointer, nullptr)) {}
    node_ref& operator=(const node_ref& other) noexcept
    {
        node_ref(other).swap(*this);
        return *this;
    }
    node_ref& operator=(node_ref&& other) noexcept
    {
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
    std::uint32_t use_count() const noexcept
    {
        return pointer != nullptr ? pointer->refs.load(std::memory_order_acquire) : 0;
    }

    friend bool operator==(const node_ref& a, const node_ref& b) noexcept { return a.pointer == b.pointer; }
    friend bool operator!=(const node_ref& a, const node_ref& b) noexcept { return a.pointer != b.pointer; }
    friend bool operator<(const node_ref& a, const node_ref& b) noexcept
    {
        return std::less<T*>()(a.pointer, b.pointer);
    }

private:
    void acquire() const noexcept
    {
        if (pointer != nullptr) pointer->refs.fetch_add(1, std::memory_order_relaxed);
    }
    void release() noexcept
    {
        if (pointer != nullptr && pointer->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete pointer;
        pointer = nullptr;
    }

    T* pointer = nullptr;
};

/// An immutable name shared by everything that refers to it (a type and its copies, a symbol
/// and the frames that index it under that name).
struct shared_text : ref_counted
{
    const std::string text;

    explicit shared_text(std::string t) : text(std::move(t)) {}
};

/// A name held by reference: the null reference for the empty name, so that unnamed children
/// and symbols cost one pointer and no text.
class text_ref
{
public:
    text_ref() noexcept = default;
    text_ref(const std::string& text) : node(text.empty() ? nullptr : new shared_text(text)) {}
    text_ref(std::string&& text) : node(text.empty() ? nullptr : new shared_text(std::move(text))) {}

    bool empty() const noexcept { return !node; }
    const std::string& str() const noexcept { return node ? node->text : none(); }
    operator const std::string&() const noexcept { return str(); }

private:
    static const std::string& none() noexcept
    {
        static const std::string empty;
        return empty;
    }

    node_ref<shared_text> node;
};

}  // namespace QORL::internal
