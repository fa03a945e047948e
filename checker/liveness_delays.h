// The delay of the liveness search: time passes only while the query's formula ψ holds, so
// that the search stays inside ψ. `ConvexDelayFilter` serves a convex ψ (the delayed ψ-part
// cut by ψ again is exactly what is reached while ψ holds); `RestrictedDelayFilter` serves
// any ψ, zone by zone, dropping the ψ-valuations that a delay reaches only through ¬ψ.
// Both then cut the zone by the invariants; a state left empty goes back to its pool and
// the put answers false.
#pragma once

#include "pipeline/stage.h"
#include "pipeline/successor.h"

#include <memory>

class Expression;
class SymbolicEvalContext;
class SymbolicState;

namespace pipeline {
class StrategyInterface;
}

namespace checker {

// What both delays share: the formula, the strategy and the steps around the delay.
class LivenessDelayFilter : public pipeline::AbstractFilter<pipeline::Successor, pipeline::Successor>
{
public:
    // "verifier:EXPRESSION" takes a counted reference to ψ (std::bad_weak_ptr when no shared
    // pointer owns it); "verifier:STRATEGY" stores the strategy, refusing one that is not
    // zone stable with UnstableZoneStrategyUnsupported; other keys are ignored.
    void setProperty(const char* key, const void* value) override;
    // Restricts the state to ψ, delays it within ψ unless time cannot pass in it (after the
    // invariants that must hold on entry), cuts it by the invariants and passes it on; false (the state released) when nothing is left.
    bool put(pipeline::Successor* successor) override;

protected:
    // The state restricted to ψ, delayed within ψ; false when nothing is left.
    virtual bool delayWithinFormula(SymbolicState& state, SymbolicEvalContext& context) = 0;
    // As the strategy allows, or freely (stopped clocks held).
    void delay(SymbolicState& state);

    std::shared_ptr<Expression> formula;

private:
    pipeline::StrategyInterface* strategy = nullptr;
};

class ConvexDelayFilter : public LivenessDelayFilter
{
protected:
    bool delayWithinFormula(SymbolicState& state, SymbolicEvalContext& context) override;
};

class RestrictedDelayFilter : public LivenessDelayFilter
{
public:
    // As the convex filter; "verifier:EXPRESSION" also keeps the negation of ψ.
    void setProperty(const char* key, const void* value) override;

protected:
    bool delayWithinFormula(SymbolicState& state, SymbolicEvalContext& context) override;

private:
    std::shared_ptr<Expression> negation;
};

}  // namespace checker
