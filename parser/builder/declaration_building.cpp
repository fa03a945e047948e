// Declarations: array and structure types, type definitions, variables with their initialisers,
// and parameters.
//
// The grammar pushes a declaration's type once and duplicates it for each declarator; the
// dimensions of a declarator wrap the copy in place, from the last dimension to the first, and
// the declaring slot pops it. Checks report and go on: the item checked is declared anyway.
#include <utility>
#include <vector>

#include "modeldoc/type_exception.h"
#include "parser/builder/statement_builder.h"
#include "zones/work_watch.h"

namespace QORL {

namespace {

constexpr const char* ARRAY_INDEX_TYPE = "$Array_must_be_defined_over_an_integer_range_or_a_scalar_set";
constexpr const char* CONSTANT_FIELD = "$Constant_fields_not_allowed_in_struct";
constexpr const char* INVALID_FIELD_TYPE = "$Invalid_type_in_structure";
constexpr const char* CANNOT_HAVE_INITIALISER = "$Cannot_have_initialiser";
constexpr const char* CONSTANT_WITHOUT_INITIALISER = "$Constants_must_have_an_initialiser";
constexpr const char* NOT_ALLOWED_IN_FUNCTIONS = "$Type_is_not_allowed_in_functions";
constexpr const char* TYPE_STACK_UNDERFLOW = "Type stack underflow";
constexpr const char* FIELD_LIST_UNDERFLOW = "Structure field list underflow";

/// The one base type that an initialisable type must be made of throughout.
enum class Base { Integral, Clock, Double };

/// Whether the type is made only of the base (strings count as any base); an array over a
/// scalar set never is.
bool consistsOf(const type_t& type, Base base)
{
    const type_t stripped = type.strip();
    switch (stripped.getKind()) {
    case STRING: return true;
    case STRUCT:
        for (std::uint32_t i = 0; i < stripped.getSize(); ++i) {
            if (!consistsOf(stripped.get(i), base)) return false;
        }
        return true;
    case ARRAY:
        if (stripped.getArraySize().is(SCALAR)) return false;
        return consistsOf(stripped.getSub(), base);
    default: break;
    }
    switch (base) {
    case Base::Integral: return stripped.isIntegral();
    case Base::Clock: return stripped.is(CLOCK);
    case Base::Double: return stripped.is(DOUBLE);
    }
    return false;
}

bool isInitialisable(const type_t& type)
{
    return consistsOf(type, Base::Integral) || consistsOf(type, Base::Clock) || consistsOf(type, Base::Double);
}

/// Whether a constant lies on the type's first-child chain or in one of its record's fields.
bool containsConstant(const type_t& type)
{
    if (type.empty()) return false;
    switch (type.getKind()) {
    case CONSTANT: return true;
    case STRUCT:
        for (std::uint32_t i = 0; i < type.getSize(); ++i) {
            if (containsConstant(type.get(i))) return true;
        }
        return false;
    default: return type.getSize() > 0 && containsConstant(type.get(0));
    }
}

}  // namespace

// ---- Array types ----

void StatementBuilder::typeArrayOfSize(std::size_t n)
{
    if (typeFragments.size() <= n) throw TypeException(TYPE_STACK_UNDERFLOW);
    // size -> int[0, size - 1], made by the builder's own slots so the operator rules apply.
    expression_t size = popExpression();
    if (size.getKind() == CONSTANT && size.getType().is(INT) && size.getValue() > 0) {
        // A positive literal size admits no error about its index type: one range per size
        // serves every array of that size (types are values; nothing changes them).
        type_t& shared = sizeRanges_[size.getValue()];
        if (shared.empty()) {
            const position_t nowhere = position_t::unknown();
            const expression_t last =
                expression_t::createBinary(MINUS, expression_t::createConstant(size.getValue(), nowhere),
                                           expression_t::createConstant(1, nowhere), nowhere, type_t());
            shared = type_t::createRange(type_t::createPrimitive(INT, nowhere),
                                         expression_t::createConstant(0, nowhere), last, nowhere);
        }
        pushType(shared);
        typeArrayOfType(n + 1);
        return;
    }
    exprNar(0);
    fragments.push(std::move(size));
    exprNar(1);
    exprBinary(MINUS);
    typeBoundedInt(PREFIX_NONE);
    typeArrayOfType(n + 1);
}

void StatementBuilder::typeArrayOfType(std::size_t n)
{
    if (n == 0 || typeFragments.size() <= n) throw TypeException(TYPE_STACK_UNDERFLOW);
    type_t index = popType();
    type_t& element = typeFragments[typeFragments.size() - n];
    element = type_t::createArray(element, index, position);
    if (currentTemplate != nullptr) collectRestricted(currentTemplate->restricted, index);
    if (!((index.is(INT) || index.is(SCALAR)) && index.is(RANGE))) reportError(TypeException(ARRAY_INDEX_TYPE));
}

// ---- Structures ----

void StatementBuilder::structField(const char* name)
{
    type_t field = popType();
    if (field.is(CONSTANT)) reportError(TypeException(CONSTANT_FIELD));
    fieldTypes.push_back(field);
    fieldNames.emplace_back(name);
    const type_t element = field.stripArray();
    if (!(element.is(STRUCT) || element.is(SCALAR) || element.isIntegral()))
        reportError(TypeException(INVALID_FIELD_TYPE));
}

void StatementBuilder::typeStruct(std::uint32_t prefix, std::uint32_t fields)
{
    if (fieldTypes.size() < fields) {
        pushTypePlaceholder();
        throw TypeException(FIELD_LIST_UNDERFLOW);
    }
    const auto first = static_cast<std::ptrdiff_t>(fieldTypes.size() - fields);
    std::vector<type_t> types(fieldTypes.begin() + first, fieldTypes.end());
    std::vector<std::string> names(fieldNames.begin() + first, fieldNames.end());
    fieldTypes.erase(fieldTypes.begin() + first, fieldTypes.end());
    fieldNames.erase(fieldNames.begin() + first, fieldNames.end());
    pushType(withTypePrefix(prefix, type_t::createRecord(types, names, position)));
}

// ---- Type definitions ----

void StatementBuilder::declTypeDef(const char* name)
{
    const bool duplicate = frames.back().getIndexOf(name) != -1;
    type_t defined = type_t::createTypeDef(name, popType(), position);
    if (duplicate) throw errDuplicateDefinition(name);
    frames.back().addSymbol(name, std::move(defined), position, nullptr);
}

// ---- Variables ----

void StatementBuilder::declVar(const char* name, bool hasInitialiser)
{
    // One declaration text may declare a million variables: the load reports progress here.
    dbm::pollWorkWatch();
    if (typeFragments.empty()) throw TypeException(TYPE_STACK_UNDERFLOW);
    expression_t initialiser = hasInitialiser ? popExpression() : expression_t();
    type_t type = popType();
    if (hasInitialiser) {
        if (!isInitialisable(type)) reportError(TypeException(CANNOT_HAVE_INITIALISER));
    } else if (containsConstant(type)) {
        reportError(TypeException(CONSTANT_WITHOUT_INITIALISER));
    }
    if (currentFun != nullptr && !isInitialisable(type)) reportError(TypeException(NOT_ALLOWED_IN_FUNCTIONS));
    addVariable(std::move(type), name, std::move(initialiser), position_t::unknown());
}

// ---- Initialiser lists ----

void StatementBuilder::declFieldInit(const char* name)
{
    expression_t& element = fragments.get(0);
    element.setType(element.getType().createLabel(name, position));
}

void StatementBuilder::declInitialieserList(std::uint32_t fields)
{
    fragments.require(fields);
    std::vector<expression_t> elements;
    elements.reserve(fields);
    for (std::uint32_t i = fields; i > 0; --i) elements.push_back(fragments.get(i - 1));
    fragments.pop(fields);

    std::vector<type_t> types;
    std::vector<std::string> names;
    for (expression_t& element : elements) {
        type_t labelled = element.getType();
        if (labelled.getKind() == LABEL) {
            types.push_back(labelled.get(0));
            names.push_back(labelled.getLabel(0));
            element.setType(labelled.get(0));
        } else {
            types.push_back(labelled);
            names.emplace_back();
        }
    }
    type_t record = type_t::createRecord(types, names, position);
    fragments.push(expression_t::createNary(LIST, std::move(elements), position, std::move(record)));
}

// ---- Parameters ----

void StatementBuilder::declParameter(const char* name, bool byReference)
{
    type_t type = popType();
    if (byReference) type = type.createPrefix(REF, position_t::unknown());
    params.addSymbol(name, std::move(type), position, nullptr);
}

}  // namespace QORL
