// Real-valued clock valuations against federations: membership, a representative valuation,
// the delay after which a valuation enters a federation, and the window of delays during
// which it stays inside, following members that overlap or touch (strategies in concrete
// runs).
//
// A stopped clock never reaches its upper bound while time passes; instead a running
// clock's difference to it grows, so the window ends at whichever of those bounds comes
// first.
#include <cmath>
#include <limits>
#include <stdexcept>

#include "base/float_step.h"
#include "zones/fed.h"
#include "zones/internal/small_buffer.h"
#include "zones/real_point.h"
#include "zones/touched_set.h"

namespace dbm {

namespace {

constexpr double kInfiniteDelay = std::numeric_limits<double>::infinity();
// Step by which a strict bound is stepped over (up on entry, down on exit).
constexpr double kStrictStep = 2e-6;
// Tries at shrinking the exit step when it would make the time to leave negative.
constexpr int kExitStepTries = 10;

// The least exit step before a strict bound k. A valuation left closer to the bound than the
// membership tolerance is outside the zone it was to end in, and one left within a few
// nanoseconds of a whole number is moved onto it by the runs' snapping of rounded delays:
// 1e-8 is clear of both, and of the rounding at k's magnitude up to about 1e7.
double leastExitStep(double k)
{
    return std::max(1e-8, 8 * std::numeric_limits<double>::epsilon() * std::fabs(k));
}
// Two bounds a valuation meets within this many time units of each other are met at once:
// the bounds of different clocks that a delay crosses together differ by the rounding of
// the clocks' difference.
constexpr double kTouchTolerance = 1e-9;

}  // namespace

bool fed_t::containsRealPoint(const double* p, uint32_t n) const
{
    for (const zone_t& z : *this) {
        if (dbm_contains_real_point(p, z.getRaws(), n)) {
            return true;
        }
    }
    return false;
}

void fed_t::getValuation(double* p, uint32_t n, uint8_t* free) const
{
    if (isEmpty()) {
        throw std::out_of_range("No clock valuation for empty federations");
    }
    body->head->zone.getValuation(p, n, free);
}

bool fed_t::delayToEnter(const double* p, uint32_t n, double* delay, double* bound, bool* strict,
                         const uint32_t* stopped) const
{
    const bool explain = bound != nullptr && strict != nullptr;
    if (n == 1) {
        const bool inside = !isEmpty();
        *delay = inside ? 0 : kInfiniteDelay;
        if (explain) {
            *bound = *delay;
            *strict = !inside;
        }
        return inside;
    }
    *delay = kInfiniteDelay;
    if (explain) {
        *bound = kInfiniteDelay;
        *strict = true;
    }
    // The first member with the smallest delay decides.
    for (const zone_t& z : *this) {
        double d = 0;
        double b = 0;
        bool s = false;
        z.delayToEnter(p, n, &d, explain ? &b : nullptr, explain ? &s : nullptr, stopped);
        if (d < *delay) {
            *delay = d;
            if (explain) {
                *bound = b;
                *strict = s;
            }
        }
    }
    return *delay <= std::numeric_limits<double>::max();
}

bool fed_t::delayWindow(const double* p, uint32_t n, double* entry, double* end, double* bound, bool* strict,
                        double* exitBound, bool* exitStrict, const uint32_t* stopped) const
{
    const bool entryPair = bound != nullptr && strict != nullptr;
    const bool exitPair = exitBound != nullptr && exitStrict != nullptr;
    const bool bothPairs = entryPair && exitPair;
    if (!delayToEnter(p, n, entry, bound, strict, stopped)) {
        *end = 0;
        if (exitPair) {
            *exitBound = 0;
            *exitStrict = false;
        }
        return false;
    }
    *end = *entry;
    if (exitPair) {
        *exitBound = *entry;
        *exitStrict = false;
        if (entryPair) {
            if (*strict) {
                *exitBound = base::stepUp(*bound, kStrictStep);
                *exitStrict = true;
            } else {
                *exitBound = *bound;
            }
        }
    }
    double best = entryPair ? *bound : *entry;

    internal::small_buffer<double, 32> delayed(n);
    double* w = delayed.data();
    double d = *entry;
    const zone_data_t* last = nullptr;
    // Where and how the delayed valuation leaves the member it is in: the delay at the bound
    // itself (not stepped) and whether the bound is strict.
    double leavesAt = kInfiniteDelay;
    bool leavesStrictly = false;
    bool extended = true;
    while (extended) {
        extended = false;
        for (const fed_node_t* node = body->head; node != nullptr; node = node->next) {
            const zone_t& z = node->zone;
            delayedPoint(w, p, n, d, stopped);
            if (z.getData() == last || !dbm_contains_real_point(w, z.getRaws(), n)) {
                continue;
            }
            if (n <= 1) {
                *end = kInfiniteDelay;
                if (bothPairs) {
                    *exitBound = kInfiniteDelay;
                    *exitStrict = true;
                }
                return true;
            }
            // The bound reached first: an upper bound of a running clock, or its difference
            // to a stopped clock (which grows as the running clock advances alone).
            const raw_bound_t* zb = z.getRaws();
            double leave = kInfiniteDelay;
            bool leaveStrict = false;
            double candidate = 0;
            for (uint32_t c = 1; c < n; ++c) {
                if (isStopped(stopped, c)) {
                    continue;
                }
                for (uint32_t m = 0; m < n; m = nextStopped(stopped, m, n)) {
                    const raw_bound_t upper = zb[size_t{c} * n + m];
                    if (!isFinite(upper)) {
                        continue;
                    }
                    const double k = constantOf(upper);
                    double t = k - (w[c] - w[m]);
                    if (isStrict(upper)) {
                        double e = kStrictStep;
                        double stepped = base::stepDown(t, e);
                        const double least = leastExitStep(k);
                        for (int tries = 1; stepped < 0 && tries < kExitStepTries && e * 0.1 >= least; ++tries) {
                            e *= 0.1;
                            stepped = base::stepDown(t, e);
                        }
                        t = stepped;
                    }
                    if (t < leave) {
                        leave = t;
                        leaveStrict = isStrict(upper);
                        candidate = k - (p[c] - p[m]);
                    }
                }
            }
            if (leave == kInfiniteDelay) {
                *end = kInfiniteDelay;
                if (bothPairs) {
                    *exitBound = kInfiniteDelay;
                    *exitStrict = true;
                }
                return true;
            }
            if (d + leave <= *end) {
                continue;
            }
            *end = d + leave;
            if (bothPairs && candidate >= best) {
                best = candidate;
                *exitBound = candidate;
                *exitStrict = leaveStrict;
            }
            last = z.getData();
            leavesAt = candidate;
            leavesStrictly = leaveStrict;
            d = *end;
            extended = true;
            break;
        }
        if (extended || leavesAt == kInfiniteDelay) {
            continue;
        }
        // A member that starts where the one left ends, without a valuation between them (x < 2
        // then 2 <= x, or x <= 2 then 2 < x; not x < 2 then 2 < x, which leaves x = 2 out):
        // the window goes on through it. Members that split a union at a bound, as the
        // decision diagrams' federations do, touch so.
        for (const fed_node_t* node = body->head; node != nullptr; node = node->next) {
            const zone_t& z = node->zone;
            double enters = 0;
            double at = 0;
            bool enterStrict = false;
            if (z.getData() == last || !z.delayToEnter(p, n, &enters, &at, &enterStrict, stopped) ||
                std::fabs(at - leavesAt) > kTouchTolerance || (leavesStrictly && enterStrict) || enters <= d) {
                continue;
            }
            d = enters;
            leavesAt = kInfiniteDelay;
            extended = true;
            break;
        }
    }
    return true;
}

}  // namespace dbm
