// TraceGenerator: steps a ConcreteState under the stochastic semantics. Every process
// draws the delay of its next own event (event_sampling.cpp: uniform up to a bounded
// invariant, exponential by the location's rate, pinned by urgent channels); time passes
// with the clock rates of the current locations, exactly for constant rates and in
// adaptive Runge-Kutta-Fehlberg steps for rates that read the state (integration.cpp). The
// earliest process wins the race and fires one of its enabled edges with the receivers of
// its output (step.cpp, edge_choice.cpp); committed locations pre-empt the race and an
// attached strategy may impose its own move.
//
// Every random number is drawn from the generator's own rng in a fixed order, so a seed
// counter fixed before the generator is made reproduces its runs. Positions 0 and 1 of the
// clock values are the reference clock and the global time.
//
// A generator is idle, or running one run (base/engine_life.h): the stochastic semantics
// stepping a state from a start, as simulate and the learning runs do. The steps of a run
// belong to a run; the enumeration of transitions and the client's checked step work on a
// state the client gives, with the scratch a run keeps, and so belong to none. Tests reach
// the fields through concrete/tests/trace_generator_access.h.
#pragma once

#include "base/engine_life.h"
#include "base/options.h"
#include "base/random_generator.h"
#include "concrete/event_sampler.h"
#include "concrete/integrator.h"
#include "concrete/move_chooser.h"
#include "concrete/process_event.h"
#include "concrete/snap_keeper.h"
#include "concrete/timed_transition.h"
#include "model/expression_analyser.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

class ChannelLibrary;
class ConcreteEvalContext;
class ConcreteState;
class DelayEvalContext;
class Edge;
class EvaluationContext;
class ExtrapolationInfo;
class Location;
class System;
class Transition;

namespace pipeline {
class StrategyInterface;
}

namespace concrete_internal {
struct EdgeFacts;
struct LocationFacts;
}  // namespace concrete_internal

namespace concrete_testing {
struct TraceGeneratorAccess;
}

class TraceGenerator;

class TraceGenerator
{
private:
    // What a run keeps between its steps; the member functions below read and set it.
    // The generator's own random source, seeded from the global seed counter.
    base::RandomGenerator rng;
    // Not owned. Firing runs the system's updates, which use its scratch buffers and may spawn
    // processes into it.
    System* system;
    // Set by the clients; empty when no strategy is attached.
    std::shared_ptr<pipeline::StrategyInterface> strategy;
    // A run's working state; null until a client starts a run.
    std::unique_ptr<ConcreteState> runState;
    // One entry per process slot, static processes first.
    std::vector<ProcessEvent> events;
    // One rate per clock value; 1 for a clock no current location gives a rate.
    std::vector<double> rates;
    // Variable indices of the clocks whose rate, in some current location, reads the state.
    ExpressionAnalyser::indexrange_t continuousVariables;
    // The step sizes and stages of the integration of rates that read the state.
    Integrator integrator;
    // The draw of the event times.
    EventSampler sampler;
    friend class EventSampler;
    // The race and the edge choice: which slot acts in a step and which edges it takes.
    MoveChooser chooser;
    friend class MoveChooser;
    // The clock values a delay's snapping must not change.
    SnapKeeper snaps;
    friend class SnapKeeper;
    // Read-only: discretization, truncationError and truncationTimeError.
    const Options* smcOptions;
    // The largest delay the current step may take before some process must act.
    double maxDelay = 0.0;
    StrategyMove move;
    // The attached strategy, its objective met, proposes no move where no time may pass, and
    // nothing else acts: for this transition its controllable edges are the processes' own,
    // drawn as a run without a strategy draws them, rather than a time-lock the model does not
    // have (after a reachability goal the strategy knows no state). The next step ends it.
    bool strategySetAside = false;
    // Some location of some process has rate definitions.
    bool hasRates = false;
    double zenoTime = 0.0;
    uint64_t zenoCount = 0;
    bool stopped = false;
    // The current step runs in integration mode.
    bool integrating = false;

public:
    // options must outlive the generator.
    TraceGenerator(System& system, const Options* options);
    TraceGenerator(const TraceGenerator&) = delete;
    TraceGenerator& operator=(const TraceGenerator&) = delete;
    virtual ~TraceGenerator();

    // --- the run and its driver ---------------------------------------------------------
    // Belong to a run: nextEvent, pickProcess, chooseEdge, matchReceivers, fireTransition,
    // startFrom; the run loops that drive them (smc/bounded_runs.h, learning/) begin their
    // own. Belong to none: enumerateTransitions, enabledEdges, delayAndFire and
    // attachStrategy.

    // Starts a run; the generator must be idle. The run lasts as long as the returned handle.
    [[nodiscard]] base::EngineLife::Run beginRun() { return life.begin(); }
    bool running() const { return life.running(); }
    // Forgets the previous run (event times, the race, the Zeno count, the stop flag, the
    // integration step), resets the strategy, and makes the run's state a copy of initial,
    // sized to the system, without spawned processes; the model's start functions are the
    // caller's. Returns the run's state.
    ConcreteState& startFrom(const ConcreteState& initial);
    // The state of the latest run, where it ended or failed; null before the first one.
    const ConcreteState* latestRunState() const { return runState.get(); }
    // The strategy the runs follow (empty: none); not while a run goes on. Settles which
    // channels the environment receives on and which locations' times read those receivers.
    void attachStrategy(std::shared_ptr<pipeline::StrategyInterface> attached);
    // The differences of clocks compared (a query's formula the runs judge) join those of the
    // model's guards and invariants, whose snapping onto or off a whole number the delays undo.
    void watchDifferences(const ExtrapolationInfo& compared);
    // Ends the run going on after its current step; may come any time. Each run starts
    // unstopped.
    void stop() { stopped = true; }
    bool stopRequested() const { return stopped; }

    // What a run loop outside the generator reads and sets between the steps.
    // The system stepped, whose start and end functions the loop runs around a run.
    System& steppedSystem() const { return *system; }
    // The strategy attached (null: none), whose wait the loop lets pass before its move.
    pipeline::StrategyInterface* attachedStrategy() const { return strategy.get(); }
    // The largest delay the current step may take before some process must act, and its
    // count down by a delay t the loop let pass.
    double delayLimit() const { return maxDelay; }
    void countDownDelayLimit(double t)
    {
        if (maxDelay <= std::numeric_limits<double>::max()) {
            maxDelay -= t;
        }
    }
    // One rate per clock value, as the current step has them.
    const std::vector<double>& currentRates() const { return rates; }
    // The current rates := those of state, as a run starts with them.
    void computeCurrentRates(const ConcreteState& state) { computeRates(state, rates); }
    // The strategy's move the race arbitrates; the loop sets it from strategyMove.
    const StrategyMove& pendingMove() const { return move; }
    void setPendingMove(const StrategyMove& next) { move = next; }
    // The slot the race chose (-1: none), whether the strategy's move won it, and the
    // event time of a slot (every slot has one after nextEvent).
    int64_t actingProcess() const { return chooser.chosenSlot(); }
    bool strategyWon() const { return chooser.strategyWon(); }
    double eventTime(size_t slot) const { return events[slot].time; }
    // Zeno detection: a step that let t pass is counted; the count starts again once more
    // than the discretization step has passed since it last did.
    void countZenoStep(double t)
    {
        zenoTime += t;
        if (zenoTime > smcOptions->discretization) {
            zenoTime = 0.0;
            zenoCount = 0;
        } else {
            ++zenoCount;
        }
    }
    uint64_t zenoSteps() const { return zenoCount; }
    double zenoDelay() const { return zenoTime; }

    // --- event times (event_sampling.cpp) ---------------------------------------------------
    // The delays [lo, hi] from now at which edge's guard holds, (1, 0) when never; bound is
    // the invariant bound of the edge's process. Sets ready (and sometimes time) of the
    // process's event, and integrating for a guard that needs integration.
    std::pair<double, double> enablingWindow(const Edge& edge, DelayEvalContext& ctx, double bound);
    // The edge's clock guard is a conjunction of simple bounds on clocks that run at constant
    // rates: the delay context gives its window exactly.
    bool hasSimpleGuard(const Edge& edge) const;
    // Draws the event time of slot (which must have a location) and lowers maxDelay by its
    // invariant bound. True when the process has an urgent event due now, else now.
    bool sampleEventTime(ConcreteState& state, size_t slot, bool now);

    // --- clock rates and integration (integration.cpp) --------------------------------------
    // One rate per clock value (Integrator::computeRates).
    void computeRates(const ConcreteState& state, std::vector<double>& out) const;
    // rates and the integrator's stage 0 := the rates of state.
    void prepareStages(const ConcreteState& state);
    // One integration step of at most x; returns the delay taken.
    double integrateStep(ConcreteState& state, double x);
    // Integrates until the global time has grown by x.
    void integrate(ConcreteState& state, double x);
    // Lets x time units pass: integration when the state has continuous dynamics, else one
    // Euler step.
    void advance(ConcreteState& state, double x);
    // std::logic_error naming the first clock from position 1 that is infinite or NaN.
    void checkIntegration(const ConcreteState& state) const;

    // --- one step (trace_generator.cpp, step.cpp) -------------------------------------------
    // A step, as the run loops drive it: computeRates once per run; strategyMove into move
    // when a strategy is attached; nextEvent; delay by the (capped) delay when it is not 0;
    // unless the step is delay-only, chooseEdge, matchReceivers and fireTransition.

    // Prepares a step and runs the race. (true, d): only time passes, by d; (false, d): the
    // process actingProcess() fires after d.
    std::pair<bool, double> nextEvent(ConcreteState& state);
    // The race over the event times (committed processes first, the strategy's move
    // arbitrated against it): the acting slot, -1 when no process acts in this step.
    // TimeLockError when none acts and no time may pass.
    int64_t pickProcess(const ConcreteState& state, bool now);
    // Lets d pass with the current rates, counting event times and the strategy's delay down;
    // in integration mode every current invariant must still hold (ViolatedInvariantError).
    // After the integrator chose a step, a delay shorter than it is integrated with a trial
    // of its own length.
    void delay(ConcreteState& state, double d);
    // Fires the null-terminated edges of one step (null entries end the list), applying their
    // updates through ctx, a context over state; invalidates the event times the updates may
    // have changed, and those of every process that reads clocks when a clock's rate changed
    // (a time drawn under the old rate no longer holds), and checks the invariants
    // (ViolatedInvariantError). Leaves in rates those of the reached state.
    void fireTransition(ConcreteState& state, EvaluationContext& ctx, const std::vector<Edge*>& edges);
    // The successor command's step: d passes (advance) and the invariants must still hold
    // (ViolatedInvariantError), then fireChecked. Without integration the move must be one
    // of the exact offers of enumerateTransitions from the state (not closed, no strategy
    // asked): time alone up to maxDelay, a transition inside one of its ranges; "Invalid
    // edge received" otherwise.
    void delayAndFire(ConcreteState& state, const Transition& t, double d);
    // Fires a transition a client sent after checkTransition, and when offers is given, only
    // one of them at delay d (the offers' exact judgement replaces the broadcast receivers'
    // check); the invariants must hold after it ("Invariant not satisfied"). Leaves events
    // alone.
    void fireChecked(ConcreteState& state, const Transition& t, const ConcreteSuccessors* offers = nullptr,
                     double d = 0);
    // Every edge must leave its process's current location with its guards holding in state,
    // and the edges must make one synchronisation (checkSynchronisation, its broadcast
    // receivers checked when receivers is set); std::logic_error or CannotEvaluateExpression
    // otherwise. The state is only read.
    void checkTransition(ConcreteState& state, const Transition& t, bool receivers = true);
    // The edges of t make one move of the model: one edge per process; an internal edge
    // alone; an output with exactly one receiver on a binary channel, or (when receivers is
    // set) with every process that can receive on a broadcast channel (guards evaluated on
    // state); receivers only with an output on their channel. std::logic_error "Invalid edge
    // received" otherwise.
    void checkSynchronisation(ConcreteState& state, const Transition& t, bool receivers = true) const;
    // ViolatedInvariantError at the invariant of the first current location (any slot) that
    // does not hold in state.
    void checkCurrentInvariants(ConcreteState& state) const;
    // The largest delay the invariants of the live processes allow (0 in a committed or
    // urgent location; a strict bound kept STRICT_MARGIN off, or 0 when it is closer); in
    // integration mode only +infinity or 0. ViolatedInvariantError for an invariant false now.
    double invariantBound(const ConcreteState& state);
    // hasContinuousDynamics, or some current location has an edge with a general clock guard.
    bool needsIntegration(const ConcreteState& state);
    // Recomputes continuousVariables from the current locations; true when it is not empty
    // or some current invariant is not simple.
    bool hasContinuousDynamics(const ConcreteState& state);
    // Some edge out of location has a clock guard that is not simple or reads a clock of
    // continuousVariables; false for null.
    bool hasGeneralGuard(const Location* location) const;

    // --- edge choice, synchronisation, strategy moves (edge_choice.cpp) ---------------------
    // The edge actingProcess() takes: one group of its enabled edges uniformly (a branch point
    // is one group), then a branch by the weights; the strategy's edge when strategyWon(),
    // or when no edge is enabled and the strategy's move is due now. An edge whose firing
    // (with its receivers) leaves an invariant broken is not enabled, as the enumeration
    // refuses it. Null when only such edges were refused and time may still pass: the
    // process's event is drawn again, and the caller steps on without a move. Else throws
    // TimeLockError or NonPositiveSumOfWeights when nothing can be taken.
    Edge* chooseEdge(const ConcreteState& state);
    // The transition edge makes now with its receivers (matchReceivers) reaches a state in
    // which every invariant holds, fired now on a copy of the state and read as the
    // enumeration's windows read it at delay 0.
    bool entersInvariants(const ConcreteState& state, Edge* edge);
    // Whether a run may take edge, whose guard then holds, after delay in state (nothing else
    // moving): the question the edge choice asks of a drawn move (entersInvariants, for an
    // edge that mayBreakInvariants), asked by a strategy of the moves it lists. The
    // generator must be idle.
    bool admitsAfter(const ConcreteState& state, Edge* edge, double delay);
    // The earliest delay in [from, to] at which a run may take edge from state, nothing else
    // moving, where its guard holds over that whole window: from itself unless the edge may
    // break an invariant (mayBreakInvariants); else the first delay at which the transition
    // it makes (with the receivers that join its output) enters invariants that hold, as the
    // sampler cuts the edge's window (cutToEntering): a move into a target whose invariant
    // bounds the clock from below opens there. +infinity when none. The generator must be
    // idle.
    double firstAdmitted(const ConcreteState& state, Edge* edge, double from, double to);
    // The earliest positive delay in [from, to] from which a run takes edge, an output whose
    // guard holds over that whole window, nothing else moving, with a set of receivers (one
    // or more, as matchReceivers joins them) that it did not take it with just before: where
    // a receiver's guard starts to hold, or later, where the transition with it first enters
    // invariants that hold (a receiver into y >= 1 joins where y reaches 1). Before it, the
    // output fires with fewer receivers or none. +infinity when none joins later (also for an
    // edge that sends nothing, and where evaluating the receivers or their updates fails:
    // the firing reports that). The generator must be idle.
    double firstJoined(const ConcreteState& state, Edge* edge, double from, double to);
    // Whether edge (one of facts) may leave an invariant false when it fires with its
    // receivers, so that chooseEdge must test it: every edge in a model with lower-bound
    // invariants, else the edges findInvariantRisks found.
    bool mayBreakInvariants(const Edge* edge, std::span<const concrete_internal::EdgeFacts> facts) const;
    // mayBreakInvariants for the edge of f.
    bool risksInvariants(const concrete_internal::EdgeFacts& f) const;
    // f's edge is an output on an urgent channel whose guard holds now and which chooseEdge
    // would refuse for the invariants it fires into (entersInvariants). Such an output still
    // stops time: the sampler lets its process move now by another edge or not at all.
    // known: f is the facts of a static process's location.
    bool urgentOutputRefused(const ConcreteState& state, const concrete_internal::EdgeFacts& f, bool known);
    // The step's null-terminated edge list: edge, then one receiving edge of every other
    // process that can take edge's output (its clock guard judged as sampledOpen judges the
    // sender's), in slot order (NonDeterministicInputs for a process with two). The list
    // lives in the generator until the next call.
    const std::vector<Edge*>& matchReceivers(const ConcreteState& state, Edge* edge);
    // The attached strategy's next move (empty without a strategy or move); a branch edge is
    // drawn again among the controllable branches of its branch point by their weights.
    StrategyMove strategyMove(const ConcreteState& state, double bound);
    // Under a strategy, whether the race leaves the edge, which the state offers with output
    // channel code c (0: none), to the strategy: a controllable edge is the strategy's unless
    // an uncontrollable edge of another process would receive its output now, which makes the
    // synchronisation the environment's (edge_ownership.cpp). False without a strategy.
    bool strategyOwns(const ConcreteState& state, const Edge& edge, int32_t c);
    // A strategy is attached and not set aside (strategySetAside).
    bool playsStrategy() const { return strategy != nullptr && !strategySetAside; }
    // The delays from now (clocks moving with rates) at which an uncontrollable edge of
    // another process would receive the output c of edge, into environmentWindows; false
    // when there are none.
    bool findEnvironmentWindows(ConcreteState& state, const Edge& edge, int32_t c);
    // Under a strategy, whether the location has a controllable edge that may send on a
    // channel some uncontrollable edge receives on (environmentCodes): its event time reads
    // the other processes' receivers.
    bool readsReceivers(const Location& location) const;
    // What the event time of the slot's location read of the other processes' receivers:
    // for each of its controllable outputs on a channel of environmentCodes, the edge, the
    // channel and the windows of findEnvironmentWindows, from the start of the run.
    void receiverSignature(ConcreteState& state, size_t slot, std::vector<double>& out);
    // The receivers the slot's kept event time read now offer other windows (or another
    // channel) than when it was drawn: a receiver came, left or had its guard's clocks reset.
    bool receiversChanged(ConcreteState& state, size_t slot);

    // --- transitions with their delay ranges (enabled_edges.cpp, enumeration.cpp) ---------
    // These read the given state only; they use the generator's rates, integrator, event
    // records and integration flag as scratch, so a generator in the middle of a run
    // must not be asked (asserted). Delays are computed exactly, strict bounds leaving ends open
    // (delay_window_context.h), and the offered ranges closed only at the end.

    // Every transition of state that can be taken within horizon (+infinity allowed where
    // time need not be integrated), with its delay ranges: where the guards of its edges
    // hold, the invariants of the whole state it reaches hold after all its updates, no
    // transition of higher priority can be taken, clipped by the urgent channels and the
    // strategy; the largest delay the state allows and its gantt values. channels is the
    // system's channel table. NonDeterministicInputs for a broadcast that two receiving edges
    // of one process could join; the errors of enabledEdges and invariantBound, and those of
    // running the updates. Not closed: the exact ranges (ends open where a strict bound
    // decides them), neither closed nor restricted to the strategy, maxDelay the end of the
    // exact window, and no gantt values: the moves the model may make.
    ConcreteSuccessors enumerateTransitions(const ChannelLibrary& channels, const ConcreteState& state, double horizon,
                                            bool closed = true);
    // One entry per edge out of a current location of a live process that can be taken
    // within the horizon (in process and edge-list order), with the delays at which its
    // guard holds while the current invariants hold (ends open where a strict bound decides
    // them). One exact pass when time need not be integrated (the horizon is not used then);
    // otherwise slices of one integration step up to the horizon, ending at the first
    // violated invariant. Empty when an invariant is violated at a later slice's start;
    // ViolatedInvariantError when one is violated now. std::logic_error INVALID_HORIZON for
    // an infinite or NaN horizon when time must be integrated and may pass; std::logic_error
    // "Invalid horizon: Too large ..." when it needs more than MAX_SLICES steps or a step no
    // longer shortens it.
    std::vector<EnabledEdge> enabledEdges(const ConcreteState& state, double horizon);
    // Without a strategy nothing; otherwise every entry keeps only the delays the strategy
    // allows it, and entries left without delays are removed (order kept).
    void restrictToStrategy(const ConcreteState& state, std::vector<TimedTransition>& list, double horizon);
    // The delays in [0, horizon] (and within the strategy's last window) at which the strategy
    // allows entry, from its answers at successive time offsets. std::logic_error when the
    // answers do not end: more than MAX_STRATEGY_ANSWERS of them under an infinite horizon, or
    // offsets that no longer grow.
    DelayRanges strategyRanges(const ConcreteState& state, const TimedTransition& entry, double horizon);
    // The delays at which the current invariants hold, exactly: [0, 0] in a committed or
    // urgent location, every delay in integration mode. ViolatedInvariantError for an
    // invariant false now.
    DelayRange invariantWindow(const ConcreteState& state);

    // The most integration slices enabledEdges takes for one horizon (a hybrid state whose
    // invariants never end the slices would otherwise run for as long as the horizon is
    // large).
    static constexpr uint64_t MAX_SLICES = 1000000;
    // The refusal (a std::logic_error's text) of a horizon that would need more than
    // MAX_SLICES integration steps, or steps that no longer bring it closer.
    static std::string horizonTooLargeText();
    // The most answers strategyRanges asks of a strategy under an infinite horizon.
    static constexpr uint64_t MAX_STRATEGY_ANSWERS = 100000;

private:
    // Tests reach the fields through this one accessor (concrete/tests/trace_generator_access.h).
    friend struct concrete_testing::TraceGeneratorAccess;
    // Idle, or running from beginRun until its handle goes.
    base::EngineLife life;
    // The rates of the state a fired transition reaches, compared with those it left.
    std::vector<double> firedRates;
    // What findEnvironmentWindows found, kept to reuse its memory.
    std::vector<DelayRange> environmentWindows;
    // The channel codes (positive) on which some uncontrollable edge receives; empty without
    // a strategy.
    ExpressionAnalyser::indexrange_t environmentCodes;
    // By Location::id of the static processes' locations: readsReceivers.
    std::vector<uint8_t> receiverReaders;
    // By static slot: the receiverSignature its kept event time was drawn with; and one
    // made again after a transition, to compare.
    std::vector<std::vector<double>> receiverSignatures;
    std::vector<double> signatureNow;
    // Time passed in the run (the delays let pass), which the windows of a signature count
    // from, so that the same windows read later are the same numbers.
    double elapsed = 0.0;

    // Static slots and dynamic ones (defined in internal/step_facts.h, inline in the steps).
    inline size_t processSlots() const;
    // The number of static process slots.
    size_t staticSlots = 0;
    // The facts of the locations of the static processes, by Location::id (those of other
    // locations are not known), and of their outgoing edges; settled at construction.
    std::vector<concrete_internal::LocationFacts> locationFacts;
    // locationFacts.size(), kept apart: the steps look the facts up several times each.
    size_t locationFactsSize = 0;
    std::vector<concrete_internal::EdgeFacts> edgeFacts;
    // The facts of location (of a static process) and of its outgoing edges, and what they
    // tell of the model (the strict ends the snap keeper watches).
    void settleFacts(const Location& location);
    // Marks the edge facts whose firing may leave an invariant false, and whether some
    // receiving edge's may (invariant_risks.cpp).
    void findInvariantRisks();
    // After findInvariantRisks: which edges the sampler cuts to where they enter invariants
    // that hold (EdgeFacts::entryCut), and what the locations' windows then read
    // (LocationFacts::plainEdges, openEnded, processLocal, readsPartners).
    void settleEntryCuts();
    bool receiversMayBreakInvariants = true;
    // Some edge (or some edge of a dynamic process, which has no facts kept) may break one.
    bool anyInvariantRisk = true;
    // After chooseEdge refused every move of slot p: when time alone lets none of p's moves
    // in (p's invariant bounds no delay, and each move's guard or the invariants it fires
    // into hold at no later delay), p's event is put off for good until the next transition
    // (waitingSlots) and true; else false, and p draws again. A move whose output others may
    // receive is fired with the receivers enabled at each later delay.
    bool waitForTransition(const ConcreteState& state, size_t p, std::span<const concrete_internal::EdgeFacts> facts);
    // Whether edge's output on code c (> 0) of slot p, its guard open over opens, enters the
    // invariants it reaches at some later delay with the receivers that join it there.
    bool outputEntersLater(const ConcreteState& state, size_t p, Edge* edge, int32_t c, const DelayRange& opens);
    // Invalidates the events waitForTransition put off: a transition is due.
    void drawRefusedAgain();
    std::vector<size_t> waitingSlots;
    // The edge facts of a dynamic process's location, made again at every call.
    std::vector<concrete_internal::EdgeFacts> scratchFacts;
    // The facts of the edges out of location, in edge-list order (valid until the next call
    // for a location of a dynamic process).
    std::span<const concrete_internal::EdgeFacts> edgeFactsOf(const Location& location);
    // The same, with the location's facts already looked up (facts == factsOf(location)).
    std::span<const concrete_internal::EdgeFacts> edgeFactsOf(const Location& location,
                                                              const concrete_internal::LocationFacts* facts);
    // The facts of the location of a static process; null for the others.
    const concrete_internal::LocationFacts* factsOf(const Location& location) const;
    // The time of a slot that is due at its invariant's end (ProcessEvent::atEnd) read again
    // from the state: counted down, it may have run ahead of clocks that a delay shorter than
    // their rounding step did not move.
    void rereadEnd(ConcreteState& state, size_t slot);
    // fireTransition's updates of the edges, and its settling of the event times after them.
    void applyEdgeUpdates(EvaluationContext& ctx, const std::vector<Edge*>& edges);
    void settleEventTimes(ConcreteState& state, bool invalidate);
    // nextEvent's sampling and race, once strategySetAside is settled.
    std::pair<bool, double> raceEvents(ConcreteState& state);
    // The committed flags of the first n event records from the locations of state; true
    // when some slot is committed.
    bool markCommitted(const ConcreteState& state, size_t n);
    // rates := those of state, and the integration step chosen when the step integrates
    // (unless now: the step takes no time).
    void prepareRates(ConcreteState& state, bool now);
    // Every event time is drawn again at the next step.
    void invalidateEvents();
    // One slice of the enumeration (enabled_edges.cpp): the state at the slice's start, offset
    // from the enumerated state's time, with rates holding the slice's slopes; edges are the
    // edges of the current locations with their guard windows in the slice's own delays (one
    // range or none each).
    class SliceVisitor
    {
    public:
        virtual void visit(const ConcreteState& slice, double offset, std::vector<EnabledEdge>& edges) = 0;

    protected:
        ~SliceVisitor() = default;
    };
    // enumerateTransitions' visitor: the transitions of the slices, merged.
    class SliceCollector;
    // Visits the slices of enabledEdges. False when an invariant is violated at a slice's
    // start after the first (the enumeration then has nothing to offer).
    bool forEachSlice(const ConcreteState& state, double horizon, SliceVisitor& visitor);
    // The edges out of the current locations of the live processes, without ranges.
    std::vector<EnabledEdge> currentEdges(const ConcreteState& state) const;
    // Each edge's range := the delays within allowed at which its guard holds on s with the
    // current rates (none when never); a receiving edge on channels no current location can
    // send on gets none.
    void windowEdges(std::vector<EnabledEdge>& edges, ConcreteState& s, const DelayRange& allowed);
    // closeOpenEnds as offers close them: each open end by the size of the clocks its own
    // bound reads.
    static void closeOffered(DelayRanges& ranges);
    // The delays at which the invariants of every process hold in the state t reaches from s
    // (locations moved, every update of t applied: the partners' resets count), fired after
    // such a delay with the current rates.
    DelayRange successorWindow(const ConcreteState& s, const Transition& t);
    // The state t reaches from s, fired on reached through a RateResetContext (judging as the
    // event times do where asEventTimes, else exactly), with reachedRates holding the rates its window arithmetic reads; windowOf (the
    // context) reads the window wanted. A clock set to a value that moves at no one rate with
    // time (y * y) has no exact window: windowOf is asked again with the rates of a second
    // time unit, and InvalidStateReachedError thrown where the answers differ.
    template <typename WindowOf>
    auto reachedWindow(const ConcreteState& s, const Transition& t, bool asEventTimes, WindowOf&& windowOf);
    // The delays at which t, fired from s, reaches a state whose invariants hold as the event
    // times judge them (closed windows): those of the processes t moves, and where othersMayBreak,
    // those of the other processes whose invariant t changes, up to where their invariant ends
    // before it (past that end they act first). Sorted and disjoint.
    DelayRanges entryWindows(const ConcreteState& s, const Transition& t, bool othersMayBreak);
    // The sampler's cut of an edge's window (entry_windows.cpp): the pieces of pieces (the
    // delays at which f's guard holds) where its edge, with the receivers that join its
    // output c (> 0) or none (c = 0), enters invariants that hold (entryWindows), kept until
    // the next call. An evaluation fault, or receivers that make the input
    // non-deterministic, leave the pieces as they are: the firing reports them.
    const DelayRanges& cutToEntering(ConcreteState& state, std::span<const concrete_internal::EdgeFacts> edges,
                                     size_t first, int32_t c, const DelayRanges& pieces);
    // The receiving edges of the processes other than p whose channel (evaluated on state) is
    // -c and whose integer guard holds, each with the window of delays at which its clock
    // guard holds (judged as the event times judge it where asEventTimes, else exactly), in
    // slot and edge-list order; those without a window are left out.
    std::vector<EnabledEdge> enabledReceivers(const ConcreteState& state, size_t p, int32_t c, bool asEventTimes);
    // Some location of a static process has LocationFacts::readsPartners, or a spawned process
    // may be cut to invariants at risk (settleEntryCuts).
    bool partnersRead = false;
    // Whether the sampler cuts f's window to where its edge enters invariants that hold
    // (EdgeFacts::entryCut; for an edge of a dynamic process, every one but an output on an
    // urgent channel).
    bool cutsEntry(const concrete_internal::EdgeFacts& f, bool known) const;
    // Some edge of the transition may break what another process's invariant reads.
    bool mayChangeOthers(const Transition& t) const;
    // What cutToEntering gathers, kept to reuse its memory.
    DelayRanges enteringPieces;
    // successorWindow's copy of the state it fires on and of the rates, kept to reuse their
    // memory.
    std::unique_ptr<ConcreteState> reached;
    std::vector<double> reachedRates;
    // Some location of the model is committed (set at construction): without one no slot's
    // event is ever committed, and the step reads no location for it.
    bool committedLocations = false;
};

// The run's steps the move chooser takes, called by the run loops once a step.
inline Edge* TraceGenerator::chooseEdge(const ConcreteState& state)
{
    life.expectRunning();
    return chooser.chooseEdge(state);
}

inline const std::vector<Edge*>& TraceGenerator::matchReceivers(const ConcreteState& state, Edge* edge)
{
    life.expectRunning();
    return chooser.matchReceivers(state, edge);
}

inline StrategyMove TraceGenerator::strategyMove(const ConcreteState& state, double bound)
{
    return chooser.strategyMove(state, bound);
}
