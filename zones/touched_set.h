// Touched sets: bit sets of clocks (bit k mod 32 of word k / 32) in which the kernel records
// which clocks had a bound tightened, so that closure pivots only through those. The same
// layout names the stopped clocks of the time operations.
#pragma once

#include <cstdint>

#include "zones/bound.h"

namespace dbm {

// Words of a set over n clocks.
constexpr uint32_t touchedWords(uint32_t n) { return (n + 31) / 32; }

// Words of a set that holds any dimension: the size of the kernel's stack sets.
inline constexpr uint32_t kMaxTouchedWords = touchedWords(kMaxDimension + 1);

inline void touchClock(uint32_t* set, uint32_t k) { set[k >> 5] |= 1u << (k & 31); }
inline bool isTouched(const uint32_t* set, uint32_t k) { return (set[k >> 5] >> (k & 31)) & 1u; }

}  // namespace dbm
