// ExpansionFilter ("expansion-filter"): offers the states an earlier search stored to a new
// query, together with the states that state-space reduction did not store. For each stored
// state it re-explores, with a private passed/waiting list on the shared store, the chain of
// successors the reduction level would have dropped (committed locations, states outside
// loop entries), and hands those and the stored state itself to its next stage.
#pragma once

#include "base/option_codes.h"
#include "pipeline/compound_filter.h"
#include "pipeline/successor.h"

#include <cstdint>
#include <memory>

class SymbolicState;
class System;

namespace pipeline {

class FilterConfiguration;
class PassedWaitingList;

class ExpansionFilter : public CompoundFilter<SymbolicState, Successor>
{
public:
    static std::unique_ptr<Connectable> create(FilterConfiguration* configuration);

    // Creates transition-filter, copy-filter, successor-filter, delay-filter,
    // tracestore-filter and passed-waiting-list from the registry (absent names stay null).
    explicit ExpansionFilter(FilterConfiguration& configuration);

    // "verifier:TELEMETRY" stops here (the private list publishes nothing); every other key
    // reaches the elements first.
    void setProperty(const char* key, const void* value) override;
    void init() override;
    // Hands the stored state (taken over) on after the states hidden behind it; answers
    // what next answers for the stored state.
    bool put(SymbolicState* state) override;

    // The gate between the transition part and the successor part.
    bool acceptSuccessor(Successor* x);

private:
    PassedWaitingList* passedWaitingList = nullptr;
    System* system = nullptr;
    StatespaceConsumption reductionLevel = StatespaceConsumption::NONE;
    bool tracing = false;
    Filter<SymbolicState, Successor>* transition = nullptr;
    Filter<Successor, Successor>* successor = nullptr;
    Filter<Successor, Successor>* delay = nullptr;
    Filter<Successor, Successor>* copy = nullptr;
    Filter<Successor, Successor>* traceStoreFilter = nullptr;
};

}  // namespace pipeline
