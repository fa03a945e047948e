// Time in a walk: the delay bound from the invariant cache, the weighted delay choice, time
// passing at the clocks' rates with the snap onto integers, the firing with its invariant
// check, and the fallback delay of a rejected transition (a bisection for the largest delay
// at which the invariants held).
#include "smc/random_walker.h"

#include "model/concrete_eval_context.h"
#include "model/edge.h"
#include "model/expression.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Clock values this close to an integer are taken to be it: rounding of repeated delays
// must not keep a clock just short of a bound.
constexpr double snapDistance = 5e-10;
// Below this width a window yields only its ends.
constexpr double narrowWindow = 1e-9;
// The fallback bisection halves the window at most this often.
constexpr int maxHalvings = 64;

// Gives the nearest integer when v lies less than snapDistance from it, otherwise v unchanged:
// 2.9999999997 becomes 3, while 2.999999999 is 1e-9 away and stays.
double snapped(double v)
{
    const double r = std::nearbyint(v);
    return std::fabs(v - r) < snapDistance ? r : v;
}

// ceil or floor of values small enough to have a fractional part.
double ceilOf(double v)
{
    return std::fabs(v) < 0x1p52 ? std::ceil(v) : v;
}
double floorOf(double v)
{
    return std::fabs(v) < 0x1p52 ? std::floor(v) : v;
}

}  // namespace

// Returns the smallest remaining delay over the valid entries, or the largest double when nothing
// bounds it. Invariants are evaluated only for entries not yet valid: with entries of 5 and 3, a
// delay of 2 leaves 3 and 1, and the next call returns 1 without evaluating. A result of -1 means
// an invariant was already false.
double RandomWalker::maxDelay(ConcreteState& state)
{
    DelayEvalContext ctx(&state, &rates_);
    double result = std::numeric_limits<double>::max();
    const size_t slots = std::min(cache_.size(), state.locations.size());
    for (size_t slot = 0; slot < slots; ++slot) {
        InvariantCacheEntry& entry = cache_[slot];
        const Location* location = state.getLocation(static_cast<uint32_t>(slot));
        if (!entry.valid && location != nullptr) {
            // An urgent location allows no delay, so its bound is 0 without a look at its
            // invariant.
            if (location->urgent()) {
                entry.remaining = 0.0;
            } else {
                // One context serves all slots, so it is reset before each invariant.
                ctx.reset();
                ++invariantEvaluations_;
                if (location->invariant()->evaluate(ctx) == 0) {
                    reportInsanity(state, nullptr, slot);
                    return -1.0;
                }
                entry.remaining = ctx.getUpper();
            }
            entry.valid = true;
        }
        if (entry.valid) {
            result = std::min(result, entry.remaining);
        }
    }
    return result;
}

double RandomWalker::chooseDelay(double lo, double hi)
{
    if (lo == hi) {
        return lo;
    }
    const auto lowerWeight = static_cast<uint32_t>(lowerWeight_);
    const auto upperWeight = static_cast<uint32_t>(upperWeight_);
    // The weights now only set the ratio between the two ends. When both are 0 that ratio does not
    // exist: w - 1 would wrap around and hi would always win, hence the separate draw.
    if (hi - lo < narrowWindow) {
        const uint32_t w = lowerWeight + upperWeight;
        if (w == 0) {
            return random_.uniformUpTo(1) != 0 ? lo : hi;
        }
        return random_.uniformUnsigned(0, w - 1) < lowerWeight ? lo : hi;
    }
    // The weights act as percentages. With lowerWeight 10 and upperWeight 20, r from 0 to 9 gives
    // lo, 10 to 29 gives hi, and 30 to 99 a uniform draw from the window.
    const uint32_t r = random_.uniformUnsigned(0, 99);
    if (r < lowerWeight) {
        return lo;
    }
    if (r < lowerWeight + upperWeight) {
        return hi;
    }
    return random_.uniformReal(lo, hi);
}

void RandomWalker::delay(ConcreteState& state, double d)
{
    if (d == 0) {
        return;
    }
    auto [values, count] = state.getClockValues();
    // Index 0 is left out, so its value never moves with time. A clock without an entry in rates_
    // runs at rate 1; at rate 2, a clock at 2.5 reaches 3 after a delay of 0.25.
    for (size_t k = 1; k < count; ++k) {
        const double rate = k < rates_.size() ? rates_[k] : 1.0;
        values[k] = snapped(values[k] + d * rate);
    }
    // The bounds are delays, not clock values, so they shrink by d whatever the rates. This keeps
    // valid entries usable by maxDelay without a new evaluation.
    for (InvariantCacheEntry& entry : cache_) {
        entry.remaining -= d;
    }
}

void RandomWalker::computeRates(ConcreteState& state)
{
    // Clocks that no current location gives a rate fall back to 1, so rates of locations left
    // behind do not linger. If two locations name the same clock, the later one in the vector
    // wins.
    std::fill(rates_.begin(), rates_.end(), 1.0);
    ConcreteEvalContext ctx(&state);
    for (const Location* location : state.locations) {
        if (location == nullptr) {
            continue;
        }
        for (const Location::Rate& rate : location->rates) {
            const auto index = static_cast<uint32_t>(rate.clock->evaluate(ctx));
            // The rate is read from ctx.doubleResult, not from the return value, so it must be
            // evaluated after the clock index and directly before the read.
            rate.rate->evaluate(ctx);
            if (index < rates_.size()) {
                rates_[index] = ctx.doubleResult;
            }
        }
    }
}

void RandomWalker::reset(const ConcreteState& state)
{
    cache_.assign(state.locations.size(), InvariantCacheEntry{});
    for (size_t slot = 0; slot < cache_.size(); ++slot) {
        const Location* location = state.locations[slot];
        cache_[slot].committed = location != nullptr && location->committed();
    }
}

// Fires the candidate on state itself: first the locations, then the updates, then the invariants
// of the result. On false the state keeps the changes; nothing is rolled back here.
bool RandomWalker::checkInvariants(ConcreteState& state, const CandidateTransition& candidate)
{
    bool affecting = false;
    for (Edge* const* e = candidate.edges; *e != nullptr; ++e) {
        const Edge& edge = **e;
        affecting = affecting || edge.nonLocalUpdate;
        const auto slot = static_cast<uint32_t>(edge.process->number);
        state.setLocation(slot, edge.target);
        // The cached bound belonged to the location just left. Clearing valid also forces the
        // check below for this slot, even when the new location is process-local.
        if (slot < cache_.size()) {
            cache_[slot].valid = false;
            cache_[slot].committed = edge.target->committed();
        }
    }
    {
        ConcreteEvalContext ctx(&state);
        const Transition transition(candidate.edges);
        system_->applyUpdates(ctx, &transition);
    }
    ConcreteEvalContext ctx(&state);
    const size_t slots = std::min(cache_.size(), state.locations.size());
    for (size_t slot = 0; slot < slots; ++slot) {
        const Location* location = state.getLocation(static_cast<uint32_t>(slot));
        if (location == nullptr) {
            continue;
        }
        InvariantCacheEntry& entry = cache_[slot];
        // A valid entry here means that this process did not move, so a process-local invariant
        // keeps its cached bound.
        if (location->processLocal && entry.valid) {
            continue;
        }
        ++invariantEvaluations_;
        if (location->invariant()->evaluate(ctx) == 0) {
            reportInsanity(state, &candidate, slot);
            return false;
        }
        // The invariant still holds, but an update reaching beyond its own process may have
        // changed how long it will; maxDelay then computes the bound again.
        if (affecting && !location->processLocal) {
            entry.valid = false;
        }
    }
    return true;
}

// Unlike checkInvariants, this ignores the cache and reports nothing, since a false invariant is
// an ordinary outcome for the probes of delayInInterval.
bool RandomWalker::invariantsHold(ConcreteState& state)
{
    ConcreteEvalContext ctx(&state);
    for (const Location* location : state.locations) {
        if (location == nullptr) {
            continue;
        }
        ++invariantEvaluations_;
        if (location->invariant()->evaluate(ctx) == 0) {
            return false;
        }
    }
    return true;
}

// Sets the clocks to their values at delay p, given that attemptClocks_ holds them at delay hi.
// Starting from the saved values each time keeps rounding from adding up over the probes. A clock
// saved as 7 at hi = 4 with rate 1 becomes 4.5 for p = 1.5.
void RandomWalker::moveTo(ConcreteState& state, double p, double hi)
{
    auto [values, count] = state.getClockValues();
    const size_t kept = std::min(count, attemptClocks_.size());
    for (size_t k = 1; k < kept; ++k) {
        const double rate = k < rates_.size() ? rates_[k] : 1.0;
        values[k] = p == hi ? attemptClocks_[k] : snapped(attemptClocks_[k] + (p - hi) * rate);
    }
}

// Expects the clocks to stand at delay hi. Returns the delay found, or -1 when lo and hi enclose
// too little to search or no probe held. After a search the clocks stand at delay 0, not at the
// result; the early returns leave them untouched.
double RandomWalker::delayInInterval(ConcreteState& state, double lo, double hi)
{
    if (lo == hi) {
        return -1.0;
    }
    double a = ceilOf(lo);
    double b = floorOf(hi);
    if (a == b) {
        return -1.0;
    }
    {
        auto [values, count] = state.getClockValuesConst();
        attemptClocks_.assign(values, values + count);
    }
    double low = lo;
    double high = hi;
    double best = -1.0;
    int halvings = 0;
    // A window between two integers never brings a and b together: the halvings are bounded.
    for (; a != b && halvings < maxHalvings; ++halvings) {
        const double mid = (high - low) * 0.5 + low;
        moveTo(state, mid, hi);
        if (invariantsHold(state)) {
            // Low is the largest delay known to hold and high the smallest known to fail; a and b
            // are the integers next to them inside the window. When they meet, only that integer
            // is left to try. For lo = 0, hi = 8 and a bound of 3 that may be reached, the probes
            // 4, 2, 3 and 3.5 end with a = b = 3.
            a = ceilOf(mid);
            low = mid;
            best = mid;
        } else {
            b = floorOf(mid);
            high = mid;
        }
    }
    double result = best;
    if (best != -1.0 && a == b) {
        // The boundary lies at an integer delay: try it exactly.
        const double x = ceilOf(best);
        moveTo(state, x, hi);
        // Tells a bound that may be reached from a strict one: if the invariants fail at exactly
        // 3, the result is 3 - 1e-9.
        result = invariantsHold(state) ? x : x - 1e-9;
    }
    moveTo(state, 0.0, hi);
    return result;
}
