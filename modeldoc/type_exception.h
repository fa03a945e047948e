// The exception of model faults found while a document is built or checked, and the named
// constructors of its standard messages.
//
// The document's adders, the parser's builders, the query builders and the compiler all make
// these texts through the functions below, so each message exists once. Texts beginning with
// "$" are message keys that the client translates.
#pragma once

#include <stdexcept>
#include <string>

namespace QORL {

/// A type error or other model fault; what() is the whole message.
class TypeException : public std::logic_error
{
public:
    explicit TypeException(const std::string& message) : std::logic_error(message) {}
    explicit TypeException(const char* message) : std::logic_error(message) {}
};

/// "$Unknown_identifier: " followed by the name.
TypeException errUnknownIdentifier(const std::string& name);
/// "$has_no_member_named " followed by the name.
TypeException errNoMember(const std::string& name);
/// The text followed by " $is_not_a_structure".
TypeException errNotAStructure(const std::string& text);
/// "$Duplicate_definition_of " followed by the name.
TypeException errDuplicateDefinition(const std::string& name);
/// "$Invalid_type " followed by the name.
TypeException errInvalidType(const std::string& name);
/// "$No_such_process: " followed by the name.
TypeException errNoSuchProcess(const std::string& name);
/// "$Not_a_template: " followed by the name.
TypeException errNotATemplate(const std::string& name);
/// The text followed by " $is_not_a_process".
TypeException errNotAProcess(const std::string& text);
/// "$strategy_not_declared: " followed by the name.
TypeException errStrategyNotDeclared(const std::string& name);
/// "Unknown dynamic template " followed by the name.
TypeException errUnknownDynamicTemplate(const std::string& name);
/// The name followed by " $shadows_a_variable"; reported as a warning, never thrown.
TypeException warnShadowsVariable(const std::string& name);

}  // namespace QORL
