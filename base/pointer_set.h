// Open-addressing set of object addresses with linear probing and deleted marks.
// A slot holds 0 (empty), all bits set (deleted) or a member address; the home slot
// of p is (p >> 3) & (capacity - 1). The load stays at most one half, and the set
// also grows early when a probe runs more than 7 steps past the home slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace base {

class PointerSet
{
public:
    PointerSet();
    PointerSet(const PointerSet& other);
    PointerSet& operator=(const PointerSet& other);
    ~PointerSet() = default;

    // Adds p; false when p was a member already. The null address and the all-ones
    // address (the slot marks) are never members and are refused with false.
    bool insert(const void* p);
    // Removes p; false when p was not a member.
    bool erase(const void* p);
    bool contains(const void* p) const;
    // All slots empty, size 0; the capacity stays.
    void clear();

    size_t size() const { return count; }
    size_t capacity() const { return slotCount; }

    // Same size and every member of this set is in the other.
    bool operator==(const PointerSet& other) const;

private:
    static constexpr uintptr_t emptySlot = 0;
    static constexpr uintptr_t deletedSlot = ~uintptr_t{0};

    size_t home(uintptr_t p) const { return (p >> 3) & (slotCount - 1); }
    // Index of the slot that holds p, or slotCount when p is not a member.
    size_t find(uintptr_t p) const;
    void grow();

    std::unique_ptr<uintptr_t[]> slots;
    size_t slotCount;
    size_t count;
};

}  // namespace base
