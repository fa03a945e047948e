// The interned property keys.
#include "pipeline/keys.h"

namespace pipeline::key {

namespace slot {
// Gives each property key its one address and lists the keys in a table. A sender passes the
// address of one of these arrays to setProperty, and the receiver compares that pointer with the
// same array. Named arrays are distinct objects, while a string literal with equal text has an
// address of its own, so such a literal is not recognised as the key.
const char SYSTEM[] = "verifier:SYSTEM";
const char JOB[] = "verifier:JOB";
const char TELEMETRY[] = "verifier:TELEMETRY";
const char EXPRESSION[] = "verifier:EXPRESSION";
const char STRATEGY[] = "verifier:STRATEGY";
const char COLOR_STATE_SET[] = "verifier:COLOR_STATE_SET";
const char TRACESTORE[] = "verifier:TRACESTORE";
const char EXPRESSION_INFO[] = "verifier:EXPRESSION_INFO";
const char SCALARSET_INFO[] = "verifier:SCALARSET_INFO";
const char SPACEOPT[] = "verifier:SPACEOPT";
const char EXTRAPOLATE_LU[] = "verifier:EXTRAPOLATE_LU";
const char PASSEDSIZE[] = "verifier:PASSEDSIZE";
const char STATE_ORDER[] = "verifier:STATE_ORDER";
const char PRIORITYFUNCTION[] = "verifier:PRIORITYFUNCTION";
const char PRUNING[] = "verifier:PRUNING";
const char MINCOST[] = "verifier:MINCOST";
const char SILENT[] = "verifier:SILENT";
const char SUP_FEEDBACK[] = "verifier:SUP_FEEDBACK";
const char CHECKTRACE[] = "verifier:CHECKTRACE";
const char REACHEDSTATE[] = "verifier:REACHEDSTATE";
const char STOP[] = "verifier:STOP";
const char RECORD_SOURCE[] = "verifier:RECORD_SOURCE";
const char RANDOPTIONS[] = "verifier:RANDOPTIONS";
const char LIVENESS[] = "verifier:LIVENESS";
const char OPTIMALITY[] = "verifier:OPTIMALITY";
const char OPTIONTRACE[] = "verifier:OPTIONTRACE";
const char SMCOPTIONS[] = "verifier:SMCOPTIONS";
const char FEEDBACK[] = "verifier:FEEDBACK";
const char PROBABILITY_BOUND[] = "verifier:PROBABILITY_BOUND";
const char STATE_PREFETCH[] = "verifier:STATE_PREFETCH";
}  // namespace slot

namespace {
// Kept by hand beside the definitions: a key without a row here still compiles and still works
// with send and receive, but all() does not list it. The rows follow the order of the definitions.
const char* const table[] = {
    slot::SYSTEM,
    slot::JOB,
    slot::TELEMETRY,
    slot::EXPRESSION,
    slot::STRATEGY,
    slot::COLOR_STATE_SET,
    slot::TRACESTORE,
    slot::EXPRESSION_INFO,
    slot::SCALARSET_INFO,
    slot::SPACEOPT,
    slot::EXTRAPOLATE_LU,
    slot::PASSEDSIZE,
    slot::STATE_ORDER,
    slot::PRIORITYFUNCTION,
    slot::PRUNING,
    slot::MINCOST,
    slot::SILENT,
    slot::SUP_FEEDBACK,
    slot::CHECKTRACE,
    slot::REACHEDSTATE,
    slot::STOP,
    slot::RECORD_SOURCE,
    slot::RANDOPTIONS,
    slot::LIVENESS,
    slot::OPTIMALITY,
    slot::OPTIONTRACE,
    slot::SMCOPTIONS,
    slot::FEEDBACK,
    slot::PROBABILITY_BOUND,
    slot::STATE_PREFETCH,
};
}  // namespace

std::span<const char* const> all()
{
    // The span points into the static table, so it stays valid after the call; its length, 30,
    // comes from the array type.
    return table;
}

}  // namespace pipeline::key
