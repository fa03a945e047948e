// Reduction of decision diagrams: removal of the paths whose bounds no clock valuation
// satisfies together.
//
// A reduced diagram denotes the empty set exactly when it is cdd_false, so emptiness and
// "unchanged" are value comparisons after reduction. Intervals are judged over all real
// valuations (clocks are not assumed non-negative).
#pragma once

#include "zones/cdd/value.h"

// An equal diagram in which every path to cdd_true is satisfiable; u itself when nothing
// changes. No reference of its own; cdd_null gives cdd_null.
cdd_value cdd_reduce(cdd_value u);
