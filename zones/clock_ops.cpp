// Time, clock and bound-shaping operations on a DBM.
#include "zones/clock_ops.h"

#include <immintrin.h>

#include <algorithm>
#include <cassert>
#include <cstring>

#include "base/ints.h"
#include "zones/dbm.h"
#include "zones/internal/closure_contract.h"
#include "zones/internal/relax.h"
#include "zones/touched_set.h"

using dbm::at;
using dbm::addBounds;
using dbm::isFinite;
using dbm::isTouched;
using dbm::kInfinity;
using dbm::kLeZero;
using dbm::raw_bound_t;

void dbm_delay(raw_bound_t* dbm, uint32_t n)
{
    TOLMAR_EXPENSIVE_ASSERT(dbm::internal::meetsClosureContract(dbm, n));
    for (uint32_t i = 1; i < n; ++i) {
        dbm[at(n, i, 0)] = kInfinity;
    }
    TOLMAR_EXPENSIVE_ASSERT(dbm::internal::meetsClosureContract(dbm, n));
}

namespace {

// The row's upper bound after the delay, toClock (+) value (its shortest way to a bounded
// clock, then that clock's ceiling), and the row relaxed through it; a row that reaches no
// bounded clock is unbounded.
template <uint32_t Lanes>
[[gnu::always_inline]] inline void delayRow(raw_bound_t* row, const raw_bound_t* dbm, uint32_t n, raw_bound_t toClock,
                                            raw_bound_t value)
{
    if (!isFinite(toClock)) {
        row[0] = kInfinity;
        return;
    }
    const raw_bound_t upper = dbm::addFinite(toClock, value);
    row[0] = upper;
    if (isFinite(upper)) {
        dbm::internal::relaxRow<Lanes>(row, dbm, upper, n);
    }
}

// Invariants often share one bound (x <= K in every process). A bound's sum with a fixed
// value never decreases as the bound grows, so the smallest sum is the sum of the smallest
// bound: one minimum per ceiling instead of a sum.
inline bool sharesOneBound(const dbm::clock_constraint_t* ceilings, size_t count)
{
    bool allShared = true;
    for (size_t c = 1; c < count; ++c) {
        allShared &= ceilings[c].value == ceilings[0].value;
    }
    return allShared;
}

// delayWithin's pass over ceilings that share one bound, for 4 <= n <= 8 under AVX2: each
// row is its first and its last four entries (the two overlap below 8 clocks), read once.
// Its smallest bound to a bounded clock is one horizontal minimum over them, those of
// unbounded clocks taken as infinite, instead of a load and a comparison a ceiling; both
// relax in registers through the reference clock's row with the sums of relaxRowLanes, the
// new upper bound in the first's lane 0 (other entries they share get the same values).
// (An 8-lane window over a row of fewer entries would reach into the next row, whose load
// would then wait for the store just made.)
[[gnu::target("avx2"), gnu::noinline]] void delaySharedFewClocks(raw_bound_t* dbm, uint32_t n,
                                                                 const dbm::clock_constraint_t* ceilings, size_t count)
{
    using V = dbm::internal::Vector<4>::type;
    const V lane = {0, 1, 2, 3};
    uint32_t clocks = 0;
    for (size_t c = 0; c < count; ++c) {
        assert(ceilings[c].i < n);
        clocks |= 1u << ceilings[c].i;
    }
    const uint32_t tail = n - 4;
    const V boundedFirst = (((V{} + static_cast<int32_t>(clocks)) >> lane) & 1) != 0;
    const V boundedLast = (((V{} + static_cast<int32_t>(clocks >> tail)) >> lane) & 1) != 0;
    const V infinite = V{} + kInfinity;
    V pivotFirst;
    V pivotLast;
    dbm::internal::loadLanes(pivotFirst, dbm);
    dbm::internal::loadLanes(pivotLast, dbm + tail);
    const raw_bound_t shared = ceilings[0].value;
    for (raw_bound_t *row = dbm + n, *end = dbm + size_t{n} * n; row != end; row += n) {
        V first;
        V last;
        dbm::internal::loadLanes(first, row);
        dbm::internal::loadLanes(last, row + tail);
        const __m128i toFirst = (__m128i)(infinite ^ ((infinite ^ first) & boundedFirst));
        const __m128i toLast = (__m128i)(infinite ^ ((infinite ^ last) & boundedLast));
        __m128i least = _mm_min_epi32(toFirst, toLast);
        least = _mm_min_epi32(least, _mm_shuffle_epi32(least, 0x4e));
        least = _mm_min_epi32(least, _mm_shuffle_epi32(least, 0xb1));
        const raw_bound_t lowest = _mm_cvtsi128_si32(least);
        if (!isFinite(lowest)) {
            row[0] = kInfinity;
            continue;
        }
        const raw_bound_t upper = dbm::addFinite(lowest, shared);
        if (!isFinite(upper)) {
            row[0] = upper;
            continue;
        }
        // relaxRowLanes's constants, broadcast by one instruction each (a splat of a scalar
        // compiles to lane inserts here).
        const raw_bound_t upperEven = upper & ~1;
        const V mEven = (V)_mm_set1_epi32(upperEven);
        const V mOdd = (V)_mm_set1_epi32(upper & 1);
        first = (V)_mm_blend_epi32((__m128i)first, _mm_set1_epi32(upper), 1);
        V relaxedFirst;
        V relaxedLast;
        if (upper < 0) {
            const V limit = (V)_mm_set1_epi32(static_cast<int32_t>(int64_t{INT32_MIN} - upperEven));
            dbm::internal::relaxVector<4, true>(relaxedFirst, first, pivotFirst, mEven, mOdd, limit);
            dbm::internal::relaxVector<4, true>(relaxedLast, last, pivotLast, mEven, mOdd, limit);
        } else {
            const V limit = (V)_mm_set1_epi32(static_cast<int32_t>(int64_t{kInfinity} - upperEven));
            dbm::internal::relaxVector<4, false>(relaxedFirst, first, pivotFirst, mEven, mOdd, limit);
            dbm::internal::relaxVector<4, false>(relaxedLast, last, pivotLast, mEven, mOdd, limit);
        }
        // The first four last: at 4 clocks they are the last four too, lane 0 only there.
        dbm::internal::storeLanes(row + tail, relaxedLast);
        dbm::internal::storeLanes(row, relaxedFirst);
    }
}

// After the delay each row's upper bound is the shortest path through one new edge, a
// ceiling: x_r - x_i (+) value, the row's own ceilings among them (x_r - x_r is <= 0). A path
// through two ceilings passes the reference clock twice, a cycle of non-negative weight when
// the zone is not empty. Every other entry of the row then relaxes through the reference clock
// once; row 0 and the other rows stay, so the rows are independent.
template <uint32_t Lanes>
[[gnu::always_inline]] inline void delayWithin(raw_bound_t* dbm, uint32_t n, const dbm::clock_constraint_t* ceilings,
                                               size_t count)
{
    if (count == 0) {
        dbm_delay(dbm, n);
        return;
    }
    if (count == 1) {
        // One invariant, the common case: the same passes without the loop over ceilings
        // (most rows of a model with many inactive clocks stay unbounded).
        const uint32_t i = ceilings[0].i;
        const raw_bound_t value = ceilings[0].value;
        for (raw_bound_t *row = dbm + n, *end = dbm + size_t{n} * n; row != end; row += n) {
            delayRow<Lanes>(row, dbm, n, row[i], value);
        }
        return;
    }
    if (sharesOneBound(ceilings, count)) {
        if constexpr (Lanes == 8) {
            if (n >= 4 && n <= 8) {
                delaySharedFewClocks(dbm, n, ceilings, count);
                return;
            }
        }
        const raw_bound_t shared = ceilings[0].value;
        const dbm::clock_constraint_t* const last = ceilings + count;
        for (raw_bound_t *row = dbm + n, *end = dbm + size_t{n} * n; row != end; row += n) {
            // By pointer, from the second ceiling (there are two or more): an index beside the
            // pointer, or a test for no ceiling at all, cost an instruction a ceiling or a row.
            raw_bound_t lowest = row[ceilings[0].i];
            for (const dbm::clock_constraint_t* c = ceilings + 1; c != last; ++c) {
                lowest = std::min(lowest, row[c->i]);
            }
            delayRow<Lanes>(row, dbm, n, lowest, shared);
        }
        return;
    }
    for (uint32_t r = 1; r < n; ++r) {
        raw_bound_t* row = dbm + at(n, r, 0);
        raw_bound_t upper = kInfinity;
        for (size_t c = 0; c < count; ++c) {
            const raw_bound_t toClock = row[ceilings[c].i];
            if (isFinite(toClock)) {
                upper = std::min(upper, dbm::addFinite(toClock, ceilings[c].value));
            }
        }
        row[0] = upper;
        if (isFinite(upper)) {
            dbm::internal::relaxRow<Lanes>(row, dbm, upper, n);
        }
    }
}

[[gnu::target("avx2")]] void delayWithinWide(raw_bound_t* dbm, uint32_t n, const dbm::clock_constraint_t* ceilings,
                                             size_t count)
{
    delayWithin<8>(dbm, n, ceilings, count);
}

// Out of line like the wide pass: dbm_delay_within_admitted only dispatches, without the
// frame of an inlined pass to set up on every call.
[[gnu::noinline]] void delayWithinNarrow(raw_bound_t* dbm, uint32_t n, const dbm::clock_constraint_t* ceilings,
                                         size_t count)
{
    delayWithin<4>(dbm, n, ceilings, count);
}

}  // namespace

bool dbm_ceilings_admit(const raw_bound_t* dbm, const dbm::clock_constraint_t* ceilings, size_t count)
{
    // The only cycles through a ceiling are 0 -> i -> 0.
    for (size_t c = 0; c < count; ++c) {
        if (dbm::contradicts(ceilings[c].value, dbm[ceilings[c].i])) {
            return false;
        }
    }
    return true;
}

bool dbm_delay_within(raw_bound_t* dbm, uint32_t n, const dbm::clock_constraint_t* ceilings, size_t count)
{
    if (!dbm_ceilings_admit(dbm, ceilings, count)) {
        return false;
    }
    dbm_delay_within_admitted(dbm, n, ceilings, count);
    return true;
}

void dbm_delay_within_admitted(raw_bound_t* dbm, uint32_t n, const dbm::clock_constraint_t* ceilings, size_t count)
{
    TOLMAR_EXPENSIVE_ASSERT(dbm::internal::meetsClosureContract(dbm, n));
    assert(dbm_ceilings_admit(dbm, ceilings, count));
    if (dbm::internal::wideRelaxation) {
        delayWithinWide(dbm, n, ceilings, count);
    } else {
        delayWithinNarrow(dbm, n, ceilings, count);
    }
    TOLMAR_EXPENSIVE_ASSERT(dbm::internal::meetsClosureContract(dbm, n));
}

void dbm_delay_stopped(raw_bound_t* dbm, uint32_t n, const uint32_t* stopped)
{
    TOLMAR_EXPENSIVE_ASSERT(dbm::internal::meetsClosureContract(dbm, n));
    for (uint32_t i = 1; i < n; ++i) {
        if (!isTouched(stopped, i)) {
            dbm[at(n, i, 0)] = kInfinity;
            continue;
        }
        for (uint32_t j = 1; j < n; ++j) {
            if (j != i && !isTouched(stopped, j)) {
                dbm[at(n, j, i)] = kInfinity;
            }
        }
    }
    TOLMAR_EXPENSIVE_ASSERT(dbm::internal::meetsClosureContract(dbm, n));
}

void dbm_past_from(raw_bound_t* dbm, uint32_t n, uint32_t first)
{
    TOLMAR_EXPENSIVE_ASSERT(dbm::internal::meetsClosureContract(dbm, n));
    for (uint32_t j = std::max(first, 1u); j < n; ++j) {
        if (dbm[j] >= kLeZero) {
            continue;
        }
        // The tightest of <= 0 and the bounds x_i - x_j: x_j cannot fall below those.
        raw_bound_t lower = kLeZero;
        for (uint32_t i = 1; i < n; ++i) {
            const raw_bound_t bound = dbm[at(n, i, j)];
            if (bound < lower && isFinite(dbm[i])) {
                lower = bound;
            }
        }
        dbm[j] = lower;
    }
    TOLMAR_EXPENSIVE_ASSERT(dbm::internal::meetsClosureContract(dbm, n));
}

void dbm_past_stopped(raw_bound_t* dbm, uint32_t n, const uint32_t* stopped)
{
    if (n < 2) {
        return;
    }
    // Closed on entry only: the caller re-closes the result.
    TOLMAR_EXPENSIVE_ASSERT(dbm::internal::meetsClosureContract(dbm, n));
    for (uint32_t i = 1; i < n; ++i) {
        if (!isTouched(stopped, i) && dbm[i] < kLeZero) {
            dbm[i] = kLeZero;
        }
    }
    for (uint32_t i = 1; i < n; ++i) {
        if (isTouched(stopped, i)) {
            continue;
        }
        for (uint32_t j = 1; j < n; ++j) {
            if (isTouched(stopped, j) || !isFinite(dbm[j])) {
                continue;
            }
            const raw_bound_t s = addBounds(dbm[j], dbm[at(n, j, i)]);
            if (s < dbm[i]) {
                dbm[i] = s;
            }
        }
        // A stopped clock stays while x_i goes back: x_m - x_i is bounded by the upper
        // bound of x_m and the new lower bound of x_i.
        if (isFinite(dbm[i])) {
            for (uint32_t m = 1; m < n; ++m) {
                if (isTouched(stopped, m)) {
                    dbm[at(n, m, i)] = addBounds(dbm[at(n, m, 0)], dbm[i]);
                }
            }
        }
    }
}

namespace {

// count bounds from one row to another (no overlap), inline, four at a time: up to 16
// bounds (the common dimensions) in two or four groups without a loop, the last ones
// overlapping; a call to memcpy for a few dozen bytes cost as much as the rest of a reset.
inline void copyRowTail(raw_bound_t* to, const raw_bound_t* from, uint32_t count)
{
    using Lanes4 = dbm::internal::Vector<4>::type;
    const auto copyAt = [to, from](uint32_t c) {
        Lanes4 v;
        dbm::internal::loadLanes(v, from + c);
        dbm::internal::storeLanes(to + c, v);
    };
    if (count < 4) {
        for (uint32_t c = 0; c < count; ++c) {
            to[c] = from[c];
        }
        return;
    }
    if (count <= 16) {
        copyAt(0);
        if (count > 8) {
            copyAt(4);
            copyAt(count - 8);
        }
        copyAt(count - 4);
        return;
    }
    for (uint32_t c = 0; c + 4 < count; c += 4) {
        copyAt(c);
    }
    copyAt(count - 4);
}

}  // namespace

void dbm_assign_value(raw_bound_t* dbm, uint32_t n, uint32_t k, int32_t v)
{
    assert(k > 0 && k < n);
    TOLMAR_EXPENSIVE_ASSERT(dbm::internal::meetsClosureContract(dbm, n));
    const int32_t value = dbm::clampClockValue(v);
    dbm[at(n, k, 0)] = dbm::boundLE(value);
    dbm[k] = dbm::boundLE(-int64_t{value});
    if (value == 0) {
        // The common reset: adding <= 0 changes no bound, so x_k copies the reference clock's
        // row and column (entry (k, k) included, <= 0 both ways).
        copyRowTail(dbm + at(n, k, 1), dbm + 1, n - 1);
        for (raw_bound_t *from = dbm + n, *end = dbm + size_t{n} * n; from != end; from += n) {
            from[k] = from[0];
        }
        TOLMAR_EXPENSIVE_ASSERT(dbm::internal::meetsClosureContract(dbm, n));
        return;
    }
    for (uint32_t i = 1; i < n; ++i) {
        dbm[at(n, k, i)] = addBounds(dbm[i], dbm[at(n, k, 0)]);
        dbm[at(n, i, k)] = addBounds(dbm[at(n, i, 0)], dbm[k]);
    }
    TOLMAR_EXPENSIVE_ASSERT(dbm::internal::meetsClosureContract(dbm, n));
}

void dbm_assign_clock(raw_bound_t* dbm, uint32_t n, uint32_t k, uint32_t j)
{
    if (k == j || n == 0) {
        return;
    }
    assert(k < n && j < n);
    TOLMAR_EXPENSIVE_ASSERT(dbm::internal::meetsClosureContract(dbm, n));
    for (uint32_t i = 0; i < n; ++i) {
        if (i != k) {
            dbm[at(n, k, i)] = dbm[at(n, j, i)];
            dbm[at(n, i, k)] = dbm[at(n, i, j)];
        }
    }
    TOLMAR_EXPENSIVE_ASSERT(dbm::internal::meetsClosureContract(dbm, n));
}

void dbm_release_clock(raw_bound_t* dbm, uint32_t n, uint32_t k)
{
    assert(k < n);
    TOLMAR_EXPENSIVE_ASSERT(dbm::internal::meetsClosureContract(dbm, n));
    for (uint32_t j = 0; j < n; ++j) {
        if (j != k) {
            dbm[at(n, k, j)] = kInfinity;
            dbm[at(n, j, k)] = dbm[at(n, j, 0)];
        }
    }
    TOLMAR_EXPENSIVE_ASSERT(dbm::internal::meetsClosureContract(dbm, n));
}

bool dbm_strict_lower_bounds(raw_bound_t* dbm, uint32_t n)
{
    if (n < 2) {
        return true;
    }
    assert(n <= dbm::kMaxDimension);
    uint32_t touched[dbm::kMaxTouchedWords];
    base::fillInts(touched, touched + dbm::touchedWords(n), 0u);
    uint32_t changes = 0;
    uint32_t last = 0;
    for (uint32_t j = 1; j < n; ++j) {
        if (dbm::isStrict(dbm[j])) {
            continue;
        }
        dbm[j] &= ~1;
        if (dbm::contradicts(dbm[j], dbm[at(n, j, 0)])) {
            dbm[0] = -1;
            return false;
        }
        dbm::touchClock(touched, j);
        ++changes;
        last = j;
    }
    if (changes >= 2) {
        dbm::touchClock(touched, 0);
        return dbm_close_touched_core(dbm, n, touched);
    }
    if (changes == 1 && n != 2) {
        dbm_close_pair_core(dbm, n, 0, last);
    }
    return true;
}

void dbm_weaken_lower(raw_bound_t* dbm, uint32_t n, uint32_t k)
{
    assert(k < n);
    for (uint32_t j = 0; j < n; ++j) {
        const raw_bound_t e = dbm[at(n, j, k)];
        if (!isFinite(e) || !dbm::isStrict(e)) {
            continue;
        }
        const raw_bound_t weak = e | 1;
        dbm[at(n, j, k)] = weak;
        // The strictness stays when a path j -> m -> k with a non-strict second step is
        // still strict: it then comes from bound (j, m).
        for (uint32_t m = 0; m < n; ++m) {
            const raw_bound_t first = dbm[at(n, j, m)];
            const raw_bound_t second = dbm[at(n, m, k)];
            if (isFinite(first) && isFinite(second)) {
                const raw_bound_t s = dbm::addFinite(first, second | 1);
                if (s < weak) {
                    dbm[at(n, j, k)] = s;
                    break;
                }
            }
        }
    }
}

void dbm_swap_clocks(raw_bound_t* dbm, uint32_t n, uint32_t a, uint32_t b)
{
    assert(a < n && b < n);
    if (a == b) {
        return;
    }
    TOLMAR_EXPENSIVE_ASSERT(dbm::internal::meetsClosureContract(dbm, n));
    for (uint32_t i = 0; i < n; ++i) {
        std::swap(dbm[at(n, i, a)], dbm[at(n, i, b)]);
    }
    std::swap_ranges(dbm + at(n, a, 0), dbm + at(n, a, n), dbm + at(n, b, 0));
    TOLMAR_EXPENSIVE_ASSERT(dbm::internal::meetsClosureContract(dbm, n));
}

uint32_t dbm_bound_magnitude_bits(const raw_bound_t* dbm, uint32_t n)
{
    const size_t visited = (size_t{n} * n / 2) * 2;
    uint32_t bits = 0;
    // A mask instead of a branch, so that the loop is vectorised.
    for (size_t k = 0; k < visited; ++k) {
        const raw_bound_t v = dbm[k];
        const uint32_t finite = 0u - static_cast<uint32_t>(isFinite(v));
        bits |= static_cast<uint32_t>(v ^ (v >> 31)) & finite;
    }
    return bits;
}
