// Scalar reference versions of the closure passes, written straight from their
// definitions with one entry at a time: the tests compare the vectorised kernel against
// them bit for bit, and bench/zones_kernel.cpp measures the kernel's speed-up over them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zones/bound.h"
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

}  // namespace dbm::reference
