// The concrete simulation back ends of the session: the initial state, the successor after a
// chosen step, and the choice of the random step's semantics (concrete_random_step.cpp).
#include "server/concrete_simulation.h"

#include "checker/model_checker.h"
#include "concrete/trace_generator.h"
#include "model/concrete_state.h"
#include "model/system.h"
#include "server/engine_session.h"

#include <stdexcept>

const char* const negative_delay_text = "Invalid delay: Cannot be negative";
const char* const unknown_semantics_text = "Unknown random semantics selected";

std::unique_ptr<ConcreteState> engine_session::initial_concrete_state() const
{
    return ConcreteState::createInitial(*model_checker().getSystem());
}

ConcreteSuccessors concrete_successor(System& system, const std::shared_ptr<pipeline::StrategyInterface>& strategy,
                                      const Options& options, successor_args& args)
{
    // Time does not run backwards: a negative delay would move every clock back.
    if (!(args.delay >= 0)) {
        throw std::logic_error(negative_delay_text);
    }
    TraceGenerator generator(system, &options);
    generator.attachStrategy(strategy);
    generator.delayAndFire(*args.state, args.edges, args.delay);
    return generator.enumerateTransitions(system, *args.state, args.interval);
}

random_step concrete_random_dispatch(System& system, const std::shared_ptr<pipeline::StrategyInterface>& strategy,
                                     const Options& options, const random_args& args)
{
    switch (args.semantics) {
    case 0: return concrete_random_step(system, strategy, options, args);
    case 1: return concrete_random_step_stochastic(system, strategy, options, args);
    default: throw std::logic_error(unknown_semantics_text);
    }
}
