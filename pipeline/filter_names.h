// The names under which stages are registered in a FilterConfiguration: one static table of
// interned strings. The registry keeps the pointer it is given, so names must outlive it; these
// do. Lookups compare by content, so an equal text elsewhere finds the same entry.
#pragma once

namespace pipeline::name {

// Registered by default, in registration order.
extern const char EXTRAPOLATION_FILTER[];
extern const char ZARN_EXTRAPOLATION_FILTER[];
extern const char DIFFERENCE_EXTRAPOLATION_FILTER[];
extern const char LOCAL_EXTRAPOLATION_FILTER[];
extern const char LU_LOCAL_EXTRAPOLATION_FILTER[];
extern const char DELAY_FILTER[];
extern const char SUCCESSOR_FILTER[];
extern const char SUCCESSOR_FILTER_LIVENESS[];
extern const char TRANSITION_FILTER[];
extern const char TRANSITION_FILTER_LIVENESS[];
extern const char TRACESTORE_FILTER[];
extern const char COPY_FILTER[];
extern const char PRIORITY_FILTER[];
extern const char QUERY_FILTER[];
extern const char EXPANSION_FILTER[];
extern const char CANONIZE_FILTER[];
extern const char REACHABILITY_FILTER[];

// Registered per query by the model checker.
extern const char PROGRESS_FILTER[];
extern const char SORTING_FILTER[];
extern const char SYMMETRY_FILTER[];
extern const char PASSED_LIST[];
extern const char PASSED_WAITING_LIST[];

// The game solver's shared state store.
extern const char ZARN_STATE_SET[];

}  // namespace pipeline::name
