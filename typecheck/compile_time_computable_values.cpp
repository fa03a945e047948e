// What the compile-time recorder takes from declarations and instances.
#include "typecheck/compile_time_computable_values.h"

#include "modeldoc/type.h"

namespace QORL {

void CompileTimeComputableValues::visitVariable(variable_t& variable)
{
    // Variables are not filtered by type: a global const double is known at compile time.
    if (variable.uid.getType().isConstant()) symbols.insert(variable.uid);
}

void CompileTimeComputableValues::visitInstance(instance_t& instance)
{
    // A reference may be bound to a variable, so it never counts, const or not; double
    // parameters are left out as well.
    for (std::uint32_t i = 0; i < instance.parameters.getSize(); ++i) {
        const symbol_t& parameter = instance.parameters[static_cast<std::int32_t>(i)];
        type_t type = parameter.getType();
        if (!type.is(REF) && type.isConstant() && !type.is(DOUBLE)) symbols.insert(parameter);
    }
}

}  // namespace QORL
