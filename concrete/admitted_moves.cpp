// The edge choice's judgement of a move, for a strategy that lists its own moves: a learned
// strategy offers only the edges a run may take, so that its move never fires into an
// invariant that the choice would have refused, and waits for a move where the sampler's
// window of it opens (a target's invariant x >= 3 opens an unguarded edge at x = 3).
#include "concrete/internal/edge_queries.h"
#include "concrete/internal/step_facts.h"
#include "concrete/trace_generator.h"

#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/process.h"

#include <algorithm>
#include <limits>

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

double TraceGenerator::firstAdmitted(const ConcreteState& state, Edge* edge, double from, double to)
{
    const auto slot = static_cast<size_t>(edge->process->number);
    const Location* location = concrete_internal::locationAt(state, slot);
    if (!(from <= to)) {
        return std::numeric_limits<double>::infinity();
    }
    if (location == nullptr) {
        return from;
    }
    const std::span<const concrete_internal::EdgeFacts> facts = edgeFactsOf(*location);
    if (!mayBreakInvariants(edge, facts)) {
        return from;
    }
    const auto at =
        std::find_if(facts.begin(), facts.end(), [&](const concrete_internal::EdgeFacts& f) { return f.edge == edge; });
    if (at == facts.end()) {
        return from;
    }
    // insertEntering belongs to the sampler of a run: the question is one of its own, and its
    // windows are scratch here.
    const base::EngineLife::Run run = beginRun();
    computeRates(state, rates);
    ConcreteState& now = const_cast<ConcreteState&>(state);
    ConcreteEvalContext ctx(&now);
    const int32_t c = concrete_internal::channelCode(*edge, ctx);
    edgePieces.clear();
    edgePieces.push_back({from, to});
    windows.clear();
    const double first = insertEntering(now, facts, static_cast<size_t>(at - facts.begin()), c, edgePieces);
    windows.clear();
    return first;
}
