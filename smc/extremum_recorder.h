// ExtremumRecorder<Bound>: the controller of expected maximum and minimum queries. A run
// controller with a run bound (TimeBound or StepBound) and no goal that folds the value of
// one expression into the run's minimum and maximum: at the start and the end of the run,
// at the end of every delay when the expression reads a clock (inside a delay the value is
// not followed), and after a transition only when it may have changed the value: the model
// spawns processes, the transition moved a process whose location the expression reads, or
// its write log (`writeLog`, set by the run loop before each transition) meets the
// expression's memory region.
//
// The value is the double result of the expression, or its integer result when it leaves
// none (integer expressions), so an integer expression yields whole numbers.
#pragma once

#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/expression.h"
#include "model/index_ranges.h"
#include "model/process.h"
#include "model/system.h"
#include "model/transition.h"
#include "smc/concrete_dw_log_ctx.h"
#include "smc/memory_region_visitor.h"
#include "smc/observed_value.h"
#include "smc/run_bounds.h"
#include "smc/run_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

template <typename Bound>
class ExtremumRecorder : public RunController
{
public:
    Bound bound;
    // Not owned; outlives the recorder.
    const System* system;
    // Of the current run: +infinity and -infinity until a value is folded.
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    std::shared_ptr<Expression> expression;
    bool readsClocks = false;
    // The context the last transition fired through; replaced by the run loop before each
    // transition. Null: nothing is known of the writes, so a transition always folds.
    std::shared_ptr<ConcreteDWLogCtx> writeLog;
    MemoryRegionVisitor regions;
    IndexRanges locationProcesses;

    ExtremumRecorder(const System& system, std::shared_ptr<Expression> expression, Bound bound)
        : bound(bound), system(&system), expression(std::move(expression))
    {
        ObservedReads reads = regions.mapExpression(system, *this->expression);
        readsClocks = reads.readsClocks;
        locationProcesses = std::move(reads.locationProcesses);
    }

    // Resets min and max and folds the initial value; false when a step bound allows no
    // step (the run is then only finished).
    bool begin(ConcreteState& state)
    {
        min = std::numeric_limits<double>::infinity();
        max = -std::numeric_limits<double>::infinity();
        fold(state);
        if constexpr (std::is_same_v<Bound, StepBound>) {
            return bound.reset();
        } else {
            return RunController::begin(state);
        }
    }

    DelayDecision beforeDelay(ConcreteState& state, const std::vector<double>* rates, double d)
    {
        RunController::beforeDelay(state, rates, d);
        return bound.canDelay(state, d);
    }

    bool afterDelay(ConcreteState& state, uint64_t process, double d)
    {
        RunController::afterDelay(state, process, d);
        const bool goOn = bound.afterDelay(state, process, d);
        if (readsClocks) {
            fold(state);
        }
        return goOn;
    }

    bool onTransition(ConcreteState& state, const Transition& transition)
    {
        RunController::onTransition(state, transition);
        const bool goOn = bound.onTransition(state, transition);
        if (!system->dynamicParts().templates.empty() || movesObservedProcess(transition) || writeLog == nullptr ||
            regions.writtenBy(*writeLog)) {
            fold(state);
        }
        return goOn;
    }

    void finish(ConcreteState& state)
    {
        fold(state);
        RunController::finish(state);
    }

    // Folds the expression's value on state into min and max.
    void fold(ConcreteState& state)
    {
        ConcreteEvalContext context(&state);
        const double v = evaluateObserved(*expression, context).value;
        if (!std::isnan(v)) {
            max = std::max(v, max);
            min = std::min(v, min);
        }
    }

    // Some edge of the transition belongs to a process whose location the expression reads.
    bool movesObservedProcess(const Transition& transition) const
    {
        if (locationProcesses.empty()) {
            return false;
        }
        for (Edge* const* edge = transition.edges; *edge != nullptr; ++edge) {
            if (locationProcesses.contains((*edge)->process->number)) {
                return true;
            }
        }
        return false;
    }
};
