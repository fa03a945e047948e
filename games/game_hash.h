// The hashes of the game graph. The location, integer and meta hashes are the folded XXH3
// hashes of the state stores (storage/state_hash.h). The node hash is
// storage::modelStateHash, of the locations' numbers in the system and the integers, so that
// all nodes of one location and integer vector share a hash and so a chain of the table, and
// so that the buckets, and every pass over the graph that queues work or records moves in
// their order, follow the model and not where its locations were allocated; the zone hash
// is the folded XXH3 hash of the n x n raw bounds, and 2n + 1 for an empty zone, which has
// no matrix.
#pragma once

#include <cstdint>

#include "model/discrete_state.h"
#include "storage/state_hash.h"
#include "zones/intern_table.h"
#include "zones/zone.h"

namespace zarn {

inline uint32_t gameNodeHash(const DiscreteState& state)
{
    return storage::modelStateHash(state);
}

inline uint32_t gameZoneHash(const dbm::zone_t& zone)
{
    const uint32_t n = zone.getDimension();
    return zone.isEmpty() ? 2 * n + 1 : dbm_intern_hash(zone.getRaws(), n);
}

}  // namespace zarn
