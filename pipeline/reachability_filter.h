// ReachabilityFilter ("reachability-filter"): the root of every symbolic reachability
// search. It builds its inner pipeline by name from the registry and runs the forward
// search inside one put: take a waiting state from the passed/waiting list, compute its
// successors (transition, copy, successor, delay, normalisation), store the new ones and
// offer them to the final element (query, sup or inf), whose states reach the root's next
// stage, normally a stop sink.
//
// Stops arrive re-entrantly, through setProperty ("verifier:STOP") while put runs; the loop
// reads them only between two waiting states.
#pragma once

#include "pipeline/compound_filter.h"
#include "pipeline/observable_filter.h"
#include "pipeline/successor.h"

#include <cstdint>
#include <memory>
#include <string>

class AbstractJob;
class Expression;
class SymbolicState;
class System;

namespace pipeline {

class FilterConfiguration;
class PassedWaitingList;
class StrategyInterface;
class TraceStore;

// The bounds of one value of a sup or inf query: the answer lies in [lower, upper].
struct SupInfRecord
{
    bool found = false;
    int32_t upper = 0;
    int32_t lower = 0;
};

// The final element of sup (sup = true) and inf queries: keeps the states that satisfy the
// condition (compiled expression 0), moves each record's bound by the values (expressions
// 1..n-1) and passes a state on only when every record's bounds have met.
class SupInfFilter : public AbstractFilter<Successor, Successor>
{
public:
    // "verifier:SUP_FEEDBACK" (the records) and "verifier:JOB"; other keys are ignored.
    void setProperty(const char* key, const void* value) override;
    bool put(Successor* x) override;

protected:
    explicit SupInfFilter(bool sup) : sup(sup) {}

private:
    bool sup;
    SupInfRecord* records = nullptr;  // not owned
    std::shared_ptr<AbstractJob> job;
};

class ReachabilitySup : public SupInfFilter
{
public:
    ReachabilitySup() : SupInfFilter(true) {}
};

class ReachabilityInf : public SupInfFilter
{
public:
    ReachabilityInf() : SupInfFilter(false) {}
};

class ReachabilityFilter : public CompoundFilter<Successor, Successor>
{
public:
    static std::unique_ptr<Connectable> create(FilterConfiguration* configuration);

    explicit ReachabilityFilter(FilterConfiguration& configuration);
    ~ReachabilityFilter() override;

    void setProperty(const char* key, const void* value) override;
    // Wires the inner pipeline, then initialises the elements.
    void init() override;
    // Runs the search from the initial successor (taken over); always true.
    bool put(Successor* initial) override;

    // The recorded stop reason; empty while none is recorded.
    const std::string& getStopReason() const { return stopReason; }
    bool isStopped() const { return stopped; }
    PassedWaitingList* getPassedWaitingList() const { return passedWaitingList; }

private:
    // With a recorded reached state, replays its trace exactly; when the replay cannot
    // follow it, refines the list and withdraws the stop. True when the stop was withdrawn.
    bool checkReachedTrace();
    // After an expansion ended by an exception: the state being expanded back to its pool.
    void abandonExpansion();
    void dumpReachedState(const SymbolicState& state) const;

    PassedWaitingList* passedWaitingList = nullptr;
    std::shared_ptr<System> system;
    bool supQuery = false;
    bool infQuery = false;
    Sink<SymbolicState>* entry = nullptr;
    std::string stopReason;
    bool stopped = false;

    Filter<SymbolicState, SymbolicState>* progress = nullptr;
    Filter<Successor, Successor>* successor = nullptr;
    Filter<Successor, Successor>* traceStoreFilter = nullptr;
    Filter<Successor, Successor>* delay = nullptr;
    Filter<Successor, Successor>* query = nullptr;
    Filter<Successor, Successor>* extrapolation = nullptr;
    Filter<Successor, Successor>* copy = nullptr;
    Filter<Successor, Successor>* canonize = nullptr;
    ReachabilitySup* sup = nullptr;
    ReachabilityInf* inf = nullptr;
    Filter<SymbolicState, Successor>* expansion = nullptr;
    // The expansion filter when it has somewhere to send states (a final element); an
    // unconnected one is not fed.
    Filter<SymbolicState, Successor>* reusing = nullptr;
    Filter<SymbolicState, Successor>* transition = nullptr;
    ObservableFilter<SymbolicState>* observable = nullptr;
    Filter<Successor, Successor>* symmetry = nullptr;
    Filter<Successor, Successor>* sorting = nullptr;

    bool tracing = false;
    std::shared_ptr<AbstractJob> job;
    bool checkTrace = false;
    SymbolicState* reachedState = nullptr;  // not owned
    TraceStore* traceStore = nullptr;       // not owned
    FilterConfiguration* configuration;     // not owned
    std::shared_ptr<Expression> expression;
    StrategyInterface* strategy = nullptr;  // not owned
};

}  // namespace pipeline
