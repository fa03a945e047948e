// Set of object addresses (OpenTable with deletion marks). A slot holds 0 (vacant), all bits
// set (a mark) or a member address; the home slot of p is (p >> 3) & (capacity - 1), so that
// objects of a pool that lie side by side take slots side by side. The load stays at most one
// half (marks included), and the set also grows early when an insert lands more than 7 steps
// past its home.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/open_table.h"

namespace base {

class PointerSet
{
public:
    PointerSet() { table.reserve(); }

    // Adds p; false when p was a member already. The null address and the all-ones
    // address (the slot marks) are never members and are refused with false.
    bool insert(const void* p)
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(p);
        if (!isAddress(address)) {
            return false;
        }
        uintptr_t* slot = table.probe(address >> 3, [address](uintptr_t member) { return member == address; });
        if (*slot == address) {
            return false;
        }
        table.place(slot, address >> 3, address);
        return true;
    }
    // Removes p; false when p was not a member.
    bool erase(const void* p)
    {
        uintptr_t* slot = slotOf(table, reinterpret_cast<uintptr_t>(p));
        if (slot == nullptr) {
            return false;
        }
        table.erase(slot);
        return true;
    }
    bool contains(const void* p) const { return slotOf(table, reinterpret_cast<uintptr_t>(p)) != nullptr; }
    // All slots vacant, size 0; the capacity stays.
    void clear() { table.vacate(); }

    size_t size() const { return table.size(); }
    size_t capacity() const { return table.capacity(); }

    // Same size and every member of this set is in the other.
    bool operator==(const PointerSet& other) const
    {
        if (size() != other.size()) {
            return false;
        }
        bool all = true;
        table.forEach([&](uintptr_t member) { all = all && slotOf(other.table, member) != nullptr; });
        return all;
    }

private:
    struct Slots
    {
        using Slot = uintptr_t;
        static constexpr Slot mark = ~uintptr_t{0};
        static constexpr TableShape shape{Spread::low, 2, {1, 2}, Deletion::marks, 7};

        static bool isVacant(Slot slot) { return slot == 0; }
        static bool isMark(Slot slot) { return slot == mark; }
        static uint64_t hashOf(Slot slot) { return slot >> 3; }
    };

    static bool isAddress(uintptr_t p) { return p != 0 && p != Slots::mark; }
    // The slot of member p in the table (const or not); null when p is no member.
    template <typename Table>
    static std::conditional_t<std::is_const_v<Table>, const uintptr_t*, uintptr_t*> slotOf(Table& in, uintptr_t p)
    {
        return isAddress(p) ? in.find(p >> 3, [p](uintptr_t member) { return member == p; }) : nullptr;
    }

    OpenTable<Slots> table;
};

}  // namespace base
