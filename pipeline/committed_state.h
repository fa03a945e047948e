// Whether a state has a committed location, asked of every state and every successor:
// inline, over the slots whose process has a committed location where the system lists them.
#pragma once

#include "model/discrete_state.h"
#include "model/location.h"
#include "model/system.h"

namespace pipeline {

inline bool hasCommitted(const DiscreteState& state)
{
    const System& system = *state.system;
    const std::vector<Location*>& locations = state.locations;
    if (!system.layout().committedListed || locations.size() > system.layout().processes.size()) [[unlikely]] {
        return state.hasCommitted();
    }
    for (const uint32_t slot : system.layout().committedSlots) {
        const Location* location = slot < locations.size() ? locations[slot] : nullptr;
        if (location != nullptr && location->committed()) {
            return true;
        }
    }
    return false;
}

}  // namespace pipeline
