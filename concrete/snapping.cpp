// The snap keeper: a delay snaps clock values onto whole numbers that rounding just missed,
// and the keeper gives a clock back its value before the snapping where that would put it
// on a strict invariant end (x < 1 met at 1) or move a compared difference of clocks onto a
// whole number or off one.
#include "concrete/snap_keeper.h"

#include "concrete/internal/clock_moves.h"
#include "concrete/internal/step_facts.h"
#include "concrete/trace_generator.h"

#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/extrapolation_info.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"

#include <algorithm>
#include <cstddef>

using concrete_internal::moved;
using concrete_internal::nearestInteger;

void SnapKeeper::watchSpawnedDifferences()
{
    const std::vector<std::shared_ptr<Process>>& spawned = g.system->dynamicParts().processes;
    // A list cleared and compiled anew numbers its clocks anew: visited again from the start.
    if (spawned.size() < watchedSpawned) {
        watchedSpawned = 0;
    }
    ExtrapolationInfo compared;
    for (size_t k = watchedSpawned; k < spawned.size(); ++k) {
        spawned[k]->accept(compared);
    }
    watchedSpawned = spawned.size();
    watchDifferences(compared);
}

void SnapKeeper::watchDifferences(const ExtrapolationInfo& compared)
{
    for (const dbm::clock_constraint_t& c : compared.differences) {
        const std::pair<uint32_t, uint32_t> pair{std::min(c.i, c.j), std::max(c.i, c.j)};
        if (pair.first != 0 &&
            std::find(watchedDifferences.begin(), watchedDifferences.end(), pair) == watchedDifferences.end()) {
            watchedDifferences.push_back(pair);
        }
    }
}

void SnapKeeper::keep(ConcreteState& state, double d)
{
    auto [values, count] = state.getClockValues();
    // unsnapped holds the values before the delay; each becomes the value before snapping.
    // A strict bound on a difference is also met by a clock snapped down (x - y < 3 at x = 4
    // and y = 1 + 1e-9 snapped to 1).
    const bool differences = strictDifferenceEnds || !watchedDifferences.empty();
    bool snapped = false;
    for (size_t i = 1; i < count; ++i) {
        unsnapped[i] = moved(unsnapped[i], d, g.rates[i]);
        snapped = snapped || values[i] > unsnapped[i] || (differences && values[i] < unsnapped[i]);
    }
    if (!snapped) {
        return;
    }
    if (strictInvariantEnds) {
        keepStrictInvariants(state);
    }
    if (watchingSpawned && g.system->dynamicParts().processes.size() != watchedSpawned) {
        watchSpawnedDifferences();
    }
    // A compared difference the snapping moved onto a whole number, or off one, as the state's
    // rounding reads it (x = 3 - 1e-9 under x < 3, y reset there, then x and y snapped onto 4
    // and 1): a guard x - y >= 3 the checker never lets hold would. Every clock keeps its value
    // before the snapping.
    for (const auto& [i, j] : watchedDifferences) {
        if (i >= count || j >= count) {
            continue;
        }
        const double now = values[i] - values[j];
        const double before = unsnapped[i] - unsnapped[j];
        const double whole = nearestInteger(now);
        const auto onWhole = [whole](double difference, double xi) {
            return difference == whole || ConcreteState::differenceRoundsOnto(difference, whole, xi);
        };
        if (now != before && onWhole(now, values[i]) != onWhole(before, unsnapped[i])) {
            std::copy(unsnapped.begin() + 1, unsnapped.begin() + static_cast<std::ptrdiff_t>(count), values + 1);
            return;
        }
    }
}

void SnapKeeper::keepStrictInvariants(ConcreteState& state)
{
    auto [values, count] = state.getClockValues();
    ConcreteEvalContext ctx(&state);
    const ConcreteState::GuardQuestion asking(state);
    if (strictEndsHold(state, ctx)) {
        return;
    }
    for (size_t i = 1; i < count; ++i) {
        values[i] = std::min(values[i], unsnapped[i]);
    }
    // A difference the clocks moved up leave on its bound within rounding (x = 4 - 4e-16 and
    // y = 1 leave x - y < 3 at 3 - 4e-16) is on it as the event times read it: then no clock
    // keeps its snapping.
    if (!strictDifferenceEnds) {
        return;
    }
    DelayEvalContext sampled(&state, &g.rates);
    if (!strictEndsHold(state, sampled)) {
        std::copy(unsnapped.begin() + 1, unsnapped.begin() + static_cast<std::ptrdiff_t>(count), values + 1);
    }
}

template <typename Context>
bool SnapKeeper::strictEndsHold(const ConcreteState& state, Context& ctx) const
{
    for (const Location* location : state.locations) {
        if (location == nullptr || !location->invariant()) {
            continue;
        }
        const concrete_internal::LocationFacts* facts = g.factsOf(*location);
        if ((facts != nullptr && !facts->strictEnd) || concrete_internal::invariantHolds(facts, *location, ctx)) {
            continue;
        }
        return false;
    }
    return true;
}
