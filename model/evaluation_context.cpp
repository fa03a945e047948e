// The cold path of the evaluation context and the process-wide stateless context.
#include "model/evaluation_context.h"

#include "model/exceptions.h"

EvaluationContext globalEvaluationContext(nullptr, nullptr);

void EvaluationContext::throwNoClockPart()
{
    throw Bug("Clock operation on an evaluation context without a clock part");
}
