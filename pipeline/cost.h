// State cost functions: a symbolic state's cost as an int32, 1073741823 meaning infinite.
// The driver installs one as the global cost function of states and hands others to lists
// and sinks.
#pragma once

#include "model/symbolic_state.h"

#include <cstdint>

namespace pipeline {

// The state's own cost type, named here for the lists and sinks that take one.
using CostFunction = SymbolicState::CostFunction;

inline constexpr int32_t INFINITE_COST = 1073741823;

// The least lower bound of the clock over the federation's zones: the constant of the bound
// on reference clock minus clock, negated; INFINITE_COST for an empty federation. Applied to
// the system's time clock it is the cost of the fastest-trace option.
int32_t timeLowerBound(const dbm::fed_t& zone, uint32_t clock);
// The same over the state's zone, for the clock its system measures time with: the
// CostFunction of the fastest-trace option.
int32_t timeLowerBound(const SymbolicState& state);

}  // namespace pipeline
