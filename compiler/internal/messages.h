// Message texts that several parts of the compiler raise.
#pragma once

namespace compiler_messages {

inline constexpr const char* cannotBuildExpression = "$Cannot_build_expression";
inline constexpr const char* notAReference = "Expression does not evaluate to a reference";

}  // namespace compiler_messages
