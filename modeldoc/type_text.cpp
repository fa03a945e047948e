// The two texts of a type: the structural text of messages and dumps ("(const (int))") and
// the declaration text written in front of a declared name ("const int[0,5]").
#include <string>

#include "modeldoc/type.h"

namespace QORL {

namespace {

std::string numberedName(kind_t kind)
{
    return "type(" + std::to_string(static_cast<int>(kind)) + ")";
}

std::string structuralName(kind_t kind)
{
    switch (kind) {
    case RATE: return "rate";
    case FRACTION: return "fraction";
    case CONSTANT: return "const";
    case ARRAY: return "array";
    case UNKNOWN: return "unknown";
    case VOID_TYPE: return "void";
    case CLOCK: return "clock";
    case INT: return "int";
    case DOUBLE: return "double";
    case STRING: return "string";
    case BOOL: return "bool";
    case SCALAR: return "scalar";
    case LOCATION:
    case LOCATION_EXPR: return "location";
    case CHANNEL: return "channel";
    case COST: return "cost";
    case INVARIANT: return "invariant";
    case GUARD: return "guard";
    case DIFF: return "diff";
    case CONSTRAINT: return "constraint";
    case FORMULA: return "formula";
    case BRANCHPOINT: return "branchpoint";
    case INSTANCE_LINE: return "instance line";
    case LSC_MESSAGE: return "message";
    case LSC_CONDITION: return "condition";
    case LSC_UPDATE: return "update";
    case RANGE: return "range";
    case LABEL: return "label";
    case STRUCT: return "struct";
    case REF: return "ref";
    case URGENT: return "urgent";
    case COMMITTED: return "committed";
    case BROADCAST: return "broadcast";
    case TYPEDEF: return "def";
    case PROCESS: return "process";
    case INSTANCE: return "instance";
    case FUNCTION: return "function";
    case EXTERNAL_FUNCTION: return "external_function";
    case LSC_INSTANCE: return "LSC instance";
    case PROCESSVAR: return "PROCESSVAR";
    default: return numberedName(kind);
    }
}

// The word of a kind in a declaration: its structural name, but "chan" for a channel; kinds
// that no declaration writes as a word print numbered (ARRAY, RANGE, LABEL and TYPEDEF have
// forms of their own in toDeclarationString).
std::string declarationName(kind_t kind)
{
    switch (kind) {
    case CHANNEL: return "chan";
    case FRACTION:
    case ARRAY:
    case LOCATION:
    case LOCATION_EXPR:
    case BRANCHPOINT:
    case INSTANCE_LINE:
    case LSC_MESSAGE:
    case LSC_CONDITION:
    case LSC_UPDATE:
    case RANGE:
    case LABEL:
    case TYPEDEF:
    case LSC_INSTANCE:
    case PROCESSVAR: return numberedName(kind);
    default: return structuralName(kind);
    }
}

/// The number of elements of an array whose size range has this upper bound. The parser
/// writes a size N as the range 0..N - 1, so the text is N; any other bound prints as its
/// own text plus one (a bound need not have a sub-expression at all).
std::string arraySizeText(const expression_t& upper)
{
    if (upper.empty()) return std::string();
    if (upper.getKind() == MINUS && upper.getSize() == 2 && !upper[1].empty() && upper[1].getKind() == CONSTANT &&
        upper[1].getType().is(INT) && upper[1].getValue() == 1)
        return upper[0].toString(false);
    if (upper.getKind() == CONSTANT && upper.getType().is(INT))
        return std::to_string(static_cast<std::int64_t>(upper.getValue()) + 1);
    std::string text = upper.toString(false);
    if (upper.getPrecedence() < expression_t::precedenceOf(PLUS)) text = "(" + text + ")";
    return text + " + 1";
}

}  // namespace

std::string type_t::toString() const
{
    if (!data) return "unknown";
    if (!data->expr.empty()) return "\"" + data->expr.toString(false) + "\"";
    std::string text = "(" + structuralName(data->kind);
    for (const child_t& c : *data->children) {
        text += ' ';
        if (!c.label.empty()) {
            text += c.label.str();
            text += ':';
        }
        text += c.child.toString();
    }
    text += ')';
    return text;
}

std::string type_t::toDeclarationString() const
{
    if (!data) return "unknown";
    if (!data->expr.empty()) return std::string();
    switch (data->kind) {
    case RANGE: {
        std::string text = data->children->empty() ? std::string() : (*data->children)[0].child.toDeclarationString();
        auto [lower, upper] = getRange();
        bool plainInt = !lower.empty() && !upper.empty() && lower.getValue() == -32768 && upper.getValue() == 32767;
        if (!plainInt)
            text += "[" + (lower.empty() ? std::string() : lower.toString(false)) + "," +
                    (upper.empty() ? std::string() : upper.toString(false)) + "]";
        return text;
    }
    case ARRAY: {
        // Dimensions are written outermost first, as declared: an array of 2 arrays of 3
        // integers is int[2][3] (the element's own text would put its size first).
        std::string dimensions;
        type_t element = *this;
        while (element.getKind() == ARRAY && element.getSize() > 0) {
            dimensions += "[" + arraySizeText(element.getArraySize().getRange().second) + "]";
            element = element.get(0);
        }
        return element.toDeclarationString() + dimensions;
    }
    case LABEL: return data->children->empty() ? std::string() : (*data->children)[0].label.str();
    case TYPEDEF:
        if (data->children->empty()) return "typedef";
        return "typedef " + (*data->children)[0].child.toDeclarationString() + " " + (*data->children)[0].label.str();
    default: {
        std::string text = declarationName(data->kind);
        for (const child_t& c : *data->children) {
            text += ' ';
            if (!c.label.empty()) {
                text += c.label.str();
                text += ':';
            }
            text += c.child.toDeclarationString();
        }
        return text;
    }
    }
}

}  // namespace QORL
