// Matching a variable's initialiser against its declared type.
//
// An initialiser list is a LIST expression whose type is a record with one field per element,
// named by the field name written before the element's colon (empty for a positional element).
// Lists for arrays and records are rebuilt in the declared type's order; nested lists are
// matched recursively against nested types.
#include <vector>

#include "typecheck/messages.h"
#include "typecheck/type_checker.h"

namespace QORL {

namespace {

/// The field name written before element i of an initialiser list; empty when none.
std::string elementName(const expression_t& list, std::uint32_t i)
{
    type_t listType = list.getType();
    if (listType.empty() || i >= listType.getRecordSize()) return std::string();
    return listType.getRecordLabel(i);
}

}  // namespace

expression_t TypeChecker::matchInitialiser(const type_t& type, const expression_t& init)
{
    if (init.empty()) return init;  // no initialiser, nothing to match
    if (canAssign(type, init.getType(), true)) return init;

    bool isList = init.getKind() == LIST;
    if (isList && type.is(ARRAY)) {
        // The element type keeps the array's prefixes: elements of a constant array are
        // constant. The number of elements is not compared with the size here.
        type_t element = type.getSub();
        std::uint32_t count = init.getSize();
        std::vector<expression_t> slots(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!elementName(init, i).empty()) handleError(init[i], msg::Field_name_not_allowed_in_array_initialiser);
            slots[i] = matchInitialiser(element, init[i]);
        }
        return expression_t::createNary(LIST, std::move(slots), init.getPosition(), type);
    }

    if (isList && type.is(STRUCT)) {
        std::uint32_t fields = type.getRecordSize();
        std::vector<expression_t> slots(fields);
        // A named element moves the field position; positional ones continue from there.
        std::uint32_t field = 0;
        for (std::uint32_t i = 0; i < init.getSize(); ++i, ++field) {
            std::string name = elementName(init, i);
            if (!name.empty()) {
                std::int32_t index = type.findIndexOf(name);
                if (index < 0) {
                    handleError(init[i], msg::Unknown_field);
                    break;
                }
                field = static_cast<std::uint32_t>(index);
            }
            if (field >= fields) {
                handleError(init[i], msg::Too_many_elements_in_initialiser);
                break;
            }
            if (slots[field].empty())
                slots[field] = matchInitialiser(type.getSubField(field), init[i]);
            else
                handleError(init[i], msg::Multiple_initialisers_for_field);
        }
        for (const expression_t& slot : slots) {
            if (slot.empty()) {
                handleError(init, msg::Incomplete_initialiser);
                break;
            }
        }
        return expression_t::createNary(LIST, std::move(slots), init.getPosition(), type);
    }

    handleError(init, msg::Invalid_initialiser);
    return init;
}

}  // namespace QORL
