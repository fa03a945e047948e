// Extrapolation of DBMs by maximal constants, and the closure over active clocks that
// restores closedness after a widening.
#include "zones/extrapolation.h"

#include "zones/internal/relax.h"
#include "zones/work_watch.h"

using dbm::at;
using dbm::constantOf;
using dbm::isFinite;
using dbm::kInfinity;
using dbm::raw_bound_t;

namespace {

inline bool isInactive(int32_t constant) { return constant <= dbm::kConstantMinusInfinity; }

// True when the bound's constant is below -c (compared without overflow).
inline bool constantBelowMinus(raw_bound_t b, int32_t c) { return constantOf(b) < -int64_t{c}; }

// The lower bound that replaces one above the clock's constant c: x > c, or x >= 0 when c
// is negative.
inline raw_bound_t replacementLower(int32_t c) { return c >= 0 ? dbm::boundLS(-int64_t{c}) : dbm::kLeZero; }

}  // namespace

namespace {

// Watched: polls the thread's work watch once per pivot (large dimensions only).
template <uint32_t Lanes, bool Watched>
[[gnu::always_inline]] inline void closeActive(raw_bound_t* dbm, uint32_t n, const int32_t* lower,
                                               const int32_t* upper)
{
    for (uint32_t k = 0; k < n; ++k) {
        if (isInactive(lower[k]) && isInactive(upper[k])) {
            continue;
        }
        if constexpr (Watched) {
            dbm::pollWorkWatch();
        }
        for (uint32_t r = 0; r < n; ++r) {
            if (r != k) {
                dbm::internal::relaxRowThrough<Lanes>(dbm, n, r, k);
            }
        }
    }
}

[[gnu::target("avx2")]] void closeActiveWide(raw_bound_t* dbm, uint32_t n, const int32_t* lower,
                                             const int32_t* upper)
{
    if (n >= dbm::kWatchedDimension) {
        closeActive<8, true>(dbm, n, lower, upper);
    } else {
        closeActive<8, false>(dbm, n, lower, upper);
    }
}

void closeActiveNarrow(raw_bound_t* dbm, uint32_t n, const int32_t* lower, const int32_t* upper)
{
    if (n >= dbm::kWatchedDimension) {
        closeActive<4, true>(dbm, n, lower, upper);
    } else {
        closeActive<4, false>(dbm, n, lower, upper);
    }
}

}  // namespace

void dbm_close_active(raw_bound_t* dbm, uint32_t n, const int32_t* lower, const int32_t* upper)
{
    if (dbm::internal::wideRelaxation) {
        closeActiveWide(dbm, n, lower, upper);
    } else {
        closeActiveNarrow(dbm, n, lower, upper);
    }
}

void dbm_extrapolate_max(raw_bound_t* dbm, uint32_t n, const int32_t* max)
{
    if (n < 2) {
        return;
    }
    bool changed = false;
    for (uint32_t i = 1; i < n; ++i) {
        if (constantBelowMinus(dbm[i], max[i])) {
            dbm[i] = replacementLower(max[i]);
            changed |= !isInactive(max[i]);
        }
    }
    for (uint32_t i = 1; i < n; ++i) {
        raw_bound_t* row = dbm + at(n, i, 0);
        for (uint32_t j = 0; j < n; ++j) {
            if (j == i) {
                continue;
            }
            if (isInactive(max[j])) {
                row[j] = row[0];
                continue;
            }
            const raw_bound_t e = row[j];
            if (isFinite(e) && constantOf(e) > max[i]) {
                row[j] = kInfinity;
                changed |= !isInactive(max[i]);
            } else if (constantBelowMinus(e, max[j])) {
                row[j] = dbm::boundLS(-int64_t{max[j]});
                changed = true;
            }
        }
    }
    if (changed) {
        dbm_close_active(dbm, n, max, max);
    }
}

void dbm_extrapolate_diag_max(raw_bound_t* dbm, uint32_t n, const int32_t* max)
{
    if (n < 2) {
        return;
    }
    bool changed = false;
    for (uint32_t i = 1; i < n; ++i) {
        raw_bound_t* row = dbm + at(n, i, 0);
        if (constantBelowMinus(dbm[i], max[i])) {
            // x_i is above its constant everywhere: it keeps only its lower bound.
            row[0] = kInfinity;
            dbm[i] = replacementLower(max[i]);
            for (uint32_t j = 1; j < n; ++j) {
                if (j == i) {
                    continue;
                }
                row[j] = kInfinity;
                raw_bound_t& column = dbm[at(n, j, i)];
                changed |= isFinite(column);
                column = kInfinity;
            }
            continue;
        }
        for (uint32_t j = 0; j < n; ++j) {
            if (j != i && isFinite(row[j]) && constantOf(row[j]) > max[i]) {
                row[j] = kInfinity;
                changed = true;
            }
        }
    }
    if (changed) {
        dbm_close_active(dbm, n, max, max);
    }
}

void dbm_extrapolate_diag_lu(raw_bound_t* dbm, uint32_t n, const int32_t* lower, const int32_t* upper)
{
    if (n < 2) {
        return;
    }
    bool changed = false;
    for (uint32_t i = 1; i < n; ++i) {
        raw_bound_t* row = dbm + at(n, i, 0);
        if (constantBelowMinus(dbm[i], lower[i])) {
            // x_i is above its lower constant everywhere: its row says nothing any more.
            for (uint32_t j = 0; j < n; ++j) {
                if (j != i) {
                    row[j] = kInfinity;
                }
            }
            continue;
        }
        for (uint32_t j = 0; j < n; ++j) {
            if (j == i) {
                continue;
            }
            const raw_bound_t e = row[j];
            if ((isFinite(e) && constantOf(e) > lower[i]) || constantBelowMinus(dbm[j], upper[j])) {
                row[j] = kInfinity;
                changed |= isFinite(e);
            }
        }
    }
    // The lower bounds change only now: the loop above reads them as they were on entry.
    for (uint32_t j = 1; j < n; ++j) {
        if (constantBelowMinus(dbm[j], upper[j])) {
            dbm[j] = replacementLower(upper[j]);
        }
    }
    if (changed) {
        dbm_close_active(dbm, n, lower, upper);
    }
}
