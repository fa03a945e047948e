// Touched sets: bit sets of clocks (bit k mod 32 of word k / 32) in which the kernel records
// which clocks had a bound tightened, so that closure pivots only through those. The same
// layout names the stopped clocks of the time operations.
#pragma once

#include <cstdint>

#include "zones/bound.h"

namespace dbm {

// Words of a set over n clocks.
constexpr uint32_t touchedWords(uint32_t n)
{
    return (n + 31) / 32;
}

// Words of a set that holds any dimension: the size of the kernel's stack sets.
inline constexpr uint32_t kMaxTouchedWords = touchedWords(kMaxDimension + 1);

inline void touchClock(uint32_t* set, uint32_t k)
{
    set[k >> 5] |= 1u << (k & 31);
}
inline void untouchClock(uint32_t* set, uint32_t k)
{
    set[k >> 5] &= ~(1u << (k & 31));
}
inline bool isTouched(const uint32_t* set, uint32_t k)
{
    return (set[k >> 5] >> (k & 31)) & 1u;
}

// Stopped sets are optional: null stops no clock.
inline bool isStopped(const uint32_t* stopped, uint32_t k)
{
    return stopped != nullptr && isTouched(stopped, k);
}

// The stopped clock after m, n when there is none.
inline uint32_t nextStopped(const uint32_t* stopped, uint32_t m, uint32_t n)
{
    if (stopped == nullptr) {
        return n;
    }
    do {
        ++m;
    } while (m < n && !isStopped(stopped, m));
    return m;
}

}  // namespace dbm
