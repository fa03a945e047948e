// RandomWalker: the engine of randomized exploration, which searches for one concrete
// trace answering an A[] or E<> query by random walks over concrete states. A walk starts
// from a stored state and repeats steps: the delay the invariants allow, the transitions
// that can fire within it (a lone edge, a binary synchronisation with each enabled partner,
// a broadcast with the receivers enabled in each stretch of its window), one of them and a
// delay picked under the heuristic, time passing, the firing and the invariant check, and
// the step reported to the run controller, whose goal is the query's target. The goal is
// also tested on the walk's first state and along the delay after its last transition,
// when no candidate is left and time may still pass.
//
// The candidate list, the edge buffer its lists point into, the sweep's scratch vectors and
// the snapshot of the state before an attempt are kept from step to step, so that a step
// allocates nothing once they have grown (storing a state in the pool does).
#pragma once

#include "base/option_codes.h"
#include "base/random_generator.h"
#include "model/concrete_state.h"
#include "smc/candidate_transition.h"
#include "smc/goal_in_delay.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class DelayEvalContext;
class Edge;
class Process;
class System;
class WalkRunController;

class RandomWalker
{
public:
    struct InvariantCacheEntry
    {
        // remaining is known.
        bool valid = false;
        // The process's current location is committed.
        bool committed = false;
        // The delay the invariant of the process's location still allows.
        double remaining = 0.0;
    };

    struct StoredState
    {
        ConcreteState state;
        // The step count at which the state was reached.
        int32_t depth = 0;
        // Walks started from it.
        int32_t visits = 0;
    };

    // The pairs (lower weight, upper weight) by weight index: the odds, out of 100, that a
    // delay is the lower or the upper end of its window; the rest draws inside it.
    static constexpr int32_t lowerWeights[11] = {40, 30, 20, 10, 0, 100, 90, 80, 70, 60, 40};
    static constexpr int32_t upperWeights[11] = {60, 70, 80, 90, 100, 0, 10, 20, 30, 40, 40};
    static constexpr size_t poolCapacity = 100;

    // heuristic: the randomized exploration's option `Options::randHeur`. With liveness a
    // walk succeeds when the goal held after every step and no candidate is left; otherwise
    // when the goal holds after a step.
    explicit RandomWalker(std::shared_ptr<System> system, bool liveness = false,
                          RandomHeuristic heuristic = RandomHeuristic::RET);

    const System& system() const { return *system_; }
    // The rate of every clock, indexed by clock number.
    std::vector<double>& clockRates() { return rates_; }
    RandomHeuristic heuristic() const { return heuristic_; }
    base::RandomGenerator& generator() { return random_; }

    // Appends a copy of state to the pool, at depth 0 and not yet visited.
    void storeState(const ConcreteState& state);
    // One walk of at most depthBound steps (counted from the start entry's depth). False
    // only when the search has to stop: the model broke one of its invariants (reach mode).
    // std::out_of_range with an empty pool.
    bool walk(WalkRunController& rc, uint32_t depthBound);
    // The goal's satisfied flag as the last walk left it.
    bool found() const { return found_; }
    // The next row of the weight table, after 10 the first again.
    void nextDelayWeights();
    void stop() { stopped_ = true; }
    bool insane() const { return insane_; }
    int32_t lowerWeight() const { return lowerWeight_; }
    int32_t upperWeight() const { return upperWeight_; }
    const std::vector<StoredState>& pool() const { return pool_; }
    const std::vector<StoredState>& retired() const { return retired_; }
    int32_t distanceThreshold() const { return distanceThreshold_; }
    // The state of the last walk; null before the first.
    ConcreteState* current() { return current_ ? &*current_ : nullptr; }
    // Invariants evaluated so far (delay bounds, firing checks, fallback searches).
    uint64_t invariantEvaluations() const { return invariantEvaluations_; }

    // The steps of a walk, exposed for their tests.

    // The delay the invariants of the current locations allow: the minimum over the slots,
    // from the cache where valid, at most the largest double (an unbounded invariant must
    // not let a drawn delay become infinite); -1 when one is already false (insane model).
    double maxDelay(ConcreteState& state);
    // A delay in [lo, hi] under the current weights.
    double chooseDelay(double lo, double hi);
    // Lets d pass: clocks move at their rates and snap onto an integer within 5e-10; the
    // cached remaining delays shrink by d.
    void delay(ConcreteState& state, double d);
    // The rates the current locations give the clocks, 1 elsewhere.
    void computeRates(ConcreteState& state);
    // One invalid cache entry per process slot, committed as its location.
    void reset(const ConcreteState& state);
    // The step loop from depth `from` to `depthBound`.
    bool runSteps(ConcreteState& state, WalkRunController& rc, uint32_t from, uint32_t depthBound);
    // Moves the candidate's processes, runs its updates and checks every invariant that
    // may have changed; false when one fails (the model is insane).
    bool checkInvariants(ConcreteState& state, const CandidateTransition& candidate);
    // The largest delay in [lo, hi] at which the invariants of the state after a rejected
    // attempt held, found by bisection; the state's clocks are at hi and come back to 0.
    // -1 when there is none.
    double delayInInterval(ConcreteState& state, double lo, double hi);
    void countEdges(const CandidateTransition& candidate);
    // Locations, ordinary clocks and variables of the current state differing from the stored one.
    int32_t stateDistance(const ConcreteState& stored, const ConcreteState& state) const;
    // At least the distance threshold away from every pooled and retired state.
    bool isNovel(const ConcreteState& state) const;
    void reportInsanity(const ConcreteState& state, const CandidateTransition* transition, size_t slot);
    std::vector<InvariantCacheEntry>& invariantCache() { return cache_; }

    // Every transition that can fire from state after a delay of at most bound: per process
    // slot, per outgoing edge of its location that does not only receive and whose guard
    // can hold, that edge's candidates. With committed, only candidates with an edge leaving
    // a committed location remain (in their order). The list lives until the next call;
    // an evaluation error leaves it empty and propagates.
    std::vector<CandidateTransition>& enumerateCandidates(ConcreteState& state, double bound, bool committed);

    // Appends the candidates of initiating edge e on a binary channel: one per enabled
    // receiving edge of another process, over the intersection of the two windows. ctx
    // holds e's window.
    void syncCandidates(Edge& e, DelayEvalContext& ctx, double bound);
    // Appends the candidates of e on a broadcast channel (or without synchronisation): one
    // per stretch of e's window with a constant set of enabled receivers.
    void broadcastCandidates(Edge& e, DelayEvalContext& ctx, double bound);
    // Appends the candidates of one broadcast from its events sorted by time, openings
    // before closings, the initiator's first. A candidate holds at most one edge of each
    // process: a stretch in which a process has several enabled receiving edges gives one
    // candidate per choice among them.
    void sweepEvents(const std::vector<EnablingEvent>& events);

private:
    // The union of the candidates' windows, a delay drawn uniformly over it and a
    // candidate enabled at that delay. RuntimeException when none is.
    void semanticChoice(const std::vector<CandidateTransition>& candidates, size_t& g, double& d);
    // RLC: sorts the candidates by the visit count of their first edge; the last index
    // of the least count.
    size_t leastCovered(std::vector<CandidateTransition>& candidates) const;
    // Picks g and d (the delay already passed), fires g and checks. False when no
    // candidate is left.
    bool choose(ConcreteState& state, std::vector<CandidateTransition>& candidates, size_t& g, double& d);
    // No candidate is left: when the goal starts to hold within the delay bound, the walk
    // waits until just past that moment and ends there, found.
    void waitForGoal(ConcreteState& state, WalkRunController& rc, double bound);
    // Whether every current invariant holds on state.
    bool invariantsHold(ConcreteState& state);
    // Sets the clocks of the state after a rejected attempt to position p, from the values
    // they had at position hi (attemptClocks_).
    void moveTo(ConcreteState& state, double p, double hi);
    // Tokenized: stores the state when it is novel and the pool has room, at most once
    // every hundred steps.
    void maybeStore(const ConcreteState& state, const std::vector<CandidateTransition>& candidates, uint32_t depth);

    // Calls qualified(f, lower, upper) for every receiving edge f of a process other than
    // e's on partner value w whose window meets [lo, hi]; reuses ctx.
    template <typename F>
    void forEachPartner(const Edge& e, int32_t w, DelayEvalContext& ctx, double lo, double hi, F&& qualified);
    const Process& processOfSlot(size_t slot) const;
    // Appends the candidates of the current stretch of a broadcast over [lower, upper]:
    // the active edges, or one candidate per choice when a slot has several of them.
    void emit(double lower, double upper);
    void emitChoices(double lower, double upper);
    // Appends one candidate: every active edge, or (allActive false) the lone edges and the
    // chosen edge of every shared slot.
    void addCandidate(double lower, double upper, bool allActive);

    std::shared_ptr<System> system_;
    std::vector<double> rates_;
    // The rates of the step before, to tell when a step changed a clock's rate.
    std::vector<double> previousRates_;
    bool liveness_;
    RandomHeuristic heuristic_ = RandomHeuristic::RET;
    base::RandomGenerator random_;
    bool hasRates_;
    int32_t weightIndex_ = 0;
    int32_t lowerWeight_ = 40;
    int32_t upperWeight_ = 60;
    std::optional<ConcreteState> current_;
    bool found_ = false;
    bool insane_ = false;
    bool stopped_ = false;
    std::vector<StoredState> pool_;
    std::vector<StoredState> retired_;
    uint32_t stepsSinceStore_ = 0;
    int32_t storePeriod_ = 100;
    int32_t distanceThreshold_ = 0;
    double thresholdFraction_ = 0.1;
    std::vector<InvariantCacheEntry> cache_;
    uint64_t invariantEvaluations_ = 0;
    // Where the goal starts to hold inside the final delay.
    DelayGoalSearch goalSearch_;

    // The state and the cache before an attempt, restored when the attempt is rejected;
    // the clock values after a rejected attempt, for the fallback search.
    std::optional<ConcreteState> snapshot_;
    std::vector<InvariantCacheEntry> cacheSnapshot_;
    std::vector<double> attemptClocks_;
    // SEM scratch: the union of the windows, the candidates enabled at the drawn delay.
    std::vector<std::pair<double, double>> union_;
    std::vector<size_t> enabledAt_;

    std::vector<CandidateTransition> candidates_;
    // The candidates' null-terminated edge lists, one after the other; a candidate's list
    // starts at its entry of starts_ until the enumeration ends.
    std::vector<Edge*> edgeBuffer_;
    std::vector<size_t> starts_;

    // Sweep scratch: the events of one broadcast, the edges enabled in the current
    // stretch, and per process slot the number of its edges among them.
    std::vector<EnablingEvent> events_;
    std::vector<Edge*> active_;
    std::vector<uint32_t> slotEdges_;
    // Slots with more than one active edge.
    uint32_t sharedSlots_ = 0;
    // For a stretch with shared slots: per slot the chosen edge (an index among its active
    // edges) and the running count while a candidate is assembled; the shared slots in
    // the order their first edge became active.
    std::vector<uint32_t> slotChoice_;
    std::vector<uint32_t> slotSeen_;
    std::vector<uint32_t> choiceSlots_;
};
