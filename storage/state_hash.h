// The hashes of stored states: the 64-bit XXH3 hash (seed 0) of an array's bytes folded to
// 32 bits by xoring its halves (the empty array gives 0x15D514C7), and the node hash of
// the combined store, which mixes the location and integer hashes of a state.
#pragma once

#include <cstddef>
#include <cstdint>

#include <xxhash.h>

class DiscreteState;

namespace storage {

inline uint32_t foldedHash(const void* data, size_t bytes)
{
    // The arrays of most states take 17 to 128 bytes (a few processes' locations, a few
    // integers): XXH3's own path for those, inline, gives XXH3_64bits's value without its
    // call and its test of the length class.
    const uint64_t h = bytes > 16 && bytes <= 128 ? XXH3_len_17to128_64b(static_cast<const xxh_u8*>(data), bytes,
                                                                         XXH3_kSecret, sizeof(XXH3_kSecret), 0)
                                                  : XXH3_64bits(data, bytes);
    return static_cast<uint32_t>((h >> 32) ^ h);
}

// Of the location references (one per process slot) and of the int32 integer variables.
uint32_t locationHash(const DiscreteState& state);
uint32_t integerHash(const DiscreteState& state);
uint32_t metaHash(const DiscreteState& state);
// Of the locations' numbers in the system (Location::id, not their addresses) and of the
// integers: a hash that follows the model alone, for tables whose order or collisions reach
// an answer (the game graph, whose passes queue work bucket by bucket, and bit-state
// hashing). The ids are folded by multiplication (a polynomial in the golden-ratio constant,
// modulo 2^64), which seeds the folded XXH3 of the integers.
uint32_t modelStateHash(const DiscreteState& state);

// The mix step of the lookup2 hash on three words (subtract-and-xor with the shifts 13, 8, 13,
// 12, 16, 5, 3, 10, 15); the result is the third word.
inline uint32_t lookup2Mix(uint32_t a, uint32_t b, uint32_t c)
{
    a -= b;
    a -= c;
    a ^= (c >> 13);
    b -= c;
    b -= a;
    b ^= (a << 8);
    c -= a;
    c -= b;
    c ^= (b >> 13);
    a -= b;
    a -= c;
    a ^= (c >> 12);
    b -= c;
    b -= a;
    b ^= (a << 16);
    c -= a;
    c -= b;
    c ^= (b >> 5);
    a -= b;
    a -= c;
    a ^= (c >> 3);
    b -= c;
    b -= a;
    b ^= (a << 10);
    c -= a;
    c -= b;
    c ^= (b >> 15);
    return c;
}

// The mix on (a, b, c) = (location hash, integer hash, 0): the node hash.
inline uint32_t nodeHash(uint32_t locations, uint32_t integers)
{
    return lookup2Mix(locations, integers, 0);
}

}  // namespace storage
