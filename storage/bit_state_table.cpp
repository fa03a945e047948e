// The bit table of bit-state hashing and the hashes that index it.
#include "storage/bit_state_table.h"

#include "model/discrete_state.h"
#include "storage/state_hash.h"

#include <algorithm>
#include <cstring>

namespace storage {

namespace {
// Hashes a zone with a seed from its discrete state, and manages the bit table: resize drops it,
// allocate makes it zeroed, zero wipes it in place.
uint32_t fold(uint64_t h)
{
    return static_cast<uint32_t>((h >> 32) ^ h);
}
}  // namespace

uint32_t BitStateTable::seedOf(const DiscreteState& state)
{
    return modelStateHash(state);
}

uint32_t BitStateTable::zoneHash(const dbm::zone_t& zone, uint32_t seed)
{
    // Dimension 3 gives (3 << 1) | 1 = 7, whatever the seed.
    if (zone.isEmpty()) return (zone.getDimension() << 1) | 1u;
    const size_t dim = zone.getDimension();
    return fold(XXH3_64bits_withSeed(zone.getRaws(), dim * dim * sizeof(dbm::raw_bound_t), seed));
}

void BitStateTable::resize(uint32_t requested)
{
    if (requested == k) return;
    // Until allocate runs again, test and set would go through a null pointer.
    words.reset();
    k = std::clamp(requested, minimumBits, uint32_t{32});
}

void BitStateTable::allocate()
{
    // An existing table keeps its bits.
    if (words == nullptr) words = std::make_unique<uint32_t[]>(wordCount());  // zeroed
}

void BitStateTable::zero()
{
    if (words != nullptr) std::memset(words.get(), 0, wordCount() * sizeof(uint32_t));
}

}  // namespace storage
