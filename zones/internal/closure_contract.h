// The closure contract of the kernel: operations that take closed DBMs and return closed ones
// check it with TOLMAR_EXPENSIVE_ASSERT (base/expensive_assert.h) on entry and on exit, so the
// sanitized tests catch a broken zone where it is made, and release code pays nothing.
//
// The check is square, not the cubic dbm_is_closed: called on every constrain, intersection
// and extrapolation, the cubic one slowed the game solver's tests by a tenth. It tests what a
// closed, non-empty DBM meets that one pass over the matrix sees. TOLMAR_SAMPLED_CLOSURE_ASSERT
// runs the full, cubic check on one call in a period of its place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/expensive_assert.h"
#include "zones/bound.h"
#include "zones/dbm.h"

namespace dbm::internal {

// A bound with a constant this far out can meet the end of the encoding in a sum; sums there
// clamp, and a closure holds only as far as the clamped sums go.
inline constexpr int64_t kClampFreeConstant = kLargestClockValue / 2;

// True when some finite entry's constant is at least kClampFreeConstant in magnitude.
inline bool nearTheEndOfTheEncoding(const raw_bound_t* dbm, uint32_t n)
{
    const size_t size = size_t{n} * n;
    for (size_t k = 0; k < size; ++k) {
        const int64_t c = constantOf(dbm[k]);
        if (isFinite(dbm[k]) && (c >= kClampFreeConstant || c <= -kClampFreeConstant)) {
            return true;
        }
    }
    return false;
}

// Every diagonal entry is at least <= 0, no two opposite bounds contradict each other, and
// no entry is tightened by the path through the reference clock. Matrices near the end of
// the encoding are excused.
inline bool meetsClosureContract(const raw_bound_t* dbm, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        const raw_bound_t up = dbm[at(n, i, 0)];
        for (uint32_t j = 0; j < n; ++j) {
            const raw_bound_t b = dbm[at(n, i, j)];
            const raw_bound_t low = dbm[at(n, 0, j)];
            const raw_bound_t back = dbm[at(n, j, i)];
            const bool broken = (i == j && b < kLeZero) || (isFinite(up) && isFinite(low) && addFinite(up, low) < b) ||
                                (isFinite(b) && isFinite(back) && addFinite(b, back) < kLeZero);
            if (broken) {
                return nearTheEndOfTheEncoding(dbm, n);
            }
        }
    }
    return true;
}

// Closed and non-empty by the full check, or near the end of the encoding (see above).
inline bool closedOrClamped(const raw_bound_t* dbm, uint32_t n)
{
    return dbm_is_closed(dbm, n) || nearTheEndOfTheEncoding(dbm, n);
}

}  // namespace dbm::internal

// The full closure check of dbm (dimension n) on the first call of its place and then on
// every periodth one, under the expensive-assert switch; nothing elsewhere.
#if defined(TOLMAR_EXPENSIVE_ASSERTS)
#define TOLMAR_SAMPLED_CLOSURE_ASSERT(dbm, n, period)                                                                 \
    do {                                                                                                              \
        static uint32_t closureCheckCalls = 0;                                                                        \
        TOLMAR_EXPENSIVE_ASSERT(closureCheckCalls++ % (period) != 0 || ::dbm::internal::closedOrClamped((dbm), (n))); \
    } while (false)
#else
#define TOLMAR_SAMPLED_CLOSURE_ASSERT(dbm, n, period) static_cast<void>(0)
#endif
