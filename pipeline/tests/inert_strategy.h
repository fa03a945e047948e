// InertStrategy: a strategy that answers every slot neutrally (allows everything, proposes
// nothing, leaves zones alone), for the fakes of tests to derive from and override the few
// slots a test watches.
#pragma once

#include "pipeline/strategy_interface.h"

#include <ostream>

namespace pipeline_testing {

class InertStrategy : public pipeline::StrategyInterface
{
public:
    void delay(SymbolicState&) override {}
    bool restrictTransition(SymbolicState&, const Transition&) override { return true; }
    bool delayInterval(const ConcreteState&, const Edge*, double&, double&) override { return true; }
    std::pair<Edge*, double> nextMove(const ConcreteState&, double) override { return {nullptr, 0.0}; }
    double nextDelay(const ConcreteState&) override { return 0.0; }
    void reset() override {}
    bool isGoal(const ConcreteState&) override { return false; }
    bool isZoneStable() const override { return true; }
    void write(std::ostream&) override {}
    pipeline::ActionWindow actionInterval(const ConcreteState&, const Transition&) override
    {
        return {0.0, 0.0, 0.0, true};
    }
};

}  // namespace pipeline_testing
