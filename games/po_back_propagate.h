// zarn::POBackPropagateFilter: the backward step of the solver under partial observability. A
// set is decided from the sets its edges lead to: winning when some action (or the waiting
// move -1) leads only to winning sets, losing when every action with edges leads to some losing
// set. A decided set records its winning actions and its safe actions (those none of whose
// edges reaches a losing set) and sends the backward keys of its undecided predecessors
// downstream (without setting their queued mark, so one predecessor may be sent twice).
//
// A choice without edges out of the set is one under which the play never leaves it: the set
// builder marks such a set (SET_STAYS), and it is not made losing. The moves forced at a
// time-lock are edges like any other (the action filter sends them under every action that
// is not enabled there).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "games/game_node.h"
#include "pipeline/stage.h"

class System;

namespace zarn {

class POZarnSetGraph;
class POZarnStateStorage;
struct POObservationSet;
struct POStoredState;

class POBackPropagateFilter : public pipeline::AbstractFilter<const void*, waitingkey_t>
{
public:
    // The argument is not used.
    static std::unique_ptr<POBackPropagateFilter> create(const void* unused = nullptr);

    // "zarn:POZARNSETGRAPH" (bad_weak_ptr without a shared owner), "verifier:SYSTEM".
    void setProperty(const char* key, const void* value) override;
    void init() override;
    void finish() override;
    // *set is an observation set; always true.
    bool put(const void** set) override;

private:
    std::shared_ptr<POZarnSetGraph> setGraph;
    System* system = nullptr;
    // Per action + 1 (index 0 the waiting move): (all edges lead to winning sets, some edge
    // leads to a losing set); (1, 0) at rest.
    std::vector<std::pair<uint8_t, uint8_t>> outcome;
    uint32_t actionCount = 0;
    std::vector<uint8_t> seen;
    // The indices marked in `seen`, newest last.
    std::vector<uint32_t> seenSlots;
};

}  // namespace zarn
