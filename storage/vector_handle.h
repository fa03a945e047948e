// VectorHandle: what a 64-bit handle of the discrete storage names. 0 names no vector (a kind
// the system does not have); a handle with the top bit clear names an entry of the storage's
// table; one with the top bit set is the vector itself, the encoder's word of at most 63 bits
// below that bit (a storage that holds vectors in handles, for a holder that never asks
// whether a lookup found them). Holders keep the raw bits and hand them to the storage as they
// are (the constructor converts); only the storage reads them.
#pragma once

#include <cassert>
#include <cstdint>

namespace storage {

class VectorHandle
{
public:
    static constexpr uint64_t wordBit = uint64_t{1} << 63;

    // NOLINTNEXTLINE(google-explicit-constructor): holders pass their raw bits
    constexpr VectorHandle(uint64_t bits) : raw(bits) {}
    // word must fit below the tag bit.
    static constexpr VectorHandle ofWord(uint64_t word)
    {
        assert((word & wordBit) == 0 && "a word handle holds at most 63 bits");
        return VectorHandle(word | wordBit);
    }

    constexpr uint64_t bits() const { return raw; }
    constexpr bool isNone() const { return raw == 0; }
    constexpr bool isWord() const { return (raw & wordBit) != 0; }
    // An entry's number, 1 and up (not for a word or none).
    constexpr uint64_t entry() const
    {
        assert(!isWord() && !isNone());
        return raw;
    }
    constexpr uint64_t word() const
    {
        assert(isWord());
        return raw & ~wordBit;
    }

    friend constexpr bool operator==(VectorHandle, VectorHandle) = default;

private:
    uint64_t raw;
};

}  // namespace storage
