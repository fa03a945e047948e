// What the passed/waiting lists over the combined state store share: the names of their
// statistics, the pruning test of an active cost bound, the waiting-order push of a state's
// zones and the convex-hull merge with a stored entry.
#pragma once

#include "model/symbolic_state.h"
#include "pipeline/cost.h"
#include "storage/css.h"
#include "storage/state_order.h"

#include <cstdint>

namespace storage::list_common {

inline constexpr char telemetryGroup[] = "Passed/Waiting set";
inline constexpr char telemetrySize[] = "Size";
inline constexpr char telemetryLoad[] = "Load";
inline constexpr char telemetryUnit[] = "states";
inline constexpr uint16_t telemetryFlags = 0x0100;

// A bound of 1073741823 (infinite cost) or more is no bound.
inline constexpr int32_t maxActiveBound = pipeline::INFINITE_COST - 1;

inline bool pruned(pipeline::CostFunction function, int32_t bound, const SymbolicState& state)
{
    return function != nullptr && bound <= maxActiveBound && function(state) >= bound;
}

// Pushes element(zone) for every zone of the state. Only a priority order reads the state it
// is given: a single zone is the state itself, otherwise a pooled copy of its discrete part
// with that zone stands for it.
template <typename T, typename Element>
void pushEachZone(StateOrder<T>& order, SymbolicState& state, Element element)
{
    if (state.zone.size() == 1) {
        order.push(&state, element(*state.zone.begin()));
        return;
    }
    for (const dbm::zone_t& zone : state.zone) {
        T made = element(zone);
        SymbolicState* alone = state.cloneDiscrete();
        alone->zone.setZone(zone);
        order.push(alone, made);
        alone->release();
    }
}

// Merges the federation (already one hull) with a stored entry: false when the entry covers
// it; otherwise the entry is deleted, and when neither covered the other the federation
// became the hull of both.
inline bool mergeHull(CSS& css, dbm::fed_t& federation, int32_t cost, CSS::Node* stored)
{
    switch (css.relateAndEliminate(federation, cost, stored)) {
    case 0: css.convexUnion(federation, stored->payload()); break;
    case 2: return false;
    default: break;
    }
    css.setColor(stored, 0);
    return true;
}

}  // namespace storage::list_common
