// Scalar reference versions of the three extrapolations, written straight from their
// definitions and closed afterwards over every row with the scalar closure through the
// active clocks (reference_kernel.h): the kernel, which re-closes only the rows it changed,
// must give the same matrices bit for bit.
#pragma once

#include <cstdint>

#include "zones/bound.h"
#include "zones/tests/reference_kernel.h"

namespace dbm::reference {

// Loosens a difference bound matrix in place, dropping or weakening bounds that lie beyond the
// constants given for each clock. Each extrapolation expects a closed matrix, in which row 0 holds
// the clocks' lower bounds in negated form and column 0 their upper bounds. The rewriting loops
// note in a flag whether closure might tighten an entry again, and only then is the matrix closed
// through the active clocks.
inline bool inactive(int32_t c)
{
    return c <= kConstantMinusInfinity;
}

// The constant of b is below -c.
inline bool aboveConstant(raw_bound_t b, int32_t c)
{
    // Negating in 64 bits keeps a constant near INT32_MIN from overflowing. With c = 5, a bound of
    // -8 (clock at least 8) is above the constant and -5 is not.
    return int64_t{constantOf(b)} < -int64_t{c};
}

// The lower bound that replaces one above the constant c.
inline raw_bound_t replacementLower(int32_t c)
{
    // For c = 5 the clock is only known to exceed 5. A negative c falls back to clock >= 0, since
    // a bound of -c would admit negative clock values.
    return c >= 0 ? boundLS(-int64_t{c}) : kLeZero;
}

inline void extrapolateMax(raw_bound_t* d, uint32_t n, const int32_t* max)
{
    if (n < 2) {
        return;
    }
    auto e = [&](uint32_t i, uint32_t j) -> raw_bound_t& { return d[size_t{i} * n + j]; };
    bool changed = false;
    for (uint32_t i = 1; i < n; ++i) {
        if (aboveConstant(e(0, i), max[i])) {
            e(0, i) = replacementLower(max[i]);
            // Loosening an inactive clock does not ask for closure, because closeActive never uses
            // such a clock as a pivot.
            changed = changed || !inactive(max[i]);
        }
    }
    for (uint32_t i = 1; i < n; ++i) {
        for (uint32_t j = 0; j < n; ++j) {
            if (j == i) {
                continue;
            }
            if (inactive(max[j])) {
                // Relies on j = 0 being visited first: if the upper bound of i has just become
                // infinite, this entry becomes infinite too.
                e(i, j) = e(i, 0);
            } else if (e(i, j) != kInfinity && constantOf(e(i, j)) > max[i]) {
                e(i, j) = kInfinity;
                changed = changed || !inactive(max[i]);
            } else if (aboveConstant(e(i, j), max[j])) {
                // With max[j] = 3, a difference bound of -7 is weakened to < -3.
                e(i, j) = boundLS(-int64_t{max[j]});
                changed = true;
            }
        }
    }
    if (changed) {
        closeActive(d, n, max, max);
    }
}

inline void extrapolateDiagMax(raw_bound_t* d, uint32_t n, const int32_t* max)
{
    if (n < 2) {
        return;
    }
    auto e = [&](uint32_t i, uint32_t j) -> raw_bound_t& { return d[size_t{i} * n + j]; };
    bool changed = false;
    for (uint32_t i = 1; i < n; ++i) {
        // Read before row 0 is rewritten, as the replacement bound no longer counts as above the
        // constant.
        const bool above = aboveConstant(e(0, i), max[i]);
        if (above) {
            e(i, 0) = kInfinity;
            e(0, i) = replacementLower(max[i]);
            for (uint32_t j = 1; j < n; ++j) {
                if (j != i) {
                    e(i, j) = kInfinity;
                    // Only column entries matter here: row i is now wholly infinite, so no pivot
                    // can tighten it, whereas a column entry can return through clock 0. With j <=
                    // 4 and i > 5, closure gives j - i < -1.
                    changed = changed || e(j, i) != kInfinity;
                    e(j, i) = kInfinity;
                }
            }
        } else {
            for (uint32_t j = 0; j < n; ++j) {
                if (j != i && e(i, j) != kInfinity && constantOf(e(i, j)) > max[i]) {
                    e(i, j) = kInfinity;
                    changed = true;
                }
            }
        }
    }
    if (changed) {
        closeActive(d, n, max, max);
    }
}

inline void extrapolateDiagLU(raw_bound_t* d, uint32_t n, const int32_t* lower, const int32_t* upper)
{
    if (n < 2) {
        return;
    }
    auto e = [&](uint32_t i, uint32_t j) -> raw_bound_t& { return d[size_t{i} * n + j]; };
    bool changed = false;
    for (uint32_t i = 1; i < n; ++i) {
        const bool aboveLower = aboveConstant(e(0, i), lower[i]);
        for (uint32_t j = 0; j < n; ++j) {
            if (j == i) {
                continue;
            }
            if (aboveLower) {
                e(i, j) = kInfinity;
            } else if ((e(i, j) != kInfinity && constantOf(e(i, j)) > lower[i]) || aboveConstant(e(0, j), upper[j])) {
                changed = changed || e(i, j) != kInfinity;
                e(i, j) = kInfinity;
            }
        }
    }
    // Row 0 is rewritten in a separate pass because the loop above tests its original bounds for
    // every row.
    for (uint32_t j = 1; j < n; ++j) {
        if (aboveConstant(e(0, j), upper[j])) {
            e(0, j) = replacementLower(upper[j]);
        }
    }
    if (changed) {
        closeActive(d, n, lower, upper);
    }
}

}  // namespace dbm::reference
