// Random discrete parts for the tests that hold compiled formulas against the interpreter:
// every process in a random location, every integer variable a random value in [low, high]
// cut to its range, every packed boolean a random bit.
#pragma once

#include "model/discrete_state.h"
#include "model/process.h"
#include "model/system.h"
#include "model/variable.h"

#include <algorithm>
#include <random>
#include <typeinfo>

namespace checker_testing {

inline void randomiseState(DiscreteState& state, const System& system, std::mt19937& random, int32_t low, int32_t high)
{
    for (size_t p = 0; p < system.layout().processes.size(); ++p) {
        const std::vector<Location*>& locations = system.layout().processes[p]->locations;
        state.locations[p] = locations[std::uniform_int_distribution<size_t>(0, locations.size() - 1)(random)];
    }
    for (Variable* variable : system.layout().variables) {
        const Variable& v = *variable;
        if (typeid(v) == typeid(StateVariable)) {
            const auto& integer = static_cast<const StateVariable&>(v);
            state.intValues[integer.slot] =
                std::uniform_int_distribution<int32_t>(std::max(integer.min, low), std::min(integer.max, high))(random);
        } else if (typeid(v) == typeid(StateBitVariable)) {
            const auto& bit = static_cast<const StateBitVariable&>(v);
            auto word = static_cast<uint32_t>(state.intValues[bit.word]);
            word = (random() & 1) != 0 ? word | bit.mask : word & ~bit.mask;
            state.intValues[bit.word] = static_cast<int32_t>(word);
        }
    }
}

}  // namespace checker_testing
