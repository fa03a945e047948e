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
    const uint64_t h = XXH3_64bits(data, bytes);
    return static_cast<uint32_t>((h >> 32) ^ h);
}

// Of the location references (one per process slot) and of the int32 integer variables.
uint32_t locationHash(const DiscreteState& state);
uint32_t integerHash(const DiscreteState& state);
uint32_t metaHash(const DiscreteState& state);

// The mix step of the lookup2 hash on (a, b, c) = (location hash, integer hash, 0);
// the node hash is the resulting c.
inline uint32_t nodeHash(uint32_t locations, uint32_t integers)
{
    uint32_t a = locations;
    uint32_t b = integers;
    uint32_t c = 0;
    a -= b; a -= c; a ^= (c >> 13);
    b -= c; b -= a; b ^= (a << 8);
    c -= a; c -= b; c ^= (b >> 13);
    a -= b; a -= c; a ^= (c >> 12);
    b -= c; b -= a; b ^= (a << 16);
    c -= a; c -= b; c ^= (b >> 5);
    a -= b; a -= c; a ^= (c >> 3);
    b -= c; b -= a; b ^= (a << 10);
    c -= a; c -= b; c ^= (b >> 15);
    return c;
}

}  // namespace storage
