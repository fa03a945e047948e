// Time successors under the invariants.
#include "pipeline/delay_filter.h"

#include "model/location.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/keys.h"
#include "pipeline/strategy_interface.h"

#include <algorithm>
#include <cassert>

namespace pipeline {

std::unique_ptr<Connectable> DelayFilter::create(FilterConfiguration*)
{
    return std::make_unique<DelayFilter>();
}

void DelayFilter::setProperty(const char* k, const void* value)
{
    if (receive(key::STRATEGY, k, value, strategy)) requireZoneStable(strategy);
}

bool DelayFilter::gatherCeilings(const SymbolicState& state)
{
    const System& system = *state.system;
    if (strategy != nullptr || system.features().hasClockRates || system.features().entryInvariants ||
        !system.dynamicParts().processes.empty()) {
        return false;
    }
    const size_t slots = system.layout().processes.size();
    if (state.locations.size() < slots) {
        return false;
    }
    const uint32_t n = state.zone.getDimension();
    // The write position and the end of the room as pointers, the room compared in bytes: no
    // size divided by the bound's width, no reload of the vector behind every store.
    dbm::clock_constraint_t* out = gathered.data();
    dbm::clock_constraint_t* room = out + gathered.size();
    const Location* const* location = state.locations.data();
    for (const Location* const* end = location + slots; location != end; ++location) {
        if (*location == nullptr) {
            continue;
        }
        // Every location has an invariant, most the plain constant true with no bound: the
        // flags first, the bounds' vector only then, and the invariant's pointer only where
        // there are bounds or the invariant is not plain (null is never plain).
        const Location& l = **location;
        if (!l.plainInvariant().plain || !l.invariantBoundsAbove()) {
            if (l.invariant() == nullptr) {
                continue;
            }
            return false;
        }
        const dbm::clock_constraint_t* b = l.plainInvariant().constraints.data();
        const dbm::clock_constraint_t* const last = b + l.plainInvariant().constraints.size();
        if (b == last || l.invariant() == nullptr) {
            continue;
        }
        if (reinterpret_cast<const char*>(last) - reinterpret_cast<const char*>(b) >
            reinterpret_cast<char*>(room) - reinterpret_cast<char*>(out)) {
            const size_t count = static_cast<size_t>(out - gathered.data());
            gathered.resize(2 * (count + static_cast<size_t>(last - b)));
            out = gathered.data() + count;
            room = gathered.data() + gathered.size();
        }
        // Mostly one bound: a plain loop, no call.
        for (; b != last; ++b) {
            // A clock outside the zone is reported by the invariants' own path.
            if (b->i >= n) {
                return false;
            }
            *out++ = *b;
        }
    }
    gatheredCount = static_cast<size_t>(out - gathered.data());
    return true;
}

size_t DelayFilter::vectorEntry(const SymbolicState& state, const Successor& x)
{
    const System& system = *state.system;
    const size_t width = state.locations.size();
    const uint32_t n = state.zone.getDimension();
    if (vectors.adopt(system, width) || n != vectorsDimension || system.layout().locations.changes() != vectorsChanges)
        [[unlikely]] {
        startVectors(system, width, n);
    }
    const Location* const* locations = state.locations.data();
    const uint32_t hash =
        x.discreteHashes ? x.discreteHashes->locations : LocationVectorTable::hashOf(locations, width);
    bool found = false;
    const size_t at = vectors.find(locations, hash, found);
    if (!found) [[unlikely]] {
        keepFacts(state, at);
    }
    return at;
}

[[gnu::always_inline]] inline bool DelayFilter::ceilingsKept(const SymbolicState& state) const
{
    // The ways gatherCeilings fails whatever the locations, and states of more or fewer slots
    // than processes.
    const System& system = *state.system;
    return strategy == nullptr && !system.features().hasClockRates && !system.features().entryInvariants &&
           system.dynamicParts().processes.empty() && state.locations.size() == system.layout().processes.size();
}

void DelayFilter::startVectors(const System& system, size_t width, uint32_t n)
{
    vectors.clear();
    vectorsDimension = n;
    vectorsChanges = system.layout().locations.changes();
    if (facts == nullptr) {
        facts = std::make_unique_for_overwrite<VectorFacts[]>(vectors.entryCount());
    }
    // Room for the most slots met (processes come and go in a system that spawns them).
    if (room < width) {
        room = width;
        kept = std::make_unique_for_overwrite<dbm::clock_constraint_t[]>(room * vectors.entryCount());
    }
}

void DelayFilter::keepFacts(const SymbolicState& state, size_t at)
{
    urgency.forget(at);
    VectorFacts& f = facts[at];
    f.urgentOrCommitted = state.hasUrgentOrCommitted();
    f.ceilingCount = 0;
    if (!ceilingsKept(state) || !gatherCeilings(state)) {
        f.ceilings = Ceilings::NONE;
    } else if (gatheredCount > room) {
        f.ceilings = Ceilings::UNKEPT;
    } else {
        std::copy(gathered.begin(), gathered.begin() + static_cast<ptrdiff_t>(gatheredCount), &kept[at * room]);
        f.ceilings = Ceilings::KEPT;
        f.ceilingCount = static_cast<uint32_t>(gatheredCount);
    }
}

[[gnu::noinline]] bool DelayFilter::delayByInvariants(SymbolicState& state, bool delays)
{
    SymbolicEvalContext context(&state);
    bool holds = true;
    if (delays) {
        // A valuation that breaks an invariant on entry is never in the location, even where a
        // delay would take it inside (x >= 1 entered with x = 0).
        holds = !state.system->features().entryInvariants || state.system->constrainToEntryInvariants(context);
        if (holds && strategy != nullptr) {
            strategy->delay(state);
        } else if (holds) {
            state.delay();
        }
    }
    return holds && state.system->constrainToInvariants(context);
}

[[gnu::always_inline]] inline bool DelayFilter::delayWithin(SymbolicState& state, bool delays,
                                                            const dbm::clock_constraint_t* ceilings, size_t count)
{
    if (delays) {
        return state.zone.delayWithin(ceilings, count);
    }
    return count == 0 || state.zone.constrainN(ceilings, count);
}

[[gnu::always_inline]] inline bool DelayFilter::delay(SymbolicState& state)
{
    // Without urgent channels the urgency question has nothing to ask.
    assert(state.system->urgentCount == 0);
    return delayGathering(state, !state.hasUrgentOrCommitted());
}

[[gnu::always_inline]] inline bool DelayFilter::delayGathering(SymbolicState& state, bool delays)
{
    if (gatherCeilings(state)) {
        return delayWithin(state, delays, gathered.data(), gatheredCount);
    }
    return delayByInvariants(state, delays);
}

bool DelayFilter::delayByVector(SymbolicState& state, const Successor& x)
{
    const size_t at = vectorEntry(state, x);
    const VectorFacts f = facts[at];
    // The cheap location test first: the urgent synchronisation test evaluates guards.
    const bool delays = !f.urgentOrCommitted && !urgency.urgentSyncEnabledAt(state, at);
    if (!ceilingsKept(state)) [[unlikely]] {
        // The invariants as without the table (an entry kept before a strategy came may hold
        // ceilings that no longer apply).
        return delayGathering(state, delays);
    }
    if (f.ceilings == Ceilings::KEPT) {
        return delayWithin(state, delays, &kept[at * room], f.ceilingCount);
    }
    if (f.ceilings == Ceilings::UNKEPT) {
        gatherCeilings(state);
        return delayWithin(state, delays, gathered.data(), gatheredCount);
    }
    return delayByInvariants(state, delays);
}

bool DelayFilter::put(Successor* x)
{
    SymbolicState& state = *x->state;
    bool holds = false;
    try {
        // The table of vectors where the urgency question needs one (see vectorBits).
        if (state.system->urgentCount != 0) {
            holds = delayByVector(state, *x);
        } else {
            holds = delay(state);
        }
    } catch (...) {
        // A fault of the model's invariants leaves with the state back in its pool.
        state.release();
        throw;
    }
    if (holds) {
        return next->put(x);
    }
    state.release();
    return false;
}

}  // namespace pipeline
