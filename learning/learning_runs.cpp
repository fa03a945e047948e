// The run loop of learning: a fresh copy of the start state stepped by the trace generator
// under its attached strategy, each proposed delay passed through the controller (which cuts
// it at the bound or where a goal over clocks starts to hold), each transition recorded
// before it fires and valued after. The strategy is asked for a move after every transition,
// first for one due now, then for any; once a delay has brought its move due, it is asked
// again in the state it now faces, and may then wait on. A trainer recording the run is
// told of each answer, so that it keeps a decision with the state it was taken in.
//
// The generator's vectors are reused from run to run; a step allocates nothing.
#include "learning/zarn_smc.h"

#include "learning/trainer.h"

#include "base/options.h"
#include "concrete/errors.h"
#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/system.h"
#include "model/transition.h"
#include "pipeline/strategy_interface.h"
#include "smc/run_bounds.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

namespace learning {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// The strategy's move: one due now if it has one, else any. Returns the time until the
// move is due (+infinity for none).
double askStrategy(TraceGenerator& g, const ConcreteState& state)
{
    g.setPendingMove(g.strategyMove(state, 0.0));
    if (g.pendingMove().edge == nullptr) {
        g.setPendingMove(g.strategyMove(state, infinity));
    }
    return g.pendingMove().edge != nullptr ? g.pendingMove().delay : infinity;
}

// Steps the run until it ends; the caller finishes it. The trainer, when one records the run,
// is told of every question the strategy answered.
template <typename Bound>
void runSteps(TraceGenerator& g, const System& system, ConcreteState& state, LearningRunController<Bound>& controller,
              Trainer* trainer)
{
    for (;;) {
        bool delayedSinceMove = false;
        // The time until the strategy's move is due; the race sets it when the move wins.
        double timeToMove = askStrategy(g, state);
        if (trainer != nullptr) {
            trainer->recordDecision(state);
        }

        for (;;) {
            const auto [delayOnly, d] = g.nextEvent(state);
            if (g.strategyWon()) {
                timeToMove = g.eventTime(static_cast<size_t>(g.actingProcess()));
            }
            if (d < 0) {
                return;
            }
            const DelayDecision allowed = controller.beforeDelay(state, &g.currentRates(), d);
            if (g.stopRequested()) {
                return;
            }
            const double d2 = allowed.delay;
            if (d2 != 0) {
                g.delay(state, d2);
                delayedSinceMove = true;
            }
            g.countZenoStep(d2);
            // The process that acts after the delay; all ones (NO_PROCESS) when none does.
            const bool goOn = controller.afterDelay(state, static_cast<uint64_t>(g.actingProcess()), d2);
            if (g.stopRequested() || !allowed.whole || !goOn || std::fabs(d2) > std::numeric_limits<double>::max()) {
                return;
            }
            if (std::isfinite(timeToMove)) {
                timeToMove -= d2;
            }
            const bool due = (!delayOnly && d2 == d) || d == 0;
            if (g.zenoSteps() > ZarnSMC::MAX_ZENO_STEPS) {
                throw ZenoError(state, static_cast<int32_t>(ZarnSMC::MAX_ZENO_STEPS + 1), g.zenoDelay());
            }
            if (!due) {
                continue;
            }
            if (timeToMove != 0 || !delayedSinceMove) {
                break;
            }
            // The move was chosen before time passed: the strategy decides again where it now
            // stands. A move due now runs the race among what is due now again; a strategy
            // that waits on (until its next decision, or for the opponent) lets time pass.
            g.setPendingMove(g.strategyMove(state, infinity));
            if (trainer != nullptr) {
                trainer->recordDecision(state);
            }
            delayedSinceMove = false;
            if (g.pendingMove().edge != nullptr && g.pendingMove().delay == 0) {
                // The race among what is due now, run again by an event step: the move's
                // process, whose event the move's time stood in for, has its own event drawn
                // anew from here; the stand-in, left in the race, made the process due now.
                g.nextEvent(state);
                break;
            }
            timeToMove = g.pendingMove().edge != nullptr ? g.pendingMove().delay : infinity;
        }

        if (g.actingProcess() < 0) {
            throw TimeLockError(system, state, -1);
        }
        Edge* edge = g.chooseEdge(state);
        // Its only moves would break an invariant: time goes on without a move.
        if (edge == nullptr) {
            continue;
        }
        const std::vector<Edge*>& edges = g.matchReceivers(state, edge);
        const Transition transition(edges.data());
        controller.recordTransition(state, transition);
        ConcreteEvalContext context(&state);
        g.fireTransition(state, context, edges);
        if (g.stopRequested()) {
            return;
        }
        controller.value = controller.runValue(state);
        if (!controller.onTransition(state, transition) || g.stopRequested()) {
            return;
        }
    }
}

}  // namespace

template <typename Bound>
void ZarnSMC::simulateRun(const ConcreteState& start, LearningRunController<Bound>& controller)
{
    life.expectRunning();
    TraceGenerator& g = *generator;
    const base::EngineLife::Run run = g.beginRun();
    ConcreteState& state = g.startFrom(start);
    ConcreteEvalContext context(&state);
    system->onBegin(context);

    controller.satisfied = false;
    controller.value = std::numeric_limits<double>::quiet_NaN();
    bool steps = true;
    if constexpr (std::is_same_v<Bound, StepBound>) {
        steps = controller.bound.reset();
    }
    if (steps) {
        g.computeCurrentRates(state);
        runSteps(g, *system, state, controller, dynamic_cast<Trainer*>(controller.recorder));
    }
    controller.finish(state);
    system->onEnd(context);
}

template void ZarnSMC::simulateRun(const ConcreteState&, LearningRunController<TimeBound>&);
template void ZarnSMC::simulateRun(const ConcreteState&, LearningRunController<StepBound>&);

}  // namespace learning
