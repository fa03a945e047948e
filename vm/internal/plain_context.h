// Which evaluation contexts read and write the state's vectors themselves, without
// overriding any integer or location access: on those the byte-code machine may touch the
// state directly instead of through the context's calls.
#pragma once

#include "model/concrete_eval_context.h"
#include "model/evaluation_context.h"
#include "model/symbolic_eval_context.h"

#include <typeinfo>

namespace vm_internal {

// The helpers' contexts (the plain, delay, constraint-recording and step-back ones). Out of
// line: asked in one expression with the common two, the compiler tests all six types on
// every call instead of branching.
[[gnu::noinline]] inline bool isPlainHelperContext(const std::type_info* type)
{
    return type == &typeid(EvaluationContext) || type == &typeid(DelayEvalContext) ||
           type == &typeid(ConstraintRecorderContext) || type == &typeid(StepBackContext);
}

// The contexts of the searches and runs over a state (plain, symbolic, concrete and their
// helpers); false for a context without a state or one that serves some variables itself.
// Inline: it is asked on every evaluation of a block.
inline bool readsStateItself(const EvaluationContext& context)
{
    if (context.discrete == nullptr) {
        return false;
    }
    const std::type_info* type = &typeid(context);
    return type == &typeid(SymbolicEvalContext) || type == &typeid(ConcreteEvalContext) || isPlainHelperContext(type);
}

}  // namespace vm_internal
