// The candidate moves of a concrete state: the enabled controllable edges that may be taken
// now (committed processes first), then the wait move wherever time can pass and waiting
// leads to a decision: the opponent may move, nothing can be taken now, or where the wait
// ends (an edge of the strategy's opens, the invariants or the under-strategy end it) the
// strategy has a move. A wait that runs into a time-lock is no move; one that nothing ends
// (time passes without end, nothing opens) is only noted: it is the way out where the
// strategy's own moves loop without time (nextMove), as runs without a strategy draw delays
// there. Without the wait a strategy could not wait for the opponent where no invariant
// bounds time, nor until its invariants end. An edge that may only be taken later (lower
// bound above 0) is not listed, nor one that a run's edge choice refuses (it would fire into
// a broken invariant); receiving edges are never the controller's own moves; of the edges
// through one branch point only the first is listed.
#include "learning/abstract_learning_strategy.h"

#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/expression.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace learning {

namespace {

bool sameBranchPoint(const Edge& a, const Edge& b)
{
    return a.branchKey != 0 && a.branchKey == b.branchKey && a.process == b.process;
}

// Waiting, then edges by (process slot, place among its edges); an edge without a process
// after those, by address.
std::tuple<int, int32_t, size_t, uint64_t> actionRank(uint64_t action)
{
    const auto* edge = reinterpret_cast<const Edge*>(action);
    if (edge == nullptr) {
        return {0, 0, 0, 0};
    }
    const Process* process = edge->process;
    if (process == nullptr) {
        return {2, 0, 0, action};
    }
    const auto [number, place] = edge->modelOrder();
    return {1, number, place, action};
}

}  // namespace

bool actionBefore(uint64_t a, uint64_t b)
{
    return actionRank(a) < actionRank(b);
}

bool CandidateMoves::holdsBranchOf(const Edge& edge) const
{
    if (edge.branchKey == 0) {
        return false;
    }
    return std::any_of(moves.begin(), moves.end(),
                       [&](const CandidateMove& c) { return c.edge != nullptr && sameBranchPoint(*c.edge, edge); });
}

bool sameMove(Edge* listed, Edge* taken)
{
    if (Edge::actionRepresentative(listed) == Edge::actionRepresentative(taken)) {
        return true;
    }
    return listed != nullptr && taken != nullptr && sameBranchPoint(*listed, *taken);
}

void AbstractLearningStrategy::candidateMoves(const ConcreteState& s, CandidateMoves& out)
{
    out.clear();
    if (!underGoalReached && underStrategy) {
        underGoalReached = underStrategy->isGoal(s);
    }
    const bool committed = s.hasCommitted();
    double lower = 0.0;
    double upper = 0.0;
    bool uncontrollable = false;
    bool urgentChannel = false;
    // An edge the (under-)strategy allows only after a delay.
    bool opensLater = false;
    // Guards and synchronisations only read the state; the context wants a mutable one.
    ConcreteEvalContext ctx(const_cast<ConcreteState*>(&s));
    forEachCurrentEdge(s, [&](const Location& location, Edge& edge) {
        if (!edge.controllable) {
            uncontrollable = true;
            return;
        }
        if (out.holdsBranchOf(edge)) {
            return;
        }
        if (!edge.evaluateGuard(ctx) || (committed && !location.committed())) {
            return;
        }
        const int32_t channel = edge.sync->evaluate(ctx);
        if (channel < 0) {
            return;
        }
        lower = 0.0;
        upper = std::numeric_limits<double>::infinity();
        if (allowsMove(s, &edge, lower, &upper)) {
            if (lower > 0.0) {
                opensLater = true;
            } else if (admits(s, edge, 0.0)) {
                out.moves.push_back(CandidateMove{lower, &edge, 1.0, 0, 0.0, channel});
                out.maxDelay = std::max(upper, out.maxDelay);
            }
        }
        if (channel != 0 && system->channelOfCode(channel).urgent) {
            urgentChannel = true;
        }
    });
    if (urgentChannel) {
        return;
    }
    // upper keeps what the last edge check left: the wait check overwrites it unless the
    // under-strategy's goal allows every move.
    lower = 0.0;
    // A wait window shorter than the edges' is a wait all the same: where it ends the
    // strategy decides again (a zone strategy may close a strict end inward by a little).
    if (!allowsMove(s, nullptr, lower, &upper) || !(upper > 0.0)) {
        return;
    }
    // Under an under-strategy a wait ends where that strategy opens an edge, or else inside
    // its window (underDecision): a window too short to end inside (with room for rounding)
    // leads nowhere, unless an edge opens at its end, as the window before a point guard
    // (x >= 1 where an invariant x <= 1 ends time) does.
    if (underStrategy && !underGoalReached && !(upper > 2 * UNDER_WAIT_MARGIN) &&
        !opensAtWaitEnd(underOpening(s), upper)) {
        return;
    }
    if (uncontrollable || out.moves.empty() || opensLater) {
        out.moves.push_back(CandidateMove{0.0, nullptr, 1.0, 0, 0.0, 0});
        return;
    }
    const WaitEnd end = waitEnd(s);
    if (end == WaitEnd::DECISION) {
        out.moves.push_back(CandidateMove{0.0, nullptr, 1.0, 0, 0.0, 0});
    }
    out.endlessWait = end == WaitEnd::ENDLESS;
}

}  // namespace learning
