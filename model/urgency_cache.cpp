// The pairs of slots the urgency question asks, per entry of a table of location vectors.
#include "model/urgency_cache.h"

#include "model/system.h"

void UrgencyCache::adopt(const DiscreteState& state)
{
    // Another system or another number of slots: the plans kept belong to none of its states.
    system = state.system;
    width = state.locations.size();
    urgent = system->urgentCount != 0;
    plans.assign(urgent ? (1 + width) * entries : 0, empty);
}

const uint32_t* UrgencyCache::keep(const DiscreteState& state, size_t at)
{
    uint32_t* plan = plans.data() + at * (1 + width);
    size_t count = 0;
    plan[0] = state.urgentPairs(plan + 1, width, count) ? paired | static_cast<uint32_t>(count) << tagBits : whole;
    return plan;
}
