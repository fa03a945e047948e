// zarn::POZarnFilter: the solver of a timed game under partial observability. Its answer to
// the initial state put into it is the verdict (1 won, 0 not).
//
// Observation sets (games/po_set_graph.h) are its nodes. One waiting list carries two kinds
// of keys: forward, a set is explored while its observation lasts (POLocalReachabilityFilter)
// and its successor sets are built or found (POBuildSetFilter); backward, a set is decided
// from the sets its edges lead to and its undecided predecessors are queued again
// (POBackPropagateFilter). The loop stops once the initial set is decided or the list is
// empty; an initial set in the goal's observation is won, one in the avoided states' lost,
// before any key. Reachability and until objectives are won only when the initial set is
// proved winning; safety and weak-until objectives are lost only when it is proved losing.
// When the caller has found that no reachable state decides the game ("zarn:POUNREACHABLE"),
// no set can be proved either: the game is decided once its initial set is made, without a
// key; with a strategy to fill, the sets are still made forward (the strategy reads its moves
// from their edges), and no backward step is taken.
// A set for which an undecided set stands (games/po_open_covers.h) is not explored when its
// forward key is taken; a verdict of that set releases it or decides it.
// Every key taken ticks the job's progress (unless progress is silent), and "verifier:STOP"
// ends the loop before the next key: an interrupted game proves nothing and answers 0 for
// both objectives.
//
// The filter owns its stages; the set graph and the state storage are shared (a strategy
// keeps the graph to print from it after the filter is gone) and so only released.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "games/game_node.h"
#include "games/objective.h"
#include "games/po_open_covers.h"
#include "pipeline/compound_filter.h"

class AbstractJob;
class SymbolicState;
class System;

namespace pipeline {
class FilterConfiguration;
}

namespace zarn {

class POBackPropagateFilter;
class POBuildSetFilter;
class POLocalReachabilityFilter;
class POStrategy;
class POZarnSetGraph;
class POZarnStateStorage;
class WaitingList;
struct POObservationSet;

class POZarnFilter : public pipeline::CompoundFilter<SymbolicState, int>
{
public:
    // The objective as the solvers of full observability take it; the initial set stands
    // for the initial state.
    using Objective = zarn::Objective;

    // Observations the partition numbers can tell apart: the losing and the winning predicate
    // take two of the 32 bits.
    static constexpr uint32_t MAX_COMPILED = 32;
    static constexpr const char* TOO_MANY_OBSERVATIONS = "Partially observable games support at most 30 observations";

    // A REACH and an AVOID solver. The strategy, when given, shares the set graph. Bug when
    // the configuration has no "PO-zarn-waiting-list".
    static std::unique_ptr<POZarnFilter> createReach(pipeline::FilterConfiguration& configuration,
                                                     POStrategy* strategy);
    static std::unique_ptr<POZarnFilter> createSafety(pipeline::FilterConfiguration& configuration,
                                                      POStrategy* strategy);
    POZarnFilter(pipeline::FilterConfiguration& configuration, Objective objective, POStrategy* strategy);
    ~POZarnFilter() override;

    // "verifier:SYSTEM", "verifier:JOB", "verifier:SILENT", "zarn:POUNREACHABLE" and
    // "zarn:POOPENCOVERS" are kept,
    // "verifier:STOP" interrupts the solving; every key reaches the state storage, the set graph and the
    // stages, in that order.
    void setProperty(const char* key, const void* value) override;
    // Wires the stages and hands them the storage and the graph; after the properties.
    void init() override;
    void finish() override;
    // Solves the game from the initial state (which stays the caller's). 0 for both
    // objectives when its zone spans several observations or the solving was interrupted. LogicError when the job has more than MAX_COMPILED
    // compiled expressions, or the system has stop-watches.
    bool put(SymbolicState* initial) override;

    const std::shared_ptr<POZarnSetGraph>& graph() const { return setGraph; }
    // Whether "verifier:STOP" has arrived; it stays for the filter's life.
    bool interrupted() const { return stopRequested; }

private:
    // Queues the set's key of that kind unless one waits already.
    void queue(POObservationSet* set, waitingkey_t::Kind kind);
    // After a backward step on the set: what its verdict does to the sets it stands for.
    void releaseCovered(POObservationSet* set);

    std::shared_ptr<POZarnSetGraph> setGraph;
    std::shared_ptr<POZarnStateStorage> stateStorage;
    WaitingList* waitingList = nullptr;
    POLocalReachabilityFilter* localReachability = nullptr;
    POBuildSetFilter* setBuilder = nullptr;
    POBackPropagateFilter* backPropagator = nullptr;
    POObservationSet* currentSet = nullptr;
    bool stopped = false;
    bool stopRequested = false;
    bool silent = false;
    // No reachable state is one to avoid (AVOID) or in the goal (REACH).
    bool unreachable = false;
    // A strategy shares the graph.
    bool buildsStrategy = false;
    bool openCovers = true;
    const Objective objective;
    POOpenCovers covers;
    std::vector<POObservationSet*> released;
    std::vector<POObservationSet*> settled;
    const System* system = nullptr;
    // Ticked once per key taken; the checker's job outlives the run.
    AbstractJob* job = nullptr;
};

}  // namespace zarn
