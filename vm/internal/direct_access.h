// The interpreter's way around the variables' calls: a function's own-valued variables
// (parameters, locals, return address and value) keep their value in a field, and a plain
// integer of the state is read and written in the state's vector when the context would do
// just that (`plainState` non-null). Everything else takes the variable's or the context's
// call. Shared by the interpreter and its fused handlers (fused_handlers.h).
#pragma once

#include "model/discrete_state.h"
#include "model/system.h"
#include "model/variable.h"

#include <cassert>
#include <cstddef>
#include <cstdint>

namespace vm_internal {

// System::variableAt with the number of static variables known to the run (it changes only
// in a call out).
[[gnu::always_inline]] inline Variable* variableAt(const System& system, size_t statics, int32_t index)
{
    assert(statics == system.layout().variables.size());
    const auto i = static_cast<uint32_t>(index);
    assert(i < statics || i - statics < system.dynamicParts().variables.size());
    return i < statics ? system.layout().variables[i] : system.dynamicParts().variables[i - statics].get();
}

// A variable that keeps its value itself: reading it is reading the field and writing it a
// range check, with no call and nothing for the context to hear.
inline SystemMetaVariable* ownValued(Variable* variable) noexcept
{
    SystemMetaVariable* meta = exact_cast<SystemMetaVariable>(variable);
    return meta != nullptr && meta->ownValue ? meta : nullptr;
}

// A plain integer of the state: its read and write are the context's, without the
// variable's own call in between.
inline const StateVariable* stateInteger(const Variable* variable) noexcept
{
    return exact_cast<StateVariable>(variable);
}

inline bool inRange(const Variable& variable, int32_t value) noexcept
{
    return value >= variable.min && value <= variable.max;
}

// The value of a variable that the run reads without a call (own-valued, or a plain integer
// of the state the run reads itself); false for any other.
[[gnu::always_inline]] inline bool readDirectly(Variable* variable, const DiscreteState* plainState,
                                                int32_t& value) noexcept
{
    if (const SystemMetaVariable* own = ownValued(variable)) {
        value = own->value;
        return true;
    }
    if (const StateVariable* integer = stateInteger(variable); integer != nullptr && plainState != nullptr) {
        value = plainState->intValues[static_cast<uint32_t>(integer->slot)];
        return true;
    }
    return false;
}

// Whether a write of the variable needs no call (as readDirectly).
[[gnu::always_inline]] inline bool writesDirectly(const Variable* variable, const DiscreteState* plainState) noexcept
{
    const SystemMetaVariable* meta = exact_cast<SystemMetaVariable>(variable);
    return (meta != nullptr && meta->ownValue) || (stateInteger(variable) != nullptr && plainState != nullptr);
}

// The write of a variable for which writesDirectly holds: false, and nothing written, for a
// value out of its range.
[[gnu::always_inline]] inline bool writeDirectly(Variable* variable, DiscreteState* plainState, int32_t value) noexcept
{
    assert(writesDirectly(variable, plainState));
    if (!inRange(*variable, value)) {
        return false;
    }
    if (SystemMetaVariable* own = ownValued(variable)) {
        own->value = value;
    } else {
        plainState->setInt(static_cast<uint32_t>(static_cast<const StateVariable*>(variable)->slot), value);
    }
    return true;
}

}  // namespace vm_internal
