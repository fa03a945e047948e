// Extrapolation of a closed, non-empty DBM by maximal clock constants, in place: the
// abstraction that makes symbolic exploration terminate. Constant arrays hold n plain
// 32-bit constants (index 0 for the reference clock), not raw bounds; +infinity
// (0x3fffffff) never widens anything and -infinity (-0x3fffffff, or anything below) marks
// an inactive clock, which is freed. All functions do nothing for n < 2.
#pragma once

#include <cstdint>

#include "zones/bound.h"

// Classic extrapolation by one maximal constant per clock.
void dbm_extrapolate_max(dbm::raw_bound_t* dbm, uint32_t n, const int32_t* max);
// Extrapolation by one maximal constant per clock with the diagonal refinement.
void dbm_extrapolate_diag_max(dbm::raw_bound_t* dbm, uint32_t n, const int32_t* max);
// Extrapolation by lower and upper maximal constants with the diagonal refinement.
void dbm_extrapolate_diag_lu(dbm::raw_bound_t* dbm, uint32_t n, const int32_t* lower, const int32_t* upper);
// Closure that pivots only through active clocks (those with a constant above -infinity in
// lower or upper); no emptiness test, since widening a non-empty zone keeps it non-empty.
void dbm_close_active(dbm::raw_bound_t* dbm, uint32_t n, const int32_t* lower, const int32_t* upper);
