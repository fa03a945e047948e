// DelayFilter ("delay-filter"): the time successor of each successor's state. Time passes
// (freely, or as an attached strategy allows) unless a committed or urgent location or an
// enabled urgent synchronisation forbids it; then the invariants of the current locations
// cut the zone, and a state left empty is dropped. Invariants that a delay may enter (lower
// bounds) cut the zone before the delay as well.
#pragma once

#include "model/urgency_cache.h"
#include "pipeline/stage.h"
#include "pipeline/successor.h"
#include "zones/constraint.h"

#include <cstdint>
#include <memory>
#include <vector>

class SymbolicState;

namespace pipeline {

class FilterConfiguration;
class StrategyInterface;

class DelayFilter : public AbstractFilter<Successor, Successor>
{
public:
    static std::unique_ptr<Connectable> create(FilterConfiguration*);

    // "verifier:STRATEGY" (null removes it; UnstableZoneStrategyUnsupported for a strategy
    // that is not zone stable); other keys are ignored.
    void setProperty(const char* key, const void* value) override;
    // The state is changed in place; false (and the state released) when an invariant
    // leaves its zone empty. A fault while delaying or checking the invariants passes on
    // after the state is released.
    bool put(Successor* x) override;

private:
    // The invariants of the state's locations into gathered, when every one there is a
    // conjunction of fixed upper bounds on clocks inside the zone and time passes freely
    // (no strategy, rates or invariants that a delay may enter): the zone then takes them
    // with the delay in one pass, or in one tighten without it. False when the invariants
    // must be applied location by location.
    bool gatherCeilings(const SymbolicState& state);

    StrategyInterface* strategy = nullptr;
    // The urgent synchronisation question, settled once per location vector where it can be.
    UrgencyCache urgency;
    // The gathered bounds, in the order of the slots; grown to the most a state has had.
    std::vector<dbm::clock_constraint_t> gathered;
    size_t gatheredCount = 0;
};

}  // namespace pipeline
