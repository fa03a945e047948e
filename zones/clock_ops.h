// Time, clock and bound-shaping operations on a DBM (layout and encoding in zones/dbm.h):
// delay and past (optionally with stopped clocks), assigning, copying, freeing and swapping
// clocks, and the bound reshaping used by the game solver and the compact encoding. All act
// in place on a caller-owned matrix, allocate nothing, and keep a closed input closed unless
// said otherwise. Stopped-clock sets have the layout of touched sets (zones/touched_set.h).
#pragma once

#include <cstdint>

#include "zones/bound.h"
#include "zones/constraint.h"

// Time successors: every clock loses its upper bound.
void dbm_delay(dbm::raw_bound_t* dbm, uint32_t n);
// Time successors kept within upper bounds: the delay followed by the ceilings, constraints
// x_i - x_0 <= value on clocks 1 <= i < n (the invariants of a state's locations; a clock may
// appear more than once). False, with the DBM as it was, when the result is empty (a clock's
// lower bound already lies above its ceiling).
bool dbm_delay_within(dbm::raw_bound_t* dbm, uint32_t n, const dbm::clock_constraint_t* ceilings, size_t count);
// Whether dbm_delay_within leaves anything: no clock's lower bound lies above a ceiling.
bool dbm_ceilings_admit(const dbm::raw_bound_t* dbm, const dbm::clock_constraint_t* ceilings, size_t count);
// dbm_delay_within for ceilings that dbm_ceilings_admit has already accepted.
void dbm_delay_within_admitted(dbm::raw_bound_t* dbm, uint32_t n, const dbm::clock_constraint_t* ceilings,
                               size_t count);
// Time successors while the clocks of the stopped set do not advance.
void dbm_delay_stopped(dbm::raw_bound_t* dbm, uint32_t n, const uint32_t* stopped);
// Time predecessors applied to the lower bounds of clocks first .. n-1 (the plain past is
// first = 1); nothing when first >= n.
void dbm_past_from(dbm::raw_bound_t* dbm, uint32_t n, uint32_t first);
// Time predecessors while the clocks of the stopped set do not move; the result is not
// re-closed.
void dbm_past_stopped(dbm::raw_bound_t* dbm, uint32_t n, const uint32_t* stopped);
// x_k := v. A value beyond the encoding's range (|v| >= 2^30 - 1) is taken as the nearest
// value that a bound can hold.
void dbm_assign_value(dbm::raw_bound_t* dbm, uint32_t n, uint32_t k, int32_t v);
// x_k := x_j; nothing when k == j.
void dbm_assign_clock(dbm::raw_bound_t* dbm, uint32_t n, uint32_t k, uint32_t j);
// Frees x_k: it can take any value >= 0.
void dbm_release_clock(dbm::raw_bound_t* dbm, uint32_t n, uint32_t k);
// Makes every non-strict lower bound strict and re-closes; false (with the marker -1 in
// entry (0, 0), or the negative diagonal of the closure) when the result is empty.
bool dbm_strict_lower_bounds(dbm::raw_bound_t* dbm, uint32_t n);
// Makes the strict bounds of column k non-strict where no other bound of their row explains
// the strictness. Needs no closure afterwards.
void dbm_weaken_lower(dbm::raw_bound_t* dbm, uint32_t n, uint32_t k);
// Exchanges clocks a and b (columns, then rows).
void dbm_swap_clocks(dbm::raw_bound_t* dbm, uint32_t n, uint32_t a, uint32_t b);
// Bitwise or of the magnitudes (v, or -v - 1 when negative) of all finite entries; the
// last entry of an odd-sized matrix, a diagonal <= 0, is not visited.
uint32_t dbm_bound_magnitude_bits(const dbm::raw_bound_t* dbm, uint32_t n);
