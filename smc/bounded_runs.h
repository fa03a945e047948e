// The bounded runs of the statistical checkers: TraceGenerator::simulate, runBounded and
// runLogged, member templates of the generator (concrete/) over the run controller (smc/),
// defined here where the controllers live. A controller is any type with the hooks of
// RunController (begin, beforeDelay, afterDelay, recordTransition, onTransition, finish);
// simulate fires through a write log when the controller has a `writeLog` member.
//
// A run: the strategy step (its wait or its move), then event steps (the race's delay, cut
// by the controller, until a transition is due or the run ends; the other processes' events
// race the strategy's wait as they race its move), then the transition step; and again. Zeno behaviour (100000 steps in a row while less than the discretization
// step of time passes) and time locks end a run with an InvalidStateReachedError.
//
// The loop allocates nothing per step; simulate copies the initial state once per run.
#pragma once

#include "base/options.h"
#include "concrete/errors.h"
#include "concrete/trace_generator.h"
#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/system.h"
#include "model/transition.h"
#include "pipeline/strategy_interface.h"
#include "smc/run_bounds.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

namespace smc {

// Steps in a row, each adding up to less time than the discretization step since the
// count was last reset, after which a run counts as Zeno.
inline constexpr uint64_t ZENO_STEPS = 99999;

// The strategy's delay, handed to afterDelay where the race hands the chosen process: a
// step-bounded controller then goes on. NaN, negative and huge delays, which have no integer
// value, give 0.
inline uint64_t delayAsProcess(double d)
{
    constexpr double twoTo64 = 18446744073709551616.0;
    return d >= 0 && d < twoTo64 ? static_cast<uint64_t>(d) : 0;
}

// The process the race chose, as afterDelay takes it: NO_PROCESS when none.
inline uint64_t chosenAsProcess(int64_t chosen)
{
    return chosen < 0 ? NO_PROCESS : static_cast<uint64_t>(chosen);
}

// The text of a run whose next event was due before now.
extern const char* const pastEventText;

template <typename Controller>
constexpr bool logsWrites = requires(Controller& c)
{
    c.writeLog;
};

// Proposes the delay d to the controller and lets pass what it allows (setting moved when
// that is not 0) into taken; false when the generator was stopped meanwhile.
template <typename Controller>
bool proposeDelay(TraceGenerator& g, ConcreteState& state, Controller& controller, double d, DelayDecision& taken,
                  bool& moved)
{
    taken = controller.beforeDelay(state, &g.currentRates(), d);
    if (g.stopRequested()) {
        return false;
    }
    if (taken.delay != 0) {
        g.delay(state, taken.delay);
        moved = true;
    }
    return true;
}

// The strategy's move once it no longer waits: an edge it takes now, else its next one.
inline StrategyMove strategyMoveAfterWait(TraceGenerator& g, const ConcreteState& state)
{
    StrategyMove move = g.strategyMove(state, 0);
    if (move.edge == nullptr) {
        move = g.strategyMove(state, std::numeric_limits<double>::infinity());
    }
    return move;
}

}  // namespace smc

template <typename Controller>
bool TraceGenerator::simulate(const ConcreteState& initial, Controller& controller)
{
    const base::EngineLife::Run run = beginRun();
    ConcreteState& state = startFrom(initial);
    ConcreteEvalContext context(&state);
    system->onBegin(context);
    bool result = true;
    if (controller.begin(state)) {
        if constexpr (smc::logsWrites<Controller>) {
            result = runLogged(state, controller);
        } else {
            result = runBounded(state, controller);
        }
    }
    controller.finish(state);
    system->onEnd(context);
    return result;
}

// The loop of runBounded (Logged = false) and runLogged (Logged = true).
template <bool Logged, typename Controller>
bool TraceGenerator::runEvents(ConcreteState& state, Controller& controller)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    constexpr double largest = std::numeric_limits<double>::max();
    bool ok = true;
    computeRates(state, rates);
    for (;;) {
        // The strategy step: the strategy waits, or moves. Its wait is a delay in which it
        // proposes no move: the other processes' events race it, as they race a move, and
        // one that comes first is taken (a transition ends the wait; the strategy is asked
        // again in the state it leads to).
        bool moved = false;
        double wait = 0;
        if (!strategy) {
            // What strategyMove answers without a strategy.
            move = StrategyMove{};
        } else {
            wait = strategy->nextDelay(state);
            move = wait != 0 ? StrategyMove{} : smc::strategyMoveAfterWait(*this, state);
        }

        // Event steps until a transition is due.
        for (;;) {
            auto [delayOnly, d] = nextEvent(state);
            // A delay taken earlier outran an event time: the race has no sound answer, and
            // ending the run as if stopped would read as a verdict.
            if (d < 0) {
                throw InvalidStateReachedError(smc::pastEventText);
            }
            // A NaN wait ends at once, as an endless one does when nothing comes first.
            const bool waitEnds = wait != 0 && !(d < wait);
            if (waitEnds) {
                delayOnly = true;
                d = wait;
            }
            DelayDecision taken;
            if (!smc::proposeDelay(*this, state, controller, d, taken, moved)) {
                return true;
            }
            const auto [whole, t] = taken;
            zenoTime += t;
            if (zenoTime > smcOptions->discretization) {
                zenoTime = 0;
                zenoCount = 0;
            } else {
                ++zenoCount;
            }
            const uint64_t process = waitEnds ? smc::delayAsProcess(wait) : smc::chosenAsProcess(chosenProcess);
            const bool goOn = controller.afterDelay(state, process, t);
            if (stopped) {
                return true;
            }
            ok = whole && goOn;
            if (!ok || std::fabs(t) > largest) {
                return true;
            }
            if (maxDelay <= largest) {
                maxDelay -= t;
            }
            if (waitEnds) {
                wait = 0;
                move = smc::strategyMoveAfterWait(*this, state);
            } else if (wait != 0) {
                wait -= t;
                // Time stops before the wait ends: an invariant's bound, which the strategy's
                // window meets only within rounding (x = 1.9999999999999996 under x <= 2).
                // The wait ends there, and the strategy moves if it can.
                if (delayOnly && maxDelay == 0) {
                    wait = 0;
                    move = smc::strategyMoveAfterWait(*this, state);
                }
            }
            if (!waitEnds && ((!delayOnly && d == t) || d == 0)) {
                if (!(strategy && wait == 0 && maxDelay == 0 && moved)) {
                    break;
                }
                // Time stops here, and the move was chosen before time passed: the strategy
                // decides again where it now stands. A move due now runs the race among what is
                // due now again by an event step, which draws anew the event of the process
                // whose event the earlier move's time stood in for: the stand-in, left in the
                // race, made that process due now. A later move, or none, lets the events race
                // it again.
                move = strategyMove(state, infinity);
                moved = false;
                if (move.edge != nullptr && move.delay == 0) {
                    nextEvent(state);
                    break;
                }
            }
            if (zenoCount > smc::ZENO_STEPS) {
                throw ZenoError(state, static_cast<int32_t>(smc::ZENO_STEPS + 1), zenoTime);
            }
        }

        // The transition step.
        if (zenoCount > smc::ZENO_STEPS) {
            throw ZenoError(state, static_cast<int32_t>(smc::ZENO_STEPS + 1), zenoTime);
        }
        Edge* edge = chooseEdge(state);
        // Its only moves would break an invariant: time goes on without a move.
        if (edge == nullptr) {
            continue;
        }
        const std::vector<Edge*>& edges = matchReceivers(state, edge);
        const Transition transition(edges.data());
        controller.recordTransition(state, transition);
        bool goOn = true;
        if constexpr (Logged) {
            using Log = std::remove_cvref_t<decltype(*controller.writeLog)>;
            std::shared_ptr<Log> log = std::make_shared<Log>(&state);
            controller.writeLog = log;
            fireTransition(state, *log, edges);
            if (stopped) {
                return false;
            }
            goOn = controller.onTransition(state, transition);
        } else {
            ConcreteEvalContext context(&state);
            fireTransition(state, context, edges);
            if (stopped) {
                return false;
            }
            goOn = controller.onTransition(state, transition);
        }
        if (!goOn) {
            return ok;
        }
        if (stopped) {
            return false;
        }
    }
}

template <typename Controller>
bool TraceGenerator::runBounded(ConcreteState& state, Controller& controller)
{
    life.expectRunning();
    return runEvents<false>(state, controller);
}

template <typename Controller>
bool TraceGenerator::runLogged(ConcreteState& state, Controller& controller)
{
    life.expectRunning();
    return runEvents<true>(state, controller);
}
