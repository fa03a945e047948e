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
#pragma once

#include <cstdint>
#include <memory>

#include "games/po_successor.h"
#include "pipeline/compound_filter.h"

class SymbolicState;

namespace pipeline {
class FilterConfiguration;
}

namespace zarn {

class POActionFilter;
class POPidCheck;
class POPidFork;
class POStatePWList;
class POStateWaitingList;
class POZarnSetGraph;

class POLocalReachabilityFilter : public pipeline::CompoundFilter<const void*, POSuccessor>
{
public:
    // safety true builds the action filter of safety objectives, false that of reachability.
    static std::unique_ptr<POLocalReachabilityFilter> create(pipeline::FilterConfiguration& configuration,
                                                             bool safety);
    POLocalReachabilityFilter(pipeline::FilterConfiguration& configuration, bool safety);
    ~POLocalReachabilityFilter() override;

    // "zarn:POZARNSETGRAPH" is kept (bad_weak_ptr when the graph has no shared owner); every
    // key goes on to the elements and the passed/waiting list.
    void setProperty(const char* key, const void* value) override;
    // Wires the loop; the downstream sink must be connected before.
    void init() override;
    void finish() override;
    // *set is an observation set (zarn::POObservationSet); the answer is the downstream
    // sink's to the closing null item.
    bool put(const void** set) override;

    // Whether the state's zone lies in one observation; the state is left holding its first
    // part with that part's partition number.
    bool isSinglePartition(SymbolicState& state);

private:
    std::shared_ptr<POStatePWList> pwList;
    std::shared_ptr<POZarnSetGraph> setGraph;
    POStateWaitingList* waitingList = nullptr;
    POActionFilter* actionFilter = nullptr;
    POPidFork* fork = nullptr;
    POPidCheck* check = nullptr;
    int32_t partition = 0;
};

}  // namespace zarn
