// The order of transitions by channel and process priorities.
#include "model/transition_priority.h"

#include "model/edge.h"
#include "model/evaluation_context.h"
#include "model/expression.h"
#include "model/process.h"
#include "model/system.h"
#include "model/transition.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

TransitionPriority transitionPriority(const System& system, EvaluationContext& context, const Transition& t)
{
    assert(t.edges[0] != nullptr && "an empty transition has no priority");
    TransitionPriority p;
    const Edge& first = *t.edges[0];
    const int32_t sync = first.sync ? first.sync->evaluate(context) : 0;
    // Widened to 64 bits first, since the magnitude of INT32_MIN does not fit in int32_t. Codes 3
    // and -3 both give channel 3.
    p.channel = static_cast<uint32_t>(std::abs(static_cast<int64_t>(sync)));
    // The sign test comes first, so no channel is looked up for code 0 or a negative one.
    p.broadcast = sync > 0 && system.channelOfCode(sync).broadcast;
    if (p.broadcast) {
        p.processPriority = static_cast<uint32_t>(first.process->priority);
        return p;
    }
    for (Edge* const* e = t.edges; *e != nullptr; ++e) {
        p.processPriority = std::max(p.processPriority, static_cast<uint32_t>((*e)->process->priority));
    }
    return p;
}

bool priorityAbove(const System& system, const TransitionPriority& a, const TransitionPriority& b)
{
    // One row and column more than size(), as channel 0 means no synchronisation. With n = 3,
    // channel 2 above channel 1 is entry 3 * 2 + 1 = 7.
    const size_t n = system.size() + 1;
    const std::vector<bool>& matrix = system.layout().priorities;
    // Without channel priority declarations the matrix is empty: only processes decide.
    if (matrix.size() == n * n) {
        if (matrix[n * a.channel + b.channel]) return true;
        if (matrix[n * b.channel + a.channel]) return false;
    }
    // Strict, so of two equal transitions neither is above the other.
    return a.processPriority > b.processPriority;
}
