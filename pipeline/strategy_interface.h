// StrategyInterface: the one interface of every strategy that a search, a simulation or a
// query can follow (game strategies, learned and imported ones, which live in the
// subsystems above). The symbolic stages here restrict zones through it and refuse the
// strategies that zone-based checking cannot follow; the concrete simulator asks it for
// moves and delay windows.
#pragma once

#include <iosfwd>
#include <memory>
#include <utility>

class ConcreteState;
class Edge;
class SymbolicState;
class Transition;

namespace pipeline {

// Where a strategy allows a transition, asked at a time offset t: within
// [t + lower, t + upper] when allowed; the answer holds up to t + span.
struct ActionWindow
{
    double span = 0.0;
    double lower = 0.0;
    double upper = 0.0;
    bool allowed = false;
};

// A strategy hands out shared pointers to itself, so it is always held by one.
class StrategyInterface : public std::enable_shared_from_this<StrategyInterface>
{
public:
    virtual ~StrategyInterface() = default;

    // The time successors of the state that the strategy allows, in place; used instead of
    // the plain delay.
    virtual void delay(SymbolicState& state) = 0;
    // Restricts the state, in place, to where the strategy takes the transition (the empty
    // transition stands for waiting). False when nothing is left.
    virtual bool restrictTransition(SymbolicState& state, const Transition& transition) = 0;
    // Whether the strategy allows the move (edge, or null for waiting) in the state, and in
    // which delay window [lower, upper]. The caller presets lower and upper.
    virtual bool delayInterval(const ConcreteState& state, const Edge* edge, double& lower, double& upper) = 0;
    // The strategy's next move in state: the edge to take (null: no move) and the delay
    // after which to take it. bound is the run's own bound on the delay (+infinity when
    // none).
    virtual std::pair<Edge*, double> nextMove(const ConcreteState& state, double bound) = 0;
    // A delay the strategy proposes in the state.
    virtual double nextDelay(const ConcreteState& state) = 0;
    // Forgets what the strategy remembered during one run.
    virtual void reset() = 0;
    virtual bool isGoal(const ConcreteState& state) = 0;
    // The run has met the strategy's objective (a reachability goal it reached since reset):
    // the strategy has no say in what follows.
    virtual bool objectiveMet() const { return false; }
    // Whether zone-based checking may follow the strategy.
    virtual bool isZoneStable() const = 0;
    virtual void write(std::ostream& os) = 0;
    // The delay window in which the strategy allows the transition in the state.
    virtual ActionWindow actionInterval(const ConcreteState& state, const Transition& transition) = 0;
};

// Refuses a strategy that is not zone stable with UnstableZoneStrategyUnsupported (null is
// no strategy). Symbolic stages call it on the "verifier:STRATEGY" they have just stored: the
// refused strategy stays stored.
void requireZoneStable(const StrategyInterface* strategy);

}  // namespace pipeline
