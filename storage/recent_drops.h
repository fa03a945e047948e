// RecentDrops: the entries a passed/waiting list dropped lately, oldest first, in a ring
// whose room grows with the list.
//
// Under state-space reduction a state of store flag 0 is dropped once expanded. Kept a while,
// its entry covers the state when another stored state leads to it again, as the passed list
// would without reduction. How long is a matter of the model: the queue train gate reaches a
// quarter of such states again, some tens of thousands of drops later (with 5 trains, 16,040
// of 66,200); other models never. The caller names the room it allows at each push (the
// list: as many entries as it stores): older entries leave until the new one fits, and the
// ring doubles as needed.
//
// An entry has a place, the number of pushes before it (modulo 2^32): the caller keeps it to
// take the entry out early (erase), which leaves an empty element (T{}) that the pops pass
// on to the caller. Rooms are powers of two, so that a place names one element of the ring
// whatever the room.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace storage {

template <typename T>
class RecentDrops
{
public:
    static constexpr size_t initialRoom = 16;

    // The entries, erased ones included.
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    // The elements allocated.
    size_t capacity() const { return ring.size(); }
    // An empty ring whose next entry gets place first, as if that many entries had passed
    // (for tests: places wrap modulo 2^32).
    void startPlacesAt(uint32_t first)
    {
        assert(count == 0);
        next = first;
    }

    // Adds the newest entry and answers its place. While the ring holds room entries or
    // more (room >= 1), the oldest leave first, each through leave(oldest) (T{} when erased).
    template <typename Leave>
    uint32_t push(T element, size_t room, Leave leave)
    {
        assert(room >= 1);
        while (count >= room) {
            leave(pop());
        }
        if (count == ring.size()) {
            grow();
        }
        const uint32_t place = next++;
        ring[place & mask()] = element;
        ++count;
        return place;
    }
    // Removes and answers the oldest entry (the ring must not be empty).
    T pop()
    {
        assert(count != 0);
        const uint32_t place = next - static_cast<uint32_t>(count);
        T element = ring[place & mask()];
        ring[place & mask()] = T{};
        --count;
        return element;
    }
    // Takes the entry of place (still in the ring) out; its element becomes T{}.
    void erase(uint32_t place)
    {
        assert(next - place - 1 < count);
        ring[place & mask()] = T{};
    }

private:
    size_t mask() const { return ring.size() - 1; }
    void grow()
    {
        // Each entry goes where its place points in the doubled room.
        std::vector<T> larger(ring.empty() ? initialRoom : 2 * ring.size());
        const size_t largerMask = larger.size() - 1;
        for (uint32_t place = next - static_cast<uint32_t>(count); place != next; ++place) {
            larger[place & largerMask] = ring[place & mask()];
        }
        ring = std::move(larger);
    }

    std::vector<T> ring;
    uint32_t next = 0;
    size_t count = 0;
};

}  // namespace storage
