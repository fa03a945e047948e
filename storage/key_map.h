// KeyMap: the key maps of the discrete storage, from a 32-bit key (already a hash) to the
// handle of the first entry of the key's chain.
//
// One flat array of 8-byte slots with open addressing and linear probing: a lookup reads one
// slot, or a few neighbours, and never allocates; a lookup that may insert (probe, insertAt)
// walks the run once. Handle 0 marks a free slot (no entry has handle 0); handles are below
// 2^32. The map holds no slots until its first key, doubles when three quarters are taken,
// and erases by moving the rest of the probe run back (no tombstones).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/large_array.h"

namespace storage {

class KeyMap
{
public:
    struct Slot
    {
        uint32_t handle = 0;  // 0: free
        uint32_t key = 0;
    };
    static constexpr uint64_t maxHandle = UINT32_MAX;

    KeyMap() = default;
    KeyMap(KeyMap&&) noexcept = default;
    KeyMap& operator=(KeyMap&&) noexcept = default;

    // The handle stored under key, writable in place (not to 0); null when key is absent.
    uint32_t* find(uint32_t key)
    {
        Slot* slot = slotOf(key);
        return slot == nullptr ? nullptr : &slot->handle;
    }
    // The slot of key (handle not 0), or else the free slot where insertAt puts key (null
    // while the map has no slots).
    Slot* probe(uint32_t key)
    {
        if (slots == nullptr) {
            return nullptr;
        }
        for (size_t i = home(key);; i = (i + 1) & mask) {
            Slot& slot = slots[i];
            if (slot.handle == 0 || slot.key == key) {
                return &slot;
            }
        }
    }
    // Stores key, which is absent, with handle (1..maxHandle) in vacancy, what probe(key)
    // answered with no insert or erase since; may grow.
    void insertAt(Slot* vacancy, uint32_t key, uint64_t handle);
    // Starts loading the slot where a lookup of key begins.
    void prefetch(uint32_t key) const
    {
        // No test of slots: GCC 12 dropped a prefetch under one. An empty map has mask 0,
        // and a prefetch of null is harmless.
        __builtin_prefetch(slots.get() + home(key));
    }
    // key must be absent, handle 1..maxHandle.
    void insert(uint32_t key, uint64_t handle);
    // key must be present.
    void erase(uint32_t key);
    // Drops every key and the slots.
    void clear();

    bool empty() const { return count == 0; }
    size_t size() const { return count; }
    size_t capacity() const { return slots == nullptr ? 0 : mask + 1; }

private:
    static constexpr size_t firstCapacity = 16;

    // Fibonacci hashing: keys that differ only in high bits still spread.
    size_t home(uint32_t key) const { return (uint32_t{key * 0x9e3779b1u} >> shift) & mask; }
    Slot* slotOf(uint32_t key)
    {
        if (count == 0) {
            return nullptr;
        }
        for (size_t i = home(key);; i = (i + 1) & mask) {
            Slot& slot = slots[i];
            if (slot.handle == 0) {
                return nullptr;
            }
            if (slot.key == key) {
                return &slot;
            }
        }
    }
    void grow();

    base::LargeArray<Slot> slots;
    size_t mask = 0;
    size_t count = 0;
    // Below 32 also while there are no slots, so that home is defined (and 0) then.
    unsigned shift = 31;
};

// Bytes of one slot of a KeyMap, for the figures of bytes per stored entry.
constexpr uint16_t keyMapNodeSize = sizeof(KeyMap::Slot);

}  // namespace storage
