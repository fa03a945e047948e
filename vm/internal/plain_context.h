// Which evaluation contexts read and write the state's vectors themselves, without
// overriding any integer or location access: on those the byte-code machine may touch the
// state directly instead of through the context's calls.
#pragma once

class EvaluationContext;

namespace vm_internal {

// The contexts of the searches and runs over a state (plain, symbolic, concrete and their
// helpers); false for a context without a state or one that serves some variables itself.
bool readsStateItself(const EvaluationContext& context);

}  // namespace vm_internal
