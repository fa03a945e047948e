// Time successors under the invariants.
#include "pipeline/delay_filter.h"

#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/keys.h"
#include "pipeline/strategy_interface.h"

namespace pipeline {

std::unique_ptr<Connectable> DelayFilter::create(FilterConfiguration*)
{
    return std::make_unique<DelayFilter>();
}

void DelayFilter::setProperty(const char* k, const void* value)
{
    if (receive(key::STRATEGY, k, value, strategy)) requireZoneStable(strategy);
}

bool DelayFilter::put(Successor* x)
{
    SymbolicState& state = *x->state;
    bool holds = false;
    try {
        SymbolicEvalContext context(&state);
        holds = true;
        // The cheap location test first: the urgent synchronisation test evaluates guards.
        if (!state.hasUrgentOrCommitted() && !state.urgentSyncEnabled()) {
            // A valuation that breaks an invariant on entry is never in the location, even
            // where a delay would take it inside (x >= 1 entered with x = 0).
            holds = !state.system->entryInvariants || state.system->constrainToEntryInvariants(context);
            if (holds && strategy != nullptr) {
                strategy->delay(state);
            } else if (holds) {
                state.delay();
            }
        }
        holds = holds && state.system->constrainToInvariants(context);
    } catch (...) {
        // A fault of the model's invariants leaves with the state back in its pool.
        state.release();
        throw;
    }
    if (holds) {
        return next->put(x);
    }
    state.release();
    return false;
}

}  // namespace pipeline
