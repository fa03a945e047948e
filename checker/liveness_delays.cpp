// Delays within the liveness formula. A fault while evaluating ψ, a strategy or the
// invariants leaves with the state back in its pool.
#include "checker/liveness_delays.h"

#include "checker/internal/time_predecessors.h"
#include "model/expression.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/keys.h"
#include "pipeline/state_hold.h"
#include "pipeline/strategy_interface.h"

namespace checker {

void LivenessDelayFilter::setProperty(const char* key, const void* value)
{
    if (auto* given = pipeline::received(pipeline::key::EXPRESSION, key, value)) {
        formula = *given;
    } else if (pipeline::receive(pipeline::key::STRATEGY, key, value, strategy)) {
        pipeline::requireZoneStable(strategy);
    }
}

bool LivenessDelayFilter::put(pipeline::Successor* successor)
{
    pipeline::StateHold hold(successor->state);
    SymbolicState& state = *successor->state;
    SymbolicEvalContext context(&state);
    if (formula->evaluate(context) == 0) return hold.drop();
    if (timeCanPass(state)) {
        // What breaks an invariant on entry is not in the location, though a delay would enter it.
        if (state.system->features().entryInvariants && !state.system->constrainToEntryInvariants(context))
            return hold.drop();
        if (!delayWithinFormula(state, context)) return hold.drop();
    }
    if (!state.system->checkInvariants(context, nullptr)) return hold.drop();
    hold.handOver();
    return next->put(successor);
}

void LivenessDelayFilter::delay(SymbolicState& state)
{
    if (strategy != nullptr) {
        strategy->delay(state);
    } else {
        state.delay();
    }
}

bool ConvexDelayFilter::delayWithinFormula(SymbolicState& state, SymbolicEvalContext& context)
{
    delay(state);
    // For a convex ψ the delayed ψ-part cut by ψ is what is reached while ψ holds; it cannot
    // come out empty, since the undelayed part is still there.
    formula->evaluate(context);
    return true;
}

void RestrictedDelayFilter::setProperty(const char* key, const void* value)
{
    LivenessDelayFilter::setProperty(key, value);
    if (key == pipeline::key::EXPRESSION) negation = ::negation(formula);
}

bool RestrictedDelayFilter::delayWithinFormula(SymbolicState& state, SymbolicEvalContext& context)
{
    delay(state);
    const dbm::fed_t delayed = state.zone;
    dbm::fed_t kept(delayed.getDimension());
    for (const dbm::zone_t& member : delayed) {
        state.zone.setZone(member);
        if (formula->evaluate(context) == 0) continue;
        dbm::fed_t inside = state.zone;
        state.zone.setZone(member);
        if (negation->evaluate(context) != 0) {
            // What the member's ¬ψ-valuations reach by delay is reached through ¬ψ.
            state.zone.delay();
            inside.subtractFed(state.zone);
        }
        kept.addFed(inside);
    }
    state.zone = kept;
    return !kept.isEmpty();
}

}  // namespace checker
