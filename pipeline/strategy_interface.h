// StrategyInterface: what the symbolic stages ask of a strategy attached to a search. The
// strategies themselves (game strategies, learned ones) live with strategy learning; the
// stages here only restrict zones through them and refuse the ones that zone-based
// checking cannot follow.
#pragma once

class SymbolicState;
class Transition;

namespace pipeline {

class StrategyInterface
{
public:
    virtual ~StrategyInterface() = default;

    // Restricts the state's zone, in place, to where the strategy takes the transition (the
    // empty transition stands for waiting). False when nothing is left.
    virtual bool restrictTransition(SymbolicState& state, const Transition& transition) = 0;
    // Whether zone-based checking may follow the strategy.
    virtual bool isZoneStable() const = 0;
    // The time successors of the state that the strategy allows, in place; used instead of
    // the plain delay.
    virtual void delay(SymbolicState& state) = 0;
};

}  // namespace pipeline

namespace pipeline {

// Stores the strategy of a "verifier:STRATEGY" property (null removes the one set before),
// then refuses a strategy that is not zone stable with UnstableZoneStrategyUnsupported;
// the refused strategy stays stored.
void storeStrategy(StrategyInterface*& stored, const void* value);

}  // namespace pipeline
