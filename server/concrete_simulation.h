// The back ends of the concrete simulator commands: the successor after a chosen delay and
// transition, one random step (semantics 0: uniform over the transitions, then over the
// delays; semantics 1: one step of a stochastic run), and the values over time up to a horizon
// (horizon_series.h).
//
// Every driver makes its own TraceGenerator on the system and the options, with a shared copy
// of the strategy; it works on the request's own state or on copies, never on the session.
#pragma once

#include "concrete/timed_transition.h"
#include "model/transition.h"

#include <cstdint>
#include <memory>

class ConcreteState;
class Edge;
class System;
struct Options;

namespace pipeline {
class StrategyInterface;
}

// The empty transition's array: the terminator alone.
inline constexpr Edge* no_edges[1] = {nullptr};

// "concreteGetSuccessor": the delay to let pass from state, the edges to take after it and
// the horizon within which the next transitions are listed.
struct successor_args
{
    std::unique_ptr<ConcreteState> state;
    double delay = 0.0;
    // Interned.
    Transition edges{no_edges};
    double interval = 0.0;
};

// "concreteGetRandom": semantics 0 or 1 (others are read, then refused).
struct random_args
{
    std::unique_ptr<ConcreteState> state;
    int32_t semantics = 0;
    double horizon = 0.0;
};

// "concreteGetHorizon".
struct horizon_args
{
    std::unique_ptr<ConcreteState> state;
    double horizon = 0.0;
};

// What a random step answers: the interned transition to take after the delay.
struct random_step
{
    Transition transition{no_edges};
    double delay = 0.0;
};

// Lets the delay pass on args.state and fires args.edges there (the state becomes the
// successor), then lists what can happen next within args.interval. The result's state is
// args.state. A negative delay is refused (negative_delay_text) before the state is touched;
// a transition that cannot be taken raises the generator's errors ("Clock guard not
// satisfied", ...).
ConcreteSuccessors concrete_successor(System& system, const std::shared_ptr<pipeline::StrategyInterface>& strategy,
                                      const Options& options, successor_args& args);

// Semantics 0 or 1; any other std::logic_error unknown_semantics_text.
random_step concrete_random_dispatch(System& system, const std::shared_ptr<pipeline::StrategyInterface>& strategy,
                                     const Options& options, const random_args& args);
// A transition drawn uniformly among those of args.state within the horizon (+infinity when
// time need not be integrated), then a delay uniformly over the span of its ranges (gaps
// included). NoTransitionAvailableException when there is none.
random_step concrete_random_step(System& system, const std::shared_ptr<pipeline::StrategyInterface>& strategy,
                                 const Options& options, const random_args& args);
// One step of a stochastic run from a copy of args.state (smc/'s run loop): the race of the
// processes, the edge of the winner; the delay is the time that passed before it.
// NoTransitionAvailableException when the run passes the horizon before a transition is due,
// or time would pass for ever; ZenoError, TimeLockError, the InvalidStateReachedError of an
// event that a strategy's delay left in the past, and the generator's errors as runs raise them.
random_step concrete_random_step_stochastic(System& system,
                                            const std::shared_ptr<pipeline::StrategyInterface>& strategy,
                                            const Options& options, const random_args& args);

// The refusal of a negative delay by the successor command.
extern const char* const negative_delay_text;
// The refusal of a random step semantics other than 0 and 1.
extern const char* const unknown_semantics_text;
// The texts of NoTransitionAvailableException: for a state whose time must be integrated (the
// horizon may have cut what lies beyond it), and for any other.
extern const char* const no_transition_within_horizon_text;
extern const char* const deadlock_text;
