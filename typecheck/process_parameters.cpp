// The check of the free parameters of the processes on the system line.
//
// A free parameter is instantiated once per value of its type, so it must range over a
// bounded integer or a scalar set, and it must not size an array or a select (the builders
// collect such symbols in the instance's restricted set).
#include "typecheck/messages.h"
#include "typecheck/type_checker.h"
#include "typecheck/type_predicates.h"

namespace QORL {

void TypeChecker::visitProcess(instance_t& process)
{
    for (std::uint64_t i = 0; i < process.unbound; ++i) {
        const symbol_t& parameter = process.parameters[static_cast<std::int32_t>(i)];
        type_t type = parameter.getType();
        bool bounded = (type.is(SCALAR) || type.is(RANGE)) && !type.is(REF) && !hasDefaultIntRange(type);
        if (!bounded) handleError(type, msg::Free_process_parameters_must_be_a_bounded_integer_or_a_scalar);
        if (process.restricted.count(parameter) != 0)
            handleError(
                type,
                msg::
                    Free_process_parameters_must_not_be_used_directly_or_indirectly_in_an_array_declaration_or_select_expression);
    }
}

}  // namespace QORL
