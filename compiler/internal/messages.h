// Message texts that several parts of the compiler raise.
#pragma once

#include <cstdint>

namespace compiler_messages {

inline constexpr const char* cannotBuildExpression = "$Cannot_build_expression";
inline constexpr const char* notAReference = "Expression does not evaluate to a reference";
inline constexpr const char* outOfRange = "$Initial_value_out_of_range";
inline constexpr const char* emptyRange = "$Upper_bound_must_be_larger_than_lower_bound";

// The most cells one declaration may lay out, and the most edge instances one select (or one
// chart's parameters) may expand to: beyond these a model's load would take minutes and
// gigabytes, so it is refused at once, located at the declaration.
inline constexpr int64_t maxDeclarationCells = int64_t{1} << 20;
inline constexpr int64_t maxSelectCombinations = int64_t{1} << 20;

}  // namespace compiler_messages
