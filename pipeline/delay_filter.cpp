// Time successors under the invariants.
#include "pipeline/delay_filter.h"

#include "model/location.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/keys.h"
#include "pipeline/strategy_interface.h"

#include <algorithm>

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
    if (strategy != nullptr || system.hasClockRates || system.entryInvariants || !system.dynamicProcesses.empty()) {
        return false;
    }
    const size_t slots = system.processes.size();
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
        if (!l.plainInvariant.plain || !l.invariantBoundsAbove) {
            if (l.invariant == nullptr) {
                continue;
            }
            return false;
        }
        const dbm::clock_constraint_t* b = l.plainInvariant.constraints.data();
        const dbm::clock_constraint_t* const last = b + l.plainInvariant.constraints.size();
        if (b == last || l.invariant == nullptr) {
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

bool DelayFilter::put(Successor* x)
{
    SymbolicState& state = *x->state;
    bool holds = false;
    try {
        // The cheap location test first: the urgent synchronisation test evaluates guards.
        const bool delays = !state.hasUrgentOrCommitted() && !urgency.urgentSyncEnabled(state);
        if (gatherCeilings(state)) {
            if (delays) {
                holds = state.zone.delayWithin(gathered.data(), gatheredCount);
            } else {
                holds = gatheredCount == 0 || state.zone.constrainN(gathered.data(), gatheredCount);
            }
        } else {
            SymbolicEvalContext context(&state);
            holds = true;
            if (delays) {
                // A valuation that breaks an invariant on entry is never in the location, even
                // where a delay would take it inside (x >= 1 entered with x = 0).
                holds = !state.system->entryInvariants || state.system->constrainToEntryInvariants(context);
                if (holds && strategy != nullptr) {
                    strategy->delay(state);
                } else if (holds) {
                    state.delay();
                }
            }
            holds = holds && state.system->constrainToInvariants(context);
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
