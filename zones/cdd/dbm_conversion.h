// Conversions between DBMs (closed, in the kernel's layout, zones/dbm.h) and diagrams.
//
// A diagram over DBMs of dimension n uses the levels of the clock pairs (i, j), i > j, of
// clocks below n: the package must know at least n clocks (cdd_add_clocks). Results of the
// plain functions carry no reference of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zones/bound.h"
#include "zones/cdd/handle.h"
#include "zones/cdd/value.h"

// The diagram of the zone of a closed DBM, built level by level from its minimal constraint
// graph; equal zones give equal values. An empty DBM gives cdd_false. A dimension of 0 or
// above the known clocks reports -3 and gives cdd_null.
cdd_value cdd_from_dbm_raw(const dbm::raw_bound_t* dbm, uint32_t n);

// Writes into dbm (n x n) the closed DBM of one zone contained in u and returns u minus that
// zone. u must be reduced (cdd_reduce) and denote non-negative valuations only. With u =
// cdd_false the DBM is marked empty (-1 in entry (0, 0)) and the result is cdd_false. A path
// of u that has no non-negative valuation reports -8, a level on a clock at or above n
// reports -3; both mark the DBM empty and give cdd_null.
cdd_value cdd_extract_dbm(cdd_value u, dbm::raw_bound_t* dbm, uint32_t n);

// The union of count DBMs of dimension n stored one after the other (count * n * n bounds),
// reduced. A null handle when a diagram could not be made.
cdd_handle cdd_from_dbms(const dbm::raw_bound_t* dbms, size_t count, uint32_t n);

// The part of a diagram where every clock is non-negative, reduced. Clocks are never
// negative, so a diagram such as cdd_true or a complement comes apart into zones only after
// this cut; a diagram without negative valuations comes back as it is (its reduced form).
cdd_handle cdd_non_negative_part(const cdd_handle& diagram, uint32_t n);

// Appends to out the DBMs (n * n bounds each) of disjoint zones whose union is the set of
// diagram (its non-negative valuations) and returns how many were appended: the diagram is
// reduced once and each of its paths to cdd_true gives one zone, in depth-first order with
// the intervals of a node in increasing order (the first is the zone cdd_extract_dbm takes).
// With a null diagram, or when a path fails, ok is false and the DBMs cover only part of
// the set.
size_t cdd_to_dbms(const cdd_handle& diagram, uint32_t n, std::vector<dbm::raw_bound_t>& out, bool* ok = nullptr);
