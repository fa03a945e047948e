// The buffering of integer writes during simultaneous updates.
#include "model/modest_context.h"

#include <algorithm>

ModestContext::ModestContext(EvaluationContext& wrapped, int32_t* buffer, uint64_t count)
    : EvaluationContext(wrapped.discrete, wrapped.continuous), count(count), buffer(buffer), wrapped(&wrapped)
{
    doubleResult = wrapped.doubleResult;
    std::copy_n(discrete->intValues.begin(), count, buffer);
}

void ModestContext::commit()
{
    std::copy_n(buffer, count, discrete->intValues.begin());
}
