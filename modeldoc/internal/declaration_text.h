// Pieces of declaration text shared by the declaration printer (declaration_text.cpp) and the
// statement printer (statement_text.cpp): both write model source that must parse back.
#pragma once

#include <string>

#include "modeldoc/frame.h"
#include "modeldoc/type.h"

namespace QORL::internal {

/// The type as written in a declaration without a name: qualifiers, base type, dimensions
/// ("const int[0,5]", "urgent broadcast chan", "scalar[3]", "struct { int a; bool b; }").
std::string declaredTypeText(const type_t& type);

/// The type of a loop or quantifier variable as its header writes it: the variable's type wraps
/// it in the constant prefix. A type written as a name prints as that name, one written in
/// place as its declaration text ("int[0,3]"); empty for a missing symbol or type.
std::string boundTypeText(const symbol_t& variable);

/// The declarations of a scope, in the order they were made, each on a line of its own after
/// the indent and ended by ";": type definitions, and the variables whose symbols carry their
/// records (QORL::variable_t). Parameters (without record) are left out.
std::string scopeDeclarationsText(const frame_t& scope, const std::string& indent);

}  // namespace QORL::internal
