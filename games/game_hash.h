// The hashes of the game graph. The location, integer and meta hashes are the folded XXH3
// hashes of the state stores (storage/state_hash.h). The node hash chains the integer
// vector to a hash of the locations' numbers in the system (Location::id), so that all
// nodes of one location and integer vector share a hash and so a chain of the table, and
// so that the buckets, and every pass over the graph that queues work or records moves in
// their order, follow the model and not where its locations were allocated; the zone hash
// is the folded XXH3 hash of the n x n raw bounds, and 2n + 1 for an empty zone, which has
// no matrix.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include <xxhash.h>

#include "model/discrete_state.h"
#include "model/location.h"
#include "zones/intern_table.h"
#include "zones/zone.h"

namespace zarn {

inline uint32_t gameNodeHash(const DiscreteState& state)
{
    // The ids go through XXH3 a few at a time, each chunk seeded with the hash so far.
    uint32_t ids[16];
    uint64_t seed = 0;
    const size_t count = state.locations.size();
    for (size_t first = 0; first < count; first += std::size(ids)) {
        const size_t chunk = std::min(count - first, std::size(ids));
        for (size_t i = 0; i < chunk; ++i) ids[i] = state.locations[first + i]->id;
        seed = XXH3_64bits_withSeed(ids, chunk * sizeof(uint32_t), seed);
    }
    const uint64_t h = XXH3_64bits_withSeed(state.intValues.data(), state.intValues.size() * sizeof(int32_t), seed);
    return static_cast<uint32_t>((h >> 32) ^ h);
}

inline uint32_t gameZoneHash(const dbm::zone_t& zone)
{
    const uint32_t n = zone.getDimension();
    return zone.isEmpty() ? 2 * n + 1 : dbm_intern_hash(zone.getRaws(), n);
}

}  // namespace zarn
