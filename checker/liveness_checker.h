// LivenessChecker: is there a maximal run of the zone graph that stays inside the formula ψ
// (E[] ψ; A<> φ asks it for ψ = ¬φ)? A run counts when it closes a cycle, can delay forever,
// or ends in a deadlock. The search is depth first over states restricted to ψ, inside one
// put: the DFS stack holds the current path and finds cycles, the waiting stack holds one
// pending item per enabled transition of each state on the path, the passed list the states
// explored without result. A run found goes to the downstream sink as a trace_t, and that
// sink must stop the checker ("verifier:STOP") from within its put.
//
// The flow of a new state: delay within ψ → extrapolation → fork: passed list → DFS stack
// (push or cycle), the deadlock detector, the unboundedness detector, then the transitions
// of the state onto the waiting stack. A taken item is a clone of its state stepped through
// its transition: progress → successor → trace store → the same delay.
#pragma once

#include "pipeline/compound_filter.h"
#include "pipeline/filter_configuration.h"
#include "pipeline/successor.h"
#include "pipeline/trace.h"
#include "pipeline/while_filter.h"

class SymbolicState;

namespace pipeline {
class PassedList;
}

namespace checker {

class ConvexDelayFilter;
class DeadlockDetector;
class DFSStack;
class LivenessDelayFilter;
class RestrictedDelayFilter;
class UnboundednessDetector;
class WaitingStack;

class LivenessChecker : public pipeline::CompoundFilter<pipeline::Successor, pipeline::trace_t>
{
public:
    // Creates every element, those named in the registry ("passed-list",
    // "successor-filter-liveness", "tracestore-filter", "extrapolation-filter",
    // "transition-filter-liveness") first.
    explicit LivenessChecker(pipeline::FilterConfiguration& configuration);

    // Forwarded to every element; then "verifier:STOP" stops the search, "verifier:EXPRESSION"
    // (ψ) chooses the delay, "verifier:TRACESTORE" and "verifier:SILENT" shape the chain.
    // The last three take effect at the next init.
    void setProperty(const char* key, const void* value) override;
    // Wires the elements (again on every call) and initialises them. Needs a passed list and
    // a transition stage; put needs ψ given before.
    void init() override;
    // Searches from the successor's state (taken over, delayed within ψ first); always true.
    // After a search that was not stopped, every explored state is in the passed list.
    bool put(pipeline::Successor* start) override;
    // Clears both stacks and the passed list.
    void finish() override;

private:
    bool silent = false;
    bool stopped = false;
    bool traceWanted = false;
    WaitingStack* waitingStack = nullptr;
    DFSStack* dfsStack = nullptr;
    pipeline::PassedList* passedList = nullptr;
    pipeline::Filter<SymbolicState, pipeline::Successor>* transitionStage = nullptr;
    pipeline::Filter<pipeline::Successor, SymbolicState>* toState = nullptr;
    pipeline::Filter<pipeline::Successor, pipeline::Successor>* successorStage = nullptr;
    pipeline::Filter<pipeline::Successor, pipeline::Successor>* traceStage = nullptr;
    pipeline::Filter<pipeline::Successor, pipeline::Successor>* extrapolationStage = nullptr;
    pipeline::Sink<pipeline::Successor>* entry = nullptr;
    pipeline::Filter<pipeline::Successor, pipeline::Successor>* progressStage = nullptr;
    DeadlockDetector* deadlockDetector = nullptr;
    UnboundednessDetector* unboundednessDetector = nullptr;
    pipeline::While<pipeline::Successor>* fork = nullptr;
    LivenessDelayFilter* delayStage = nullptr;
    RestrictedDelayFilter* restrictedDelay = nullptr;
    ConvexDelayFilter* convexDelay = nullptr;
};

}  // namespace checker
