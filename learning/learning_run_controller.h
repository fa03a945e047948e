// LearningRunController<Bound>: the controller of the runs of a learning query, a bounded run
// controller (a TimeBound or a StepBound) that also values each run by the query's objective.
// The value is taken after every delay (here, hiding the base hook) and after every
// transition (by the run loop, ZarnSMC::simulateRun), so at a run's end it is the objective
// in the state where the run stopped; NaN until the first delay or transition.
#pragma once

#include "learning/variable_value.h"
#include "model/concrete_state.h"
#include "model/expression.h"
#include "pipeline/abstract_job.h"
#include "smc/bounded_run_controller.h"

#include <cassert>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

class System;

namespace learning {

template <typename Bound>
class LearningRunController : public BoundedRunController<Bound>
{
public:
    // Its value at a run's end is the run's value; never null.
    std::shared_ptr<Expression> objective;
    // The current run's value; the run loop sets it to NaN at the start of every run.
    double value = std::numeric_limits<double>::quiet_NaN();

    // goal is the stop predicate; the job (may be null) is told of every step unless muted.
    LearningRunController(const System& system, std::shared_ptr<Expression> goal, Bound bound,
                          std::shared_ptr<Expression> objective, std::shared_ptr<AbstractJob> job = nullptr,
                          bool muted = false)
        : BoundedRunController<Bound>(system, std::move(goal), bound), objective(std::move(objective))
    {
        assert(this->objective != nullptr);
        this->observer = std::move(job);
        this->observerMuted = muted;
    }

    // The objective in state: its double result when it has one, a clock variable's clock
    // value, else its integer.
    double runValue(const ConcreteState& state) const { return concreteValue(*objective, state); }

    bool afterDelay(ConcreteState& state, uint64_t process, double d)
    {
        value = runValue(state);
        return BoundedRunController<Bound>::afterDelay(state, process, d);
    }
};

}  // namespace learning
