// Inserting, erasing and growing the flat key map.
#include "storage/key_map.h"

#include <bit>
#include <cassert>
#include <utility>

namespace storage {

void KeyMap::insert(uint32_t key, uint64_t handle)
{
    assert(handle != 0 && handle <= maxHandle && find(key) == nullptr);
    if (slots == nullptr || 4 * (count + 1) > 3 * (mask + 1)) {
        grow();
    }
    size_t i = home(key);
    while (slots[i].handle != 0) {
        i = (i + 1) & mask;
    }
    slots[i] = Slot{static_cast<uint32_t>(handle), key};
    ++count;
}

void KeyMap::insertAt(Slot* vacancy, uint32_t key, uint64_t handle)
{
    if (vacancy == nullptr) {
        insert(key, handle);
        return;
    }
    assert(handle != 0 && handle <= maxHandle && vacancy->handle == 0 && find(key) == nullptr);
    *vacancy = Slot{static_cast<uint32_t>(handle), key};
    ++count;
    // The same sizes as insert: it grows before the key that would pass three quarters.
    if (4 * count > 3 * (mask + 1)) {
        grow();
    }
}

void KeyMap::erase(uint32_t key)
{
    Slot* found = slotOf(key);
    assert(found != nullptr);
    size_t hole = static_cast<size_t>(found - slots.get());
    // Move back every later slot of the run whose home does not lie between the hole and it
    // (cyclically), so that each key stays reachable from its home.
    for (size_t i = (hole + 1) & mask; slots[i].handle != 0; i = (i + 1) & mask) {
        const size_t h = home(slots[i].key);
        const bool stays = hole <= i ? hole < h && h <= i : hole < h || h <= i;
        if (!stays) {
            slots[hole] = slots[i];
            hole = i;
        }
    }
    slots[hole] = Slot{};
    --count;
}

void KeyMap::clear()
{
    slots.reset();
    mask = 0;
    count = 0;
    shift = 31;
}

void KeyMap::grow()
{
    const size_t capacity = slots == nullptr ? firstCapacity : 2 * (mask + 1);
    base::LargeArray<Slot> old = std::exchange(slots, base::LargeArray<Slot>(capacity));
    const size_t oldCapacity = old == nullptr ? 0 : mask + 1;
    mask = capacity - 1;
    shift = 32 - static_cast<unsigned>(std::countr_zero(capacity));
    for (size_t k = 0; k < oldCapacity; ++k) {
        if (old[k].handle != 0) {
            size_t i = home(old[k].key);
            while (slots[i].handle != 0) {
                i = (i + 1) & mask;
            }
            slots[i] = old[k];
        }
    }
}

}  // namespace storage
