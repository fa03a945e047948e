// Pieces of declaration text shared by the declaration printer (declaration_text.cpp) and the
// statement printer (statement_text.cpp): both write model source that must parse back.
#pragma once

#include <string>
#include <vector>

#include "modeldoc/frame.h"
#include "modeldoc/type.h"

namespace QORL::internal {

/// The document's string table that source texts write string constants from while a
/// declaration printer runs on this thread. The statement printers are reached through virtual
/// calls that know no document, so the printer that was given the table lends it for the
/// duration of its call; a null table keeps the one already lent.
class string_table_scope
{
public:
    explicit string_table_scope(const std::vector<std::string>* table) noexcept;
    ~string_table_scope();
    string_table_scope(const string_table_scope&) = delete;
    string_table_scope& operator=(const string_table_scope&) = delete;

    /// The table lent on this thread; null when none.
    static const std::vector<std::string>* current() noexcept;

private:
    const std::vector<std::string>* previous;
};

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
