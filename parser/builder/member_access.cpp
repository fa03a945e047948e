// ExpressionBuilder's member access e.name: a field of a structure, a local declaration or
// location of a process, or a declaration of the dynamic template behind a process variable.
//
// The one operator that resolves names and types at build time: what the member is depends on
// the object's type and on the scope of the template, which only the builder has at hand.
// The expression stack keeps its depth on every outcome, and so does the frame stack.
#include <string>
#include <utility>

#include "modeldoc/instance.h"
#include "parser/builder/expression_builder.h"

namespace QORL {

namespace {

/// The member's type as seen from the process: the template's own labels ("T::") renamed to
/// the process's, and the template's parameters replaced by the process's arguments.
type_t typeSeenFromProcess(type_t type, const expression_t& object)
{
    const symbol_t processSymbol = object.getSymbol();
    if (processSymbol.empty()) return type;
    const auto* process = static_cast<const instance_t*>(processSymbol.getData());
    if (process == nullptr || process->templ == nullptr) return type;
    type = type.rename(process->templ->uid.getName() + "::", processSymbol.getName() + "::");
    for (const auto& [parameter, argument] : process->mapping) type = type.subst(parameter, argument);
    return type;
}

}  // namespace

void ExpressionBuilder::exprDot(const char* member)
{
    expression_t& object = fragments.get(0);
    const type_t type = object.getType();
    const std::string name = member;

    if (type.is(STRUCT) || type.is(PROCESS)) {
        const std::int32_t index = type.findIndexOf(name);
        if (index < 0) {
            reportError(errNoMember(name));
            return;
        }
        type_t memberType = type.getSubField(static_cast<std::uint32_t>(index));
        if (type.is(PROCESS)) {
            // P.idle: whether process P is in its location idle.
            memberType = memberType.is(LOCATION) ? type_t::createPrimitive(BOOL, position_t::unknown())
                                                 : typeSeenFromProcess(std::move(memberType), object);
        }
        object = expression_t::createDot(object, index, position, std::move(memberType));
        return;
    }

    if (type.is(PROCESSVAR)) {
        const symbol_t variable = object.getSymbol();
        const std::string variableName = variable.empty() ? std::string() : variable.getName();
        auto entry = dynamicFrames.find(variableName);
        if (entry == dynamicFrames.end()) throw errUnknownIdentifier(variableName);
        pushFrame(entry->second);
        symbol_t found;
        const bool resolved = lookupSymbol(name, found);
        popFrame();
        if (!resolved) {
            fragments.pop();
            exprFalse();
            throw errUnknownIdentifier(name);
        }
        expression_t memberId = expression_t::createIdentifier(found, position);
        type_t resultType =
            memberId.getType().is(LOCATION) ? type_t::createPrimitive(BOOL, position) : memberId.getType();
        object = expression_t::createNary(PROCESS_VAR_MEMBER, {std::move(memberId), object}, position,
                                          std::move(resultType));
        return;
    }

    reportError(errNotAStructure(object.toString()));
}

}  // namespace QORL
