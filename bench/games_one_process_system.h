// The hand-built system of the games benchmarks: one process of one location "L", the given
// clocks (the first two are "#t(0)" and "#time") and integer variables "i", "j", ... each
// ranging over 0..max.
#pragma once

#include "model/location.h"
#include "model/process.h"
#include "model/system.h"

#include <initializer_list>
#include <memory>
#include <string>

inline std::shared_ptr<System> makeOneProcessSystem(std::initializer_list<const char*> clocks, int32_t variables,
                                                    int32_t max)
{
    auto system = std::make_shared<System>();
    system->setClockLimit(0);
    for (const char* name : clocks) {
        system->makeClockVariable(name, false, false, 0.0);
    }
    system->reserveLocations(1);
    auto process = std::make_shared<Process>("P", "T", 1);
    system->addProcess(process, false);
    process->setLocation(0,
                         system->compilerLayout().locations.add(process->number, 0, "L", nullptr, false, false, false));
    process->initialLocation = process->locations[0];
    for (int32_t v = 0; v < variables; ++v) {
        system->makeStateVariable(std::string(1, static_cast<char>('i' + v)), 0, max, 0, false);
    }
    return system;
}
