// Declaration texts of variables and functions, printed as model source that parses back to
// the same declarations (the observer composition reprints a template's functions and parses
// them into a clone).
//
// A declared name sits inside its type's text: qualifiers and the element type before it, "&"
// of a reference parameter right before it, array dimensions after it ("const int[0,5] x[3]",
// "int &r"). The text is therefore built from the type's structure, never by splicing the
// name into the type's own text.
#include <string>

#include "modeldoc/declarations.h"
#include "modeldoc/statement.h"
#include "modeldoc/type.h"

namespace QORL {

namespace {

/// The keyword of a qualifier, followed by a blank.
std::string qualifierText(kind_t kind) {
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

/// The dimension of one array level, e.g. "[3]", as the type text writes it.
std::string dimensionText(const type_t& array) {
    std::string text = type_t::createArray(type_t::createPrimitive(INT), array.getArraySize()).toDeclarationString();
    return text.substr(3);  // without the leading "int"
}

/// The declaration of the name with the type, without initialiser or ";".
std::string declarationOf(const type_t& type, const std::string& name) {
    std::string qualifiers;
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
            qualifiers += qualifierText(kind);
        else
            break;
        node = node.get(0);
    }
    return qualifiers + node.toDeclarationString() + " " + (reference ? "&" : "") + name + dimensions;
}

}  // namespace

std::string variable_t::toString() const {
    std::string text = declarationOf(uid.getType(), uid.getName());
    if (!init.empty())
        text += " = " + init.toString(false);
    return text;
}

std::string function_t::toString() const {
    type_t type = uid.getType();
    std::string text = type.get(0).toDeclarationString() + " " + uid.getName() + "(";
    bool first = true;
    for (std::uint32_t c = 1; c < type.getSize(); ++c) {
        const std::string& label = type.getLabel(c);
        if (label.empty())
            continue;
        if (!first)
            text += ", ";
        first = false;
        text += declarationOf(type.get(c), label);
    }
    text += ")\n{\n";
    for (const variable_t& local : variables)
        text += "    " + local.toString() + ";\n";
    if (body)
        text += body->toString("\t");
    text += "}";
    return text;
}

}  // namespace QORL
