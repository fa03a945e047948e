// MoveChooser: the part of a trace generator that decides a step's move once the event
// times are drawn. The race picks the slot that acts (the earliest event among the ready
// slots, committed locations first, an attached strategy's move arbitrated against it); the
// edge choice picks the edge that slot takes (a group of its enabled edges uniformly, a
// branch by its weights) and the receivers that join its output.
//
// It reads the generator's step records (event times, rates, the strategy and its move) and
// draws from the generator's rng in the order the step asks: the race, then the edge.
#pragma once

#include "concrete/process_event.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

class ConcreteEvalContext;
class ConcreteState;
class Location;
class TraceGenerator;

namespace concrete_internal {
struct EdgeFacts;
}

namespace concrete_testing {
struct TraceGeneratorAccess;
}

// What the race decided for a step.
enum class RaceOutcome : uint8_t {
    // A slot acts (MoveChooser::chosenSlot).
    SLOT_ACTS,
    // No slot acts now: time passes up to the earliest event.
    TIME_PASSES,
    // Nothing acts and no time may pass, where a strategy whose objective is met holds back
    // edges the model may take now: the step is raced again with the strategy set aside.
    SET_STRATEGY_ASIDE,
};

class MoveChooser
{
public:
    explicit MoveChooser(TraceGenerator& generator) : g(generator) {}
    MoveChooser(const MoveChooser&) = delete;
    MoveChooser& operator=(const MoveChooser&) = delete;

    // Forgets the previous run's choice.
    void reset();

    // The race over the event times of every slot of state (committedState: some slot is in
    // a committed location; now: an urgent event is due now). Sets the chosen slot and
    // whether the strategy's move won. TimeLockError when nothing acts and no time may pass
    // (unless the strategy may be set aside).
    RaceOutcome pick(const ConcreteState& state, bool now, bool committedState);
    // What the latest race decided.
    RaceOutcome outcome() const { return decided; }
    // The slot the race chose; -1 when none acts.
    int64_t chosenSlot() const { return chosenProcess; }
    // The strategy's move won the race: the edge choice takes its edge.
    bool strategyWon() const { return strategyChosen; }

    // The edge the chosen slot takes (TraceGenerator::chooseEdge).
    Edge* chooseEdge(const ConcreteState& state);
    // The step's null-terminated edge list: edge and its receivers
    // (TraceGenerator::matchReceivers).
    const std::vector<Edge*>& matchReceivers(const ConcreteState& state, Edge* edge);
    // The attached strategy's next move (TraceGenerator::strategyMove).
    StrategyMove strategyMove(const ConcreteState& state, double bound);
    // The facts of the edge chooseEdge returned last; null when it came from the strategy or
    // from a dynamic process.
    const concrete_internal::EdgeFacts* chosenEdgeFacts() const { return chosenFacts; }

private:
    friend struct concrete_testing::TraceGeneratorAccess;
    TraceGenerator& g;

    // --- the race (race.cpp) ---------------------------------------------------------------
    // One entry per slot at least: the ready slots that have the earliest time, in [0, d).
    std::vector<size_t> candidates;
    int64_t chosenProcess = -1;
    bool strategyChosen = false;
    RaceOutcome decided = RaceOutcome::SLOT_ACTS;
    // The race of a state without committed locations over the first n slots (candidates
    // holds n entries at least): the earliest event time (0 when now and none is earlier),
    // with the ready slots that have it in candidates[0, d).
    double race(Location* const* locations, size_t n, bool now, size_t& d);
    // The slots of the first n in a committed location with an edge of their own enabled
    // now, appended to candidates[0, d) with their time set to 0; the new count.
    size_t committedCandidates(const ConcreteState& state, size_t n, size_t d);
    // Whether the strategy's move wins against the race (best, d); when it does, its slot is
    // chosen and its event time set to the move's.
    bool strategyWins(double best, size_t d, bool now, bool committedState);
    // pick, but for the outcome's record.
    RaceOutcome decide(const ConcreteState& state, bool now, bool committedState);
    // No candidate: time passes up to the earliest event of the first n slots, or nothing
    // acts where no time may pass (SET_STRATEGY_ASIDE, or TimeLockError).
    RaceOutcome nothingActs(const ConcreteState& state, size_t n, bool committedState);

    // --- the edge choice (edge_choice.cpp) --------------------------------------------------
    // The edge chooseEdge returned last and its facts (null when it came from the strategy).
    const concrete_internal::EdgeFacts* chosenFacts = nullptr;
    // chooseEdge's groups of enabled edges: [begin, end) ranges into groupEdges.
    std::vector<Edge*> groupEdges;
    std::vector<std::pair<uint32_t, uint32_t>> groups;
    // The branch weights of the group being drawn from.
    std::vector<double> weights;
    // The branches of a group that enter their invariants, once the one drawn was refused.
    std::vector<Edge*> admittedBranches;
    // The edge list matchReceivers hands out.
    std::vector<Edge*> transitionEdges;
    // The output channel code of f's edge (0: none) when the acting process may take the
    // edge itself now: its guard holds, it receives nothing and the race does not leave it to
    // an attached strategy; -1 when not. ctx is a ConcreteEvalContext itself, not a derived
    // one (the guard's integer reads are its own).
    int32_t ownChannel(const concrete_internal::EdgeFacts& f, ConcreteEvalContext& ctx, const ConcreteState& state);
    // The clock guard of f holds now as the event times judge it, within their rounding
    // rather than the state's (true in integration mode and for guards not read as facts).
    bool sampledOpen(const concrete_internal::EdgeFacts& f, const ConcreteState& state);
    // The edges of facts the acting process may take itself now into groups, one group
    // each, a branch point's branches one group together. True when an edge whose clock
    // guard the state meets only before its event time (sampledOpen) was left out.
    bool groupEnabledEdges(const ConcreteState& state, std::span<const concrete_internal::EdgeFacts> facts,
                           ConcreteEvalContext& ctx);
    // The draw among the groups of chooseEdge for the process at location, with its edge
    // facts: the edge taken, or null when every group was refused (refused set when one was
    // refused for the invariants it fires into).
    Edge* drawGroup(const ConcreteState& state, const Location& location,
                    std::span<const concrete_internal::EdgeFacts> facts, ConcreteEvalContext& ctx, bool& refused);
    // What chooseEdge answers when the chosen slot p has no edge to take.
    Edge* nothingEnabled(const ConcreteState& state, size_t p, std::span<const concrete_internal::EdgeFacts> facts,
                         bool refused);
    // chosen, the one edge of its group, with its facts kept for matchReceivers where p is a
    // static slot (a dynamic process's location has its facts made again at every call).
    Edge* takeSingle(Edge* chosen, size_t p, std::span<const concrete_internal::EdgeFacts> facts);
    // chosen enters its invariants where it may break one; refused set when not.
    bool admitted(const ConcreteState& state, Edge* chosen, std::span<const concrete_internal::EdgeFacts> facts,
                  bool& refused);
    // The edge of [first, last) whose cumulative positive weight first reaches a draw in
    // [0, sum] (in [0, sum) for a strategy's branch); edges of weight 0 or less are never
    // taken. NonPositiveSumOfWeights at location when the weights sum to 0 or less; null
    // when rounding lets no edge qualify.
    Edge* drawBranch(const ConcreteState& state, Edge* const* first, Edge* const* last, const Location& location,
                     bool forStrategy);
};
