// The zones of the paths of a diagram: the shared reading of a path's intervals as bounds
// of a DBM, for one extraction and for taking a whole reduced diagram apart.
//
// The intervals of one node are disjoint, so the zones of distinct paths are disjoint, and
// in a reduced diagram every path to cdd_true has a zone that is not empty.
#pragma once

#include <cstdint>
#include <functional>

#include "zones/bound.h"
#include "zones/cdd/handle.h"
#include "zones/cdd/node.h"
#include "zones/cdd/value.h"

namespace cdd::internal {

// Tightens x_i - x_j in dbm to the interval of entry r of the entries e (above the bound of
// entry r - 1, within the bound of entry r) and marks the touched clocks; false when the
// DBM became empty (dbm_tighten_touch).
bool tightenToInterval(dbm::raw_bound_t* dbm, uint32_t n, uint32_t i, uint32_t j, const cdd_entry* e, uint32_t r,
                       uint32_t* touched);

// Calls visit with the closed DBM (n x n, valid during the call) of every path of the
// reduced diagram u to cdd_true, in depth-first order with the entries of a node in
// increasing order, so the first is the zone cdd_extract_dbm takes. False after reporting
// -3 (a level on a clock at or above n) or -8 (a path without a non-negative valuation);
// the zones visited until then stay visited.
bool forEachPathZone(cdd_value u, uint32_t n, const std::function<void(const dbm::raw_bound_t*)>& visit);

// forEachPathZone over the non-negative part of diagram (clocks are never negative, so
// cdd_true or a complement still comes apart into zones); false for a null diagram, a
// dimension of 0, or when a diagram could not be made or a path failed.
bool forEachZone(const cdd_handle& diagram, uint32_t n, const std::function<void(const dbm::raw_bound_t*)>& visit);

}  // namespace cdd::internal
