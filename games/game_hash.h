// The hashes of the game graph. The location, integer and meta hashes are the folded XXH3
// hashes of the state stores (storage/state_hash.h). The node hash chains the integer
// vector to the location hash, so that all nodes of one location and integer vector share
// a hash and so a chain of the table; the zone hash is the folded XXH3 hash of the n x n
// raw bounds, and 2n + 1 for an empty zone, which has no matrix.
#pragma once

#include <cstdint>

#include <xxhash.h>

#include "model/discrete_state.h"
#include "zones/intern_table.h"
#include "zones/zone.h"

namespace zarn {

// locationHash: storage::locationHash of the same state.
inline uint32_t gameNodeHash(const DiscreteState& state, uint32_t locationHash)
{
    const uint64_t h =
        XXH3_64bits_withSeed(state.intValues.data(), state.intValues.size() * sizeof(int32_t), uint64_t{locationHash});
    return static_cast<uint32_t>((h >> 32) ^ h);
}

inline uint32_t gameZoneHash(const dbm::zone_t& zone)
{
    const uint32_t n = zone.getDimension();
    return zone.isEmpty() ? 2 * n + 1 : dbm_intern_hash(zone.getRaws(), n);
}

}  // namespace zarn
