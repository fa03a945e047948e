// zarn::POLocalReachabilityFilter: the forward step of the solver under partial observability.
// Its input is one observation set of the set graph; it explores everything reachable from the
// set's states while the observation stays the same, once for every controller action, and
// sends every successor in another observation downstream (to the set builder), then a null
// item that closes the set.
//
// Inside, the entries of the set's passed/waiting list go round a loop: the POStateWaitingList
// hands them one at a time to the action filter (zarn::POActionFilter for safety objectives,
// zarn::POActionFilterD for reachability), whose successors meet the POPidFork: those of the
// set's partition go back into the queue, the others out. Between two sets the queue and the
// passed/waiting list are empty.
//
// For reachability objectives the exploration also records its loops (zarn::POLoopFinder):
// the actions under which the play can stay in the observation for ever cannot win the set,
// so before the null item they go to the set builder as a restriction, which drops their
// successors (except in a set of the goal's observation: the initial set may be one, and a
// play staying there has reached the goal).
#pragma once

#include <cstdint>
#include <memory>

#include "games/po_successor.h"
#include "pipeline/compound_filter.h"

class AbstractJob;
class SymbolicState;

namespace pipeline {
class FilterConfiguration;
}

namespace zarn {

class POActionFilter;
class POLoopFinder;
class POPidCheck;
class POPidFork;
class POStatePWList;
class POStateWaitingList;
class POZarnSetGraph;

class POLocalReachabilityFilter : public pipeline::CompoundFilter<const void*, POSuccessor>
{
public:
    // safety true builds the action filter of safety objectives, false that of reachability.
    static std::unique_ptr<POLocalReachabilityFilter> create(pipeline::FilterConfiguration& configuration, bool safety);
    POLocalReachabilityFilter(pipeline::FilterConfiguration& configuration, bool safety);
    ~POLocalReachabilityFilter() override;

    // "zarn:POZARNSETGRAPH" is kept (bad_weak_ptr when the graph has no shared owner),
    // "verifier:JOB" is the job to tick and tells the winning predicate's bit (the last
    // compiled expression), "verifier:SILENT" and "verifier:STOP" are kept; every key goes on
    // to the elements and the passed/waiting list.
    void setProperty(const char* key, const void* value) override;
    // Wires the loop; the downstream sink must be connected before.
    void init() override;
    void finish() override;
    // *set is an observation set (zarn::POObservationSet); the answer is the downstream
    // sink's to the closing null item. The restriction of the looping actions, if any, comes
    // just before it. Every entry explored ticks the job's progress (unless "verifier:SILENT"
    // says otherwise); after "verifier:STOP" the set is abandoned: nothing more is sent, not
    // even the null item.
    bool put(const void** set) override;

    // Whether the state's zone lies in one observation; the state is left holding its first
    // part with that part's partition number.
    bool isSinglePartition(SymbolicState& state);

private:
    // Sends the restriction of the actions the recorded loops run under and forgets them.
    void restrictLoops();

    std::shared_ptr<POStatePWList> pwList;
    std::shared_ptr<POZarnSetGraph> setGraph;
    POStateWaitingList* waitingList = nullptr;
    POActionFilter* actionFilter = nullptr;
    POPidFork* fork = nullptr;
    POPidCheck* check = nullptr;
    int32_t partition = 0;
    // Reachability objectives only.
    std::unique_ptr<POLoopFinder> loops;
    int32_t winningIndex = -1;
    // Ticked per entry; the checker's job outlives the run.
    AbstractJob* job = nullptr;
    bool silent = false;
    bool stopRequested = false;
};

}  // namespace zarn
