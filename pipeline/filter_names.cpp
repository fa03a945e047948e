// The interned stage names.
#include "pipeline/filter_names.h"

namespace pipeline::name {

// Defines the text behind each stage name that the header declares and the registry's maps are
// keyed by. The arrays have static storage, so the pointers a registry keeps stay valid until the
// program ends. Two names with equal text would share one entry, and the later registration would
// replace the earlier one.
const char EXTRAPOLATION_FILTER[] = "extrapolation-filter";
const char ZARN_EXTRAPOLATION_FILTER[] = "zarn-extrapolation-filter";
const char DIFFERENCE_EXTRAPOLATION_FILTER[] = "difference-extrapolation-filter";
const char LOCAL_EXTRAPOLATION_FILTER[] = "local-extrapolation-filter";
const char LU_LOCAL_EXTRAPOLATION_FILTER[] = "lu-local-extrapolation-filter";
const char DELAY_FILTER[] = "delay-filter";
const char SUCCESSOR_FILTER[] = "successor-filter";
const char SUCCESSOR_FILTER_LIVENESS[] = "successor-filter-liveness";
const char TRANSITION_FILTER[] = "transition-filter";
// SpecialLivenessTransitionFilter is registered here and creates its inner stage under the name
// above; with equal texts it would create itself without end.
const char TRANSITION_FILTER_LIVENESS[] = "transition-filter-liveness";
const char TRACESTORE_FILTER[] = "tracestore-filter";
const char COPY_FILTER[] = "copy-filter";
const char PRIORITY_FILTER[] = "priority-filter";
const char QUERY_FILTER[] = "query-filter";
const char EXPANSION_FILTER[] = "expansion-filter";
const char CANONIZE_FILTER[] = "canonize-filter";
const char REACHABILITY_FILTER[] = "reachability-filter";
const char PROGRESS_FILTER[] = "progress-filter";
const char SORTING_FILTER[] = "sorting-filter";
const char SYMMETRY_FILTER[] = "symmetry-filter";
const char PASSED_LIST[] = "passed-list";
const char PASSED_WAITING_LIST[] = "passed-waiting-list";
const char ZARN_STATE_SET[] = "zarn-state-set";

}  // namespace pipeline::name
