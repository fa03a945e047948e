// The successor filters: guards, strategy, targets, updates and the store flag.
#include "pipeline/successor_filter.h"

#include "model/edge.h"
#include "model/expression.h"
#include "model/location.h"
#include "model/plain_constraints.h"
#include "model/process.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/committed_state.h"
#include "pipeline/keys.h"
#include "pipeline/passed_waiting_list.h"
#include "pipeline/state_hold.h"
#include "pipeline/strategy_interface.h"

namespace pipeline {

std::unique_ptr<Connectable> SuccessorFilter::create(FilterConfiguration*)
{
    return std::make_unique<SuccessorFilter>();
}

void SuccessorFilter::setProperty(const char* k, const void* value)
{
    if (const auto* level = received(key::SPACEOPT, k, value)) {
        spaceReduction = *level;
    } else if (receive(key::STRATEGY, k, value, strategy)) {
        requireZoneStable(strategy);
    } else if (!receive(key::STATE_PREFETCH, k, value, prefetcher)) {
        receive(key::RECORD_SOURCE, k, value, recordSource);
    }
}

bool SuccessorFilter::put(Successor* x)
{
    if (x == nullptr) {
        return true;
    }
    StateHold guard(x->state);
    SymbolicEvalContext context(x->state);
    for (Edge* const* edge = x->transition.edges; *edge != nullptr; ++edge) {
        const PlainConstraints& plain = (*edge)->plainGuard;
        if (!(plain.plain ? plain.apply(context) : (*edge)->evaluateConstraintGuard(context))) {
            return guard.drop();
        }
    }
    guard.keep();
    // Without a strategy nothing refuses: straight on to the step.
    return strategy == nullptr ? apply(x, context) : applyUnlessRefused(x, context);
}

bool SuccessorFilter::applyUnlessRefused(Successor* x)
{
    SymbolicEvalContext context(x->state);
    return applyUnlessRefused(x, context);
}

bool SuccessorFilter::applyUnlessRefused(Successor* x, SymbolicEvalContext& context)
{
    if (strategy != nullptr && x->transition.isControllable()) {
        StateHold guard(x->state);
        if (!strategy->restrictTransition(*x->state, x->transition)) {
            return guard.drop();
        }
        guard.keep();
    }
    return apply(x, context);
}

bool SuccessorFilter::apply(Successor* x)
{
    SymbolicEvalContext context(x->state);
    return apply(x, context);
}

bool SuccessorFilter::apply(Successor* x, SymbolicEvalContext& context)
{
    assert(context.state == x->state && "the context is on the successor's state");
    SymbolicState& state = *x->state;
    StateHold guard(&state);
    if (recordSource != nullptr) {
        state.copyDiscreteTo(*recordSource);
        recordSource->zone = state.zone;
    }
    for (Edge* const* edge = x->transition.edges; *edge != nullptr; ++edge) {
        state.setLocation(static_cast<uint32_t>((*edge)->process->number), (*edge)->target);
    }
    state.system->applyUpdates(context, &x->transition);
    // The discrete part is final here (but for symmetry): the store starts loading what the
    // check of this state reads while the zone is made.
    if (prefetcher != nullptr) {
        x->discreteHashes = prefetcher->prefetch(state);
    }
    switch (spaceReduction) {
    case StatespaceConsumption::NONE: state.storeMark = 1; break;
    case StatespaceConsumption::CONSERVATIVE:
        state.storeMark = hasCommitted(state) && state.avoidsLoopEntries(x->transition) ? 0 : 1;
        break;
    default:
        // Aggressive and extreme alike: every cycle of the state graph takes some process
        // into a loop entry, so keeping those states is what bounds the search (storing
        // nothing would let a cycle that avoids the initial state run for ever).
        state.storeMark = state.avoidsLoopEntries(x->transition) ? 0 : 1;
        break;
    }
    guard.keep();
    return next->put(x);
}

std::unique_ptr<Connectable> BlockingSuccessorFilter::create(FilterConfiguration*)
{
    return std::make_unique<BlockingSuccessorFilter>();
}

bool BlockingSuccessorFilter::put(Successor* x)
{
    if (x == nullptr) {
        return true;
    }
    if (x->condition != nullptr) {
        StateHold guard(x->state);
        SymbolicEvalContext context(x->state);
        if (x->condition->evaluate(context) == 0) {
            // The liveness checker hands over a private clone: dropping it without the
            // release would lose it for good.
            return guard.drop();
        }
        guard.keep();
    }
    return SuccessorFilter::put(x);
}

bool FilterSuccessorByTransition::put(Successor* x)
{
    if (x == nullptr) {
        return false;
    }
    if (x->transition == wanted) {
        return next->put(x);
    }
    x->state->release();
    return false;
}

}  // namespace pipeline
