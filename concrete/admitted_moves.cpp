// The edge choice's judgement of a move, for a strategy that lists its own moves: a learned
// strategy offers only the edges a run may take, so that its move never fires into an
// invariant that the choice would have refused.
#include "concrete/internal/edge_queries.h"
#include "concrete/internal/step_facts.h"
#include "concrete/trace_generator.h"

#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/process.h"

bool TraceGenerator::admitsAfter(const ConcreteState& state, Edge* edge, double delay)
{
    const Location* location = concrete_internal::locationAt(state, static_cast<size_t>(edge->process->number));
    if (location == nullptr || !mayBreakInvariants(edge, edgeFactsOf(*location))) {
        return true;
    }
    // matchReceivers belongs to a run: the question is one of its own.
    const base::EngineLife::Run run = beginRun();
    if (delay == 0) {
        computeRates(state, rates);
        return entersInvariants(state, edge);
    }
    ConcreteState later(state);
    advance(later, delay);
    computeRates(later, rates);
    return entersInvariants(later, edge);
}
