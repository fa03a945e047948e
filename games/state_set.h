// zarn::ZarnStateSet, the game graph as the solver's stages see it: every symbolic state
// that forward exploration reaches is a node (games/game_node.h), found again by insert
// and find, linked to other nodes by the edges taken, and carrying the winning, losing
// and extra federations that backward propagation computes; the whole-graph operations
// reset, refine and merge those results between runs and hand out a node's moves. The
// stages receive it with "zarn:ZARNSTATESET" and take a shared reference from the raw
// pointer.
//
// The one implementation is zarn::ZarnStorageStateSet (games/storage_state_set.h).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "base/hash_table.h"
#include "games/game_node.h"
#include "pipeline/stage.h"
#include "zones/fed.h"

class AbstractJob;
class ConcreteState;
class DiscreteState;
class Expression;
class SymbolicState;

namespace base {
class DataAllocator;
}

namespace storage {
class DiscreteStorage;
}

namespace zarn {

class WaitingList;

class ZarnStateSet : public pipeline::Connectable, public std::enable_shared_from_this<ZarnStateSet>
{
public:
    ZarnStateSet() = default;
    ZarnStateSet(const ZarnStateSet&) = delete;
    ZarnStateSet& operator=(const ZarnStateSet&) = delete;
    ~ZarnStateSet() override;

    // The moves of one node, for strategy generation.
    struct move_t
    {
        // The transition to take; edges null for waiting.
        Transition transition{nullptr};
        // The node's valuations in which the move applies.
        dbm::fed_t zone;

        bool isWait() const { return transition.edges == nullptr; }
    };
    struct actionlist_t : std::enable_shared_from_this<actionlist_t>
    {
        // The strategy key of the node: its two discrete handles and its hash.
        uint64_t locations = 0;
        uint64_t integers = 0;
        uint32_t hash = 0;
        std::deque<move_t> moves;  // in the order appended
    };

    // The moves of a node from the valuations outside F (winning when fromWinning, else
    // losing): the considered edges (not controllable ones from winning, controllable ones
    // from losing; with allEdges none from winning and every edge from losing) with the
    // valuations that step into F's complement of their targets, then waiting with what
    // is left. exclusive: each move removes its valuations from the later ones. Null when
    // the node lies inside F.
    virtual std::shared_ptr<actionlist_t> collectMoves(GameNode* node, bool fromWinning, bool allEdges,
                                                       bool exclusive) = 0;
    // Stores state as a node or finds the node that covers it. node := that node; explore
    // := whether the caller must queue a forward key for it (the node then carries
    // NODE_FORWARD and NODE_HELD); the result equals explore. state's zone may be widened
    // to the covering node's zone. The state's federation holds one non-empty zone.
    virtual bool insert(SymbolicState& state, GameNode*& node, bool& explore) = 0;
    // The first node of the state's discrete part whose zone includes the state's zone;
    // null when there is none. Costs and NODE_MERGING are not looked at.
    virtual GameNode* find(const SymbolicState& state) = 0;
    // The node of a concrete state's discrete part whose zone holds its clock valuation,
    // preferring nodes with moves and decided valuations; null when none holds it.
    virtual GameNode* findConcrete(const ConcreteState& state) = 0;
    // Gives all nodes of one discrete part the union of their results, each restricted to
    // its own zone. quiet has no effect.
    virtual void merge(bool quiet) = 0;
    // Writes the node's discrete part, zone and flag word into state; trace index -1.
    virtual void restore(const GameNode* node, SymbolicState& state) = 0;
    virtual void restoreLocations(const GameNode* node, DiscreteState& state) = 0;
    // Writes the location and integer vectors of two discrete-storage handles into state;
    // its meta variables and zone stay.
    virtual void restoreHandles(uint64_t locations, uint64_t integers, SymbolicState& state) = 0;
    // A backward (forward) key of the node left the waiting list. Frees a detached node
    // when no key holds it any more.
    virtual void releaseBackward(GameNode* node) = 0;
    virtual void releaseForward(GameNode* node) = 0;
    // Before a solve: every node NODE_STORED | NODE_STALE with empty results; goalMet and
    // avoidMet false. No waiting key may be outstanding.
    virtual void resetResults() = 0;
    // Rebuilds winning and losing of the goal and avoid nodes from the two expressions,
    // marks fully settled nodes decided, and queues backward keys into list (for the
    // nodes themselves only when asked by the two flags).
    virtual void recomputeTargets(pipeline::Sink<waitingkey_t>& list, bool requeueGoal, Expression& goal,
                                  bool requeueAvoid, Expression& avoid) = 0;
    // One refinement of the Büchi fixpoint: goal nodes keep the winning part of extra.
    // True when goal states were cut (the results were reset for a further pass, which may
    // have no work); false when nothing changed (list purged): every goal node wins on its
    // goal states. Needs goalNodes and winningGoalNodes; goal is not read.
    virtual bool buchiStep(bool requeueAvoid, WaitingList& list, Expression* goal = nullptr) = 0;
    // The node's own federations, read and written in place.
    virtual dbm::fed_t& winning(GameNode* node) = 0;
    virtual dbm::fed_t& losing(GameNode* node) = 0;
    virtual dbm::fed_t& extra(GameNode* node) = 0;
    // initialNode is decided, or its winning or losing holds the all-zero valuation.
    virtual bool initialDecided() = 0;
    // A new federation holding exactly the node's zone.
    virtual dbm::fed_t zoneOf(const GameNode* node) = 0;
    // Cuts every node's zone to clock <= bound - cost; nodes left empty lose their edges
    // and leave the graph (initialNode stays with its zone), goal and avoid parts are
    // re-evaluated and their backward work queued in the returned priority-0 list, which
    // the caller owns.
    virtual std::unique_ptr<WaitingList> restrictToBound(int32_t clock, int32_t bound, Expression& cost,
                                                         Expression& goal, Expression& avoid) = 0;
    // Creates the zone storage on the first call, its records taken from allocator; later
    // calls change nothing.
    virtual void setZoneStorage(std::shared_ptr<base::DataAllocator> allocator) = 0;
    virtual void setDiscreteStorage(std::shared_ptr<storage::DiscreteStorage> storage);

    // The passes over every node (the whole-graph operations, strategy generation) are steps
    // of the running job, which the solver hands over with "verifier:JOB" and
    // "verifier:SILENT" (takeProgressKey): one step per node, or per bucket of the merge.
    // False when the client interrupted the job: the pass ends where it is.
    bool stepOfPass();
    // Keeps "verifier:JOB" (not owned) and "verifier:SILENT"; true for those keys.
    bool takeProgressKey(const char* key, const void* value);

    std::shared_ptr<storage::DiscreteStorage> discreteStorage;
    // The stored nodes, intrusive through GameNode::next and GameNode::hash.
    base::HashTable nodes;
    int64_t nodeCount = 0;
    // Nodes taken out of nodes that a waiting key still holds.
    int64_t detachedCount = 0;
    // The node of the initial state, set by the solver; insert moves it to a node that
    // absorbs it.
    GameNode* initialNode = nullptr;
    // Forward exploration met goal states (states to avoid) in some node.
    bool goalMet = false;
    bool avoidMet = false;

private:
    std::weak_ptr<AbstractJob> job;
    bool silent = false;
};

}  // namespace zarn
