// Small loops over arrays of 32-bit integers, shared by the zone kernel and the
// zone intern table (filling a matrix, testing it against one value, comparing two).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace base {

// Writes value into every element of [first, last).
inline void fillInts(int32_t* first, int32_t* last, int32_t value)
{
    for (; first < last; ++first) {
        *first = value;
    }
}

inline void fillInts(uint32_t* first, uint32_t* last, uint32_t value)
{
    for (; first < last; ++first) {
        *first = value;
    }
}

// Non-zero exactly when some of the count elements differs from value; the
// result is the bitwise or of (element xor value), so no early exit is needed.
inline uint32_t intsDiffer(const int32_t* array, size_t count, int32_t value)
{
    uint32_t diff = 0;
    const uint32_t v = static_cast<uint32_t>(value);
    for (size_t i = 0; i < count; ++i) {
        diff |= static_cast<uint32_t>(array[i]) ^ v;
    }
    return diff;
}

inline uint32_t intsDiffer(const uint32_t* array, size_t count, uint32_t value)
{
    uint32_t diff = 0;
    for (size_t i = 0; i < count; ++i) {
        diff |= array[i] ^ value;
    }
    return diff;
}

// True when a and b are the same pointer; false when either is null; otherwise
// true when the count elements compare equal byte for byte.
inline bool intsEqual(const int32_t* a, const int32_t* b, size_t count)
{
    if (a == b) {
        return true;
    }
    if (a == nullptr || b == nullptr) {
        return false;
    }
    return count == 0 || std::memcmp(a, b, count * sizeof(int32_t)) == 0;
}

inline bool intsEqual(const uint32_t* a, const uint32_t* b, size_t count)
{
    if (a == b) {
        return true;
    }
    if (a == nullptr || b == nullptr) {
        return false;
    }
    return count == 0 || std::memcmp(a, b, count * sizeof(uint32_t)) == 0;
}

}  // namespace base
