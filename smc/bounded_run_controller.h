// BoundedRunController<Bound>: the controller of probability queries (estimates, tests and
// comparisons) and of strategy learning runs. The run ends at its bound (a TimeBound or a
// StepBound) or just after its goal, the stop predicate, holds; `satisfied` tells the
// checker which of the two happened. A goal without clocks can only change at transitions;
// only a goal over clocks is tested after delays and searched for inside them, as decided
// once at construction.
#pragma once

#include "model/concrete_state.h"
#include "model/expression.h"
#include "model/read_write_visitor.h"
#include "model/transition.h"
#include "model/variable.h"
#include "smc/goal_in_delay.h"
#include "smc/run_bounds.h"
#include "smc/run_controller.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

class System;

template <typename Bound>
class BoundedRunController : public RunController
{
public:
    Bound bound;
    // The goal; null when the run only ends at its bound.
    std::shared_ptr<Expression> stopPredicate;
    // The goal held in this run; the caller clears it before each run.
    bool satisfied = false;
    bool predicateReadsClocks = false;

    BoundedRunController(const System& system, std::shared_ptr<Expression> stopPredicate, Bound bound)
        : bound(bound), stopPredicate(std::move(stopPredicate)), search(system)
    {
        if (this->stopPredicate != nullptr) {
            ReadWriteVisitor visitor(system);
            predicateReadsClocks = visitor.usesClocks(*this->stopPredicate);
            goalLocation = dynamic_cast<const LocationVariable*>(this->stopPredicate.get());
        }
    }

    // Before every run: the goal has not held yet; a step bound starts counting again and
    // allows no run at all when its maximum is 0 (false).
    bool begin(ConcreteState&)
    {
        satisfied = false;
        if constexpr (std::is_same_v<Bound, StepBound>) {
            return bound.reset();
        } else {
            return true;
        }
    }

    // The bound's answer, unless a goal over clocks starts to hold inside it: then the run
    // takes the delay up to just past that moment, and afterDelay ends it satisfied when the
    // goal holds on the state the delay reached. Clocks that are integrated leave the
    // straight line the search follows; a run whose goal does not hold there yet goes on.
    DelayDecision beforeDelay(ConcreteState& state, const std::vector<double>* rates, double d)
    {
        RunController::beforeDelay(state, rates, d);
        const DelayDecision allowed = bound.canDelay(state, d);
        if (!predicateReadsClocks) {
            return allowed;
        }
        const std::optional<double> stop = search.stopDelay(*stopPredicate, state, rates, allowed.delay);
        if (!stop) {
            return allowed;
        }
        return {allowed.whole || *stop < allowed.delay, *stop};
    }

    bool afterDelay(ConcreteState& state, uint64_t process, double d)
    {
        RunController::afterDelay(state, process, d);
        const bool goOn = bound.afterDelay(state, process, d);
        return !(predicateReadsClocks && goalReached(stopPredicate.get(), state, satisfied)) && goOn;
    }

    bool onTransition(ConcreteState& state, const Transition& transition)
    {
        RunController::notifyTransition(state, transition);
        const bool goOn = bound.onTransition(state, transition);
        if (goalLocation != nullptr) {
            // A goal that names one location (P(1).cs) read from the state as it reads itself.
            const bool reached =
                state.getLocation(static_cast<uint32_t>(goalLocation->process)) == goalLocation->location;
            satisfied = satisfied || reached;
            return !reached && goOn;
        }
        return !goalReached(stopPredicate.get(), state, satisfied) && goOn;
    }

    void finish(ConcreteState& state) { RunController::finish(state); }

private:
    DelayGoalSearch search;
    // The goal when it is a location alone, tested at transitions without evaluating it.
    const LocationVariable* goalLocation = nullptr;
};
