// The constraint kernel: plain functions over caller-owned difference bound matrices.
//
// A DBM of dimension n describes clocks x_1 .. x_{n-1} and the reference clock x_0 = 0. It
// is an array of n * n raw bounds (zones/bound.h) in row-major order: entry (i, j), at index
// i * n + j, bounds x_i - x_j. Column 0 holds upper bounds, row 0 lower bounds (negated),
// and the diagonal is <= 0 in every non-empty DBM. Clocks are never negative, so row 0 is
// at most <= 0. Unless said otherwise, inputs must be closed and outputs are closed.
//
// Emptiness: operations that find it while tightening single entries (and
// dbm_close_via_clock) write -1 into entry (0, 0) and return false;
// dbm_close_touched_core returns false with the negative diagonal entry left in place.
// After false the matrix no longer denotes a zone and the caller discards it.
//
// Nothing here allocates; touched sets (zones/touched_set.h) live on the stack.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zones/bound.h"
#include "zones/constraint.h"
#include "zones/touched_set.h"

// Writes the unconstrained DBM: row 0 and the diagonal <= 0, every other entry infinity.
void dbm_init(dbm::raw_bound_t* dbm, uint32_t n);
// True when dbm equals the result of dbm_init.
bool dbm_is_init(const dbm::raw_bound_t* dbm, uint32_t n);
// True when the valuation with every clock 0 lies in dbm; true for n <= 1.
bool dbm_has_zero(const dbm::raw_bound_t* dbm, uint32_t n);
// True when no clock has an upper bound.
bool dbm_is_unbounded(const dbm::raw_bound_t* dbm, uint32_t n);

// Closure through the clocks of the touched set (true for n < 2); false when empty. The
// result is closed when dbm was closed before its entries were tightened and every clock
// of every tightened entry is in the set.
bool dbm_close_touched(dbm::raw_bound_t* dbm, uint32_t n, const uint32_t* touched);
// As dbm_close_touched for n >= 2; on false the negative diagonal entry stays, no marker.
bool dbm_close_touched_core(dbm::raw_bound_t* dbm, uint32_t n, const uint32_t* touched);
// Re-closes dbm after its single entry (i, j) was tightened (nothing for n <= 2).
void dbm_close_pair(dbm::raw_bound_t* dbm, uint32_t n, uint32_t i, uint32_t j);
// As dbm_close_pair for n > 2. Reports nothing: callers have ruled out emptiness with the
// contradiction test before tightening.
void dbm_close_pair_core(dbm::raw_bound_t* dbm, uint32_t n, uint32_t i, uint32_t j);
// One closure pass through clock k; false (with the marker) when empty.
bool dbm_close_via_clock(dbm::raw_bound_t* dbm, uint32_t n, uint32_t k);

// Tightens entry (i, j) to b when b is tighter, without re-closing; marks i and j in the
// touched set. False when the new bound contradicts entry (j, i) (no marker written, nothing
// marked); the caller runs dbm_close_touched after its last tightening.
bool dbm_tighten_touch(dbm::raw_bound_t* dbm, uint32_t n, uint32_t i, uint32_t j, dbm::raw_bound_t b,
                       uint32_t* touched);
// Applies count constraints and re-closes once: the pair closure for one tightening, one pass
// through the shared clock when all tightenings share a column (upper bounds) or a row (lower
// bounds), otherwise a pass through every touched clock; false (with the marker) when empty.
bool dbm_constrain_n(dbm::raw_bound_t* dbm, uint32_t n, const dbm::clock_constraint_t* constraints, size_t count);
// dbm := dbm intersected with other, closed; false when empty.
bool dbm_intersect(dbm::raw_bound_t* dbm, const dbm::raw_bound_t* other, uint32_t n);
// True when the closed, non-empty DBMs a and b share a valuation; true for n <= 1. Exact:
// a within b answers at once, and otherwise the intersection of a copy of a on
// the stack decides (beyond dimension 128, contradicting opposite bounds and then a
// negative-cycle search over both matrices, without a copy).
bool dbm_have_intersection(const dbm::raw_bound_t* a, const dbm::raw_bound_t* b, uint32_t n);
// Relation of a to b by their entries; exact on closed DBMs.
dbm::relation_t dbm_relation(const dbm::raw_bound_t* a, const dbm::raw_bound_t* b, uint32_t n);
// dbm_relation(a, b, n), the same answer on every input; when that is relation_different,
// witness takes the first entries that show it.
dbm::relation_t dbm_relation_located(const dbm::raw_bound_t* a, const dbm::raw_bound_t* b, uint32_t n,
                                     dbm::relation_witness_t& witness);
// dbm_relation(a, b, n), the same answer on every input; first tries the two entries of
// witness, which answer relation_different at once when a is above b at one and below at the
// other, and otherwise relates as dbm_relation_located. Inline: a store tries a witness for
// every stored zone of a discrete part.
inline dbm::relation_t dbm_relation_witnessed(const dbm::raw_bound_t* a, const dbm::raw_bound_t* b, uint32_t n,
                                              dbm::relation_witness_t& witness)
{
    const uint32_t cells = n * n;
    if (witness.above < cells && witness.below < cells && a[witness.above] > b[witness.above] &&
        a[witness.below] < b[witness.below]) {
        return dbm::relation_different;
    }
    return dbm_relation_located(a, b, n, witness);
}
// True when every entry of a is at most the same entry of b (a is a subset of b).
bool dbm_is_subset(const dbm::raw_bound_t* a, const dbm::raw_bound_t* b, uint32_t n);
// True when dbm is closed and non-empty: every diagonal entry is at least <= 0 and no entry
// is tightened by a path through a third clock; true for n < 2. Cubic in n: for tests (the
// kernel's own contract checks a square part of it, zones/internal/closure_contract.h).
bool dbm_is_closed(const dbm::raw_bound_t* dbm, uint32_t n);
// dbm := the pointwise maximum of dbm and other, the smallest DBM containing both (closed
// when both are); nothing for n < 2.
void dbm_convex_union(dbm::raw_bound_t* dbm, const dbm::raw_bound_t* other, uint32_t n);
