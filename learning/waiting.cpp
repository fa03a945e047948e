// Waiting as a move. A strategy that waits lets the opponent move first, but only until it
// next has a decision to take: when one of its edges becomes enabled, or when receivers
// join one of its outputs, or when the invariants leave no more delay and a move is forced. The simulator asks a strategy for a
// move after each transition and once more when the move it got comes due, so the wait move
// is handed over as the move the strategy would make at the first of those decisions where
// it takes an edge, found by looking ahead in a copy of the state delayed there.
//
// The copy, its candidates and the rates are kept by the strategy and reused: looking ahead
// allocates nothing once they have grown.
#include "learning/abstract_learning_strategy.h"

#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/expression.h"
#include "model/location.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace learning {

namespace {

// Puts back what looking ahead must not change: the record of the last choice, which the
// trainers read, and the under-strategy's goal, which a state not yet reached cannot reach.
class DecisionKeeper
{
public:
    explicit DecisionKeeper(AbstractLearningStrategy& s)
        : s(s), lastChoice(s.lastChoice), waited(s.waited), underGoalReached(s.underGoalReached)
    {
    }
    ~DecisionKeeper()
    {
        s.lastChoice = lastChoice;
        s.waited = waited;
        s.underGoalReached = underGoalReached;
    }
    DecisionKeeper(const DecisionKeeper&) = delete;
    DecisionKeeper& operator=(const DecisionKeeper&) = delete;

private:
    AbstractLearningStrategy& s;
    CandidateMove lastChoice;
    bool waited;
    bool underGoalReached;
};

}  // namespace

double AbstractLearningStrategy::nextDecision(const ConcreteState& s)
{
    const double end = waitingEnd(s);
    const double next = end > 0.0 ? std::min(end, firstOpening(s, end)) : end;
    return underStrategy && !underGoalReached && next > 0.0 ? std::min(next, underDecision(s)) : next;
}

double AbstractLearningStrategy::underDecision(const ConcreteState& s)
{
    double lower = 0.0;
    double upper = std::numeric_limits<double>::infinity();
    if (!underStrategy->delayInterval(s, nullptr, lower, upper) || lower > 0.0) {
        return 0.0;
    }
    const double next = underOpening(s);
    // An edge that opens where the wait ends (windows that touch, within what a strategy
    // closes a strict bound by) is taken there; else the wait ends inside its window: the
    // window's end may lie outside it (a strict bound), and there the under-strategy no
    // longer answers.
    return opensAtWaitEnd(next, upper) ? next : upper - UNDER_WAIT_MARGIN;
}

double AbstractLearningStrategy::underOpening(const ConcreteState& s)
{
    double next = std::numeric_limits<double>::infinity();
    ConcreteState& state = const_cast<ConcreteState&>(s);
    ConcreteEvalContext now(&state);
    const bool committed = s.hasCommitted();
    forEachCurrentEdge(s, [&](const Location& location, Edge& edge) {
        // The guard may open later: the under-strategy's window says where.
        if (!edge.controllable || (committed && !location.committed()) || edge.sync->evaluate(now) < 0) {
            return;
        }
        double opens = 0.0;
        double closes = std::numeric_limits<double>::infinity();
        if (underStrategy->delayInterval(s, &edge, opens, closes) && opens > 0.0 && opens < next) {
            next = opens;
        }
    });
    return next;
}

double AbstractLearningStrategy::waitingEnd(const ConcreteState& s)
{
    if (s.hasNoInvariant()) {
        computeRates(s);
        return std::numeric_limits<double>::infinity();
    }
    return invariantBound(s);
}

double AbstractLearningStrategy::firstOpening(const ConcreteState& s, double end)
{
    double next = std::numeric_limits<double>::infinity();
    // Guards and synchronisations only read the state; the contexts want a mutable one.
    ConcreteState& state = const_cast<ConcreteState&>(s);
    ConcreteEvalContext now(&state);
    DelayEvalContext window(&state, &rates);
    const bool committed = s.hasCommitted();
    forEachCurrentEdge(s, [&](const Location& location, Edge& edge) {
        if (!edge.controllable || (committed && !location.committed())) {
            return;
        }
        const int32_t channel = edge.sync->evaluate(now);
        if (channel < 0) {
            return;
        }
        // Over the window of delays, the guard's clock constraints hold: what is left is its
        // data part; the constraint form then narrows the window.
        window.reset();
        if (!edge.evaluateGuard(window)) {
            return;
        }
        edge.evaluateConstraintGuard(window);
        if (window.isBlocked() || !(window.getLower() <= window.getUpper())) {
            return;
        }
        // Where a run may take it: a move a run refuses until the invariants it enters hold
        // (a target's x >= 3) opens there, later than its guard; one it refuses throughout
        // is no decision to wait for.
        const double to = std::min(window.getUpper(), end);
        const double enabled = opening(s, edge, window.getLower(), to);
        if (enabled > 0.0 && enabled < next) {
            next = enabled;
        }
        // An output open now fires with the receivers enabled now: where more join it (a
        // receiver's guard, or the invariant it enters, holds only later), the move is
        // another, and a decision too.
        if (channel > 0) {
            next = std::min(next, joining(s, edge, window.getLower(), to));
        }
    });
    return next;
}

ConcreteState& AbstractLearningStrategy::delayedCopy(const ConcreteState& s, std::unique_ptr<ConcreteState>& buffer)
{
    if (buffer == nullptr || buffer->getClockValuesConst().second != s.getClockValuesConst().second) {
        buffer = std::make_unique<ConcreteState>(s);
    } else {
        *buffer = s;
    }
    return *buffer;
}

void AbstractLearningStrategy::letTimePass(ConcreteState& state, double d) const
{
    // As the simulator lets time pass: every clock but the reference at its rate.
    const auto [values, count] = state.getClockValues();
    for (size_t i = 1; i < count && i < rates.size(); ++i) {
        values[i] = std::fma(d, rates[i], values[i]);
    }
}

AbstractLearningStrategy::WaitEnd AbstractLearningStrategy::waitEnd(const ConcreteState& s)
{
    // Where time stops (urgency, a committed location) there is no wait, whatever an
    // under-strategy's reached goal allows.
    if (stopsTime(s)) {
        return WaitEnd::TIME_LOCK;
    }
    const double end = waitingEnd(s);
    if (!(end > 0.0)) {
        return WaitEnd::TIME_LOCK;
    }
    if (std::isfinite(firstOpening(s, end))) {
        return WaitEnd::DECISION;
    }
    const bool under = underStrategy && !underGoalReached;
    const double next = under ? std::min(end, underDecision(s)) : end;
    if (!(next > 0.0)) {
        return WaitEnd::TIME_LOCK;
    }
    if (std::isinf(next)) {
        return WaitEnd::ENDLESS;
    }
    ConcreteState& at = delayedCopy(s, waitEndState);
    letTimePass(at, next);
    // Where the wait ends, a move of the strategy's own; or, inside the invariants, time that
    // the under-strategy lets pass on. Otherwise the wait runs into a time-lock (the opponent
    // has no edge here: the caller lists the wait for it).
    bool move = false;
    ConcreteEvalContext ctx(&at);
    forEachCurrentEdge(at, [&](const Location&, Edge& edge) {
        if (move || !edge.controllable || !edge.evaluateGuard(ctx) || edge.sync->evaluate(ctx) < 0) {
            return;
        }
        double lower = 0.0;
        double upper = std::numeric_limits<double>::infinity();
        move = allowsMove(at, &edge, lower, &upper) && lower <= 0.0 && admits(at, edge, 0.0);
    });
    if (!move && next < end) {
        double lower = 0.0;
        double upper = std::numeric_limits<double>::infinity();
        move = allowsMove(at, nullptr, lower, &upper) && upper > 2 * UNDER_WAIT_MARGIN;
    }
    return move ? WaitEnd::DECISION : WaitEnd::TIME_LOCK;
}

std::pair<Edge*, double> AbstractLearningStrategy::waitingMove(const ConcreteState& s)
{
    const DecisionKeeper keeper(*this);
    ConcreteState& state = delayedCopy(s, ahead);
    const bool greedy = choosesGreedily();
    double waited = 0.0;
    // Each decision passes an enabling or the invariants' end, and nothing comes after the
    // last: the bound only guards against rounding that would find the same one again.
    for (int decisions = 0; decisions < 64; ++decisions) {
        const double d = nextDecision(state);
        if (!(d > 0.0) || std::isinf(d)) {
            break;
        }
        letTimePass(state, d);
        waited += d;
        candidateMoves(state, aheadMoves);
        if (aheadMoves.moves.empty()) {
            break;
        }
        if (!greedy) {
            for (const CandidateMove& c : aheadMoves.moves) {
                if (c.edge != nullptr) {
                    return {c.edge, waited};
                }
            }
            continue;
        }
        const double sum = predict(aheadMoves, state, aheadMoves.maxDelay);
        const auto [edge, delay] = choose(aheadMoves, aheadMoves.maxDelay, sum);
        if (edge != nullptr) {
            return {edge, waited + delay};
        }
    }
    return {nullptr, 0.0};
}

}  // namespace learning
