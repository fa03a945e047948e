// Declaration texts of variables and functions, printed as model source that parses back to
// the same declarations (the observer composition reprints a template's functions and parses
// them into a clone).
//
// A declared name sits inside its type's text: qualifiers and the element type before it, "&"
// of a reference parameter right before it, array dimensions after it ("const int[0,5] x[3]",
// "int &r"). The text is therefore built from the type's structure, never by splicing the
// name into the type's own text. Initialiser lists are written in braces, which the LIST
// expression's own text leaves out. A function's locals are written where they were declared:
// those of the body at its top, those of an inner block inside that block (statement_text.cpp),
// a loop variable in its loop's header.
#include <string>
#include <utility>
#include <vector>

#include "modeldoc/declarations.h"
#include "modeldoc/internal/declaration_text.h"
#include "modeldoc/statement.h"
#include "modeldoc/type.h"

namespace QORL {

namespace {

thread_local const std::vector<std::string>* lentStrings = nullptr;

/// The keyword of a qualifier, followed by a blank.
std::string qualifierText(kind_t kind)
{
    switch (kind) {
    case CONSTANT: return "const ";
    case META: return "meta ";
    case URGENT: return "urgent ";
    case COMMITTED: return "committed ";
    case BROADCAST: return "broadcast ";
    case HYBRID: return "hybrid ";
    default: {
        // Any other qualifier is written as the type text writes it.
        std::string text = type_t::createPrimitive(INT).createPrefix(kind).toDeclarationString();
        return text.substr(0, text.size() - 3);  // without the trailing "int"
    }
    }
}

/// The qualifiers in the order the grammar takes them: "urgent broadcast" is one prefix, while
/// the type wraps the urgent channel in the broadcast prefix.
std::string qualifiersText(std::vector<kind_t> kinds)
{
    for (std::size_t i = 0; i + 1 < kinds.size(); ++i) {
        if (kinds[i] == BROADCAST && kinds[i + 1] == URGENT) std::swap(kinds[i], kinds[i + 1]);
    }
    std::string text;
    for (kind_t kind : kinds) text += qualifierText(kind);
    return text;
}

/// Labels the builder puts on types it makes itself: the number of a scalar set ("#scalarset0")
/// and the template that declares one ("P::"). They name nothing the text could refer to.
bool isInternalLabel(const std::string& label)
{
    return label.empty() || label.front() == '#' ||
           (label.size() >= 2 && label.compare(label.size() - 2, 2, "::") == 0);
}

/// A type written by its name: a LABEL whose label is a type name.
bool isNamedType(const type_t& type)
{
    return !type.empty() && type.getKind() == LABEL && type.getSize() > 0 && !isInternalLabel(type.getLabel(0));
}

/// Whether the index type is the range 0 .. n - 1 that a dimension written as a size n makes.
bool isSizeRange(const type_t& index)
{
    if (index.empty() || index.getKind() != RANGE || index.getSize() < 3 || index.get(0).getKind() != INT) return false;
    const auto [lower, upper] = index.getRange();
    const bool zero = !lower.empty() && lower.getKind() == CONSTANT && lower.getType().is(INT) && lower.getValue() == 0;
    const bool lessOne = !upper.empty() && upper.getKind() == MINUS && upper.getSize() == 2 && !upper[1].empty() &&
                         upper[1].getKind() == CONSTANT && upper[1].getType().is(INT) && upper[1].getValue() == 1;
    return zero && lessOne;
}

std::string declarationOf(const type_t& type, const std::string& name);

/// The dimension of one array level: "[T]" for an index type written as a name, "[3]" for one
/// written as a size, else the index type as written in place ("[int[2,5]]", "[scalar[2]]").
std::string dimensionText(const type_t& array)
{
    const type_t index = array.getArraySize();
    if (isNamedType(index)) return "[" + index.getLabel(0) + "]";
    if (!isSizeRange(index)) return "[" + declarationOf(index, std::string()) + "]";
    std::string text = type_t::createArray(type_t::createPrimitive(INT), index).toDeclarationString();
    return text.substr(3);  // without the leading "int"
}

/// The base type under qualifiers, dimensions and builder labels.
std::string baseTypeText(const type_t& type)
{
    if (type.empty()) return type.toDeclarationString();
    if (type.getKind() == RANGE && type.getSize() > 0 && !type.get(0).empty() && type.get(0).getKind() == SCALAR) {
        // scalar[n] is made as the range 0 .. n - 1; the array size text recovers n.
        std::string text = type_t::createArray(type_t::createPrimitive(INT), type).toDeclarationString();
        return "scalar" + text.substr(3);
    }
    if (type.getKind() == STRUCT) {
        std::string text = "struct { ";
        for (std::uint32_t i = 0; i < type.getSize(); ++i) text += declarationOf(type.get(i), type.getLabel(i)) + "; ";
        return text + "}";
    }
    return type.toDeclarationString();
}

/// The declaration of the name with the type, without initialiser or ";"; without a name, the
/// type as a declaration writes it.
std::string declarationOf(const type_t& type, const std::string& name)
{
    std::vector<kind_t> qualifiers;
    std::string dimensions;
    bool reference = false;
    type_t node = type;
    while (!node.empty() && node.getSize() > 0) {
        kind_t kind = node.getKind();
        if (kind == REF)
            reference = true;
        else if (kind == ARRAY)
            dimensions += dimensionText(node);
        else if (type_t::isPrefixKind(kind))
            qualifiers.push_back(kind);
        else if (kind != LABEL || isNamedType(node))
            break;
        node = node.get(0);
    }
    std::string text = qualifiersText(std::move(qualifiers)) + baseTypeText(node);
    if (!name.empty()) text += " " + std::string(reference ? "&" : "") + name;
    return text + dimensions;
}

/// An initialiser: a LIST in braces, its elements named where the list's record type names
/// them ("{1, x: 2}"), nested lists in braces of their own.
std::string initialiserText(const expression_t& init)
{
    if (init.empty() || init.getKind() != LIST) return init.toSourceString();
    const type_t record = init.getType();
    const bool named = !record.empty() && record.getKind() == STRUCT && record.getSize() == init.getSize();
    std::string text = "{";
    for (std::uint32_t i = 0; i < init.getSize(); ++i) {
        if (i > 0) text += ", ";
        if (named && !record.getLabel(i).empty()) text += record.getLabel(i) + ": ";
        text += initialiserText(init[i]);
    }
    return text + "}";
}

}  // namespace

internal::string_table_scope::string_table_scope(const std::vector<std::string>* table) noexcept : previous(lentStrings)
{
    if (table != nullptr) lentStrings = table;
}

internal::string_table_scope::~string_table_scope()
{
    lentStrings = previous;
}

const std::vector<std::string>* internal::string_table_scope::current() noexcept
{
    return lentStrings;
}

std::string internal::declaredTypeText(const type_t& type)
{
    return declarationOf(type, std::string());
}

std::string internal::boundTypeText(const symbol_t& variable)
{
    if (variable.empty()) return std::string();
    const type_t type = variable.getType();
    if (type.empty() || type.getSize() == 0 || type.get(0).empty()) return std::string();
    return declaredTypeText(type.get(0));
}

std::string internal::scopeDeclarationsText(const frame_t& scope, const std::string& indent)
{
    std::string text;
    if (scope.empty()) return text;
    for (const symbol_t& symbol : scope) {
        const type_t type = symbol.getType();
        if (!type.empty() && type.getKind() == TYPEDEF && type.getSize() > 0) {
            text += indent + "typedef " + declarationOf(type.get(0), symbol.getName()) + ";\n";
        } else if (symbol.getData() != nullptr) {
            text += indent + static_cast<const variable_t*>(symbol.getData())->toString() + ";\n";
        }
    }
    return text;
}

std::string variable_t::toString(const std::vector<std::string>* strings) const
{
    const internal::string_table_scope lent(strings);
    std::string text = declarationOf(uid.getType(), uid.getName());
    if (!init.empty()) text += " = " + initialiserText(init);
    return text;
}

std::string function_t::toString(const std::vector<std::string>* strings) const
{
    const internal::string_table_scope lent(strings);
    type_t type = uid.getType();
    std::string text = internal::declaredTypeText(type.get(0)) + " " + uid.getName() + "(";
    bool first = true;
    for (std::uint32_t c = 1; c < type.getSize(); ++c) {
        const std::string& label = type.getLabel(c);
        if (label.empty()) continue;
        if (!first) text += ", ";
        first = false;
        text += declarationOf(type.get(c), label);
    }
    text += ")\n{\n";
    if (body) {
        // The body's own scope holds the parameters (not printed) and its top-level locals.
        text += internal::scopeDeclarationsText(body->frame, "    ");
        text += body->statementsText("\t");
    }
    text += "}";
    return text;
}

}  // namespace QORL
