// The folded hashes of a discrete state's arrays.
#include "storage/state_hash.h"

#include "model/discrete_state.h"
#include "model/location.h"

namespace storage {

uint32_t locationHash(const DiscreteState& state)
{
    return foldedHash(state.locations.data(), state.locations.size() * sizeof(Location*));
}

uint32_t integerHash(const DiscreteState& state)
{
    return foldedHash(state.intValues.data(), state.intValues.size() * sizeof(int32_t));
}

uint32_t metaHash(const DiscreteState& state)
{
    return foldedHash(state.metaValues.data(), state.metaValues.size() * sizeof(int32_t));
}

uint32_t modelStateHash(const DiscreteState& state)
{
    uint64_t seed = 0;
    // An inactive slot (no location) counts 0, every location its number plus one.
    for (const Location* location : state.locations) {
        seed = (seed + (location != nullptr ? uint64_t{location->id} + 1 : 0)) * 0x9E3779B97F4A7C15u;
    }
    const uint64_t h = XXH3_64bits_withSeed(state.intValues.data(), state.intValues.size() * sizeof(int32_t), seed);
    return static_cast<uint32_t>((h >> 32) ^ h);
}

}  // namespace storage
