// An owning pointer to a class that may be incomplete where the owner is destroyed.
//
// A function record owns its body, a BlockStatement, but a BlockStatement is itself a
// declarations block, so the declaration records cannot see the complete statement class.
// This pointer binds its deleter where a pointer is handed over (where the class is complete)
// instead of where the owner is destroyed. Otherwise it behaves like a std::unique_ptr.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace QORL {

template <class T>
class deferred_ptr
{
public:
    deferred_ptr() noexcept = default;
    deferred_ptr(std::nullptr_t) noexcept {}
    /// Takes ownership of an object of T or of a class derived from it.
    template <class D>
    explicit deferred_ptr(D* object) noexcept
    {
        reset(object);
    }
    template <class D>
    deferred_ptr(std::unique_ptr<D>&& object) noexcept
    {
        reset(object.release());
    }
    deferred_ptr(deferred_ptr&& other) noexcept
        : pointer(std::exchange(other.pointer, nullptr)), deleter(std::exchange(other.deleter, nullptr))
    {
    }
    deferred_ptr& operator=(deferred_ptr&& other) noexcept
    {
        if (this != &other) {
            reset();
            pointer = std::exchange(other.pointer, nullptr);
            deleter = std::exchange(other.deleter, nullptr);
        }
        return *this;
    }
    deferred_ptr(const deferred_ptr&) = delete;
    deferred_ptr& operator=(const deferred_ptr&) = delete;
    ~deferred_ptr() { reset(); }

    /// Deletes the object held, if any.
    void reset(std::nullptr_t = nullptr) noexcept
    {
        if (pointer != nullptr) deleter(pointer);
        pointer = nullptr;
        deleter = nullptr;
    }
    /// Deletes the object held, if any, and takes ownership of another.
    template <class D>
    void reset(D* object) noexcept
    {
        static_assert(std::is_base_of_v<T, D>, "the object must be a T");
        T* previous = pointer;
        void (*previousDeleter)(T*) = deleter;
        pointer = object;
        deleter = object != nullptr ? &deleteAs<D> : nullptr;
        if (previous != nullptr && previous != object) previousDeleter(previous);
    }
    /// Gives up ownership without deleting.
    T* release() noexcept
    {
        deleter = nullptr;
        return std::exchange(pointer, nullptr);
    }

    T* get() const noexcept { return pointer; }
    T* operator->() const noexcept { return pointer; }
    T& operator*() const noexcept { return *pointer; }
    explicit operator bool() const noexcept { return pointer != nullptr; }
    friend bool operator==(const deferred_ptr& p, std::nullptr_t) noexcept { return p.pointer == nullptr; }

private:
    template <class D>
    static void deleteAs(T* object) noexcept
    {
        delete static_cast<D*>(object);
    }

    T* pointer = nullptr;
    void (*deleter)(T*) = nullptr;
};

}  // namespace QORL
