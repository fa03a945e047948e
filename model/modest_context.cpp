// The buffering of integer writes during simultaneous updates.
#include "model/modest_context.h"

#include <algorithm>

// Fills the buffer with the current integers, so that a slot no update writes compares equal in
// commit; the state must hold at least count integers.
ModestContext::ModestContext(EvaluationContext& wrapped, int32_t* buffer, uint64_t count)
    : EvaluationContext(wrapped.discrete, wrapped.continuous), count(count), buffer(buffer), wrapped(&wrapped)
{
    doubleResult = wrapped.doubleResult;
    std::copy_n(discrete->intValues.begin(), count, buffer);
}

void ModestContext::commit()
{
    for (uint64_t k = 0; k < count; ++k) {
        const auto i = static_cast<uint32_t>(k);
        // Only the final value counts: a slot holding 3 that is set to 5 and then back to 3 causes
        // no setInt on the wrapped context.
        if (buffer[k] != discrete->intValues[k]) {
            wrapped->setInt(i, buffer[k]);
        }
    }
}
