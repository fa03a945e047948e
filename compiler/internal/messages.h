// Message texts that several parts of the compiler raise.
#pragma once

namespace compiler_messages {

inline constexpr const char* cannotBuildExpression = "$Cannot_build_expression";
inline constexpr const char* notAReference = "Expression does not evaluate to a reference";
inline constexpr const char* outOfRange = "$Initial_value_out_of_range";
inline constexpr const char* emptyRange = "$Upper_bound_must_be_larger_than_lower_bound";

}  // namespace compiler_messages
