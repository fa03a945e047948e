// ZarnSMC: the driver of strategy-learning queries. So far what its single runs need: the
// system, the trace generator that steps every run, the statistical run parameters and the
// stop flag, and simulateRun, one run from a start state under the strategy attached to the
// generator until the goal holds, the bound is reached, nothing more can happen or learning
// is stopped.
//
// A run's results are left in the controller (`satisfied`: the goal was reached; `value`:
// the objective where the run stopped) and in the generator (runState: the final state).
// The run catches nothing: errors of the model, the generator and the strategy pass through.
#pragma once

#include "concrete/trace_generator.h"
#include "learning/learning_run_controller.h"

#include <memory>

class ConcreteState;
class System;
struct Options;

namespace learning {

class ZarnSMC
{
public:
    // Not owned.
    System* system = nullptr;
    // Learning was asked to stop.
    bool stopped = false;
    // The statistical run parameters (the discretization step and the rest); not owned.
    const Options* runParameters = nullptr;
    // Steps every run; its stop flag ends the run in progress.
    std::unique_ptr<TraceGenerator> generator;

    // One run on generator from a copy of start. TimeBound and StepBound are instantiated.
    template <typename Bound>
    void simulateRun(const ConcreteState& start, LearningRunController<Bound>& controller);

    // More event steps than this in a row, with no more than the discretization step of
    // time passing in all of them, is taken for Zeno behaviour.
    static constexpr uint64_t MAX_ZENO_STEPS = 99999;
};

}  // namespace learning
