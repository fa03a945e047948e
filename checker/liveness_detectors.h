// The two ends of a maximal run, besides a cycle, that the liveness search looks for in each
// new state: a part of the zone that can neither take a transition nor leave the zone by
// delaying (`DeadlockDetector`), and a zone in which time can pass without bound
// (`UnboundednessDetector`). Each reports the state as the trace (index, index) of the state
// and always accepts it; neither changes the state it is given.
#pragma once

#include "checker/deadlock.h"
#include "checker/internal/time_predecessors.h"
#include "pipeline/compound_filter.h"
#include "pipeline/filter_configuration.h"
#include "pipeline/stage.h"
#include "pipeline/successor.h"
#include "pipeline/trace.h"
#include "zones/fed.h"

namespace pipeline {
class StrategyInterface;
}

namespace checker {

class DeadlockDetector : public pipeline::CompoundFilter<pipeline::Successor, pipeline::trace_t>
{
public:
    // The probe (a `DeadlockHelper` over the registry) and the sink it reports to.
    explicit DeadlockDetector(pipeline::FilterConfiguration* configuration);
    // "verifier:STRATEGY" is stored (UnstableZoneStrategyUnsupported for a strategy that is
    // not zone stable); every key then reaches the probe.
    void setProperty(const char* key, const void* value) override;
    // Reports the state when some part of its zone, within the invariants, can reach no
    // enabled transition by delay and cannot delay out of the zone. Works on pooled copies.
    bool put(pipeline::Successor* successor) override;

private:
    // Removes the valuations that reach a transition; false once nothing is left, which
    // stops the probe.
    bool discount(const dbm::fed_t* reaching);

    DeadlockHelper* probe = nullptr;
    // The deadlocked candidates of the last examined state.
    dbm::fed_t remaining{1};
    pipeline::StrategyInterface* strategy = nullptr;
    TimePredecessors predecessors;
};

class UnboundednessDetector : public pipeline::AbstractFilter<pipeline::Successor, pipeline::trace_t>
{
public:
    // "verifier:STRATEGY" as for the deadlock detector; other keys are ignored.
    void setProperty(const char* key, const void* value) override;
    // Reports the state when time can pass in it and some zone of it (where a strategy lets
    // time pass, when one is set) has no upper bound on any clock.
    bool put(pipeline::Successor* successor) override;

private:
    pipeline::StrategyInterface* strategy = nullptr;
};

}  // namespace checker
