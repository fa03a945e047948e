// StrategyInterface: what the concrete simulation asks of a strategy it follows. The
// strategies themselves (synthesised, learned, imported) live in the subsystems above; this
// declares the operations the trace generator calls, and those subsystems implement them.
#pragma once

#include <utility>

class ConcreteState;
class Edge;

class StrategyInterface
{
public:
    virtual ~StrategyInterface() = default;

    // The strategy's next move in state: the edge to take (null: no move) and the delay
    // after which to take it. bound is the run's own bound on the delay (+infinity when
    // none).
    virtual std::pair<Edge*, double> nextMove(const ConcreteState& state, double bound) = 0;
};
