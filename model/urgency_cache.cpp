// The pairs of slots the urgency question asks, per location vector, in a direct-mapped
// table indexed by a hash of the location pointers (a location never moves while its system
// lives).
#include "model/urgency_cache.h"

#include "model/system.h"

void UrgencyCache::adopt(const DiscreteState& state)
{
    // Another system or another number of slots: the vectors kept belong to none of its
    // states.
    system = state.system;
    width = state.locations.size();
    urgent = system->urgentCount != 0;
    vectors.assign(urgent ? width << entryBits : 0, nullptr);
    plans.assign(urgent ? (1 + width) << entryBits : 0, empty);
}

const uint32_t* UrgencyCache::keep(const DiscreteState& state, size_t at)
{
    uint32_t* plan = plans.data() + at * (1 + width);
    size_t count = 0;
    plan[0] = state.urgentPairs(plan + 1, width, count) ? paired | static_cast<uint32_t>(count) << tagBits : whole;
    std::copy(state.locations.begin(), state.locations.end(), vectors.data() + at * width);
    return plan;
}
