// AbstractLearningStrategy: what every learned strategy shares. A state becomes a discrete
// key (the values of the state variables) and a point (the values of the point
// variables), both evaluated into buffers the strategy owns and sizes once, when the
// variables are set; judging a state then allocates no array. The base also answers which
// moves a concrete or symbolic state allows, lists the candidate moves of a symbolic state,
// and follows the optional under-strategy that a learning query runs under.
#pragma once

#include "base/random_generator.h"
#include "learning/candidate_move.h"
#include "learning/instant_states.h"
#include "learning/smc_strategy.h"
#include "learning/state_key.h"
#include "learning/strategy_file.h"
#include "model/concrete_state.h"
#include "model/discrete_state.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class ConcreteState;
class Edge;
class Expression;
class SymbolicState;
class System;
class TraceGenerator;
struct Options;

namespace learning {

class FilterBase;
class Regressor;

// A learning sample: the move action (0: waiting) took the run from the from state to the
// to state, where the actions (ascending identities) were available, and accrued value;
// delta is the trainer's indifference; ignored and word are not read by the regressors of
// this tree. The keys and actions are the caller's: a sample lives for one call.
struct LearningSample
{
    static inline const StateKey noKey{};
    static inline const std::vector<uint64_t> noActions{};

    const StateKey& from;
    const StateKey& to = noKey;
    const StateKey& fromPoint = noKey;
    const StateKey& toPoint = noKey;
    const std::vector<uint64_t>& actions = noActions;
    double ignored = 0.0;
    double value = 0.0;
    double delta = 0.0;
    uint64_t action = 0;
    uint64_t word = 0;
};

using ExpressionList = std::vector<std::shared_ptr<Expression>>;
using NameList = std::vector<std::string>;

class AbstractLearningStrategy : public SMCStrategy
{
public:
    ExpressionList stateVariables;
    ExpressionList pointVariables;
    NameList stateVariableNames;
    NameList pointVariableNames;
    bool deterministic = false;
    uint64_t explorationThreshold = 0;
    uint64_t predictionCount = 0;
    // One entry per point variable; null when there are none.
    std::shared_ptr<double[]> pointBuffer;
    // One entry per state variable.
    std::shared_ptr<double[]> keyBuffer;
    // The move of the last choice among two or more candidates; all zero otherwise.
    CandidateMove lastChoice;
    bool waited = false;
    bool minimize;
    base::RandomGenerator random;
    // The under-strategy reported a goal during the current run.
    bool underGoalReached = false;
    // Empty when the learning query runs under none.
    std::shared_ptr<pipeline::StrategyInterface> underStrategy;
    // Borrowed.
    System* system;

    AbstractLearningStrategy(System* system, std::shared_ptr<pipeline::StrategyInterface> underStrategy, bool minimize);
    ~AbstractLearningStrategy() override;
    AbstractLearningStrategy& operator=(const AbstractLearningStrategy&) = delete;

    // Strategy interface, as far as every learned strategy answers it alike.
    void delay(SymbolicState& state) override;
    // Refused with RuntimeException: a learned strategy cannot be an under-strategy.
    bool delayInterval(const ConcreteState& state, const Edge* edge, double& lower, double& upper) override;
    // The candidate moves of the state, weighed by predict, one of them picked by choose.
    // When the pick is to wait, the move is the one the strategy makes where it next has a
    // decision to take (waitingMove). Where the run is back, at one instant, in a state the
    // strategy took an edge from at once (its moves loop without time), the pick is to wait
    // when waiting is listed, recorded in lastChoice and waited as a choice. The bound is not
    // used.
    std::pair<Edge*, double> nextMove(const ConcreteState& state, double bound) override;
    // Controllable transitions are allowed up to the delay of their first edge when it is
    // among the state's best candidates, uncontrollable ones always; the answer holds for
    // the whole run (span: the largest finite double).
    pipeline::ActionWindow actionInterval(const ConcreteState& state, const Transition& transition) override;
    double nextDelay(const ConcreteState& state) override;
    void reset() override;
    bool isGoal(const ConcreteState& state) override;
    // No state variable, then no point variable, reads a clock.
    bool isZoneStable() const override;
    // The strategy file (strategy_file.h), the regressors by writeRegressors. The stream's
    // state is left for the caller to check.
    void write(std::ostream& os) override;

    // Exchanges deterministic, minimize and system (with what judges the system's moves).
    virtual void swap(AbstractLearningStrategy& other);
    virtual void setPointVariables(const ExpressionList& expressions, const NameList& names);
    // An empty list gets the constant 1, so every state has the key (1); the names stay
    // as given.
    virtual void setStateVariables(const ExpressionList& expressions, const NameList& names);
    virtual void setDeterministic(bool value);
    // Back to the just-made state.
    virtual void forget() = 0;
    virtual std::unique_ptr<AbstractLearningStrategy> copy() const = 0;
    virtual void addSample(const LearningSample& sample, const Options* options) = 0;
    virtual void addOnlineSample(const LearningSample& sample, const Options* options) = 0;
    virtual void updateDistribution() = 0;
    virtual void updateDistribution(const StateKey& key, FilterBase& filter) = 0;
    // The regressor of the key (inserted when new); null for strategies without one.
    virtual Regressor* operator[](const StateKey& key) = 0;
    virtual CandidateMove* getLastChoice();
    virtual bool* getWaited();
    virtual bool isQLearning() const;
    // Whether addSample wants the moves available at the state a step led to (Q-learning's
    // best successor value, M-learning's successor value over those moves).
    virtual bool learnsAvailableMoves() const { return isQLearning(); }
    // Weighs the candidates; the sum of the weights written, NaN when none.
    virtual double predict(CandidateMoves& candidates, const ConcreteState& state, double maxDelay) = 0;
    // The entries of the strategy file's "regressors" object, actions written as their
    // numbers; Bug for an action without one.
    virtual void writeRegressors(std::ostream& os, const ActionNumbers& actions) = 0;
    virtual std::pair<Edge*, double> choose(const CandidateMoves& candidates, double maxDelay, double weightSum) = 0;
    // The prediction count that choose compares with explorationThreshold.
    virtual uint64_t predictionsMade() const { return predictionCount; }
    // Whether choose always takes a best candidate (a strategy that explores does not).
    virtual bool choosesGreedily() const { return deterministic; }

    // The candidate moves of s into out (cleared first; its storage is reused): the enabled
    // controllable edges that may be taken now, then waiting wherever time can pass and a
    // wait leads to a decision: the opponent may move, no edge can be taken now, or where it
    // ends the strategy has a move (waitEnd). A wait that nothing ends is not listed beside
    // edges, only noted (endlessWait).
    void candidateMoves(const ConcreteState& s, CandidateMoves& out);

    // The moves of highest weight among the candidates into kept (cleared first), in
    // candidate order, preferring more visits and, at equal visits, an edge to waiting; a
    // kept wait move's delay becomes 0 when x is 0. Returns the best weight (-infinity
    // when nothing was kept: NaN weights never are).
    static double bestCandidates(const std::vector<CandidateMove>& candidates, double x,
                                 std::vector<CandidateMove>& kept);
    // The one candidate, or one of the best drawn among them.
    CandidateMove greedyCandidate(const std::vector<CandidateMove>& candidates, double x);
    // A candidate drawn with probability proportional to its positive weight (S the sum),
    // uniformly when S <= 0 or not finite; all zero when there is none. A wait move picked
    // uniformly or alone waits at most x.
    CandidateMove randomCandidate(const std::vector<CandidateMove>& candidates, double S, double x);

    // Whether the move (edge, or null for waiting) is allowed in s. The caller presets lower
    // to 0 and, when it passes upper, upper to +infinity; upper then gets the largest delay
    // the move allows. Waiting under invariants is allowed while they leave a positive delay;
    // a wait lasts until the strategy's next decision (nextDecision), which the invariants
    // bound, so waiting sets no upper bound of its own.
    bool allowsMove(const ConcreteState& s, const Edge* move, double& lower, double* upper);
    // The delay after which a strategy that waits in s (not committed, not urgent) next has a
    // decision to take if nothing else moves: the earliest positive delay at which a
    // controllable edge of a current location becomes enabled (or receivers join one of its
    // outputs), or at which the invariants leave no more delay, or at which the
    // under-strategy's moves change (underDecision); +infinity when none comes.
    double nextDecision(const ConcreteState& s);
    // Under an under-strategy, the delay after which its moves change if nothing else moves:
    // where one of its edges opens, or just before its wait window ends
    // (UNDER_WAIT_MARGIN); 0 when it allows no wait now.
    double underDecision(const ConcreteState& s);
    // Under an under-strategy, the earliest positive delay at which it opens one of the
    // controllable edges of s, whatever their guards say now; +infinity when none opens.
    double underOpening(const ConcreteState& s);
    // Whether an under-strategy's edge opening after the delay opens ends a wait whose window
    // ends after upper: the windows touch, within what a strategy closes a strict bound by.
    static bool opensAtWaitEnd(double opens, double upper) { return opens <= upper + UNDER_TOUCH; }
    // How far inside the under-strategy's wait window a wait ends, and how near the window's
    // end an edge may open for the wait to end there instead.
    static constexpr double UNDER_WAIT_MARGIN = 1e-6;
    static constexpr double UNDER_TOUCH = 1e-5;
    // The delay the invariants of s leave (+infinity without invariants); computes rates.
    double waitingEnd(const ConcreteState& s);
    // The earliest positive delay, at most end, at which a controllable edge of a current
    // location of s becomes enabled, or an output of one is joined by receivers it did not
    // have just before (rates as waitingEnd left them); +infinity when none.
    double firstOpening(const ConcreteState& s, double end);
    // Where a wait in s leads, nothing else moving.
    enum class WaitEnd {
        // No time passes in s (an urgent or committed location, the invariants' end), or
        // where the wait ends the strategy has no move: a time-lock.
        TIME_LOCK,
        // The wait ends (nextDecision) where one of the strategy's edges opens, or where it
        // may take one, or where the under-strategy lets time pass on inside the invariants.
        DECISION,
        // Time passes without end and nothing opens.
        ENDLESS,
    };
    // The opponent's edges are not asked.
    WaitEnd waitEnd(const ConcreteState& s);
    // The move of a strategy that waits in s: at each of its next decisions in turn (s
    // delayed, nothing else moving), what it would then do, until it takes an edge: that
    // edge with the whole delay. A strategy that explores is asked again at its first
    // decision where an edge is listed, so the move there is a listed edge. (null, 0) when
    // no decision comes or none leads to an edge: the race decides alone. Leaves lastChoice,
    // waited and underGoalReached as they were.
    std::pair<Edge*, double> waitingMove(const ConcreteState& s);
    // Whether the move is allowed in the symbolic state; z is left as it was.
    bool allowsSymbolicMove(SymbolicState& z, const Edge* move);
    // The candidate moves of z into out (cleared first; its storage is reused): the enabled
    // controllable edges, and waiting wherever time may pass.
    void symbolicCandidateMoves(SymbolicState& z, CandidateMoves& out);
    // Whether the process of edge can come back from the edge's target to its source,
    // through any of its edges: a run that took the edge at once may stand where it stood
    // again at the same instant. Kept per edge once asked.
    bool mayComeBack(const Edge& edge);
    // Whether an edge of weight top among the weighed candidates may come back.
    bool mayLoopAt(const CandidateMoves& candidates, double top);
    // Whether runs following the weighed candidates may wait where their moves loop without
    // time (nextMove): waiting is listed, and an edge of weight top may come back.
    bool waitsAfterLoop(const CandidateMoves& candidates, double top);
    // Whether runs following the weighed candidates may take the listed edge taken, whatever
    // its weight, where their moves loop without time (nextMove takes the moves it has not
    // taken there yet): an edge of weight top may come back.
    bool movesOnAfterLoop(const CandidateMoves& candidates, double top, Edge* taken);
    // The values of the expressions on z into target, in order, read as concreteValue reads
    // them (variable_value.h); a clock variable reads its clock, which a symbolic state
    // refuses with Bug.
    static void evaluateVariables(SymbolicState& z, const ExpressionList& expressions, double* target);
    // The values of the expressions on s into target, in order (concreteValue).
    static void evaluateVariables(const ConcreteState& s, const ExpressionList& expressions, double* target);

protected:
    // choose, shared by the strategies that weigh their candidates with predict: greedy
    // when sum is NaN and greedyWhenNaN, when deterministic, or while count is below the
    // exploration threshold, else at random by weight. Clears lastChoice; with two or more
    // candidates records the pick in it, and sets waited when the pick is the wait move.
    std::pair<Edge*, double> chooseMove(const CandidateMoves& candidates, double maxDelay, double sum, uint64_t count,
                                        bool greedyWhenNaN);

    // The candidate list of the state being judged, and the best candidates among it;
    // reused so that judging a state allocates nothing once they have grown.
    CandidateMoves moves;
    std::vector<CandidateMove> best;
    // The candidates a run back at one instant has not taken yet; reused.
    std::vector<CandidateMove> untried;
    // The states nextMove took an edge from at once since it last let time pass, in this run.
    InstantStates metNow;

    // A fresh random source; deterministic, waited, explorationThreshold, predictionCount
    // and lastChoice start cleared; variables, names and new buffers are copied over.
    AbstractLearningStrategy(const AbstractLearningStrategy& other);

    // Calls f (location, edge) for each outgoing edge of each current location, processes
    // in the system's order (static, then dynamic), edges in their process's order.
    template <class F>
    void forEachCurrentEdge(const DiscreteState& s, F&& f) const;

private:
    // The clock rates of the current locations, reused by the allowance checks.
    std::vector<double> rates;
    // The state a waiting strategy looks ahead in, and its candidates there; reused.
    std::unique_ptr<ConcreteState> ahead;
    CandidateMoves aheadMoves;
    // The state where a wait ends, as waitEnd looks at it; reused.
    std::unique_ptr<ConcreteState> waitEndState;
    // Judges the edges the strategy lists as a run's edge choice does; made on first use.
    std::unique_ptr<TraceGenerator> judge;
    // The judge, made when first asked.
    TraceGenerator& edgeJudge();
    // mayComeBack's answers by edge.
    std::unordered_map<const Edge*, bool> comesBack;

    // Whether a run may take edge, whose guard then holds, after delay in s: the edge
    // choice's judgement (an edge that fires into a broken invariant is refused).
    bool admits(const ConcreteState& s, Edge& edge, double delay);
    // The earliest delay in [from, to] at which a run may take edge, whose guard holds over
    // that window, from s: where the edge choice first admits it (an edge into a target
    // whose invariant bounds a clock from below opens where that bound holds); +infinity
    // when never.
    double opening(const ConcreteState& s, Edge& edge, double from, double to);
    // The earliest positive delay in [from, to] from which a run takes edge, an output whose
    // guard holds over that window, with receivers it did not take it with just before: where
    // a receiver's guard, and then the invariant the transition enters, starts to hold (the
    // judge's firstJoined); +infinity when none.
    double joining(const ConcreteState& s, Edge& edge, double from, double to);

    // Whether no time may pass in s: an urgent or committed location, or an urgent
    // synchronisation enabled (the opponent's too, and one whose target refuses it), as the
    // symbolic checker counts urgency. Waiting there is no move: a run whose strategy waits
    // locks unless another process acts at once.
    static bool stopsTime(const ConcreteState& s);
    bool allowsWaiting(const ConcreteState& s);
    // s copied into buffer, whose storage is reused where it fits.
    static ConcreteState& delayedCopy(const ConcreteState& s, std::unique_ptr<ConcreteState>& buffer);
    // Lets d pass in state at the rates computed last, as runs let it pass.
    void letTimePass(ConcreteState& state, double d) const;
    // The delay the invariants of the current locations leave in s under the current clock
    // rates (into rates); 0 when one fails now, +infinity when none bounds it.
    double invariantBound(const ConcreteState& s);
    void computeRates(const ConcreteState& s);
};

// The Bug of a strategy of another kind than expected ("Invalid strategy type").
[[noreturn]] void throwInvalidStrategyType();

// The strategy as one of kind S; Bug "Invalid strategy type" when it is null or of another
// kind.
template <class S>
S& strategyOfKind(AbstractLearningStrategy* strategy)
{
    auto* same = dynamic_cast<S*>(strategy);
    if (same == nullptr) {
        throwInvalidStrategyType();
    }
    return *same;
}

template <class F>
void AbstractLearningStrategy::forEachCurrentEdge(const DiscreteState& s, F&& f) const
{
    const size_t statics = system->layout().processes.size();
    const size_t slots = statics + system->dynamicParts().processes.size();
    for (size_t n = 0; n < slots && n < s.locations.size(); ++n) {
        const Location* location = s.getLocation(static_cast<uint32_t>(n));
        if (location == nullptr) {
            continue;
        }
        const Process& process =
            n < statics ? *system->layout().processes[n] : *system->dynamicParts().processes[n - statics];
        for (const std::shared_ptr<Edge>& edge : process.outgoing[static_cast<size_t>(location->number)]) {
            f(*location, *edge);
        }
    }
}

}  // namespace learning
