// The property keys stages exchange through `setProperty`: one static table of interned
// strings "verifier:NAME". A key is the address of its entry; stages compare keys by pointer,
// never by content, so every sender and receiver uses these objects.
#pragma once

#include <span>

namespace pipeline::key {
extern const char SYSTEM[];
extern const char JOB[];
extern const char TELEMETRY[];
extern const char EXPRESSION[];
extern const char STRATEGY[];
extern const char COLOR_STATE_SET[];
extern const char TRACESTORE[];
extern const char EXPRESSION_INFO[];
extern const char SCALARSET_INFO[];
extern const char SPACEOPT[];
extern const char EXTRAPOLATE_LU[];
extern const char PASSEDSIZE[];
extern const char STATE_ORDER[];
extern const char PRIORITYFUNCTION[];
extern const char PRUNING[];
extern const char MINCOST[];
extern const char SILENT[];
extern const char SUP_FEEDBACK[];
extern const char CHECKTRACE[];
extern const char REACHEDSTATE[];
extern const char STOP[];
extern const char RECORD_SOURCE[];
extern const char RANDOPTIONS[];
extern const char LIVENESS[];
extern const char OPTIMALITY[];
extern const char OPTIONTRACE[];
extern const char SMCOPTIONS[];
extern const char FEEDBACK[];
extern const char PROBABILITY_BOUND[];

// Every key above, in table order.
std::span<const char* const> all();

}  // namespace pipeline::key
