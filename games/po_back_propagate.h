// zarn::POBackPropagateFilter: the backward step of the solver under partial observability. A
// set is decided from the sets its edges lead to: winning when some action (or the waiting
// move -1) leads only to winning sets, losing when every action with edges leads to some losing
// set. A decided set records its winning actions and its safe actions (those none of whose
// edges reaches a losing set) and sends the backward keys of its undecided predecessors
// downstream (without setting their queued mark, so one predecessor may be sent twice).
//
// An action without edges out of the set is one under which the play never leaves it: when the
// set has no waiting edge either and the controller may idle in every state of the set,
// choosing that action keeps the play in the set for ever, so the set is not made losing. Where
// an invariant stops time (a time-lock) in a location with controllable edges, the controller
// may not idle: it must take one of them, as in the fully observable game.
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

    // "zarn:POZARNSETGRAPH", "zarn:POZARNSTATESTORAGE" (bad_weak_ptr without a shared owner),
    // "verifier:SYSTEM".
    void setProperty(const char* key, const void* value) override;
    void init() override;
    void finish() override;
    // *set is an observation set; always true.
    bool put(const void** set) override;

private:
    // Whether the controller may idle in every state of the set: time passes for ever there,
    // or stops only by invariants of locations without controllable edges (true when the
    // storage or the system is unknown).
    bool idlingAllowed(const POObservationSet* set);
    bool idlingAllowed(const POStoredState* member, uint32_t timeClock);
    // Whether some state of the set is at a time-lock by the invariant of a location with
    // controllable edges, where the controller must move (false when the storage or the
    // system is unknown).
    bool mustMove(const POObservationSet* set);
    bool mustMove(const POStoredState* member, uint32_t timeClock);
    // Whether test(member, global-time clock) holds for some stored state of the set.
    template <typename Test>
    bool someMember(const POObservationSet* set, Test test);

    std::shared_ptr<POZarnSetGraph> setGraph;
    std::shared_ptr<POZarnStateStorage> stateStorage;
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
