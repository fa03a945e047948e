// Deadlock and unbounded delay in the states of the liveness search.
#include "checker/liveness_detectors.h"

#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "model/transition.h"
#include "pipeline/keys.h"
#include "pipeline/state_hold.h"
#include "pipeline/strategy_interface.h"

#include <memory>

namespace checker {

namespace {
void reportState(pipeline::Sink<pipeline::trace_t>* next, const SymbolicState& state)
{
    pipeline::trace_t trace{state.traceIndex, state.traceIndex};
    next->put(&trace);
}

// Cuts the state's zone by the invariants of its locations; the answer is not needed.
void restrictToInvariants(SymbolicState& state)
{
    SymbolicEvalContext context(&state);
    state.system->checkInvariants(context, nullptr);
}
}  // namespace

DeadlockDetector::DeadlockDetector(pipeline::FilterConfiguration* configuration)
{
    auto discounting = [this](dbm::fed_t* reaching) { return discount(reaching); };
    auto* adapter =
        add(std::make_unique<pipeline::FunctionToSinkAdapter<decltype(discounting), dbm::fed_t>>(discounting));
    probe = add(std::make_unique<DeadlockHelper>(*configuration));
    probe->connect(adapter);
}

void DeadlockDetector::setProperty(const char* key, const void* value)
{
    if (pipeline::receive(pipeline::key::STRATEGY, key, value, strategy)) pipeline::requireZoneStable(strategy);
    CompoundFilter::setProperty(key, value);
}

bool DeadlockDetector::discount(const dbm::fed_t* reaching)
{
    remaining.subtractFed(*reaching);
    return !remaining.isEmpty();
}

bool DeadlockDetector::put(pipeline::Successor* successor)
{
    const SymbolicState& state = *successor->state;
    // The delayed copy asks the probe; the undelayed one bounds the candidates.
    const pipeline::StateHold delayed(state.clone());
    const pipeline::StateHold undelayed(state.clone());
    SymbolicState& d = *delayed.get();
    SymbolicState& z = *undelayed.get();
    if (timeCanPass(d)) {
        if (strategy != nullptr) {
            strategy->delay(d);
        } else {
            d.delay();
        }
        restrictToInvariants(d);
    }
    restrictToInvariants(z);
    remaining = z.zone;
    probe->put(&d);
    if (remaining.isEmpty()) return true;
    // Valuations that leave the zone by delaying are not stuck in it.
    d.zone.subtractFed(z.zone);
    predecessors.apply(d, d.zone);
    remaining.subtractFed(d.zone);
    if (!remaining.isEmpty()) reportState(next, state);
    return true;
}

void UnboundednessDetector::setProperty(const char* key, const void* value)
{
    if (pipeline::receive(pipeline::key::STRATEGY, key, value, strategy)) pipeline::requireZoneStable(strategy);
}

bool UnboundednessDetector::put(pipeline::Successor* successor)
{
    const SymbolicState& state = *successor->state;
    if (!timeCanPass(state)) return true;
    if (strategy == nullptr) {
        if (state.zone.isUnbounded()) reportState(next, state);
        return true;
    }
    // The strategy's waiting restriction goes on a copy: the state itself stays whole for
    // the expansion of its transitions and on the search path.
    const pipeline::StateHold waiting(state.clone());
    if (strategy->restrictTransition(*waiting.get(), Transition(pipeline::emptyTransition())) &&
        waiting.get()->zone.isUnbounded()) {
        reportState(next, state);
    }
    return true;
}

}  // namespace checker
