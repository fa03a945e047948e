// Real-valued clock points and zones: membership with a tolerance, the delay after which a
// point enters a zone, and a representative point of a zone (integers preferred).
#include "zones/real_point.h"

#include <alloca.h>

#include <cassert>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "base/float_step.h"
#include "zones/touched_set.h"
#include "zones/zone.h"

using dbm::at;

namespace {

// A strict lower bound is entered this long after it is reached; the trial just behind it
// checks that no other bound closes in between.
constexpr double kStrictEntryStep = 2e-6;
constexpr double kStrictTrialStep = 2e-12;

// The constant of an infinite upper bound when choosing a valuation.
constexpr double kNoUpperBound = 1073741823.0;

constexpr double kInfiniteDelay = std::numeric_limits<double>::infinity();

// One end of an interval of values with its strictness.
struct End
{
    double value;
    bool strict;
};

}  // namespace

bool dbm_contains_real_point(const double* p, const dbm::raw_bound_t* dbm, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t j = 0; j < n; ++j) {
            const dbm::raw_bound_t b = dbm[at(n, i, j)];
            if (dbm::isInfinite(b)) {
                continue;
            }
            // Both sides of a bound measure the same rounded difference (y - x is exactly
            // -(x - y)): measured against c + p[j] and -c + p[i] apart, a point within a
            // rounding of the tolerance fell outside both.
            const double excess = (p[i] - p[j]) - dbm::constantOf(b);
            if (dbm::isStrict(b) ? -excess < dbm::kRealPointTolerance : excess >= dbm::kRealPointTolerance) {
                return false;
            }
        }
    }
    return true;
}

namespace dbm {

void delayedPoint(double* q, const double* p, uint32_t n, double d, const uint32_t* stopped)
{
    q[0] = p[0];
    for (uint32_t i = 1; i < n; ++i) {
        q[i] = isStopped(stopped, i) ? p[i] : p[i] + d;
    }
}

bool zone_t::containsRealPoint(const double* p, uint32_t n) const
{
    return !isEmpty() && dbm_contains_real_point(p, raws(), n);
}

bool zone_t::delayToEnter(const double* p, uint32_t n, double* delay, double* bound, bool* strict,
                          const uint32_t* stopped) const
{
    const bool explain = bound != nullptr && strict != nullptr;
    if (isEmpty()) {
        *delay = kInfiniteDelay;
        if (explain) {
            *bound = kInfiniteDelay;
            *strict = true;
        }
        return false;
    }
    const raw_bound_t* d = raws();
    if (dbm_contains_real_point(p, d, n)) {
        *delay = 0;
        if (explain) {
            *bound = 0;
            *strict = false;
        }
        return true;
    }
    *delay = kInfiniteDelay;
    if (n <= 1) {
        return false;
    }
    auto* q = static_cast<double*>(alloca(sizeof(double) * n));
    // While time passes, x_i - x_j falls exactly when x_j runs and x_i does not (x_i the
    // reference clock or a stopped clock), so only those bounds, x_i - x_j ~ c, lie ahead:
    // their distance (p[i] - p[j]) - c is a candidate delay. The reference row comes first,
    // then the rows of stopped clocks; within a row the columns go in index order.
    for (uint32_t i = 0; i < n; i = nextStopped(stopped, i, n)) {
        for (uint32_t j = 1; j < n; ++j) {
            if (j == i || isStopped(stopped, j)) {
                continue;
            }
            const raw_bound_t b = d[at(n, i, j)];
            if (isInfinite(b)) {
                continue;
            }
            const double e = (p[i] - p[j]) - constantOf(b);
            if (e < 0) {
                continue;
            }
            double candidate = e;
            double trial = e;
            if (isStrict(b)) {
                candidate = base::stepUp(e, kStrictEntryStep);
                trial = base::stepUp(e, kStrictTrialStep);
            }
            if (!(candidate < *delay)) {
                continue;
            }
            delayedPoint(q, p, n, trial, stopped);
            if (!dbm_contains_real_point(q, d, n)) {
                continue;
            }
            delayedPoint(q, p, n, candidate, stopped);
            if (!dbm_contains_real_point(q, d, n)) {
                continue;
            }
            *delay = candidate;
            if (explain) {
                *bound = e;
                *strict = isStrict(b);
            }
        }
    }
    return *delay <= std::numeric_limits<double>::max();
}

bool zone_t::computeValuation(double* p, uint32_t n, uint8_t* free) const
{
    assert(!isEmpty());
    const uint32_t m = getDimension();
    assert(n == m);
    const raw_bound_t* d = raws();
    p[0] = 0;
    for (uint32_t i = 1; i < m; ++i) {
        if (free[i] != 0) {
            p[i] = 0;
        }
    }
    for (uint32_t j = 1; j < m; ++j) {
        if (free[j] == 0) {
            continue;
        }
        End lo{-static_cast<double>(constantOf(d[j])), isStrict(d[j])};
        const raw_bound_t upper = d[at(m, j, 0)];
        End hi =
            isFinite(upper) ? End{static_cast<double>(constantOf(upper)), isStrict(upper)} : End{kNoUpperBound, true};
        // Clocks already fixed bound x_j through their differences (an infinite entry
        // counts with its constant, which never wins); on equal values a strict bound wins.
        for (uint32_t k = 1; k < m; ++k) {
            if (free[k] != 0) {
                continue;
            }
            const raw_bound_t jk = d[at(m, j, k)];
            const double t = constantOf(jk) + p[k];
            if (t < hi.value || (t == hi.value && !hi.strict)) {
                hi = {t, isStrict(jk)};
            }
            const raw_bound_t kj = d[at(m, k, j)];
            const double s = p[k] - constantOf(kj);
            if (s > lo.value || (s == lo.value && !lo.strict)) {
                lo = {s, isStrict(kj)};
            }
        }
        double value = 0;
        if (!lo.strict && std::floor(lo.value) == lo.value) {
            value = lo.value;
        } else {
            const double v = std::floor(lo.value) + 1;
            if (v < hi.value || (v == hi.value && !hi.strict)) {
                value = v;
            } else if (!hi.strict) {
                value = hi.value;
            } else {
                value = (lo.value + hi.value) / 2;
            }
        }
        p[j] = value;
        free[j] = 0;
    }
    return dbm_contains_real_point(p, d, n);
}

void zone_t::getValuation(double* p, uint32_t n, uint8_t* free) const
{
    if (isEmpty()) {
        throw std::out_of_range("No clock valuation for empty DBMs");
    }
    if (free == nullptr) {
        const uint32_t m = getDimension();
        free = static_cast<uint8_t*>(alloca(m));
        for (uint32_t i = 0; i < m; ++i) {
            free[i] = 1;
        }
    }
    if (!computeValuation(p, n, free)) {
        throw std::out_of_range("Clock valuation");
    }
}

}  // namespace dbm
