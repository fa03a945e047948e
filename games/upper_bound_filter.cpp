// ZarnUpperBoundFilter: successors cut to the time bound.
#include "games/upper_bound_filter.h"

#include "games/internal/time_bound.h"
#include "games/keys.h"
#include "model/expression.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/keys.h"

namespace zarn {

void ZarnUpperBoundFilter::setProperty(const char* key, const void* value)
{
    // Both properties are tried on each call because a key matches at most one of them.
    pipeline::receive(key::ZARNSTATESET, key, value, graph);
    if (pipeline::receive(pipeline::key::SYSTEM, key, value, system)) {
        // The index comes from the system's layout, so the system must arrive before the first
        // put.
        clock = system->layout().timeClock;
    }
}

bool ZarnUpperBoundFilter::put(pipeline::Successor* successor)
{
    SymbolicState* state = successor->state;
    bool kept = false;
    try {
        SymbolicEvalContext context(state);
        const int32_t cost = costExpression->evaluate(context);
        // A cost above the bound stops here, before the zone is touched. With bound 10 and cost 4
        // the time clock may reach 6.
        kept = cost <= bound && internal::cutToTimeBound(state->zone, static_cast<uint32_t>(clock), bound, cost);
    } catch (...) {
        // Evaluation can throw, and the state would then never get back to its pool.
        state->release();
        throw;
    }
    // This call stays outside the try block, so a throw from downstream does not release the state
    // here a second time.
    if (kept) return next->put(successor);
    state->release();
    return false;
}

}  // namespace zarn
