// SpecialLivenessTransitionFilter: the transitions enabled in a state as the liveness
// searches want them, each cut down by priorities and by the broadcast rule for clock-guarded
// receivers, yet each still naming the state that was put in (the searches keep the state and
// copy it only when they take a transition). The stages that cut work on a clone of the state
// (`CopySource`); whatever successor state they make is released at the end of the chain and
// the record gets the original state back (`RestoreSource`), with its transition (interned
// upstream or by the receiver) and the condition attached on the way.
//
// The chain: copy source → transition filter → [priority filter] → [lazy copy filter, only
// without priorities] → [broadcast successor filter] → restore source. The priority filter
// already gives each successor its own state and ends every batch with a null item, as the
// lazy copy filter does; with both, the lazy copy would hold back its last transition.
#pragma once

#include "pipeline/compound_filter.h"
#include "pipeline/stage.h"
#include "pipeline/successor.h"

#include <memory>

class SymbolicState;

namespace pipeline {

class FilterConfiguration;

// Remembers the state put into it and sends a clone of it on.
class CopySource : public AbstractFilter<SymbolicState, SymbolicState>
{
public:
    bool put(SymbolicState* state) override;
    // The state of the put running now.
    SymbolicState* getRemembered() const { return remembered; }

private:
    SymbolicState* remembered = nullptr;
};

// Gives back the state a record carries and sends the record on with the copy source's
// remembered state; a null item ends here (answered true).
class RestoreSource : public AbstractFilter<Successor, Successor>
{
public:
    explicit RestoreSource(const CopySource* copySource) : copySource(copySource) {}
    bool put(Successor* successor) override;

private:
    const CopySource* copySource;
};

class SpecialLivenessTransitionFilter : public CompoundFilter<SymbolicState, Successor>
{
public:
    // Registered as "transition-filter-liveness" for models with priorities, clock-guarded
    // broadcast receivers, or both.
    static std::unique_ptr<Connectable> createPriorityBroadcast(FilterConfiguration* configuration);
    static std::unique_ptr<Connectable> createPriority(FilterConfiguration* configuration);
    static std::unique_ptr<Connectable> createBroadcast(FilterConfiguration* configuration);

    // "transition-filter" (and "priority-filter" with priorities) from the registry.
    SpecialLivenessTransitionFilter(FilterConfiguration& configuration, bool withPriorities, bool withBroadcast);

    // Wires the chain (again on every call), then initialises the elements.
    void init() override;
    // Every record sent names the state; the caller keeps it.
    bool put(SymbolicState* state) override;

private:
    CopySource* copySource = nullptr;
    Filter<SymbolicState, Successor>* transitionFilter = nullptr;
    Filter<Successor, Successor>* lazyCopy = nullptr;
    Filter<Successor, Successor>* priority = nullptr;
    Filter<Successor, Successor>* broadcast = nullptr;
    RestoreSource* restoreSource = nullptr;
};

}  // namespace pipeline
