// The table of bits by which bit-state hashing remembers passed states: 2^k bits in 32-bit
// words, a zone's bit chosen by the top k bits of the folded XXH3 hash of the zone's bound
// matrix seeded with the state's modelStateHash (storage/state_hash.h: the locations'
// numbers, not their addresses, and the integers), so that the states that share a bit are
// the same in every run. Two zones of equal index are one state to the table.
#pragma once

#include "zones/zone.h"

#include <cstdint>
#include <memory>

class DiscreteState;

namespace storage {

class BitStateTable
{
public:
    static constexpr uint32_t defaultBits = 27;
    static constexpr uint32_t minimumBits = 5;  // one word

    // The seed of a state's zone hashes: its modelStateHash.
    static uint32_t seedOf(const DiscreteState& state);
    // The folded hash of the zone's bound matrix with the state's seed; the empty form, which
    // has no matrix, hashes to its handle word.
    static uint32_t zoneHash(const dbm::zone_t& zone, uint32_t seed);

    uint32_t bits() const { return k; }
    // The size "verifier:PASSEDSIZE" asks for: a different size drops the table (allocate
    // makes the new one); sizes below 5 give 5, above 32 give 32.
    void resize(uint32_t requested);
    // A zeroed table, when there is none.
    void allocate();
    bool allocated() const { return words != nullptr; }
    // All bits cleared (when there is a table).
    void zero();

    // The bit of a zone hash: its top k bits.
    uint32_t indexOf(uint32_t hash) const { return k == 32 ? hash : hash >> (32 - k); }
    bool test(uint32_t index) const { return (words[index >> 5] >> (index & 31)) & 1u; }
    void set(uint32_t index) { words[index >> 5] |= 1u << (index & 31); }

private:
    uint64_t wordCount() const { return uint64_t{1} << (k - 5); }

    uint32_t k = defaultBits;
    std::unique_ptr<uint32_t[]> words;
};

}  // namespace storage
