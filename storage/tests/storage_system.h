// Systems built by hand for the storage tests and benchmarks: static processes with given
// location counts and given numbers of integer and meta variables, and states of them.
#pragma once

#include "model/discrete_state.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace storage_testing {

inline std::shared_ptr<System> makeSystem(const std::vector<size_t>& locationCounts, size_t integers, size_t metas)
{
    auto system = std::make_shared<System>();
    size_t total = 0;
    for (size_t count : locationCounts) {
        total += count;
    }
    system->reserveLocations(total);
    for (size_t k = 0; k < locationCounts.size(); ++k) {
        auto process = std::make_shared<Process>("P" + std::to_string(k), "T", locationCounts[k]);
        system->addProcess(process, false);
        for (size_t n = 0; n < locationCounts[k]; ++n) {
            Location* location = system->compilerLayout().locations.add(
                process->number, static_cast<int32_t>(n), "L" + std::to_string(n), nullptr, false, false, false);
            process->setLocation(static_cast<int32_t>(n), location);
        }
    }
    for (size_t i = 0; i < integers; ++i) {
        system->makeStateVariable("v" + std::to_string(i), INT32_MIN, INT32_MAX, 0, false);
    }
    for (size_t i = 0; i < metas; ++i) {
        system->makeStateMetaVariable("m" + std::to_string(i), INT32_MIN, INT32_MAX, 0);
    }
    return system;
}

// Process k in its location number locations[k].
inline void setLocations(DiscreteState& state, const System& system, const std::vector<uint32_t>& locations)
{
    for (size_t k = 0; k < locations.size(); ++k) {
        state.locations[k] = system.layout().processes[k]->locations[locations[k]];
    }
}

}  // namespace storage_testing
