// The values a state sent by a client gives its variables. A client's state is answered for
// exactly the values it holds, or refused: a value outside its variable's declared range, or
// a list with more or fewer values than the form has, would otherwise be answered for other
// values than those sent (the variable keeping the value of the state being filled). The
// refusals are protocol::ProtocolError whose texts begin with state_inconsistent_text.
#pragma once

#include "model/variable_list.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class EvaluationContext;

// The declared range of a variable.
struct ValueRange
{
    int32_t min;
    int32_t max;
    bool contains(int32_t value) const noexcept { return value >= min && value <= max; }
};

// The range of the variable an iterator reaches: read from its block for a cell of an array
// (making no object), else from the variable.
inline ValueRange range_at(const VariableListIterator& it)
{
    const CellBlock* block = it.block();
    if (block != nullptr) {
        return {block->minOf(it.cell()), block->maxOf(it.cell())};
    }
    const Variable* variable = *it;
    return {variable->min, variable->max};
}
inline ValueRange range_at(const std::vector<Variable*>::const_iterator& it)
{
    return {(*it)->min, (*it)->max};
}
inline bool assign_at(const VariableListIterator& it, EvaluationContext& context, int32_t value)
{
    return setValueAt(it, context, value);
}
inline bool assign_at(const std::vector<Variable*>::const_iterator& it, EvaluationContext& context, int32_t value)
{
    return (*it)->setValue(context, value);
}

// field gives variable value, outside range.
[[noreturn]] void refuse_value_out_of_range(std::string_view field, const std::string& variable, int32_t value,
                                            ValueRange range);
// "clocks" gives the reference clock (named name) a value other than 0.
[[noreturn]] void refuse_reference_clock(const std::string& name, double value);
// field holds count values where expected are due (what says what they stand for).
[[noreturn]] void refuse_value_count(std::string_view field, std::size_t count, std::size_t expected,
                                     std::string_view what);

// Assigns value to the variable the iterator reaches, after refusing a value outside its
// declared range.
template <typename Iterator>
void assign_in_range(const Iterator& it, EvaluationContext& context, int32_t value, std::string_view field)
{
    const ValueRange range = range_at(it);
    if (!range.contains(value)) {
        refuse_value_out_of_range(field, nameAt(it), value, range);
    }
    assign_at(it, context, value);
}
