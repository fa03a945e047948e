// zarn::POZarnSetGraph: the game graph of the solver under partial observability. Its nodes
// are observation sets (zarn::POObservationSet): stored states (games/po_state_storage.h)
// that share one partition number, in groups (one discrete part each), every member holding
// one reference. Its edges (zarn::POSetEdge) lead from a set to the sets its next
// observation can reach, labelled with the controller's action (-1 for waiting); a set owns
// its outgoing edges and references its incoming ones.
//
// Sets are indexed per partition number, each partition's sets chained newest first, so a
// lookup walks the sets of its partition only. findSets prepends the sets it walks, which
// lists them oldest first; the solver numbers sets and keeps covers in that order.
// A set is also filed under a hash of what it holds, so the search for an equal set looks
// at the few sets of that hash and not at every set of the partition (which made building
// thousands of sets quadratic); and the decided sets, which covers are sought among, are kept
// apart in the order of their making, filed under their partition and the signature of their
// discrete parts: a cover has the candidate's discrete parts, so the search for one looks only
// at the decided sets of that signature (comparing a new set with every decided set of its
// partition made a game of thousands of sets spend most of its time there).
// The sets of a partition are also filed under each discrete part of their groups and under
// the least of those parts, where the search for a set that stands for another looks
// (games/po_open_covers.h).
// Waiting keys carry a set in the key's node pointer (setKey / keySet).
#pragma once

#include <cstdint>
#include <forward_list>
#include <list>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "games/game_node.h"
#include "games/po_state_storage.h"
#include "games/po_successor.h"
#include "pipeline/stage.h"

class SymbolicState;

namespace zarn {

struct POObservationSet;

struct POSetEdge
{
    POObservationSet* from = nullptr;
    POObservationSet* to = nullptr;
    int32_t action = DELAY_ACTION;
};

using POStateGroup = std::forward_list<POStoredState*>;
using POEdgeList = std::forward_list<POSetEdge*>;
using POActionSet = std::forward_list<int32_t>;
// The form in which sets are built and read: groups of states, in order.
using POGroupList = std::list<std::list<POStoredState*>>;
using POSetList = std::forward_list<POObservationSet*>;

inline constexpr uint32_t SET_QUEUED_FORWARD = 0x08;
inline constexpr uint32_t SET_QUEUED_BACKWARD = 0x10;
inline constexpr uint32_t SET_WINNING = 0x100;
inline constexpr uint32_t SET_LOSING = 0x200;
// Some choice of the controller keeps every play inside the set (for ever, or up to a
// standstill where no move is forced): the set builder's finding, read by the
// back-propagation.
inline constexpr uint32_t SET_STAYS = 0x400;
// An undecided set stands for this one (`openCover`), which is not explored while it does.
inline constexpr uint32_t SET_COVERED = 0x800;
// Its open cover was decided against it: it is explored itself and never covered again.
inline constexpr uint32_t SET_RELEASED = 0x1000;

struct POObservationSet
{
    uint32_t flags = 0;
    int32_t partition = 0;
    std::forward_list<POStateGroup> groups;
    POEdgeList outgoing;  // owned
    POEdgeList incoming;  // held by their sources
    POActionSet deadlocks;
    POActionSet winningActions;
    POActionSet safeActions;
    POObservationSet* winningCover = nullptr;
    POObservationSet* losingCover = nullptr;
    uint64_t serial = 0;       // the order of making
    uint32_t contentHash = 0;  // POZarnSetGraph::contentHash of its groups
    uint32_t signature = 0;    // POZarnSetGraph::discreteSignature of its groups
    uint32_t groupCount = 0;
    uint64_t partMask = 0;   // POZarnSetGraph::partBit of each group's discrete part
    uint32_t leastPart = 0;  // the least discrete hash of its groups
    // While SET_COVERED: the undecided set that stands for it.
    POObservationSet* openCover = nullptr;
    // The sets it stands for (some may have been released since).
    std::vector<POObservationSet*> covered;
    // The partition's chain, newest first.
    POObservationSet* newer = nullptr;
    POObservationSet* older = nullptr;
};

// A waiting key for the set (kinds as waitingkey_t), and the set of such a key.
waitingkey_t setKey(POObservationSet* set, waitingkey_t::Kind kind);
inline POObservationSet* keySet(const waitingkey_t& key)
{
    return reinterpret_cast<POObservationSet*>(key.node);
}

class POZarnSetGraph : public virtual pipeline::Connectable, public std::enable_shared_from_this<POZarnSetGraph>
{
public:
    POZarnSetGraph() = default;
    // Frees every set, releasing its states.
    ~POZarnSetGraph() override;
    POZarnSetGraph(const POZarnSetGraph&) = delete;
    POZarnSetGraph& operator=(const POZarnSetGraph&) = delete;

    // "zarn:POZARNSTATESTORAGE": the storage (a POZarnStateStorage*, owned by a shared
    // pointer: std::bad_weak_ptr otherwise); other keys are ignored.
    void setProperty(const char* key, const void* value) override;

    // A new set of the state alone, which becomes the initial set.
    virtual POObservationSet* addSet(const SymbolicState& state);
    // Prepends every set of the partition to list.
    virtual void findSets(int32_t partition, POSetList& list);
    // The hash under which a set of these groups is filed: the sum of its groups' hashes
    // (POZarnStateStorage::groupHash), so neither the order of groups and members nor the
    // cut of the valuations into zones counts. Sets are equal when they hold the same
    // valuations of the same discrete parts, however the exploration cut them, so equal sets
    // have equal hashes; a set built again under another cut would be explored again, and
    // so would everything after it.
    uint32_t contentHash(const POGroupList& groups);
    // The sets of the partition filed under the hash, oldest first: every set equal to a
    // set of that hash is among them.
    void findByContent(int32_t partition, uint32_t hash, std::vector<POObservationSet*>& out);
    // The signature under which a decided set of these groups is filed: their number and
    // their discrete parts (POZarnStateStorage::getHash of each group's first state), in no
    // order. Sets whose groups hold the same discrete parts have equal signatures.
    uint32_t discreteSignature(const POGroupList& groups);
    // The winning and the losing sets of the partition filed under the signature, oldest
    // first: every decided set with the same discrete parts is among them.
    void findDecided(int32_t partition, uint32_t signature, std::vector<POObservationSet*>& out);
    // Releases the set's states, unlinks its edges at both ends and frees it; the initial
    // set leaves initial null.
    virtual void removeSet(POObservationSet* set);
    virtual void addEdge(POObservationSet* from, POObservationSet* to, int32_t action);
    // A new set of the groups (not empty, the first group not empty), each state one more
    // reference; its partition is that of the first state.
    virtual POObservationSet* copySet(const POGroupList& groups);
    // Kind FORWARD uses SET_QUEUED_FORWARD, any other kind SET_QUEUED_BACKWARD.
    virtual void markQueued(const waitingkey_t& key);
    virtual void unmarkQueued(const waitingkey_t& key);
    virtual bool isQueued(const waitingkey_t& key);
    // Puts the actions, in order, in front of the set's deadlocks.
    virtual void setDeadlocks(POObservationSet* set, const POActionSet& actions);
    virtual int32_t getPartition(const POObservationSet* set) { return set->partition; }
    virtual POEdgeList& incoming(POObservationSet* set) { return set->incoming; }
    virtual POEdgeList& outgoing(POObservationSet* set) { return set->outgoing; }
    virtual POActionSet& deadlocks(POObservationSet* set) { return set->deadlocks; }
    // Prepends the set's groups to out, in the order copySet was given them; no reference
    // is added.
    virtual void members(const POObservationSet* set, POGroupList& out);
    virtual bool isWinning(const POObservationSet* set) { return (set->flags & SET_WINNING) != 0; }
    virtual bool isLosing(const POObservationSet* set) { return (set->flags & SET_LOSING) != 0; }
    virtual void setWinning(POObservationSet* set) { decide(set, SET_WINNING); }
    virtual void setLosing(POObservationSet* set) { decide(set, SET_LOSING); }
    virtual bool canStay(const POObservationSet* set) { return (set->flags & SET_STAYS) != 0; }
    virtual void setStays(POObservationSet* set) { set->flags |= SET_STAYS; }
    virtual bool isInitial(const POObservationSet* set) { return set == initial; }
    virtual void setWinningCover(POObservationSet* set, POObservationSet* cover) { set->winningCover = cover; }
    virtual void setLosingCover(POObservationSet* set, POObservationSet* cover) { set->losingCover = cover; }
    virtual POObservationSet* getInitial() { return initial; }
    // Replace the field by a copy of the list (nothing when it is the field itself).
    virtual void setWinningActions(POObservationSet* set, const POActionSet& actions);
    virtual POActionSet& winningActions(POObservationSet* set) { return set->winningActions; }
    virtual void setSafeActions(POObservationSet* set, const POActionSet& actions);
    virtual POActionSet& safeActions(POObservationSet* set) { return set->safeActions; }

    size_t size() const { return setCount; }

    // The bit of a discrete part in POObservationSet::partMask.
    static uint64_t partBit(uint32_t discreteHash) { return uint64_t{1} << (discreteHash >> 26); }
    // The sets of the partition with a group of the discrete part (its getHash), oldest first;
    // null when there are none.
    const std::vector<POObservationSet*>* setsWithPart(int32_t partition, uint32_t discreteHash) const;
    // The sets of the partition whose least discrete part is that one, oldest first; null when
    // there are none.
    const std::vector<POObservationSet*>* setsByLeastPart(int32_t partition, uint32_t discreteHash) const;
    // cover stands for set from now on: set is SET_COVERED and listed among cover's covered.
    void coverBy(POObservationSet* set, POObservationSet* cover);

    std::shared_ptr<POZarnStateStorage> stateStorage;

private:
    // A set of no states, linked into its partition's chain.
    POObservationSet* newSet(int32_t partition);
    // Files a set whose groups are filled under its content hash, and sets its signature.
    void fileSet(POObservationSet* set, const POGroupList& groups);
    void freeSet(POObservationSet* set);
    void decide(POObservationSet* set, uint32_t flag);
    static uint64_t contentKey(int32_t partition, uint32_t hash)
    {
        return (uint64_t{static_cast<uint32_t>(partition)} << 32) | hash;
    }

    // Per partition number, the newest set; older ones follow through `older`.
    std::unordered_map<int32_t, POObservationSet*> newest;
    std::unordered_multimap<uint64_t, POObservationSet*> byContent;
    // By partition and discrete part (contentKey), each list by serial.
    std::unordered_map<uint64_t, std::vector<POObservationSet*>> byPart;
    std::unordered_map<uint64_t, std::vector<POObservationSet*>> byLeastPart;
    // By partition and signature (contentKey), each list by serial.
    std::unordered_map<uint64_t, std::map<uint64_t, POObservationSet*>> decided;
    uint64_t serials = 0;
    size_t setCount = 0;
    POObservationSet* initial = nullptr;
};

}  // namespace zarn
