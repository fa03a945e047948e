// Variable and process indices of byte code: indices below the number of static variables
// (processes) select the system's static list, the others the dynamic list past it. Not
// checked: the code generator emits indices of existing variables and processes only.
#pragma once

#include "model/process.h"
#include "model/system.h"

#include <cassert>
#include <cstdint>
#include <memory>

namespace vm_internal {

inline Variable* variableEntry(const System& system, int32_t index)
{
    return system.variableAt(index);
}

inline Process& processEntry(const System& system, int32_t index) noexcept
{
    const auto i = static_cast<uint32_t>(index);
    const size_t statics = system.layout().processes.size();
    assert(i < statics + system.dynamicParts().processes.size());
    return i < statics ? *system.layout().processes[i] : *system.dynamicParts().processes[i - statics];
}

}  // namespace vm_internal
