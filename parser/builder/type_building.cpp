// ExpressionBuilder's type events: primitive types, bounded integers, scalar sets, named types
// and the type prefixes, built on the type stack.
//
// Every operation leaves exactly one more type on the stack than it found, also when it fails:
// a VOID_TYPE placeholder goes first, then the TypeException, so the declaration that follows
// still finds a type.
#include <string>
#include <utility>

#include "parser/builder/expression_builder.h"

namespace QORL {

namespace {

constexpr const char* STRINGS_MUST_BE_CONST = "$Strings_should_always_be_const";
constexpr const char* NOT_A_TYPE_NAME = "$Identifier_is_undeclared_or_not_a_type_name";
constexpr const char* TYPE_STACK_UNDERFLOW = "Type stack underflow";

}  // namespace

type_t ExpressionBuilder::withTypePrefix(std::uint32_t prefix, type_t type)
{
    switch (prefix) {
    case PREFIX_CONST: return type.createPrefix(CONSTANT, position);
    case PREFIX_URGENT: return type.createPrefix(URGENT, position);
    case PREFIX_BROADCAST: return type.createPrefix(BROADCAST, position);
    case PREFIX_URGENT_BROADCAST: return type.createPrefix(URGENT, position).createPrefix(BROADCAST, position);
    case PREFIX_META: return type.createPrefix(META, position);
    case PREFIX_HYBRID: return type.createPrefix(HYBRID, position);
    default: return type;
    }
}

type_t ExpressionBuilder::popType()
{
    if (typeFragments.empty()) throw TypeException(TYPE_STACK_UNDERFLOW);
    type_t type = std::move(typeFragments.back());
    typeFragments.pop_back();
    return type;
}

void ExpressionBuilder::pushTypePlaceholder()
{
    pushType(type_t::createPrimitive(VOID_TYPE, position_t::unknown()));
}

void ExpressionBuilder::typeDuplicate()
{
    if (typeFragments.empty()) throw TypeException(TYPE_STACK_UNDERFLOW);
    typeFragments.push_back(typeFragments.back());
}

void ExpressionBuilder::typePop()
{
    popType();
}

void ExpressionBuilder::typeBool(std::uint32_t prefix)
{
    pushType(withTypePrefix(prefix, type_t::createPrimitive(BOOL, position)));
}

void ExpressionBuilder::typeDouble(std::uint32_t prefix)
{
    pushType(withTypePrefix(prefix, type_t::createPrimitive(DOUBLE, position)));
}

void ExpressionBuilder::typeClock(std::uint32_t prefix)
{
    pushType(withTypePrefix(prefix, type_t::createPrimitive(CLOCK, position)));
}

void ExpressionBuilder::typeChannel(std::uint32_t prefix)
{
    pushType(withTypePrefix(prefix, type_t::createPrimitive(CHANNEL, position)));
}

void ExpressionBuilder::typeVoid()
{
    pushType(type_t::createPrimitive(VOID_TYPE, position));
}

void ExpressionBuilder::typeInt(std::uint32_t prefix)
{
    // A constant int has no range of its own; every other int is a 16-bit variable.
    if (prefix == PREFIX_CONST) {
        pushType(withTypePrefix(prefix, type_t::createPrimitive(INT, position)));
        return;
    }
    if (defaultIntRange_.empty()) {
        const position_t nowhere = position_t::unknown();
        defaultIntRange_ =
            type_t::createRange(type_t::createPrimitive(INT, nowhere), expression_t::createConstant(-32768, nowhere),
                                expression_t::createConstant(32767, nowhere), nowhere);
    }
    // The range node carries the place of the text (types are reported there); its base and
    // bounds are shared.
    pushType(withTypePrefix(prefix, defaultIntRange_.placedAt(position)));
}

void ExpressionBuilder::typeString(std::uint32_t prefix)
{
    if (prefix != PREFIX_CONST) {
        pushTypePlaceholder();
        throw TypeException(STRINGS_MUST_BE_CONST);
    }
    pushType(type_t::createPrimitive(STRING, position).createPrefix(CONSTANT, position));
}

void ExpressionBuilder::typeBoundedInt(std::uint32_t prefix)
{
    if (fragments.size() < 2) {
        pushTypePlaceholder();
        fragments.require(2);
    }
    expression_t lower = fragments.get(1);
    expression_t upper = fragments.get(0);
    fragments.pop(2);
    // The base is a plain value; the range itself carries the place.
    type_t range = type_t::createRange(type_t::createPrimitive(INT, position_t::unknown()), lower, upper, position);
    pushType(withTypePrefix(prefix, std::move(range)));
}

void ExpressionBuilder::typeName(std::uint32_t prefix, const char* name)
{
    symbol_t symbol;
    if (lookupSymbol(name, symbol)) {
        const type_t type = symbol.getType();
        if (type.getKind() == TYPEDEF && type.getSize() > 0) {
            pushType(withTypePrefix(prefix, type.get(0).createLabel(symbol.getName(), position)));
            return;
        }
    }
    pushTypePlaceholder();
    throw TypeException(NOT_A_TYPE_NAME);
}

void ExpressionBuilder::typeScalar(std::uint32_t prefix)
{
    if (fragments.empty()) {
        pushTypePlaceholder();
        fragments.require(1);
    }
    // The upper bound size - 1 is made by the builder's own operators, through the interface.
    exprNar(1);
    exprBinary(MINUS);
    expression_t upper = fragments.get(0);
    fragments.pop();

    type_t type = type_t::createRange(type_t::createPrimitive(SCALAR, position), newConstant(0), upper, position);
    type = withTypePrefix(prefix, std::move(type));
    // Every scalar set is a type of its own: the label tells two of equal size apart.
    type = type.createLabel("#scalarset" + std::to_string(scalarCount++), position);
    if (currentTemplate != nullptr) {
        type = type.createLabel(currentTemplate->uid.getName() + "::", position);
        collectRestricted(currentTemplate->restricted, upper);
    }
    pushType(std::move(type));
}

}  // namespace QORL
