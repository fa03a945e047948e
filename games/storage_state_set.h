// zarn::ZarnStorageStateSet, the game graph over the shared state stores: a node's
// discrete part is three handles into the discrete storage and its zone a handle into the
// graph's own zone storage (kind 1, full copies on int16, or with `compact` kind 3, the
// minimal constraint graph on int16), so equal vectors and zones are stored once.
//
// Insert relates a new state to the nodes of its discrete part only (one chain): a node
// with an equal or larger zone at no higher cost covers it; nodes that the state covers at
// no higher cost are merged into the state's new node, edges, federations and flags alike.
// The whole-graph operations (reset, targets, Büchi step, cost bound, moves, merge) live in
// games/graph_fixpoints.cpp.
// Node and edge records come from the graph's pool; a node that leaves the table while a
// waiting key holds it is detached and freed by the release of its last key.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "games/state_set.h"
#include "pipeline/filter_configuration.h"
#include "pipeline/telemetry.h"
#include "storage/pdalloc.h"

class System;

namespace base {
class PointerSet;
}

namespace storage {
class ZoneStorage;
}

namespace zarn {

class ZarnStorageStateSet : public ZarnStateSet, public pipeline::AbstractTelemetryProvider
{
public:
    explicit ZarnStorageStateSet(bool compact);
    // Frees every stored node; detached nodes are freed through their keys only.
    ~ZarnStorageStateSet() override;

    // "verifier:SYSTEM", "verifier:TELEMETRY", "zarn:ZARNBUCHI", "zarn:ZARNGOALCOUNTER" and
    // "zarn:ZARNWINCOUNTER"; other keys are ignored and nothing is forwarded.
    void setProperty(const char* key, const void* value) override;

    std::shared_ptr<actionlist_t> collectMoves(GameNode* node, bool fromWinning, bool allEdges,
                                               bool exclusive) override;
    bool insert(SymbolicState& state, GameNode*& node, bool& explore) override;
    GameNode* find(const SymbolicState& state) override;
    GameNode* findConcrete(const ConcreteState& state) override;
    void merge(bool quiet) override;
    void restore(const GameNode* node, SymbolicState& state) override;
    void restoreLocations(const GameNode* node, DiscreteState& state) override;
    void restoreHandles(uint64_t locations, uint64_t integers, SymbolicState& state) override;
    void releaseBackward(GameNode* node) override;
    void releaseForward(GameNode* node) override;
    void resetResults() override;
    void recomputeTargets(pipeline::Sink<waitingkey_t>& list, bool requeueGoal, Expression& goal, bool requeueAvoid,
                          Expression& avoid) override;
    bool buchiStep(bool requeueAvoid, WaitingList& list, Expression* goal = nullptr) override;
    dbm::fed_t& winning(GameNode* node) override { return node->winning; }
    dbm::fed_t& losing(GameNode* node) override { return node->losing; }
    dbm::fed_t& extra(GameNode* node) override { return node->extra; }
    bool initialDecided() override;
    dbm::fed_t zoneOf(const GameNode* node) override;
    std::unique_ptr<WaitingList> restrictToBound(int32_t clock, int32_t bound, Expression& cost, Expression& goal,
                                                 Expression& avoid) override;
    void setZoneStorage(std::shared_ptr<base::DataAllocator> allocator) override;

    // The node count (its only statistic); Bug "Unknown statistics ID" for any other id.
    int64_t getTelemetry(int32_t id) override;

    // Queue marks: false when the node is null, not stored, or already has a key of that
    // kind; otherwise the kind's bit and NODE_HELD are set. A backward mark asked as urgent
    // sets NODE_URGENT on a stored node even when it fails.
    bool requestForward(GameNode* node);
    bool requestBackward(GameNode* node, bool urgent);
    // Puts a backward key of the node into list when its backward mark succeeds.
    void queueBackward(GameNode* node, bool urgent, pipeline::Sink<waitingkey_t>& list);
    // queueBackward for every source of the node's incoming edges, in list order, that
    // lacks the given flag bits (0: every source).
    void queuePredecessors(GameNode* node, bool urgent, uint32_t unlessFlags, pipeline::Sink<waitingkey_t>& list);
    // Records the edge unless the graph has one with the same source, target and
    // transition (interned). condition, the successor's (a broadcast that leaves out a
    // receiver carries the negation of its guard), is what the step back through the edge
    // must hold on the source besides the transition's guards: without it a move is taken
    // back into valuations where a receiver must join.
    void addEdge(GameNode* source, GameNode* target, const Transition& transition,
                 const std::shared_ptr<Expression>& condition);

    // Takes the node out of the table (its edges are gone already): freed at once, or
    // detached while a key holds it.
    void removeNode(GameNode* node);
    // Unlinks and frees every edge that starts or ends in the node.
    void unlinkEdges(GameNode* node);

    System* system = nullptr;
    int32_t clockCount = 1;
    std::shared_ptr<storage::ZoneStorage> zoneStorage;
    bool buchi = false;
    base::PointerSet* goalNodes = nullptr;         // not owned
    base::PointerSet* winningGoalNodes = nullptr;  // not owned
    const bool compact;
    // The node of the last insert absorbed stale nodes of a kept graph: what it holds must
    // reach all its predecessors, which waited for those nodes' re-evaluation.
    bool absorbedStale = false;

private:
    // The hashes and lookups that insert, find and findConcrete share: handles of the
    // state's location and integer vectors, valid when found.
    struct Lookup
    {
        uint32_t locationHash;
        uint32_t integerHash;
        uint32_t nodeHash;
        uint64_t locations;
        uint64_t integers;
        bool found;
    };
    Lookup lookup(const DiscreteState& state);
    // A node of the lookup's discrete part (not looking at NODE_MERGING).
    static bool sameDiscrete(const GameNode* node, const Lookup& key)
    {
        return node->hash == key.nodeHash && node->locations == key.locations && node->integers == key.integers;
    }

    void collectForMerge(GameNode* node);
    GameNode* createNode(const SymbolicState& state, uint64_t locations, uint64_t integers, int32_t cost);
    // Moves the edges of from (one side of a merged node) to the same side of node, whose
    // end they take; an edge that node has already goes, out of its other end's list too.
    template <typename List, typename OtherList>
    void moveEdges(List& from, List& to, GameNode* GameEdge::*end, GameNode* node, GameNode* GameEdge::*otherEnd,
                   OtherList GameNode::*otherList);
    // Merges the collected nodes into target and removes them.
    void mergeInto(GameNode* target);
    void freeNode(GameNode* node);
    // Ends the node and its outgoing edges as the whole graph goes with its stores and pool:
    // no handle given back, no edge unlinked, no record returned to the pool.
    void dropNode(GameNode* node);
    // A zone-storage handle for the zone (null for dimension 1).
    const void* storeZone(const dbm::zone_t& zone);
    // Calls visit(node) for every stored node in table order, each a step of the running
    // job; visit may remove that node. An interrupted job ends the walk.
    template <typename Visit>
    void forEachNode(Visit visit);
    void freeEdge(GameEdge* edge);
    // The node's zone, restored into a fresh zone.
    dbm::zone_t restoreZone(const GameNode* node);

    pdalloc::state_t pool;
    // Insert's merge list; kept to reuse its storage.
    std::vector<GameNode*> collected;
    bool collectedInitial = false;
};

// The shared factories of "zarn-state-set": the graph with the compact zone encoding, and
// with full copies.
std::shared_ptr<pipeline::Connectable> makeCompactStateSet(pipeline::FilterConfiguration* configuration);
std::shared_ptr<pipeline::Connectable> makeStateSet(pipeline::FilterConfiguration* configuration);

}  // namespace zarn
