// LocationVectorTable: a small direct-mapped table of location vectors, for a stage that
// derives something from the current locations alone (the invariants' ceilings, the
// extrapolation bounds) and meets the same vectors again and again: the successors of a
// search share most of their vectors with states met shortly before. The table keeps the
// vectors and says which entry a vector has; its user keeps what it derived per entry.
// A location never moves while its system lives, so its address names it: the table keeps
// the system it holds vectors of alive (where a shared owner holds it), so that no other
// system's locations can come to lie at the addresses it keeps. The entries' memory is
// written only as vectors come (a search on a small model touches few pages).
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class Location;
class System;

class LocationVectorTable
{
public:
    // Entries of 2^entryBits vectors; a vector met anew overwrites its entry.
    explicit LocationVectorTable(unsigned entryBits) : bits(entryBits) {}

    size_t entryCount() const { return size_t{1} << bits; }

    // Whether the table holds vectors of width slots of this system; if not, it is emptied
    // for them and shares the system's ownership until it adopts another.
    bool adopt(const System& owner, size_t width)
    {
        if (&owner == kept && width == slots) [[likely]] {
            return false;
        }
        take(owner, width);
        return true;
    }

    // Every entry free again (what the user derived has changed).
    void clear() { held.assign(entryCount(), 0); }

    // A hash of a vector of width slots, for tables that are given none.
    static uint32_t hashOf(const Location* const* locations, size_t width)
    {
        uint64_t hash = 0;
        for (size_t slot = 0; slot < width; ++slot) {
            hash = (hash + reinterpret_cast<uintptr_t>(locations[slot])) * 0x9e3779b97f4a7c15ULL;
        }
        return static_cast<uint32_t>(hash >> 32);
    }

    // The entry of the vector under its hash (any hash whose top bits are spread), and
    // whether it held the vector already. On a miss the entry is the vector's from now on:
    // the caller derives its values there before it asks again.
    size_t find(const Location* const* locations, uint32_t hash, bool& found)
    {
        const size_t at = hash >> (32 - bits);
        const Location** vector = vectors.get() + at * slots;
        found = held[at] != 0 && same(vector, locations);
        if (!found) {
            for (size_t slot = 0; slot < slots; ++slot) {
                vector[slot] = locations[slot];
            }
            held[at] = 1;
        }
        return at;
    }

private:
    // Every slot compared, two at a time, without a branch per slot (most vectors looked up
    // are found).
    bool same(const Location* const* a, const Location* const* b) const
    {
        __m128i differ = _mm_setzero_si128();
        size_t slot = 0;
        for (; slot + 2 <= slots; slot += 2) {
            differ = _mm_or_si128(differ, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + slot)),
                                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + slot))));
        }
        if (slot < slots) {
            const uintptr_t last = reinterpret_cast<uintptr_t>(a[slot]) ^ reinterpret_cast<uintptr_t>(b[slot]);
            differ = _mm_or_si128(differ, _mm_cvtsi64_si128(static_cast<long long>(last)));
        }
        return _mm_cvtsi128_si64(_mm_or_si128(differ, _mm_unpackhi_epi64(differ, differ))) == 0;
    }

    [[gnu::noinline]] void take(const System& owner, size_t width);

    unsigned bits;
    const System* kept = nullptr;
    // The owner of kept, empty for a system that no shared pointer owns.
    std::shared_ptr<const System> keptAlive;
    size_t slots = 0;
    // Entry e's vector from vectors[e * slots], read only while held[e].
    std::unique_ptr<const Location*[]> vectors;
    std::vector<uint8_t> held;
};
