// The standard messages of model faults.
#include "modeldoc/type_exception.h"

namespace QORL {

// Builds the exceptions for model faults by joining a fixed text with a name or text from the
// caller. The functions return the exception instead of throwing it, so the caller decides whether
// to throw or merely report it.
TypeException errUnknownIdentifier(const std::string& name)
{
    return TypeException("$Unknown_identifier: " + name);
}

TypeException errNoMember(const std::string& name)
{
    return TypeException("$has_no_member_named " + name);
}

// The caller's text goes in front, so the message key is not at the start: "x" gives "x
// $is_not_a_structure".
TypeException errNotAStructure(const std::string& text)
{
    return TypeException(text + " $is_not_a_structure");
}

TypeException errDuplicateDefinition(const std::string& name)
{
    return TypeException("$Duplicate_definition_of " + name);
}

TypeException errInvalidType(const std::string& name)
{
    return TypeException("$Invalid_type " + name);
}

TypeException errNoSuchProcess(const std::string& name)
{
    return TypeException("$No_such_process: " + name);
}

TypeException errNotATemplate(const std::string& name)
{
    return TypeException("$Not_a_template: " + name);
}

TypeException errNotAProcess(const std::string& text)
{
    return TypeException(text + " $is_not_a_process");
}

TypeException errStrategyNotDeclared(const std::string& name)
{
    return TypeException("$strategy_not_declared: " + name);
}

// Plain English without a "$" key, unlike the other messages here.
TypeException errUnknownDynamicTemplate(const std::string& name)
{
    return TypeException("Unknown dynamic template " + name);
}

TypeException warnShadowsVariable(const std::string& name)
{
    return TypeException(name + " $shadows_a_variable");
}

}  // namespace QORL
