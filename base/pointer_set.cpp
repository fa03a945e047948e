// Open-addressing pointer set; see pointer_set.h.
#include "base/pointer_set.h"

#include <algorithm>
#include <utility>

namespace base {

// Keeps a set of addresses in one array by linear probing, with reserved slot values for empty and
// deleted. Capacity starts at 2 and only doubles, so slotCount - 1 works as the wrap-around mask.
// Lookups pass deleted slots and stop at an empty one; insert reuses the first free slot it met
// and then may grow, which moves members to new positions.
PointerSet::PointerSet() : slots(std::make_unique<uintptr_t[]>(2)), slotCount(2), count(0) {}

PointerSet::PointerSet(const PointerSet& other)
    : slots(std::make_unique<uintptr_t[]>(other.slotCount)), slotCount(other.slotCount), count(other.count)
{
    std::copy(other.slots.get(), other.slots.get() + slotCount, slots.get());
}

PointerSet& PointerSet::operator=(const PointerSet& other)
{
    if (this != &other) {
        // Allocated before any member changes, so a failed allocation leaves this set as it was.
        auto copy = std::make_unique<uintptr_t[]>(other.slotCount);
        std::copy(other.slots.get(), other.slots.get() + other.slotCount, copy.get());
        slots = std::move(copy);
        slotCount = other.slotCount;
        count = other.count;
    }
    return *this;
}

size_t PointerSet::find(uintptr_t p) const
{
    const size_t mask = slotCount - 1;
    size_t i = home(p);
    // The step bound is needed because deleted slots do not count towards the load: in a table of
    // 2, inserting and erasing at each slot leaves no empty one to stop at.
    for (size_t step = 0; step < slotCount; ++step, i = (i + 1) & mask) {
        if (slots[i] == p) {
            return i;
        }
        if (slots[i] == emptySlot) {
            break;
        }
    }
    return slotCount;
}

bool PointerSet::insert(const void* address)
{
    const uintptr_t p = reinterpret_cast<uintptr_t>(address);
    if (p == emptySlot || p == deletedSlot) {
        return false;
    }
    const size_t mask = slotCount - 1;
    const size_t start = home(p);
    size_t target = slotCount;  // first empty or deleted slot on the way
    size_t i = start;
    for (size_t step = 0; step < slotCount; ++step, i = (i + 1) & mask) {
        const uintptr_t slot = slots[i];
        if (slot == p) {
            return false;
        }
        if (slot == emptySlot || slot == deletedSlot) {
            // A deleted slot is only remembered, since p itself may still lie further along;
            // taking it at once could store p twice.
            if (target == slotCount) {
                target = i;
            }
            if (slot == emptySlot) {
                break;
            }
        }
    }
    if (target == slotCount) {
        // Only after an earlier growth failed for lack of memory: make room first.
        grow();
        return insert(address);
    }
    slots[target] = p;
    ++count;
    const size_t distance = (target - start) & mask;
    // The mask makes the distance right across the wrap: with 32 slots, start 30 and target 6 give
    // (6 - 30) & 31 = 8, which grows. By load, the second member grows 2 slots to 4, the third 4
    // to 8.
    if (distance > 7 || count > slotCount / 2) {
        grow();
    }
    return true;
}

bool PointerSet::erase(const void* address)
{
    const uintptr_t p = reinterpret_cast<uintptr_t>(address);
    if (p == emptySlot || p == deletedSlot) {
        return false;
    }
    const size_t i = find(p);
    if (i == slotCount) {
        return false;
    }
    // Marked rather than emptied, or find would stop here and miss members that were placed past
    // this slot.
    slots[i] = deletedSlot;
    --count;
    return true;
}

bool PointerSet::contains(const void* address) const
{
    const uintptr_t p = reinterpret_cast<uintptr_t>(address);
    return p != emptySlot && p != deletedSlot && find(p) != slotCount;
}

void PointerSet::clear()
{
    std::fill(slots.get(), slots.get() + slotCount, emptySlot);
    count = 0;
}

// Doubles the capacity and re-inserts the members in slot order; deleted marks vanish.
void PointerSet::grow()
{
    const size_t oldCount = slotCount;
    // Allocated before the exchange, so a throw here leaves the old table whole and usable.
    auto bigger = std::make_unique<uintptr_t[]>(2 * oldCount);  // zeroed: all empty
    auto old = std::exchange(slots, std::move(bigger));
    slotCount = 2 * oldCount;
    const size_t mask = slotCount - 1;
    for (size_t j = 0; j < oldCount; ++j) {
        const uintptr_t p = old[j];
        if (p == emptySlot || p == deletedSlot) {
            continue;
        }
        size_t i = home(p);
        while (slots[i] != emptySlot) {
            i = (i + 1) & mask;
        }
        slots[i] = p;
    }
}

bool PointerSet::operator==(const PointerSet& other) const
{
    // Members are distinct, so with equal counts, finding each of ours in the other proves
    // equality without the reverse check.
    if (count != other.count) {
        return false;
    }
    for (size_t j = 0; j < slotCount; ++j) {
        const uintptr_t p = slots[j];
        if (p != emptySlot && p != deletedSlot && other.find(p) == other.slotCount) {
            return false;
        }
    }
    return true;
}

}  // namespace base
