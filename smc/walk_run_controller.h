// WalkRunController: the controller of the random trace search. The walk never stops after
// a delay; after each transition it tests its goal and reports it through `satisfied`. The
// search calls neither beforeDelay nor finish, so the time bound (built from the clock alone)
// is never asked to cut a delay.
#pragma once

#include "model/concrete_state.h"
#include "model/expression.h"
#include "model/transition.h"
#include "smc/goal_in_delay.h"
#include "smc/run_bounds.h"
#include "smc/run_controller.h"

#include <cstdint>
#include <memory>
#include <utility>

class WalkRunController : public RunController
{
public:
    TimeBound bound;
    // The goal; null when the walk has none.
    std::shared_ptr<Expression> stopPredicate;
    bool satisfied = false;

    WalkRunController(uint32_t clock, std::shared_ptr<Expression> stopPredicate)
        : bound{clock, 0}, stopPredicate(std::move(stopPredicate))
    {
    }

    bool afterDelay(ConcreteState& state, uint64_t process, double d)
    {
        RunController::afterDelay(state, process, d);
        return bound.afterDelay(state, process, d);
    }

    bool onTransition(ConcreteState& state, const Transition& transition)
    {
        RunController::notifyTransition(state, transition);
        const bool goOn = bound.onTransition(state, transition);
        return !goalReached(stopPredicate.get(), state, satisfied) && goOn;
    }
};
