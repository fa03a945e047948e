// Which evaluation contexts read and write the state's vectors themselves, without
// overriding any integer or location access: on those the byte-code machine may touch the
// state directly instead of through the context's calls.
#pragma once

#include "model/concrete_eval_context.h"
#include "model/evaluation_context.h"
#include "model/symbolic_eval_context.h"

#include <typeinfo>

namespace vm_internal {

// The contexts of the searches and runs over a state (plain, symbolic, concrete and their
// helpers); false for a context without a state or one that serves some variables itself.
// Inline: it is asked on every evaluation of a block.
inline bool readsStateItself(const EvaluationContext& context)
{
    if (context.discrete == nullptr) {
        return false;
    }
    const std::type_info* type = &typeid(context);
    return type == &typeid(SymbolicEvalContext) || type == &typeid(EvaluationContext) ||
           type == &typeid(ConcreteEvalContext) || type == &typeid(DelayEvalContext) ||
           type == &typeid(ConstraintRecorderContext) || type == &typeid(StepBackContext);
}

}  // namespace vm_internal
