// The folded hashes of a discrete state's arrays.
#include "storage/state_hash.h"

#include "model/discrete_state.h"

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

}  // namespace storage
