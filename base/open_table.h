// OpenTable<Policy>: the open-addressing table behind the hot maps and sets (the discrete
// storage's key maps, the combined store's part indexes and shared sketches, the games' node
// sets and decision-diagram action maps). A power of two of slots in one array; a member
// lies at the first free slot on from its home (linear probing, wrapping around).
//
// The policy says what a slot is, how a hash picks its home, how full the table may get and
// how members leave. Invariants a user keeps:
// - A vacant slot is all zero bytes (a value-initialised Slot); a member is never vacant.
// - hashOf(member) is the hash the member was inserted by: growth and backward shift place
//   members by it.
// - Slot pointers (find, probe) are good until the next insert, erase or clear; a const
//   table's find lends a member read-only.
// Growth doubles the slots after the insert that passes the load, or, with a longProbe, that
// lands more than longProbe steps past its home; members go to the bigger array in slot order,
// each to the first vacant slot from its home. So the slot order of the members (forEach)
// depends only on the sequence of inserts and erases, never on addresses of the array.
//
// Deletion policies:
// - none: members never leave; a vacant slot ends every search.
// - marks: a member that leaves becomes a mark (Policy::mark, never vacant, never matched),
//   which searches pass and an insert takes again; marks count towards the load and vanish
//   at growth.
// - backwardShift: later members of the run move back into the hole wherever their home
//   does not lie between the hole and them, so that each stays reachable; no marks.
//
// A policy provides:
//   using Slot = ...;                     trivially copyable
//   static constexpr TableShape shape;    below
//   static bool isVacant(const Slot&);
//   uint64_t hashOf(const Slot&) const;   (the policy may carry state; it is the table's base)
//   marks only: static constexpr Slot mark; static bool isMark(const Slot&);
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "base/large_array.h"
#include "base/populate.h"

namespace base {

enum class Deletion { none, marks, backwardShift };

// The home of hash h in a table of mask + 1 slots:
// - low: h & mask (hashes that are spread already: addresses shifted, action keys);
// - fibonacci32: the top bits of the low 32 bits of h times 2^32 / phi, so that keys that
//   differ only in high bits still spread;
// - fibonacci64: the top bits of h times 2^64 / phi.
enum class Spread { low, fibonacci32, fibonacci64 };

// The share of the slots that may be taken: grow when count * den > slots * num.
struct Load
{
    size_t num;
    size_t den;
};

struct TableShape
{
    Spread spread;
    size_t firstCapacity;  // a power of two
    Load maxLoad;          // grow when members (and marks) pass this share
    Deletion deletion;
    size_t longProbe = 0;  // 0: growth by load only
};

template <typename Policy>
class OpenTable : private Policy
{
public:
    using Slot = typename Policy::Slot;
    static constexpr TableShape shape = Policy::shape;
    static_assert(std::is_trivially_copyable_v<Slot>, "slots move by copying their bytes");
    static_assert(std::has_single_bit(shape.firstCapacity));
    static_assert(shape.maxLoad.num < shape.maxLoad.den);

    OpenTable() = default;
    explicit OpenTable(Policy policy) : Policy(policy) {}
    OpenTable(const OpenTable& other)
        : Policy(other), mask(other.mask), count(other.count), marks(other.marks), shift(other.shift)
    {
        if (other.slots != nullptr) {
            slots = allocate(other.capacity());
            std::memcpy(static_cast<void*>(slots), other.slots, other.capacity() * sizeof(Slot));
        }
    }
    OpenTable& operator=(const OpenTable& other)
    {
        if (this != &other) {
            OpenTable copy(other);
            swap(copy);
        }
        return *this;
    }
    OpenTable(OpenTable&& other) noexcept : Policy(other) { swap(other); }
    OpenTable& operator=(OpenTable&& other) noexcept
    {
        swap(other);
        return *this;
    }
    ~OpenTable() { release(); }

    // Members.
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    // Slots; 0 until the first insert (or reserve).
    size_t capacity() const { return slots == nullptr ? 0 : mask + 1; }

    // The member of hash that match(const Slot&) accepts, null when there is none; read-only,
    // as the table is.
    template <typename Match>
    const Slot* find(uint64_t hash, Match match) const
    {
        return search(hash, match);
    }
    // The same member, writable: its value may change, its hash not (erase takes it too).
    template <typename Match>
    Slot* find(uint64_t hash, Match match)
    {
        return search(hash, match);
    }
    // The member of hash that match accepts, or else the slot where place() puts a new one
    // (vacant, or the first mark on the way); null while the table has no slots.
    template <typename Match>
    Slot* probe(uint64_t hash, Match match)
    {
        if (slots == nullptr) {
            return nullptr;
        }
        [[maybe_unused]] Slot* firstMark = nullptr;
        for (size_t i = home(hash);; i = (i + 1) & mask) {
            Slot& slot = slots[i];
            if (Policy::isVacant(slot)) {
                if constexpr (shape.deletion == Deletion::marks) {
                    return firstMark != nullptr ? firstMark : &slot;
                } else {
                    return &slot;
                }
            }
            if constexpr (shape.deletion == Deletion::marks) {
                if (Policy::isMark(slot)) {
                    firstMark = firstMark != nullptr ? firstMark : &slot;
                    continue;
                }
            }
            if (match(slot)) {
                return &slot;
            }
        }
    }
    // Makes member, of hash and absent from the table, a member at vacancy: what probe(hash)
    // answered with no change of the table since (null: probe found no slots). May grow.
    void place(Slot* vacancy, uint64_t hash, const Slot& member)
    {
        assert(!Policy::isVacant(member));
        if (vacancy == nullptr) {
            grow();
            vacancy = &slots[firstFree(hash)];
        }
        assert(Policy::isVacant(*vacancy) || isMark(*vacancy));
        if constexpr (shape.deletion == Deletion::marks) {
            marks -= Policy::isMark(*vacancy) ? 1 : 0;
        }
        *vacancy = member;
        ++count;
        bool longRun = false;
        if constexpr (shape.longProbe != 0) {
            longRun = ((static_cast<size_t>(vacancy - slots) - home(hash)) & mask) > shape.longProbe;
        }
        if (longRun || taken() * shape.maxLoad.den > (mask + 1) * shape.maxLoad.num) {
            grow();
        }
    }
    // Makes member, of hash and absent from the table, a member. May grow.
    void insert(uint64_t hash, const Slot& member)
    {
        place(slots == nullptr ? nullptr : &slots[firstFree(hash)], hash, member);
    }
    // Removes the member at slot (from find or probe). Out of line: erases are rare, and
    // inlined the shift loop made every caller's fast path set up its registers.
    [[gnu::noinline]] void erase(Slot* slot)
    {
        static_assert(shape.deletion != Deletion::none, "members of this table never leave");
        assert(slot != nullptr && !Policy::isVacant(*slot) && !isMark(*slot));
        --count;
        if constexpr (shape.deletion == Deletion::marks) {
            *slot = Policy::mark;
            ++marks;
        } else {
            size_t hole = static_cast<size_t>(slot - slots);
            for (size_t i = (hole + 1) & mask; !Policy::isVacant(slots[i]); i = (i + 1) & mask) {
                const size_t from = home(Policy::hashOf(slots[i]));
                const bool stays = hole <= i ? hole < from && from <= i : hole < from || from <= i;
                if (!stays) {
                    slots[hole] = slots[i];
                    hole = i;
                }
            }
            slots[hole] = Slot{};
        }
    }
    // f(member) for every member, in slot order.
    template <typename F>
    void forEach(F f) const
    {
        for (size_t i = 0; i < capacity(); ++i) {
            if (!Policy::isVacant(slots[i]) && !isMark(slots[i])) {
                f(static_cast<const Slot&>(slots[i]));
            }
        }
    }
    // The same with each member writable: f may change its value but not its hash, and
    // must not make it vacant.
    template <typename F>
    void forEach(F f)
    {
        for (size_t i = 0; i < capacity(); ++i) {
            if (!Policy::isVacant(slots[i]) && !isMark(slots[i])) {
                f(slots[i]);
            }
        }
    }
    // Starts loading the slot where a search of hash begins (harmless while there are none).
    void prefetch(uint64_t hash) const { __builtin_prefetch(slots + home(hash)); }

    // Takes the first slots now, so that the table has some before its first member.
    void reserve()
    {
        if (slots == nullptr) {
            grow();
        }
    }
    // No members and no slots.
    void clear()
    {
        release();
        mask = 0;
        count = 0;
        marks = 0;
        shift = initialShift;
    }
    // No members; the slots stay.
    void vacate()
    {
        if (slots != nullptr) {
            std::memset(static_cast<void*>(slots), 0, capacity() * sizeof(Slot));
        }
        count = 0;
        marks = 0;
    }

    const Policy& policy() const { return *this; }

private:
    static constexpr unsigned hashBits = shape.spread == Spread::fibonacci32 ? 32 : 64;
    // Below hashBits also while there are no slots, so that home() is defined (for prefetch).
    static constexpr unsigned initialShift = hashBits - 1;

    // The search behind both finds, which hand the slot out with the access of their table.
    template <typename Match>
    Slot* search(uint64_t hash, Match& match) const
    {
        if (count == 0) {
            return nullptr;
        }
        for (size_t i = home(hash);; i = (i + 1) & mask) {
            Slot& slot = slots[i];
            if (Policy::isVacant(slot)) {
                return nullptr;
            }
            if (match(static_cast<const Slot&>(slot))) {
                return &slot;
            }
        }
    }

    size_t home(uint64_t hash) const
    {
        if constexpr (shape.spread == Spread::low) {
            return static_cast<size_t>(hash) & mask;
        } else if constexpr (shape.spread == Spread::fibonacci32) {
            return (uint32_t{static_cast<uint32_t>(hash) * 0x9e3779b1u} >> shift) & mask;
        } else {
            return static_cast<size_t>((hash * 0x9e3779b97f4a7c15u) >> shift);
        }
    }
    // Slots that are not vacant.
    size_t taken() const
    {
        if constexpr (shape.deletion == Deletion::marks) {
            return count + marks;
        } else {
            return count;
        }
    }
    static bool isMark([[maybe_unused]] const Slot& slot)
    {
        if constexpr (shape.deletion == Deletion::marks) {
            return Policy::isMark(slot);
        } else {
            return false;
        }
    }
    // The first vacant slot (or mark) from the home of hash; the table has slots.
    size_t firstFree(uint64_t hash) const
    {
        size_t i = home(hash);
        while (!Policy::isVacant(slots[i]) && !isMark(slots[i])) {
            i = (i + 1) & mask;
        }
        return i;
    }
    [[gnu::noinline]] void grow()
    {
        const size_t oldCapacity = capacity();
        const size_t bigger = slots == nullptr ? shape.firstCapacity : 2 * oldCapacity;
        Slot* const old = std::exchange(slots, allocate(bigger));
        mask = bigger - 1;
        shift = hashBits - static_cast<unsigned>(std::countr_zero(bigger));
        marks = 0;
        for (size_t k = 0; k < oldCapacity; ++k) {
            if (!Policy::isVacant(old[k]) && !isMark(old[k])) {
                size_t i = home(Policy::hashOf(old[k]));
                while (!Policy::isVacant(slots[i])) {
                    i = (i + 1) & mask;
                }
                slots[i] = old[k];
            }
        }
        free(old, oldCapacity);
    }
    void swap(OpenTable& other) noexcept
    {
        std::swap(static_cast<Policy&>(*this), static_cast<Policy&>(other));
        std::swap(slots, other.slots);
        std::swap(mask, other.mask);
        std::swap(count, other.count);
        std::swap(marks, other.marks);
        std::swap(shift, other.shift);
    }
    void release() noexcept
    {
        free(slots, capacity());
        slots = nullptr;
    }
    // Zeroed slots: from the heap while small (a table per strategy record stays at a few
    // slots), mapped as the big tables of a search are (base/large_array.h) from
    // populateBytes on.
    static Slot* allocate(size_t n)
    {
        const size_t bytes = n * sizeof(Slot);
        void* memory = bytes >= populateBytes ? allocateLarge(bytes) : std::calloc(n, sizeof(Slot));
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
        return static_cast<Slot*>(memory);
    }
    static void free(Slot* array, size_t n) noexcept
    {
        if (array == nullptr) {
            return;
        }
        const size_t bytes = n * sizeof(Slot);
        if (bytes >= populateBytes) {
            freeLarge(array, bytes);
        } else {
            std::free(array);
        }
    }

    Slot* slots = nullptr;
    size_t mask = 0;
    size_t count = 0;
    // Marks in the slots (Deletion::marks; 0 otherwise).
    size_t marks = 0;
    unsigned shift = initialShift;
};

}  // namespace base
