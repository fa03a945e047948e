// The interned property keys.
#include "pipeline/keys.h"

namespace pipeline::key {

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

namespace {
const char* const table[] = {
    SYSTEM,
    JOB,
    TELEMETRY,
    EXPRESSION,
    STRATEGY,
    COLOR_STATE_SET,
    TRACESTORE,
    EXPRESSION_INFO,
    SCALARSET_INFO,
    SPACEOPT,
    EXTRAPOLATE_LU,
    PASSEDSIZE,
    STATE_ORDER,
    PRIORITYFUNCTION,
    PRUNING,
    MINCOST,
    SILENT,
    SUP_FEEDBACK,
    CHECKTRACE,
    REACHEDSTATE,
    STOP,
    RECORD_SOURCE,
    RANDOPTIONS,
    LIVENESS,
    OPTIMALITY,
    OPTIONTRACE,
    SMCOPTIONS,
    FEEDBACK,
    PROBABILITY_BOUND,
};
}  // namespace

std::span<const char* const> all() { return table; }

}  // namespace pipeline::key
