// Real-valued clock points against zones. A point is an array of n doubles, p[0] the
// reference clock (0) and p[i] the value of clock i. Membership uses an absolute tolerance
// of 1e-14: a non-strict bound accepts points less than 1e-14 beyond it, a strict bound
// needs a margin of at least 1e-14, both measured on the clocks' difference p[i] - p[j], so
// that the two sides of a bound (x - y <= c and y - x < -c) split every point between them
// exactly. The zone handle's point operations
// (dbm::zone_t::containsRealPoint, delayToEnter, getValuation) are built on this.
#pragma once

#include <cstdint>

#include "zones/bound.h"

namespace dbm {
inline constexpr double kRealPointTolerance = 1e-14;

// q := p after a delay d, the clocks of the stopped set (null: none) held.
void delayedPoint(double* q, const double* p, uint32_t n, double d, const uint32_t* stopped);
}  // namespace dbm

// True when p satisfies every finite bound of the DBM within the tolerance.
bool dbm_contains_real_point(const double* p, const dbm::raw_bound_t* dbm, uint32_t n);
