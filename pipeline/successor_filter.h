// SuccessorFilter: takes a successor whose state is still a private copy of the source
// state and whose transition lists the edges to take, and makes it the discrete
// successor: clock guards restrict the zone, an attached strategy may restrict it further,
// the processes move, the updates run, and the store flag says whether the passed list
// keeps the new state. The invariants of the targets are the delay filter's work.
//
// BlockingSuccessorFilter first evaluates the successor's condition (liveness searches);
// FilterSuccessorByTransition passes only the successors of one transition (trace replay).
#pragma once

#include "base/option_codes.h"
#include "model/transition.h"
#include "pipeline/stage.h"
#include "pipeline/successor.h"

#include <cstdint>
#include <memory>

class SymbolicEvalContext;

namespace pipeline {

class FilterConfiguration;
class StrategyInterface;
class StatePrefetch;

class SuccessorFilter : public AbstractFilter<Successor, Successor>
{
public:
    static std::unique_ptr<Connectable> create(FilterConfiguration*);

    // "verifier:SPACEOPT" (a StatespaceConsumption; extreme keeps what aggressive keeps, the
    // states entering a loop entry, without which a search could run round a cycle for ever),
    // "verifier:STRATEGY" (refused with UnstableZoneStrategyUnsupported when not zone
    // stable), "verifier:RECORD_SOURCE" (a state, not owned; null switches it off),
    // "verifier:STATE_PREFETCH" (told each successor's discrete part once the updates ran).
    void setProperty(const char* key, const void* value) override;
    // A null item answers true. A successor whose guards or strategy leave nothing is
    // released and answers false; evaluation faults pass after the release.
    bool put(Successor* x) override;
    // The step after the guards: record the source, move, update, set the store flag and
    // send on.
    bool apply(Successor* x);

protected:
    // The attached strategy's restriction of a controllable transition, then apply; a
    // refused successor is released and answers false.
    bool applyUnlessRefused(Successor* x);
    // The same with a context on x's state that the caller made already.
    bool applyUnlessRefused(Successor* x, SymbolicEvalContext& context);
    bool apply(Successor* x, SymbolicEvalContext& context);

    SymbolicState* recordSource = nullptr;
    StatespaceConsumption spaceReduction = StatespaceConsumption::CONSERVATIVE;
    StrategyInterface* strategy = nullptr;
    const StatePrefetch* prefetcher = nullptr;
};

class BlockingSuccessorFilter : public SuccessorFilter
{
public:
    static std::unique_ptr<Connectable> create(FilterConfiguration*);

    // A successor whose condition fails on its state is released and answers false.
    bool put(Successor* x) override;
};

class FilterSuccessorByTransition : public AbstractFilter<Successor, Successor>
{
public:
    // Only successors of this transition (same edges, same order) pass; the array must
    // stay valid while the filter is used.
    void setWanted(Transition transition) { wanted = transition; }
    // A null item answers false; other transitions are released and answer false.
    bool put(Successor* x) override;

private:
    Transition wanted{emptyTransition()};
};

}  // namespace pipeline
