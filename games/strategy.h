// zarn::Strategy, the strategy a solved timed game leaves: for every discrete state of the
// game graph, per action, the clock valuations in which the controller takes it (the
// WINNING part) or in which the opponent keeps the objective from being met (the COUNTER
// part). This base holds what does not depend on how zone sets are stored:
// the factory, generation from the final game graph, the text form, the goal test. The
// storage forms derive from it through the record tables of games/record_strategy.h
// (zarn::FedStrategy, games/fed_strategy.h; zarn::CDDStrategy, games/cdd_strategy.h).
//
// Action keys: 0 is waiting; any other key is the address of an interned transition's edge
// array shifted right by 2 (actionKey), turned back by shifting left. Keys follow where the
// arrays sit in memory, so whatever is listed or chosen among several keys goes by
// keyBefore, the model's order, instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <utility>
#include <vector>

#include "base/option_codes.h"
#include "base/random_generator.h"
#include "concrete/delay_range.h"
#include "model/transition.h"
#include "pipeline/strategy_interface.h"
#include "zones/fed.h"

class ConcreteEvalContext;
class DiscreteState;
class Expression;
class Location;
class SymbolicState;
class System;

namespace pipeline {
class TransitionFilter;
}

namespace storage {
class DiscreteStorage;
}

namespace zarn {

class ZarnStateSet;

// The key of a move: 0 for waiting (no edges), else the interned array's address >> 2.
uint64_t actionKey(const Transition& transition);
// The transition of a key other than 0.
inline Transition keyTransition(uint64_t key)
{
    return Transition(reinterpret_cast<Edge* const*>(static_cast<uintptr_t>(key << 2)));
}
// Whether move key a comes before b in the model's order: waiting first, then transitions
// by their edge sequences, an edge by its process's number and its place among the
// process's edges.
bool keyBefore(uint64_t a, uint64_t b);
// Key 0 holds only the null edge (waiting); any other key holds the edges of its transition.
bool transitionHasEdge(uint64_t key, const Edge* edge);
// The 32-bit hash of a discrete state under which the game graph and the strategies keep it
// (gameNodeHash of games/game_hash.h: its locations' numbers, then its integers).
uint32_t discreteHash(const DiscreteState& state);

// The two parts of a strategy: the controller's moves (the winning entries) and the
// opponent's moves that keep the objective from being met (the counter entries).
enum class StrategyPart : int32_t {
    WINNING = 0,
    COUNTER = 1,
};

// What the controller of a game is asked: the states to reach (win) and to avoid (lose),
// and whether the objective is safety (never lose) rather than reachability (win).
struct GameObjective
{
    std::shared_ptr<Expression> win;
    std::shared_ptr<Expression> lose;
    bool safety = false;
};

class Strategy : public pipeline::StrategyInterface
{
public:
    // The move key of waiting.
    static constexpr uint64_t WAIT = 0;

    // graph: the game graph the strategy is generated from (its discrete storage is taken);
    // may be null for strategies that are only filled by hand. objective: the game's, which
    // the goal test and the text's headings read.
    Strategy(std::shared_ptr<ZarnStateSet> graph, std::shared_ptr<System> system, bool allWinningActions,
             StrategyGeneration generateMode, bool buchi, GameObjective objective);
    ~Strategy() override;

    // --- the strategy interface as far as every storage form answers it alike -----------
    // The concrete play (games/strategy_play.cpp), from the storage form's delayInterval.
    // The controllable edge to take and after which delay: per process a delay drawn over
    // its edges' windows and one edge whose window holds it; the process with the smallest
    // delay moves, ties broken uniformly. (null, 0) when no process proposes an edge.
    // bound: edges whose window starts later are not proposed.
    std::pair<Edge*, double> nextMove(const ConcreteState& state, double bound) override;
    // How long to wait: the waiting window's lower bound when it is a point, else the least
    // delay the processes draw over it; 0 when the strategy does not allow waiting.
    double nextDelay(const ConcreteState& state) override;
    // Clears goalReached.
    void reset() override;
    // False for a Büchi objective; otherwise the goal expression on the state.
    bool isGoal(const ConcreteState& state) override;
    // A reachability goal the play has reached (goalReached, which nextMove keeps).
    bool objectiveMet() const override { return goalReached && !objective.safety && !buchi; }
    bool isZoneStable() const override { return true; }
    // print.
    void write(std::ostream& os) override;

    // --- what the storage forms implement -------------------------------------------------
    // Records that in the discrete state (two storage handles and its hash) the move key is
    // taken in zones, among the entries of part. Empty zones are ignored.
    virtual void addEntry(uint64_t handle1, uint64_t handle2, uint32_t hash, const dbm::fed_t& zones, uint64_t key,
                          StrategyPart part) = 0;
    // Keeps only the kept part in every record of the active table, emptying the other.
    virtual void release(StrategyPart kept) = 0;
    // Empties both kinds in every record of the active table; the records stay.
    virtual void clear() = 0;
    // Sets swappedOnce, toggles the swapped mode and exchanges the active and saved tables.
    virtual void swapResults() = 0;
    // Writes the entries of the active table.
    virtual void printEntries(std::ostream& os) = 0;
    // After a won cooperative solve that exchanged its tables: every play follows both
    // results, the moves won alone and the cooperative ones, from then on. The text is
    // still printed from the two tables.
    virtual void joinResults() {}

    // Fills one part of the strategy from the game graph; flag: every edge is considered.
    void generate(StrategyPart part, bool flag);
    // The whole text form. A cooperative strategy is left with its tables as they were.
    void print(std::ostream& os);

    std::shared_ptr<ZarnStateSet> stateSet;
    std::shared_ptr<storage::DiscreteStorage> discreteStorage;
    std::shared_ptr<System> system;
    // Every action keeps its whole zone set (generation modes 1 and 2).
    bool allWinningActions;
    // The game was cooperative (its result came from a second, cooperative solve).
    bool cooperative = false;
    bool valid = true;
    // The --generate-strategy code the strategy is made under; never NONE.
    StrategyGeneration generateMode;
    const GameObjective objective;
    // The controller wins from the initial state.
    bool winning = false;
    bool swappedOnce = false;
    bool buchi;
    bool goalReached = false;
    base::RandomGenerator random;

    // How a strategy lets time pass from zones over its winning region: zones, and the time
    // successors of their valuations inside region for as long as they stay inside. A
    // valuation outside the region does not wait, nor does time lead out of the region and
    // back in.
    static dbm::fed_t restrictDelay(const dbm::fed_t& zones, const dbm::fed_t& region);
    // The smallest zone with integer bounds holding the valuation (values[0] the reference
    // clock), a difference within the real-point tolerance of an integer taken as on it.
    static dbm::fed_t pointZone(const double* values, uint32_t n);
    // The clock values (values[0] the reference clock, the first dimension of them clocks of
    // the zones) as the model reads them, into read: a clock within rounding of an integer
    // lies on it, and a clock whose difference to an earlier one lies within rounding of an
    // integer keeps that difference exactly, as the model's constraints read them. Runs drift
    // off a diagonal by rounding (clocks put on a bound one at a time), which the zones'
    // tolerance of 1e-14 reads as off it, and the model puts a clock on a bound it missed by
    // up to a relative 1e-9 (x >= 3 at 2.99999999986), off the others it equalled. Within
    // rounding is ConcreteState::differenceRoundsOnto measured against the larger clock: at
    // most 5e-10, half the least distance by which runs keep a clock off a strict bound. Where
    // the reading would leave the valuation's region, the values are kept as they are.
    // anchors: a buffer.
    static void valuationAsRead(const double* values, size_t count, uint32_t dimension, std::vector<double>& read,
                                std::vector<std::pair<uint32_t, double>>& anchors);

    // Adds [lower, upper] to windows (sorted, disjoint, not touching), merged with every
    // window it overlaps or touches; nothing when lower > upper.
    static void insertWindow(DelayRanges& windows, double lower, double upper);

    // Where runs set a reachability strategy aside (objectiveMet, then no move of its own, no
    // transition of the opponent enabled and no time may pass), zone-based exploration lets
    // every controllable transition go: the part of the state's zone from which no time may
    // pass (an urgent or committed location, an enabled urgent output, an invariant at its
    // bound), outside moves, the part where the strategy proposes a move, and outside
    // opponentZone. Empty for safety and Büchi objectives. The runs' "after the goal" is not
    // asked: before its goal a play that follows a winning strategy never meets a valuation
    // where nothing acts and no time may pass (it would end there without the goal).
    dbm::fed_t setAsideZone(const SymbolicState& state, const dbm::fed_t& moves) const;

protected:
    // The mode toggled by swapResults: set while the saved table holds the first result.
    bool swappedMode = false;

private:
    // A controllable edge that the strategy allows, with its window and synchronisation.
    struct Candidate
    {
        Edge* edge;
        double lower;
        double upper;
        int32_t sync;
    };

    // A delay over [lo, hi] for the process in location: uniform when its invariant bounds
    // the delay, else lo + fmod(x, hi - lo) for x exponential by the location's rate, and
    // then, when past is given, lo + x there (past stays as it was for a uniform draw). False
    // (nothing drawn) for a rate of 0: such a location never acts by itself.
    bool drawDelay(ConcreteEvalContext& context, const Location& location, double lo, double hi, double& delay,
                   double* past = nullptr);

    // The part of the state's zone where a transition whose acting edge is uncontrollable is
    // enabled (its edges' guards; a broadcast's sender's alone, receivers join where they
    // may), from the transitions the exploration's own scan finds in the discrete state.
    dbm::fed_t opponentZone(const SymbolicState& state) const;

    // Kept between calls: the play allocates nothing once they have grown.
    std::vector<Candidate> candidates;
    // The processes whose rate drew past their windows: how many candidates each left in
    // pastCandidates, and the draw folded into the windows.
    std::vector<std::pair<size_t, double>> folded;
    std::vector<Candidate> pastCandidates;
    // opponentZone's scan of the enabled transitions, built on first use, and what it found.
    mutable std::unique_ptr<pipeline::TransitionFilter> transitionScan;
    mutable std::vector<Transition> opponents;
    // The windows of one process's candidate edges.
    DelayRanges windowList;
};

// A new strategy of the store kind; Bug "Unknown strategy type." for a value no enumerator
// names. system must be owned by a shared pointer.
std::shared_ptr<Strategy> makeStrategy(StrategyStore store, bool allWinningActions, std::shared_ptr<ZarnStateSet> graph,
                                       System* system, StrategyGeneration generateMode, bool buchi,
                                       GameObjective objective);

}  // namespace zarn
