// Which edges a run under a strategy leaves to the strategy. A transition is the strategy's
// only when every edge of it is controllable, as the game solver judges it: a controllable
// output that an uncontrollable edge of another process receives makes a synchronisation of
// the environment's, which the solver leaves out of the strategy and the race takes like any
// other edge of the environment.
//
// The receivers are looked up only for controllable edges that send while a strategy is
// attached; the windows found are kept in the generator, so the look-up allocates nothing
// once they have grown.
#include "concrete/internal/edge_queries.h"
#include "concrete/trace_generator.h"

#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/expression.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"

#include <memory>

using concrete_internal::channelCode;
using concrete_internal::locationAt;
using concrete_internal::outgoingEdges;

namespace {

// Calls visit(q) for every uncontrollable edge of a process other than sender's whose current
// location can receive on c.
template <typename Visit>
void forEachUncontrollableReceiver(const System& system, const ConcreteState& state, const Edge& sender, int32_t c,
                                   Visit visit)
{
    const auto own = static_cast<size_t>(sender.process->number);
    for (size_t i = 0; i < state.locations.size(); ++i) {
        const Location* location = locationAt(state, i);
        if (i == own || location == nullptr || !location->outgoingSyncCodes.contains(-c)) {
            continue;
        }
        for (const std::shared_ptr<Edge>& q : outgoingEdges(system, *location)) {
            if (!q->controllable) {
                visit(*q);
            }
        }
    }
}

}  // namespace

bool TraceGenerator::strategyOwns(const ConcreteState& state, const Edge& edge, int32_t c)
{
    if (!strategy || !edge.controllable) {
        return false;
    }
    if (c <= 0) {
        return true;
    }
    // Guards only read the state; the context wants a mutable one.
    ConcreteEvalContext ctx(const_cast<ConcreteState*>(&state));
    bool received = false;
    forEachUncontrollableReceiver(*system, state, edge, c, [&](const Edge& q) {
        received = received || (channelCode(q, ctx) == -c && q.evaluateGuard(ctx) && q.evaluateConstraintGuard(ctx));
    });
    return !received;
}

bool TraceGenerator::findEnvironmentWindows(ConcreteState& state, const Edge& edge, int32_t c)
{
    environmentWindows.clear();
    if (c <= 0) {
        return false;
    }
    forEachUncontrollableReceiver(*system, state, edge, c, [&](const Edge& q) {
        DelayEvalContext ctx(&state, &rates);
        if (channelCode(q, ctx) != -c || !q.evaluateGuard(ctx)) {
            return;
        }
        // As an edge's enabling window: enabled now, or later while nothing blocks it.
        const bool holds = q.evaluateConstraintGuard(ctx);
        const auto [lo, hi] = ctx.getInterval();
        if (((holds && lo <= 0) || (lo > 0 && !ctx.isBlocked())) && lo <= hi) {
            environmentWindows.push_back({lo, hi});
        }
    });
    return !environmentWindows.empty();
}
