// Scalar reference versions of the closure passes, constrain and intersect, and the
// comparisons (relation, subset, intersection test), written straight from their
// definitions with one entry at a time: the tests compare the vectorised kernel against
// them bit for bit, and bench/zones_kernel.cpp measures the kernel's speed-up over them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zones/bound.h"
#include "zones/constraint.h"
#include "zones/touched_set.h"

namespace dbm::reference {

// D[r][c] := min(D[r][c], m (+) D[k][c]) for every finite D[k][c]; the sum is exact, a sum
// at or above infinity is infinite, and one below INT32_MIN is INT32_MIN. m must be finite.
inline void relaxRow(raw_bound_t* row, const raw_bound_t* pivot, raw_bound_t m, uint32_t n)
{
    for (uint32_t c = 0; c < n; ++c) {
        const raw_bound_t k = pivot[c];
        if (k >= kInfinity) {
            continue;
        }
        int64_t sum = int64_t{m} + int64_t{k} - ((m | k) & 1);
        if (sum >= kInfinity) {
            continue;
        }
        if (sum < INT32_MIN) {
            sum = INT32_MIN;
        }
        if (sum < row[c]) {
            row[c] = static_cast<raw_bound_t>(sum);
        }
    }
}

inline void relaxRowThrough(raw_bound_t* dbm, uint32_t n, uint32_t r, uint32_t k)
{
    const raw_bound_t m = dbm[size_t{r} * n + k];
    if (m < kInfinity) {
        relaxRow(dbm + size_t{r} * n, dbm + size_t{k} * n, m, n);
    }
}

// Floyd-Warshall over the touched pivots with the per-row emptiness exit.
inline bool closeTouched(raw_bound_t* dbm, uint32_t n, const uint32_t* touched)
{
    for (uint32_t k = 0; k < n; ++k) {
        if (!isTouched(touched, k)) {
            continue;
        }
        for (uint32_t r = 0; r < n; ++r) {
            if (r == k) {
                continue;
            }
            relaxRowThrough(dbm, n, r, k);
            if (dbm[size_t{r} * n + r] < kLeZero) {
                return false;
            }
        }
    }
    return true;
}

// Full closure: every clock is a pivot.
inline bool closeAll(raw_bound_t* dbm, uint32_t n)
{
    uint32_t all[kMaxTouchedWords];
    for (uint32_t w = 0; w < touchedWords(n); ++w) {
        all[w] = ~0u;
    }
    return n < 2 || closeTouched(dbm, n, all);
}

// Re-closure after the single entry (i, j) was tightened.
inline void closePair(raw_bound_t* dbm, uint32_t n, uint32_t i, uint32_t j)
{
    const raw_bound_t d = dbm[size_t{i} * n + j];
    relaxRowThrough(dbm, n, i, j);
    for (uint32_t r = 0; r < n; ++r) {
        const raw_bound_t w = dbm[size_t{r} * n + i];
        if (w >= kInfinity) {
            continue;
        }
        const raw_bound_t s = addFinite(w, d);
        if (s < dbm[size_t{r} * n + j]) {
            dbm[size_t{r} * n + j] = s;
            relaxRowThrough(dbm, n, r, j);
        }
    }
}

// Closure through every clock whose constants are not both -infinity.
inline void closeActive(raw_bound_t* dbm, uint32_t n, const int32_t* lower, const int32_t* upper)
{
    for (uint32_t k = 0; k < n; ++k) {
        if (lower[k] <= kConstantMinusInfinity && upper[k] <= kConstantMinusInfinity) {
            continue;
        }
        for (uint32_t r = 0; r < n; ++r) {
            if (r != k) {
                relaxRowThrough(dbm, n, r, k);
            }
        }
    }
}

// The tightenings of one constrain or intersect, closed afterwards with the scalar passes.
class Tightenings
{
public:
    explicit Tightenings(uint32_t n)
    {
        for (uint32_t w = 0; w < touchedWords(n); ++w) {
            touched[w] = 0;
        }
    }

    // Writes b into entry (i, j) when it tightens it; false, with -1 in entry (0, 0), when
    // the zone became empty.
    bool apply(raw_bound_t* d, uint32_t n, uint32_t i, uint32_t j, raw_bound_t b)
    {
        if (b >= d[size_t{i} * n + j]) {
            return true;
        }
        d[size_t{i} * n + j] = b;
        if (contradicts(b, d[size_t{j} * n + i])) {
            d[0] = -1;
            return false;
        }
        touchClock(touched, i);
        touchClock(touched, j);
        ++count;
        lastI = i;
        lastJ = j;
        return true;
    }

    bool close(raw_bound_t* d, uint32_t n) const
    {
        if (count == 1) {
            if (n > 2) {
                closePair(d, n, lastI, lastJ);
            }
            return true;
        }
        return count == 0 || n < 2 || closeTouched(d, n, touched);
    }

private:
    uint32_t touched[kMaxTouchedWords];
    uint32_t count = 0;
    uint32_t lastI = 0;
    uint32_t lastJ = 0;
};

inline bool constrain(raw_bound_t* d, uint32_t n, const clock_constraint_t* cs, size_t count)
{
    Tightenings tightenings(n);
    for (size_t c = 0; c < count; ++c) {
        if (!tightenings.apply(d, n, cs[c].i, cs[c].j, cs[c].value)) {
            return false;
        }
    }
    return tightenings.close(d, n);
}

inline bool intersect(raw_bound_t* d, const raw_bound_t* e, uint32_t n)
{
    Tightenings tightenings(n);
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t j = 0; j < n; ++j) {
            if (!tightenings.apply(d, n, i, j, e[size_t{i} * n + j])) {
                return false;
            }
        }
    }
    return tightenings.close(d, n);
}

// The first differing entry gives the direction; a later entry the other way gives 0.
inline relation_t relation(const raw_bound_t* a, const raw_bound_t* b, uint32_t n)
{
    if (n <= 1 || a == b) {
        return relation_equal;
    }
    const size_t last = size_t{n} * n - 1;
    size_t k = 1;
    while (k < last && a[k] == b[k]) {
        ++k;
    }
    if (k == last) {
        return relation_equal;
    }
    const bool above = a[k] > b[k];
    for (++k; k < last; ++k) {
        if (above ? a[k] < b[k] : a[k] > b[k]) {
            return relation_different;
        }
    }
    return above ? relation_superset : relation_subset;
}

inline bool isSubset(const raw_bound_t* a, const raw_bound_t* b, uint32_t n)
{
    if (n <= 1 || a == b) {
        return true;
    }
    const size_t last = size_t{n} * n - 1;
    for (size_t k = 1; k < last; ++k) {
        if (a[k] > b[k]) {
            return false;
        }
    }
    return true;
}

// Whether the intersection of a copy of a with b is non-empty.
inline bool haveIntersection(const raw_bound_t* a, const raw_bound_t* b, uint32_t n)
{
    std::vector<raw_bound_t> copy(a, a + size_t{n} * n);
    return n <= 1 || intersect(copy.data(), b, n);
}

}  // namespace dbm::reference
