// zarn::POActionFilter: the exploration of one passed/waiting entry inside an observation set,
// for safety objectives. The controller commits to one action until its observation changes,
// so from the entry's state the filter produces, each cut along the observation partition:
// - the discrete successors through the pending controllable actions, labelled [a];
// - the discrete successors through uncontrollable edges, labelled with the whole pending
//   list (the environment moves whatever the controller chose);
// - the states reached while waiting for a pending action to become enabled (its region:
//   the valuations of the entry from which the action has not been seen enabled yet),
//   labelled [a], and the states reached by waiting under the actions still open, with the
//   first states of every other observation that waiting reaches;
// - at a time-lock (an invariant stopping time, or an urgent or committed location or an
//   enabled urgent synchronisation), every enabled controllable move forced there (one that
//   moves a process whose location stops time, or an urgent synchronisation), labelled with
//   each pending action not enabled there: the controller must move, and not by its choice;
//   the other edges are not forced.
//
// Two inner chains do the work: transition-filter -> POFilterActions -> copy-filter ->
// successor-filter -> POGoBackToActionFilter hands every discrete successor back to
// `chooseAction`, and the end of an entry's successors calls `chooseAction` with none, which
// runs the delay step (SimpleDelayFilter -> zarn-extrapolation-filter -> PostDelayFilter; a
// second transition-filter -> POFilterActionsAfterDelay shapes the regions).
//
// Per-action state lives in byte arrays sized by `init`; between two entries every byte is 0
// and every region null, and only the positions the entry touched are reset. An exception
// leaves them dirty: the solver is discarded with it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "games/po_action_gates.h"
#include "games/po_observation_filters.h"
#include "games/po_successor.h"
#include "pipeline/compound_filter.h"
#include "pipeline/successor.h"
#include "zones/fed.h"

class SymbolicState;
class System;

namespace pipeline {
class Extrapolator;
class FilterConfiguration;
}  // namespace pipeline

namespace zarn {

struct POPWEntry;
class POStatePWList;

class POActionFilter : public pipeline::CompoundFilter<const void*, POSuccessor>, public POActionSelection
{
public:
    // The elements from the configuration; Bug when it has no "transition-filter".
    static std::unique_ptr<POActionFilter> create(pipeline::FilterConfiguration& configuration);
    explicit POActionFilter(pipeline::FilterConfiguration& configuration);
    ~POActionFilter() override;

    // "zarn:POZARNPWLIST" (bad_weak_ptr when the list has no shared owner) and
    // "verifier:SYSTEM"; every key goes on to the elements.
    void setProperty(const char* key, const void* value) override;
    // Sizes the per-action arrays from the system and wires the chains.
    void init() override;
    void finish() override;
    // Explores the entry *entry (a POPWEntry) for its pending actions, which it empties.
    bool put(const void** entry) override;
    // A discrete successor, or none at the end of the entry's; a successor outside the
    // invariants of its target locations is dropped (and gives back its state).
    bool chooseAction(pipeline::Successor* successor) override;
    bool actionAfterDelay(pipeline::Successor* successor) override;

    // Whether the state's zone lies in one observation; the state is left holding its first
    // part with that part's partition number.
    bool isSinglePartition(SymbolicState& state);
    // True while the successors sent come from letting time pass (the delay step).
    const bool& delaying() const { return inDelayStep; }

protected:
    // Restricts the state's zone to the invariants of its locations; false when nothing is
    // left.
    bool targetInvariantHolds(SymbolicState& state);
    // The successor through an uncontrollable edge, before it is emitted.
    virtual void uncontrollableSuccessor(pipeline::Successor& successor) { (void)successor; }
    // The reference cannot let time pass and some pending action is unresolved.
    virtual void timeBlocked() {}
    // After the stay part is known; stayEmpty when waiting leads nowhere beyond the entry.
    virtual void afterStay(bool stayEmpty) { (void)stayEmpty; }
    // After the delay successors are sent.
    virtual void afterDelaySuccessors() {}
    // The end of the entry, after the per-action state is reset.
    virtual void entryDone() {}

    // Cuts the state along the observations (taking it) and sends every part with the list.
    void emit(SymbolicState* state, const POActionList& list);
    // Sends the state with the list as it is.
    void send(SymbolicState* state, const POActionList& list);
    // A region owned by the filter until the end of the entry.
    dbm::fed_t* keepRegion(dbm::fed_t zone);
    // The valuations of the reference from which the successor's transition leads into its
    // zone, within the reference's zone.
    dbm::fed_t steppedBack(const pipeline::Successor& successor) const;
    // The valuations where an action enabled at `enabled` is taken by a controller waiting
    // for it in `region` (closed onto its end) beyond the region itself.
    static dbm::fed_t openFrontier(const dbm::fed_t& region, const dbm::fed_t& enabled);
    bool complementMode() const { return !pending.empty() && pending.front() == ALL_ACTIONS; }
    // Where the entry stops time and the controller must take an enabled controllable edge.
    const dbm::fed_t& forcedAtLocks() const { return forced; }
    // Where the transition is forced: the valuations of the entry where a process it moves
    // stops time (by its invariant's bound; the whole entry where its location is urgent or
    // committed), and the whole entry where time stands still and the transition synchronises
    // on an urgent channel.
    dbm::fed_t lockedFor(const Transition& transition) const;
    // The parts of the post-delay cut after the stay part, in list order.
    template <typename F>
    void forEachBorder(F f) const
    {
        // The list's front is the vector's back; the stay part has been taken.
        const std::vector<POPart>& parts = postDelayFilter->parts();
        for (size_t k = parts.size(); k-- > 0;) {
            f(parts[k]);
        }
    }

    std::shared_ptr<POStatePWList> pwList;
    // Handled for the entry: newest last (walked from the back for newest first).
    std::vector<int32_t> listedActions;
    std::vector<uint8_t> listed;
    std::vector<int32_t> regionActions;
    POPWEntry* current = nullptr;
    SymbolicState* reference = nullptr;
    std::vector<dbm::fed_t*> regions;
    // Per action, where waiting finds it enabled (from its first moments on); null where the
    // delay step has not seen it enabled.
    std::vector<dbm::fed_t*> enabledAfterDelay;
    uint32_t actionCount = 0;
    System* system = nullptr;

    POPartitionFilter* partitionFilter = nullptr;
    PostDelayFilter* postDelayFilter = nullptr;
    SimpleDelayFilter* simpleDelayFilter = nullptr;
    pipeline::Filter<pipeline::Successor, pipeline::Successor>* extrapolationFilter = nullptr;
    // The extrapolation stage's own operation, for the states it does not see; null without one.
    pipeline::Extrapolator* extrapolator = nullptr;
    pipeline::Filter<pipeline::Successor, pipeline::Successor>* successorFilter = nullptr;
    pipeline::Filter<pipeline::Successor, pipeline::Successor>* copyFilter = nullptr;
    pipeline::Filter<SymbolicState, pipeline::Successor>* transitionFilter = nullptr;
    pipeline::Filter<SymbolicState, pipeline::Successor>* delayTransitionFilter = nullptr;
    POGoBackToActionFilter* goBack = nullptr;
    POFilterActions* filterActions = nullptr;
    POFilterActionsAfterDelay* filterActionsAfterDelay = nullptr;

private:
    // A controllable move from a time-locked valuation of the entry, kept until the end of
    // its successors.
    struct LockedMove
    {
        Transition transition{pipeline::emptyTransition()};  // interned
        std::shared_ptr<Expression> condition;
        int32_t action = 0;
        dbm::fed_t from;  // where it leaves a valuation at which a process it moves stops time
    };

    void controllableSuccessor(pipeline::Successor& successor, int32_t a);
    // The time-locks of the reference, by process.
    void findLocks();
    // Whether the transition synchronises on an urgent channel (its codes read in the
    // reference).
    bool urgentSynchronisation(const Transition& transition) const;
    // The valuations of the state where the invariant of a process stops time, and those of
    // each process (by slot) when bySlot is given (sized to the processes).
    dbm::fed_t lockFaces(const SymbolicState& state, std::vector<dbm::fed_t>* bySlot) const;
    void noteLockedMove(const pipeline::Successor& successor, int32_t a);
    // The moves forced at the time-locks where a pending action is not enabled, sent under it.
    void sendForcedMoves();
    // Within zone, the valuations where the pending action a is not enabled.
    dbm::fed_t disabled(int32_t a, const dbm::fed_t& zone) const;
    // The move taken from the valuations of zone, sent under labels.
    void replay(const LockedMove& move, const dbm::fed_t& zone, const POActionList& labels);
    // chooseAction with none: the delay step and the clean-up.
    void closeEntry();
    void delayStep();
    void cleanUp();
    void releaseReference();

    // The regions of the entry; the deque keeps their addresses while it grows, and its
    // first `regionCount` slots are in use (reused from entry to entry).
    std::deque<dbm::fed_t> regionNodes;
    size_t regionCount = 0;
    bool inDelayStep = false;

    // Where each process (by slot) stops time in the entry, where time stops at all, and the
    // part of it where an enabled controllable edge is forced.
    std::vector<dbm::fed_t> lockedBySlot;
    dbm::fed_t locked;
    // No time passes anywhere in the entry (urgency), rather than on invariant faces.
    bool timeStopped = false;
    dbm::fed_t forced;
    std::vector<LockedMove> lockedMoves;
    // While a forced move is replayed: the actions it is sent under.
    const POActionList* replayLabels = nullptr;
    // While a delayed move is probed: where its source valuations go (where it leads into the
    // invariants of its targets), not bounded by the reference's zone.
    dbm::fed_t* probed = nullptr;
};

}  // namespace zarn
