// The bounded runs of the statistical checkers: simulate and its event loop runEvents, over
// the trace generator's steps (concrete/) and a run controller. A controller is any type with
// the hooks of RunController (begin, beforeDelay, afterDelay, recordTransition, onTransition,
// finish); simulate fires through a write log when the controller has a `writeLog` member.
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

#include <cassert>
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
[[gnu::always_inline]] inline bool proposeDelay(TraceGenerator& g, ConcreteState& state, Controller& controller,
                                                double d, DelayDecision& taken, bool& moved)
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

// The event loop of one run already begun on g, from state until the controller ends the run;
// Logged fires every transition through a new write log stored in the controller's writeLog
// (a shared pointer to a context over the state), so that its onTransition sees what the
// transition wrote. A round: the strategy step (its wait or its move), then event steps (the
// race's delay, cut by the controller, until a transition is due or the run ends; the other
// processes' events race the strategy's wait as they race its move), then the transition
// step. The loop and its steps are inlined into runEvents, one function as the compiler sees
// it, with the loop's fields in registers: calls between them cost the statistical runs
// several per cent of their instructions.
template <bool Logged, typename Controller>
class EventLoop
{
public:
    EventLoop(TraceGenerator& g, ConcreteState& state, Controller& controller)
        : g(g), state(state), controller(controller)
    {
    }

    // False when the run was stopped after a transition. Zeno behaviour (more than
    // ZENO_STEPS steps in a row) ends the run with a ZenoError.
    [[gnu::always_inline]] bool run()
    {
        g.computeCurrentRates(state);
        for (;;) {
            strategyStep();
            Next next = Next::EVENT_STEP;
            while (next == Next::EVENT_STEP) {
                next = eventStep();
                if (next == Next::END) {
                    return true;
                }
                if (g.zenoSteps() > ZENO_STEPS) {
                    throw ZenoError(state, static_cast<int32_t>(ZENO_STEPS + 1), g.zenoDelay());
                }
            }
            next = transitionStep();
            if (next != Next::STRATEGY_STEP) {
                return next == Next::END;
            }
        }
    }

private:
    // What a step leaves the loop to do: another step, or end the run (STOP: stopped after a
    // transition).
    enum class Next : uint8_t {
        STRATEGY_STEP,
        EVENT_STEP,
        TRANSITION_STEP,
        END,
        STOP,
    };

    // The strategy waits, or moves. Its wait is a delay in which it proposes no move: the
    // other processes' events race it, as they race a move, and one that comes first is
    // taken (a transition ends the wait; the strategy is asked again in the state it leads
    // to).
    [[gnu::always_inline]] void strategyStep()
    {
        moved = false;
        wait = 0;
        pipeline::StrategyInterface* strategy = g.attachedStrategy();
        if (strategy == nullptr) {
            // What strategyMove answers without a strategy.
            g.setPendingMove(StrategyMove{});
        } else {
            wait = strategy->nextDelay(state);
            g.setPendingMove(wait != 0 ? StrategyMove{} : strategyMoveAfterWait(g, state));
        }
    }

    // One event step: the race's delay (or the rest of the strategy's wait), as much of it as
    // the controller lets pass.
    [[gnu::always_inline]] Next eventStep()
    {
        auto [delayOnly, d] = g.nextEvent(state);
        // A delay taken earlier outran an event time: the race has no sound answer, and
        // ending the run as if stopped would read as a verdict.
        if (d < 0) {
            throw InvalidStateReachedError(pastEventText);
        }
        // A NaN wait ends at once, as an endless one does when nothing comes first.
        const bool waitEnds = wait != 0 && !(d < wait);
        if (waitEnds) {
            delayOnly = true;
            d = wait;
        }
        DelayDecision taken;
        if (!proposeDelay(g, state, controller, d, taken, moved)) {
            return Next::END;
        }
        const auto [whole, t] = taken;
        g.countZenoStep(t);
        const uint64_t process = waitEnds ? delayAsProcess(wait) : chosenAsProcess(g.actingProcess());
        const bool goOn = controller.afterDelay(state, process, t);
        if (g.stopRequested() || !(whole && goOn) || std::fabs(t) > std::numeric_limits<double>::max()) {
            return Next::END;
        }
        g.countDownDelayLimit(t);
        waitPassed(t, waitEnds, delayOnly);
        if (!waitEnds && ((!delayOnly && d == t) || d == 0)) {
            return transitionDueHere() ? Next::TRANSITION_STEP : Next::EVENT_STEP;
        }
        return Next::EVENT_STEP;
    }

    // t of the strategy's wait has passed; waitEnds: all of it.
    [[gnu::always_inline]] void waitPassed(double t, bool waitEnds, bool delayOnly)
    {
        if (waitEnds) {
            wait = 0;
            g.setPendingMove(strategyMoveAfterWait(g, state));
        } else if (wait != 0) {
            wait -= t;
            // Time stops before the wait ends: an invariant's bound, which the strategy's
            // window meets only within rounding (x = 1.9999999999999996 under x <= 2). The
            // wait ends there, and the strategy moves if it can.
            if (delayOnly && g.delayLimit() == 0) {
                wait = 0;
                g.setPendingMove(strategyMoveAfterWait(g, state));
            }
        }
    }

    // The race's event came: whether its transition is taken now.
    [[gnu::always_inline]] bool transitionDueHere()
    {
        if (!(g.attachedStrategy() != nullptr && wait == 0 && g.delayLimit() == 0 && moved)) {
            return true;
        }
        // Time stops here, and the move was chosen before time passed: the strategy decides
        // again where it now stands. A move due now runs the race among what is due now again
        // by an event step, which draws anew the event of the process whose event the earlier
        // move's time stood in for: the stand-in, left in the race, made that process due
        // now. A later move, or none, lets the events race it again.
        g.setPendingMove(g.strategyMove(state, std::numeric_limits<double>::infinity()));
        moved = false;
        if (g.pendingMove().edge != nullptr && g.pendingMove().delay == 0) {
            g.nextEvent(state);
            return true;
        }
        return false;
    }

    // The acting process's edge with its receivers, fired; none where its only moves would
    // break an invariant: time goes on without a move.
    [[gnu::always_inline]] Next transitionStep()
    {
        Edge* edge = g.chooseEdge(state);
        if (edge == nullptr) {
            return Next::STRATEGY_STEP;
        }
        const std::vector<Edge*>& edges = g.matchReceivers(state, edge);
        const Transition transition(edges.data());
        controller.recordTransition(state, transition);
        if constexpr (Logged) {
            using Log = std::remove_cvref_t<decltype(*controller.writeLog)>;
            std::shared_ptr<Log> log = std::make_shared<Log>(&state);
            controller.writeLog = log;
            g.fireTransition(state, *log, edges);
            return reportTransition(transition);
        } else {
            ConcreteEvalContext context(&state);
            g.fireTransition(state, context, edges);
            return reportTransition(transition);
        }
    }

    [[gnu::always_inline]] Next reportTransition(const Transition& transition)
    {
        if (g.stopRequested()) {
            return Next::STOP;
        }
        if (!controller.onTransition(state, transition)) {
            return Next::END;
        }
        return g.stopRequested() ? Next::STOP : Next::STRATEGY_STEP;
    }

    TraceGenerator& g;
    ConcreteState& state;
    Controller& controller;
    // What is left of the strategy's wait (0: none).
    double wait = 0;
    // Time passed since the strategy step.
    bool moved = false;
};

// The event loop on state, a run begun on g, until the controller ends the run; false when
// stopped after a transition. InvalidStateReachedError for a time lock, Zeno behaviour or an
// event step that cannot be taken.
template <bool Logged, typename Controller>
bool runEvents(TraceGenerator& g, ConcreteState& state, Controller& controller)
{
    assert(g.running() && "used while no run is begun");
    return EventLoop<Logged, Controller>(g, state, controller).run();
}

// One whole run on g, begun and ended here, from a copy of initial (startFrom): start
// functions, the controller's begin (false: an empty run), the event loop, the controller's
// finish and the end functions. False when the run was interrupted by stop.
template <typename Controller>
bool simulate(TraceGenerator& g, const ConcreteState& initial, Controller& controller)
{
    const base::EngineLife::Run run = g.beginRun();
    ConcreteState& state = g.startFrom(initial);
    ConcreteEvalContext context(&state);
    System& system = g.steppedSystem();
    system.onBegin(context);
    bool result = true;
    if (controller.begin(state)) {
        result = runEvents<logsWrites<Controller>>(g, state, controller);
    }
    controller.finish(state);
    system.onEnd(context);
    return result;
}

}  // namespace smc
