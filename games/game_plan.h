// zarn::planGameStages: the game solver's part of a search plan (checker::GamePlan), from the
// options, the query's property type and the planned extrapolation alone: the factories of
// the backward stages, the game graph and the waiting lists, and the extrapolation the game's
// forward exploration takes. The game checker adds it to the plan of every preparation;
// `ModelChecker::apply` registers what it says, so the solvers find their stages in the
// registry before any query runs.
#pragma once

#include "base/options.h"
#include "checker/search_plan.h"
#include "query/property_type.h"

#include <optional>

namespace zarn {

// type: the property type of the job being prepared, none without a job. planned: the
// extrapolation of the search plan (never AUTOMATIC); a game substitutes another one only
// where the search extrapolates at all.
checker::GamePlan planGameStages(const Options& options, std::optional<PropertyType> type, Extrapolation planned);

}  // namespace zarn
