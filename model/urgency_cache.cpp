// The pairs of slots the urgency question asks, per location vector, in a direct-mapped
// table indexed by a hash of the location pointers (a location never moves while its system
// lives).
#include "model/urgency_cache.h"

#include "model/discrete_state.h"
#include "model/system.h"

#include <algorithm>

bool UrgencyCache::urgentSyncEnabled(const DiscreteState& state)
{
    if (state.system->urgentCount == 0) {
        return false;
    }
    const std::vector<Location*>& locations = state.locations;
    if (state.system != system || locations.size() != width) {
        // Another system or another number of slots: the vectors kept belong to none of its
        // states.
        system = state.system;
        width = locations.size();
        vectors.assign(width << entryBits, nullptr);
        plans.assign((1 + width) << entryBits, empty);
    }
    uint64_t hash = 0;
    for (const Location* location : locations) {
        hash = (hash + reinterpret_cast<uintptr_t>(location)) * 0x9e3779b97f4a7c15ULL;
    }
    const size_t at = hash >> (64 - entryBits);
    const Location** vector = vectors.data() + at * width;
    uint32_t* plan = plans.data() + at * (1 + width);
    if (plan[0] == empty || !std::equal(locations.begin(), locations.end(), vector)) {
        size_t count = 0;
        plan[0] = state.urgentPairs(plan + 1, width, count) ? paired | static_cast<uint32_t>(count) << tagBits : whole;
        std::copy(locations.begin(), locations.end(), vector);
    }
    if (plan[0] == whole) {
        return state.urgentSyncEnabled();
    }
    const size_t count = plan[0] >> tagBits;
    return count != 0 && state.someUrgentPairEnabled(plan + 1, count);
}
