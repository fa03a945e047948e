// Small queries on processes, locations and edges shared by the parts of the trace
// generator: the process of a slot, the edges out of a location, the location of a slot (null past the state's slots),
// an edge's channel code on a context, whether an edge can only receive, and the
// intersection test of index range sets.
#pragma once

#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/evaluation_context.h"
#include "model/expression.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace concrete_internal {

inline const Process& processAt(const System& system, size_t slot)
{
    return slot < system.layout().processes.size()
               ? *system.layout().processes[slot]
               : *system.dynamicParts().processes[slot - system.layout().processes.size()];
}

// The edges out of location, in edge-list order.
inline const std::vector<std::shared_ptr<Edge>>& outgoingEdges(const System& system, const Location& location)
{
    return processAt(system, static_cast<size_t>(location.processNumber))
        .outgoing[static_cast<size_t>(location.number)];
}

// Null for a slot without location: an inactive dynamic slot, or one the state does not
// hold yet.
inline Location* locationAt(const ConcreteState& state, size_t slot)
{
    return slot < state.locations.size() ? state.locations[slot] : nullptr;
}

// The signed channel code of the edge's synchronisation on ctx; 0 without one.
inline int32_t channelCode(const Edge& edge, EvaluationContext& ctx)
{
    return edge.sync ? edge.sync->evaluate(ctx) : 0;
}

// The edge's synchronisation only ever receives: it cannot act on its own.
inline bool onlyReceives(const Edge& edge)
{
    return !edge.syncCodes.empty() && edge.syncCodes.ranges.back().high < 0;
}

// Whether two sorted range sets share a value; allocates nothing.
inline bool intersects(const ExpressionAnalyser::indexrange_t& a, const ExpressionAnalyser::indexrange_t& b)
{
    auto i = a.ranges.begin();
    auto j = b.ranges.begin();
    while (i != a.ranges.end() && j != b.ranges.end()) {
        if (i->low <= j->high && j->low <= i->high) {
            return true;
        }
        if (i->high < j->high) {
            ++i;
        } else {
            ++j;
        }
    }
    return false;
}

inline bool onUrgentChannel(const System& system, int32_t code)
{
    return code != 0 && system.channelOfCode(code).urgent;
}

}  // namespace concrete_internal
