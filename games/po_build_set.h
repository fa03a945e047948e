// zarn::POBuildSetFilter: the successors of one explored observation set turned into edges of
// the set graph. Successors arrive from the local reachability (each a state of another
// observation with the actions under which it was reached) and are grouped by (action,
// partition): each group is a candidate set, kept as member lists (one per discrete part, the
// union of zones none of which includes another). An ALL_ACTIONS successor goes to the
// group of every action except the ones it names; those actions ("seen" exceptions) get their
// own groups, into which the ALL_ACTIONS states are copied as soon as an action becomes an
// exception. Restriction items collect the set's deadlock actions, whose groups are dropped.
//
// The null item closes the set: every group is matched against the sets of its partition: an
// equal set gets the edge; a candidate inside a winning set, or including a losing one, becomes
// a set decided by that cover; a candidate whose partition has the winning or losing
// predicate's bit becomes a decided terminal set; any other becomes a new set queued forward.
// The current set is queued backward once when one of its new edges leads to a decided set,
// and receives the deadlock list. Edges of ALL_ACTIONS groups carry the waiting move -1. A set
// in which waiting, or an action that the ALL_ACTIONS successors exclude, has no successor
// out of it and is no deadlock action is marked SET_STAYS: that choice keeps the play inside.
//
// Keys: an action group hashes to lookup2Mix(action, partition, 1), a member list to
// lookup2Mix(state hash, action', partition) with action' = action + 2147483647 for the
// negative marker (computed unsigned). `seenMark`, `scratch` and `pairIndex` are at rest
// between calls.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "base/hash_table.h"
#include "games/game_node.h"
#include "games/po_set_graph.h"
#include "games/po_successor.h"
#include "pipeline/stage.h"

class SymbolicState;

namespace zarn {

class POZarnStateStorage;
struct POStoredState;

class POBuildSetFilter : public pipeline::AbstractFilter<POSuccessor, waitingkey_t>
{
public:
    using MemberList = std::list<POStoredState*>;

    struct MemberRecord;

    // A candidate set: the successors of one action (or ALL_ACTIONS) into one partition.
    struct ActionGroup : base::HashTable::Node
    {
        int32_t action = 0;
        int32_t partition = 0;
        POGroupList memberLists;
        std::vector<MemberRecord*> records;
    };

    // The index entry of one member list of a group, by the discrete part of its states.
    struct MemberRecord : base::HashTable::Node
    {
        int32_t action = 0;
        int32_t partition = 0;
        MemberList* list = nullptr;
    };

    static std::unique_ptr<POBuildSetFilter> create();
    POBuildSetFilter();
    ~POBuildSetFilter() override;
    POBuildSetFilter(const POBuildSetFilter&) = delete;
    POBuildSetFilter& operator=(const POBuildSetFilter&) = delete;

    // "zarn:POZARNSETGRAPH", "zarn:POZARNSTATESTORAGE" (bad_weak_ptr without a shared owner),
    // "verifier:SYSTEM" (dimension, action count), "verifier:JOB" (the winning predicate is
    // the last compiled expression, the losing one the one before it).
    void setProperty(const char* key, const void* value) override;
    void init() override;
    void finish() override;
    // A successor of the current set (its state is given back), a restriction, or null: the
    // end of the set. Always true.
    bool put(POSuccessor* item) override;

    // Where the solver keeps the set being explored.
    void setCurrentSet(POObservationSet* const* current) { currentSet = current; }

    // Of the candidate groups to the set: 1 superset, 2 subset, 3 equal, 0 otherwise, asked
    // for one wanted answer (1, 2 or 3), of the valuations per discrete part however they
    // are cut into zones.
    int compareGroups(const POGroupList& candidate, const POObservationSet* set, int wanted);

    // Read access for tests: the group of (action, partition), or null.
    const ActionGroup* findGroup(int32_t action, int32_t partition) const;
    const POActionList& deadlocks() const { return deadlockList; }

private:
    void record(const SymbolicState& state, int32_t action, int32_t partition, uint32_t hash);
    void spreadAllGroups(const POActionList& actions);
    void addDeadlocks(const POActionList& actions);
    void applyDeadlocks();
    void closeSet();
    // After the deadlocks are applied: whether some choice of the controller has no
    // successor out of the set.
    bool somePlayStays();
    void reset();

    ActionGroup* lookupGroup(int32_t action, int32_t partition);
    ActionGroup* makeGroup(int32_t action, int32_t partition);
    void removeGroup(ActionGroup* group);
    // Indexes a member list of the group under the hash of its states' discrete part.
    void indexList(ActionGroup* group, MemberList* list, uint32_t stateHash);
    // The group's member list of the discrete part of state (hash h), or null.
    MemberList* findList(const ActionGroup* group, const SymbolicState& state, uint32_t hash);
    MemberList* findList(const ActionGroup* group, POStoredState* first);
    // The zone as a stored state of state's discrete part, one reference for the caller.
    POStoredState* store(const SymbolicState& state, const dbm::zone_t& zone);
    // A copy of the list into the group, every state one more reference.
    void copyInto(ActionGroup* group, const MemberList& list);
    void queue(POObservationSet* set, waitingkey_t::Kind kind);
    // compareGroups once the sides are chosen: every walked group paired with the indexed
    // group of its discrete part, result the answer so far. Either side is the candidate's
    // groups or a set's own, read where they are.
    template <class Indexed, class Walked>
    int matchGroups(const Indexed& indexed, const Walked& walked, int wanted, int result);

    std::shared_ptr<POZarnSetGraph> setGraph;
    std::shared_ptr<POZarnStateStorage> stateStorage;
    POObservationSet* const* currentSet = nullptr;
    int32_t winningIndex = -1;
    int32_t losingIndex = -1;
    POActionList seenList;
    std::vector<uint8_t> seenMark;
    POActionList deadlockList;
    std::vector<uint8_t> scratch;
    uint32_t actionCount = 0;
    base::HashTable groups;
    // The ALL_ACTIONS groups, newest last (walked from the back).
    std::vector<ActionGroup*> allGroups;
    base::HashTable memberIndex;
    int32_t dimension = 1;
    base::HashTable pairIndex;
    // The nodes of pairIndex, reused from call to call.
    struct PairNode : base::HashTable::Node
    {
        const void* group = nullptr;  // a group of the indexed side
    };
    std::vector<PairNode> pairNodes;
    std::vector<POObservationSet*> candidates;  // closeSet's lookups
};

// The third word of the lookup2 mix of (a, b, c).
uint32_t jenkinsMix(uint32_t a, uint32_t b, uint32_t c);

}  // namespace zarn
