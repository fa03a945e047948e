// KeyMap: the key maps of the discrete storage, from a 32-bit key (already a hash) to the
// handle of the first entry of the key's chain.
//
// An OpenTable of 8-byte slots (base/open_table.h): a lookup reads one slot, or a few
// neighbours, and never allocates; a lookup that may insert (probe, insertAt) walks the run
// once. Handle 0 marks a free slot (no entry has handle 0); handles are below 2^32. Keys
// spread by Fibonacci hashing (keys that differ only in high bits still spread). The map
// holds no slots until its first key, doubles when more than three quarters are taken, and
// erases by moving the rest of the probe run back (no marks).
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "base/open_table.h"

namespace storage {

class KeyMap
{
public:
    struct Slot
    {
        uint32_t handle;  // 0: free
        uint32_t key;
    };
    static constexpr uint64_t maxHandle = UINT32_MAX;

    // The handle stored under key, writable in place (not to 0); null when key is absent.
    uint32_t* find(uint32_t key)
    {
        Slot* slot = table.find(key, [key](const Slot& s) { return s.key == key; });
        return slot == nullptr ? nullptr : &slot->handle;
    }
    // The slot of key (handle not 0), or else the free slot where insertAt puts key (null
    // while the map has no slots).
    Slot* probe(uint32_t key)
    {
        return table.probe(key, [key](const Slot& s) { return s.key == key; });
    }
    // Stores key, which is absent, with handle (1..maxHandle) in vacancy, what probe(key)
    // answered with no insert or erase since; may grow.
    void insertAt(Slot* vacancy, uint32_t key, uint64_t handle)
    {
        assert(handle != 0 && handle <= maxHandle && find(key) == nullptr);
        table.place(vacancy, key, Slot{static_cast<uint32_t>(handle), key});
    }
    // Starts loading the slot where a lookup of key begins. No test of slots: GCC 12 dropped
    // a prefetch under one; an empty map's home is 0, and a prefetch of null is harmless.
    void prefetch(uint32_t key) const { table.prefetch(key); }
    // key must be absent, handle 1..maxHandle.
    void insert(uint32_t key, uint64_t handle)
    {
        assert(handle != 0 && handle <= maxHandle && find(key) == nullptr);
        table.insert(key, Slot{static_cast<uint32_t>(handle), key});
    }
    // key must be present.
    void erase(uint32_t key)
    {
        Slot* found = table.find(key, [key](const Slot& s) { return s.key == key; });
        assert(found != nullptr);
        table.erase(found);
    }
    // Drops every key and the slots.
    void clear() { table.clear(); }

    bool empty() const { return table.empty(); }
    size_t size() const { return table.size(); }
    size_t capacity() const { return table.capacity(); }

private:
    struct Slots
    {
        using Slot = KeyMap::Slot;
        static constexpr base::TableShape shape{base::Spread::fibonacci32, 16, {3, 4}, base::Deletion::backwardShift};

        static bool isVacant(const Slot& slot) { return slot.handle == 0; }
        static uint64_t hashOf(const Slot& slot) { return slot.key; }
    };

    base::OpenTable<Slots> table;
};

// Bytes of one slot of a KeyMap, for the figures of bytes per stored entry.
constexpr uint16_t keyMapNodeSize = sizeof(KeyMap::Slot);

}  // namespace storage
