// Which edges a run under a strategy leaves to the strategy. A transition is the strategy's
// only when every edge of it is controllable, as the game solver judges it: a controllable
// output that an uncontrollable edge of another process receives makes a synchronisation of
// the environment's, which the solver leaves out of the strategy and the race takes like any
// other edge of the environment.
//
// The receivers are looked up only for controllable edges that send while a strategy is
// attached; the windows found are kept in the generator, so the look-up allocates nothing
// once they have grown.
//
// An event time drawn over such windows reads the other processes, though the sender's
// location may read only its own data: a receiver that leaves makes the output the
// strategy's, and the process, due with nothing of its own to take, would stop the run at a
// time-lock. The receivers' windows it was drawn over are kept, and the time is drawn again
// only once they differ after a transition; drawn again after every transition, times
// beside strategies that loop without time changed where nothing they read had.
#include "concrete/delay_range.h"
#include "concrete/internal/edge_queries.h"
#include "concrete/internal/step_facts.h"
#include "concrete/trace_generator.h"

#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/expression.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"
#include "pipeline/strategy_interface.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <vector>

using concrete_internal::channelCode;
using concrete_internal::locationAt;
using concrete_internal::outgoingEdges;
using concrete_internal::processAt;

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

// Two numbers of receiver signatures are the same: windows read again after delays differ
// by the clocks' rounding (a clock within 2e-9 of a whole number is put on it) and by the
// sum of the delays.
bool sameWindowEnd(double a, double b)
{
    return a == b || std::fabs(a - b) <= 1e-8 * std::max(1.0, std::fabs(a));
}

}  // namespace

void TraceGenerator::attachStrategy(std::shared_ptr<pipeline::StrategyInterface> attached)
{
    life.expectIdle();
    strategy = std::move(attached);
    strategySetAside = false;
    environmentCodes.clear();
    receiverReaders.assign(locationFactsSize, 0);
    receiverSignatures.resize(staticSlots);
    if (!strategy) {
        return;
    }
    for (const auto* list : {&system->layout().processes, &system->dynamicParts().processes}) {
        for (const std::shared_ptr<Process>& process : *list) {
            for (const std::vector<std::shared_ptr<Edge>>& edges : process->outgoing) {
                for (const std::shared_ptr<Edge>& edge : edges) {
                    if (edge->controllable) {
                        continue;
                    }
                    // A receiving code is minus the channel's.
                    for (const IndexRange& r : edge->syncCodes) {
                        if (r.low < 0) {
                            addRange(environmentCodes, {-std::min(r.high, -1), -r.low});
                        }
                    }
                }
            }
        }
    }
    if (environmentCodes.empty()) {
        return;
    }
    for (size_t slot = 0; slot < staticSlots; ++slot) {
        for (const Location* location : processAt(*system, slot).locations) {
            if (location == nullptr || location->id >= receiverReaders.size()) {
                continue;
            }
            for (const std::shared_ptr<Edge>& edge : outgoingEdges(*system, *location)) {
                if (edge->controllable && rangesIntersect(edge->syncCodes, environmentCodes)) {
                    receiverReaders[location->id] = 1;
                }
            }
        }
    }
}

bool TraceGenerator::readsReceivers(const Location& location) const
{
    return location.id < receiverReaders.size() && receiverReaders[location.id] != 0;
}

void TraceGenerator::receiverSignature(ConcreteState& state, size_t slot, std::vector<double>& out)
{
    out.clear();
    const Location& location = *state.getLocation(static_cast<uint32_t>(slot));
    ConcreteEvalContext ctx(&state);
    const std::span<const concrete_internal::EdgeFacts> edges = edgeFactsOf(location);
    for (size_t k = 0; k < edges.size(); ++k) {
        const concrete_internal::EdgeFacts& f = edges[k];
        if (!f.edge->controllable || f.receivesOnly) {
            continue;
        }
        const int32_t c = f.channel(ctx);
        if (c <= 0 || !environmentCodes.contains(c)) {
            continue;
        }
        findEnvironmentWindows(state, *f.edge, c);
        out.push_back(static_cast<double>(k));
        out.push_back(static_cast<double>(c));
        out.push_back(static_cast<double>(environmentWindows.size()));
        for (const DelayRange& w : environmentWindows) {
            out.push_back(elapsed + w.start);
            out.push_back(elapsed + w.finish);
        }
    }
}

bool TraceGenerator::receiversChanged(ConcreteState& state, size_t slot)
{
    receiverSignature(state, slot, signatureNow);
    const std::vector<double>& drawn = receiverSignatures[slot];
    return !std::equal(drawn.begin(), drawn.end(), signatureNow.begin(), signatureNow.end(), sameWindowEnd);
}

bool TraceGenerator::strategyOwns(const ConcreteState& state, const Edge& edge, int32_t c)
{
    if (!playsStrategy() || !edge.controllable) {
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
