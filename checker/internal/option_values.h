// Values of the options record that the query runners test.
#pragma once

#include <cstdint>

namespace checker::option_values {

// `optimalityCriterion`
inline constexpr int8_t NO_CRITERION = 0;
inline constexpr int8_t FASTEST = 1;
inline constexpr int8_t SLOWEST = 2;
inline constexpr int8_t SHORTEST = 3;
// `diagnosticTrace`: the trace kind "optimal"
inline constexpr int8_t OPTIMAL_TRACE = 2;

}  // namespace checker::option_values
