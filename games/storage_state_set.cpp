// The game graph over the state stores: insert with its cover table and merging, find,
// restores, edges, queue marks, releases, removal and freeing of nodes, and set-up.
#include "games/storage_state_set.h"

#include <cassert>
#include <new>

#include "base/pointer_set.h"
#include "games/game_hash.h"
#include "games/keys.h"
#include "model/concrete_state.h"
#include "model/exceptions.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/keys.h"
#include "storage/discrete_storage.h"
#include "storage/state_hash.h"
#include "storage/zone_storage.h"

namespace zarn {

// createNode and addEdge take these records from the pool by size, so each has to fit the pool's
// largest size and fill whole units of 8 bytes. A field added to either struct can fail here.
static_assert(sizeof(GameNode) <= pdalloc::maxSize && sizeof(GameNode) % 8 == 0);
static_assert(sizeof(GameEdge) <= pdalloc::maxSize && sizeof(GameEdge) % 8 == 0);

namespace {

// The one statistic: the number of nodes.
constexpr int32_t NODE_COUNT_ID = 1;
const char stateSetTelemetryGroup[] = "State set";
const char stateSetTelemetryName[] = "Size";
const char stateSetTelemetryUnit[] = "states";
constexpr uint16_t stateSetTelemetryFlags = 0x100;

// Flags that a merged node hands on to the node that absorbs it, and those after which the
// absorbing node must be looked at again soon.
constexpr uint32_t mergedFlags = NODE_BACKWARD | NODE_URGENT | NODE_GOAL | NODE_AVOID;
constexpr uint32_t urgentAfterMerge = NODE_DECIDED | NODE_BACKWARD | NODE_STALE;

// federation := federation with other's zones appended (other left empty), the new zones
// merged by convex hull with the rest.
void appendMerged(dbm::fed_t& federation, dbm::fed_t& other, uint32_t n)
{
    if (other.isEmpty()) {
        return;
    }
    // The old size marks where the new zones begin. With 3 zones here and 2 in other, before is 3
    // and the appended zones sit at positions 3 and 4.
    const uint64_t before = federation.size();
    federation.moveAppendAfter(other);
    federation.getData()->mergeByHull(n, before, 0);
}

template <typename List>
GameEdge* findEdge(const List& list, const GameNode* source, const GameNode* target, const Transition& transition)
{
    // Comparing the two nodes is not enough, since several transitions may link the same pair and
    // each keeps an edge of its own.
    for (GameEdge* edge : list) {
        if (edge->source == source && edge->target == target && edge->transition == transition) {
            return edge;
        }
    }
    return nullptr;
}

// A transition recorded twice between the same nodes keeps one edge; where one record has no
// condition, the transition is not confined to the other's and the edge keeps none.
void joinCondition(GameEdge& kept, const std::shared_ptr<Expression>& condition)
{
    if (condition == nullptr) {
        kept.constraint.reset();
    }
}

}  // namespace

// Hands all edges of one list of an absorbed node to the absorbing node. end names the edge field
// that pointed at the absorbed node, otherEnd the field for the neighbour, and otherList the
// neighbour's list that also holds the edge.
template <typename List, typename OtherList>
void ZarnStorageStateSet::moveEdges(List& from, List& to, GameNode* GameEdge::*end, GameNode* node,
                                    GameNode* GameEdge::*otherEnd, OtherList GameNode::*otherList)
{
    while (GameEdge* edge = from.front()) {
        from.unlink(edge);
        // The end is changed before the search, so that findEdge compares the edge as it will be.
        // If S had the same transition to two absorbed nodes, the second edge now equals the first
        // and is dropped.
        edge->*end = node;
        if (GameEdge* kept = findEdge(to, edge->source, edge->target, edge->transition)) {
            joinCondition(*kept, edge->constraint);
            (edge->*otherEnd->*otherList).unlink(edge);
            freeEdge(edge);
        } else {
            // The neighbour's list needs no change: it holds the same edge record, whose end has
            // just been rewritten.
            to.pushFront(edge);
        }
    }
}

ZarnStorageStateSet::ZarnStorageStateSet(bool compact) : compact(compact) {}

ZarnStorageStateSet::~ZarnStorageStateSet()
{
    // When the graph holds the last reference to both stores, their entries go with them
    // and the records with the pool: each node only runs its destructor, and each edge once,
    // from its source. Giving back every node's handles and unlinking every edge from both
    // ends took seconds of a game interrupted over millions of nodes.
    const bool storesGoToo = discreteStorage.use_count() <= 1 && zoneStorage.use_count() <= 1;
    for (size_t i = 0; i < nodes.bucketCount(); ++i) {
        base::HashTable::Node* link = nodes.takeBucket(i);
        while (link != nullptr) {
            auto* node = static_cast<GameNode*>(link);
            // The successor is read before the node is destroyed, since the link lives inside the
            // node.
            link = link->next;
            if (storesGoToo) {
                dropNode(node);
            } else {
                freeNode(node);
            }
        }
    }
    nodes.clear();
    nodeCount = 0;
    zoneStorage.reset();
    setCollector(nullptr);
}

void ZarnStorageStateSet::setProperty(const char* key, const void* value)
{
    // The job and silent keys are fully handled by the base class and match none of the keys
    // below.
    if (takeProgressKey(key, value)) {
        return;
    }
    pipeline::receive(key::ZARNGOALCOUNTER, key, value, goalNodes);
    pipeline::receive(key::ZARNWINCOUNTER, key, value, winningGoalNodes);
    if (pipeline::receive(pipeline::key::SYSTEM, key, value, system)) {
        // clockCount is the dimension of the zones and federations made for nodes, so the system
        // has to be delivered before the first insert or restore.
        clockCount = static_cast<int32_t>(system->layout().clocks.size());
    } else if (pipeline::TelemetryCollector* telemetry = nullptr;
               pipeline::receive(pipeline::key::TELEMETRY, key, value, telemetry)) {
        setCollector(telemetry);
        if (collector != nullptr) {
            collector->add({NODE_COUNT_ID, this, stateSetTelemetryGroup, stateSetTelemetryName, stateSetTelemetryUnit,
                            stateSetTelemetryFlags});
        }
    } else if (const auto* given = pipeline::received(key::ZARNBUCHI, key, value)) {
        buchi = *given;
    }
}

void ZarnStorageStateSet::setZoneStorage(std::shared_ptr<base::DataAllocator> allocator)
{
    if (!zoneStorage) {
        zoneStorage = storage::createZoneStorage(std::move(allocator), 0, storage::zoneStorageKind(compact));
    }
}

int64_t ZarnStorageStateSet::getTelemetry(int32_t id)
{
    if (id != NODE_COUNT_ID) {
        throw Bug("Unknown statistics ID");
    }
    return static_cast<int32_t>(nodeCount);
}

// --- insert and find ----------------------------------------------------------------------

ZarnStorageStateSet::Lookup ZarnStorageStateSet::lookup(const DiscreteState& state)
{
    // Only searches the discrete store: insert stores the parts itself when found is false. Both
    // parts must be known for found to be true, because a node keeps references to both, and a
    // state with an unknown part can therefore have no node yet.
    Lookup key;
    key.locationHash = storage::locationHash(state);
    key.integerHash = storage::integerHash(state);
    key.nodeHash = gameNodeHash(state);
    const storage::StoreResult integers = discreteStorage->storeIntegers(state, key.integerHash, true);
    const storage::StoreResult locations = discreteStorage->storeLocations(state, key.locationHash, true);
    key.integers = integers.handle.bits();
    key.locations = locations.handle.bits();
    key.found = integers.found && locations.found;
    return key;
}

bool ZarnStorageStateSet::insert(SymbolicState& state, GameNode*& node, bool& explore)
{
    assert(!state.zone.isEmpty());
    const dbm::zone_t& zone = *state.zone.begin();
    const int32_t cost = state.getCost();
    const Lookup key = lookup(state);

    GameNode* cover = nullptr;
    bool strictlyInside = false;
    // collected and its two flags are members that carry the candidates from this search to
    // mergeInto, so each insert starts by clearing them.
    collected.clear();
    collectedInitial = false;
    absorbedStale = false;
    if (key.found && key.locations != 0) {
        for (base::HashTable::Node* link = nodes.bucket(nodes.bucketOf(key.nodeHash)); link != nullptr;
             link = link->next) {
            auto* candidate = static_cast<GameNode*>(link);
            if (!sameDiscrete(candidate, key) || candidate->has(NODE_MERGING)) {
                continue;
            }
            const int32_t k = candidate->cost;
            // The relation is read from the new zone towards the candidate's: subset means that
            // the candidate is the larger one.
            const dbm::relation_t relation = zoneStorage->relation(zone, candidate->zone);
            if (relation == dbm::relation_subset || relation == dbm::relation_equal) {
                // A candidate covers the state when its zone includes the new one at no higher
                // cost. With a new cost of 5, an equal zone at cost 3 is a cover, while one at
                // cost 7 is absorbed by the new node. A strictly larger zone at cost 7 is neither,
                // and both nodes stay.
                if (k <= cost) {
                    cover = candidate;
                    strictlyInside = relation == dbm::relation_subset;
                    break;
                }
                if (relation == dbm::relation_equal) {
                    collectForMerge(candidate);
                }
            } else if (relation == dbm::relation_superset && k >= cost) {
                collectForMerge(candidate);
            }
        }
    }

    if (cover != nullptr) {
        // Candidates collected before the cover was found stay where they are; they must
        // not be skipped by later inserts.
        for (GameNode* candidate : collected) {
            candidate->flags &= ~NODE_MERGING;
        }
        collected.clear();
        node = cover;
        explore = false;
        // A stale node is known from an earlier run but has not been queued in this one. The first
        // insert that meets it asks for exploration; requestForward then sets NODE_FORWARD, so a
        // second insert before that key is released gets explore false.
        if (cover->has(NODE_STALE) && !cover->has(NODE_FORWARD)) {
            requestForward(cover);
            cover->flags |= NODE_URGENT;
            if (strictlyInside) {
                // The caller goes on with the node's whole zone, not just the part that reached
                // it. For an equal zone there is nothing to widen.
                state.zone.setZone(restoreZone(cover));
            }
            explore = true;
        }
        return explore;
    }

    uint64_t locations = key.locations;
    uint64_t integers = key.integers;
    // Either way the node ends up with its own reference to both handles, which freeNode gives
    // back. The search in lookup left none to rely on, so dropping the two retain calls would
    // release handles once too often.
    if (key.found) {
        discreteStorage->retainLocations(locations);
        discreteStorage->retainIntegers(integers);
    } else {
        locations = discreteStorage->storeLocations(state, key.locationHash, false).handle.bits();
        integers = discreteStorage->storeIntegers(state, key.integerHash, false).handle.bits();
    }
    GameNode* created = createNode(state, locations, integers, cost);
    created->hash = key.nodeHash;
    // The forward marks are set before any key exists: with explore true the caller has to queue
    // that key. A node that absorbs others is urgent from the start.
    created->flags = NODE_HELD | NODE_STORED | NODE_FORWARD | (collected.empty() ? 0u : NODE_URGENT);
    nodes.insert(created);
    ++nodeCount;
    // Moved before mergeInto, which may free the old initial node.
    if (collectedInitial) {
        initialNode = created;
    }
    mergeInto(created);
    node = created;
    explore = true;
    return true;
}

void ZarnStorageStateSet::collectForMerge(GameNode* node)
{
    // The mark keeps later searches from choosing this node. It is taken off again if a cover
    // turns up, and otherwise the node leaves the table in mergeInto.
    node->flags |= NODE_MERGING;
    collected.push_back(node);
    if (node == initialNode) {
        collectedInitial = true;
    }
}

GameNode* ZarnStorageStateSet::createNode(const SymbolicState& state, uint64_t locations, uint64_t integers,
                                          int32_t cost)
{
    const dbm::zone_t& zone = *state.zone.begin();
    const uint32_t n = static_cast<uint32_t>(clockCount);
    // The record is built in pool memory, so it has to be ended by an explicit destructor call and
    // pool.free, never by delete. Flags and hash start at 0 and are filled in by insert; the three
    // federations start empty.
    auto* node = new (pool.allocate(sizeof(GameNode))) GameNode{
        {},           0, locations, integers, 0, state.storeMark, cost, {}, {}, nullptr, dbm::fed_t(n), dbm::fed_t(n),
        dbm::fed_t(n)};
    node->meta = discreteStorage->storeMetas(state, storage::metaHash(state), false).handle.bits();
    node->zone = storeZone(zone);
    return node;
}

const void* ZarnStorageStateSet::storeZone(const dbm::zone_t& zone)
{
    // Dimension 1 is the reference clock alone, so there is nothing to store and the node's zone
    // handle is null. Code that works with node->zone has to reckon with that value.
    return zone.getDimension() <= 1 ? nullptr : zoneStorage->store(zone, gameZoneHash(zone));
}

void ZarnStorageStateSet::mergeInto(GameNode* target)
{
    const uint32_t n = static_cast<uint32_t>(clockCount);
    for (GameNode* merged : collected) {
        // Both lists are emptied before removeNode, which asserts it. An edge from the absorbed
        // node to itself is moved in two steps, first its target and then its source, and ends as
        // an edge from the new node to itself.
        moveEdges(merged->incoming, target->incoming, &GameEdge::target, target, &GameEdge::source,
                  &GameNode::outgoing);
        moveEdges(merged->outgoing, target->outgoing, &GameEdge::source, target, &GameEdge::target,
                  &GameNode::incoming);
        // Results already computed survive the merge, so the new node can start with winning or
        // losing parts before it has been explored.
        appendMerged(target->winning, merged->winning, n);
        appendMerged(target->losing, merged->losing, n);
        appendMerged(target->extra, merged->extra, n);
        target->flags |= merged->flags & mergedFlags;
        if (merged->has(urgentAfterMerge)) {
            target->flags |= NODE_URGENT;
        }
        absorbedStale = absorbedStale || merged->has(NODE_STALE);
        // Comes last, because it may free the node whose flags and federations were read above. A
        // node with a key still in a waiting list is only detached.
        removeNode(merged);
    }
    collected.clear();
}

GameNode* ZarnStorageStateSet::find(const SymbolicState& state)
{
    const Lookup key = lookup(state);
    if (!key.found) {
        return nullptr;
    }
    const dbm::zone_t& zone = *state.zone.begin();
    // The bucket may hold nodes of other discrete states, hence the comparison by handles before
    // the zones are looked at.
    for (base::HashTable::Node* link = nodes.bucket(nodes.bucketOf(key.nodeHash)); link != nullptr; link = link->next) {
        auto* candidate = static_cast<GameNode*>(link);
        if (sameDiscrete(candidate, key)) {
            const dbm::relation_t relation = zoneStorage->relation(zone, candidate->zone);
            if (relation == dbm::relation_subset || relation == dbm::relation_equal) {
                return candidate;
            }
        }
    }
    return nullptr;
}

GameNode* ZarnStorageStateSet::findConcrete(const ConcreteState& state)
{
    const Lookup key = lookup(state);
    if (!key.found) {
        return nullptr;
    }
    const double* valuation = state.getClockValuesConst().first;
    const uint32_t n = static_cast<uint32_t>(clockCount);
    // Preferences, best first: moves and a decided valuation, a decided valuation, moves,
    // any node holding the valuation.
    GameNode* best[4] = {nullptr, nullptr, nullptr, nullptr};
    for (base::HashTable::Node* link = nodes.bucket(nodes.bucketOf(key.nodeHash)); link != nullptr; link = link->next) {
        auto* candidate = static_cast<GameNode*>(link);
        // The cheap handle comparison comes first, so that a zone is restored only for nodes of
        // the right discrete part.
        if (!sameDiscrete(candidate, key) || !restoreZone(candidate).containsRealPoint(valuation, n)) {
            continue;
        }
        const bool moves = !candidate->outgoing.empty();
        const bool decided =
            candidate->winning.containsRealPoint(valuation, n) || candidate->losing.containsRealPoint(valuation, n);
        // Rank 0 has moves and a decided valuation, 1 only the decision, 2 only moves, 3 neither.
        const int rank = moves && decided ? 0 : decided ? 1 : moves ? 2 : 3;
        // A candidate fills its own rank and every worse one that is still empty, so the first of
        // equal rank is kept. If a node of rank 2 comes first and one of rank 1 second, the first
        // takes slots 2 and 3, the second takes slot 1, and the second is returned.
        for (int r = rank; r < 4; ++r) {
            if (best[r] == nullptr) {
                best[r] = candidate;
            }
        }
        // Nothing can beat rank 0, so the rest of the bucket is not searched.
        if (rank == 0) {
            break;
        }
    }
    return best[0] != nullptr ? best[0] : best[1] != nullptr ? best[1] : best[2] != nullptr ? best[2] : best[3];
}

// --- reading nodes ------------------------------------------------------------------------

dbm::zone_t ZarnStorageStateSet::restoreZone(const GameNode* node)
{
    // Builds a fresh zone on each call. It is the caller's own copy, and changing it does not
    // touch the node.
    dbm::zone_t zone(static_cast<uint32_t>(clockCount));
    zoneStorage->restore(zone, node->zone);
    return zone;
}

void ZarnStorageStateSet::restore(const GameNode* node, SymbolicState& state)
{
    discreteStorage->restoreLocations(state, node->locations);
    discreteStorage->restoreIntegers(state, node->integers);
    discreteStorage->restoreMetas(state, node->meta);
    state.zone.setZone(restoreZone(node));
    // The counterpart of createNode, which put the state's storeMark into stateFlag.
    state.storeMark = node->stateFlag;
    state.traceIndex = -1;
}

void ZarnStorageStateSet::restoreLocations(const GameNode* node, DiscreteState& state)
{
    discreteStorage->restoreLocations(state, node->locations);
}

void ZarnStorageStateSet::restoreHandles(uint64_t locations, uint64_t integers, SymbolicState& state)
{
    discreteStorage->restoreLocations(state, locations);
    discreteStorage->restoreIntegers(state, integers);
}

dbm::fed_t ZarnStorageStateSet::zoneOf(const GameNode* node)
{
    return dbm::fed_t(restoreZone(node));
}

// --- edges --------------------------------------------------------------------------------

void ZarnStorageStateSet::addEdge(GameNode* source, GameNode* target, const Transition& transition,
                                  const std::shared_ptr<Expression>& condition)
{
    // An edge is in both its source's outgoing and its target's incoming list, so searching one is
    // enough and the shorter is taken. With 1000 incoming and 3 outgoing edges, at most 3 are
    // compared.
    GameEdge* known = target->incoming.size() > source->outgoing.size()
                          ? findEdge(source->outgoing, source, target, transition)
                          : findEdge(target->incoming, source, target, transition);
    if (known != nullptr) {
        joinCondition(*known, condition);
        return;
    }
    auto* edge = new (pool.allocate(sizeof(GameEdge)))
        GameEdge{source, target, transition, condition, nullptr, nullptr, nullptr, nullptr};
    // Both lists must get the edge: unlinkEdges, moveEdges and freeNode unlink it from either end
    // and expect to find it in the other.
    target->incoming.pushFront(edge);
    source->outgoing.pushFront(edge);
}

void ZarnStorageStateSet::unlinkEdges(GameNode* node)
{
    // The front is read anew each time because the edge just handled is gone. An edge from the
    // node to itself is taken out of both lists by this first loop, so the second one does not
    // meet it again.
    while (GameEdge* edge = node->incoming.front()) {
        node->incoming.unlink(edge);
        edge->source->outgoing.unlink(edge);
        freeEdge(edge);
    }
    while (GameEdge* edge = node->outgoing.front()) {
        node->outgoing.unlink(edge);
        edge->target->incoming.unlink(edge);
        freeEdge(edge);
    }
}

void ZarnStorageStateSet::freeEdge(GameEdge* edge)
{
    // The pool knows nothing of the contents, so the destructor has to run first to let go of the
    // shared condition.
    edge->~GameEdge();
    pool.free(edge, sizeof(GameEdge));
}

// --- keys, removal and freeing ------------------------------------------------------------

bool ZarnStorageStateSet::requestForward(GameNode* node)
{
    // False tells the caller to queue nothing: the node is null, no longer in the graph, or
    // already has its forward key. This keeps a node to one forward key at a time.
    if (node == nullptr || !node->has(NODE_STORED) || node->has(NODE_FORWARD)) {
        return false;
    }
    node->flags |= NODE_FORWARD | NODE_HELD;
    return true;
}

bool ZarnStorageStateSet::requestBackward(GameNode* node, bool urgent)
{
    if (node == nullptr || !node->has(NODE_STORED)) {
        return false;
    }
    // Urgency is recorded even when a backward key is already queued, so the result can be false
    // although the node changed.
    if (urgent) {
        node->flags |= NODE_URGENT;
    }
    if (node->has(NODE_BACKWARD)) {
        return false;
    }
    // NODE_HELD stands for either kind of key and keeps a removed node in memory until the last
    // key is released.
    node->flags |= NODE_BACKWARD | NODE_HELD;
    return true;
}

void ZarnStorageStateSet::releaseForward(GameNode* node)
{
    // The backward key still holds the node, so only the forward mark goes; NODE_HELD and
    // NODE_URGENT stay for the other release.
    if (node->has(NODE_BACKWARD)) {
        node->flags &= ~NODE_FORWARD;
        return;
    }
    node->flags &= ~(NODE_HELD | NODE_FORWARD | NODE_URGENT);
    // This was the last key. A node removed in the meantime is freed now, so callers must not read
    // it after the release. For a detached node with both keys, the first release clears one mark
    // and the second frees it and lowers detachedCount.
    if (!node->has(NODE_STORED)) {
        freeNode(node);
        --detachedCount;
    }
}

void ZarnStorageStateSet::releaseBackward(GameNode* node)
{
    // Mirrors releaseForward: whichever of the two keys leaves last clears NODE_HELD and frees a
    // detached node.
    if (node->has(NODE_FORWARD)) {
        node->flags &= ~NODE_BACKWARD;
        return;
    }
    node->flags &= ~(NODE_HELD | NODE_BACKWARD | NODE_URGENT);
    if (!node->has(NODE_STORED)) {
        freeNode(node);
        --detachedCount;
    }
}

void ZarnStorageStateSet::removeNode(GameNode* node)
{
    assert(node->incoming.empty() && node->outgoing.empty());
    // With NODE_STORED gone, workable rejects the node and the request functions refuse new keys,
    // so the keys still queued just drain away.
    node->flags &= ~NODE_STORED;
    nodes.remove(node);
    --nodeCount;
    // A key in a waiting list still points at the node, so freeing is left to the release of that
    // key; until then the node counts as detached.
    if (node->has(NODE_HELD)) {
        ++detachedCount;
    } else {
        freeNode(node);
    }
}

void ZarnStorageStateSet::freeNode(GameNode* node)
{
    // A node absorbed by a merge has already given its winning federation away, so what it
    // won says nothing: a freed address must leave both sets, or the Büchi loop compares
    // against a stale pointer (and a reused address could count as a winning goal).
    if (goalNodes != nullptr) goalNodes->erase(node);
    if (winningGoalNodes != nullptr) winningGoalNodes->erase(node);
    // Gives back the references taken when the node was made: one each for integers, metas and
    // locations, and one for the zone.
    discreteStorage->releaseIntegers(node->integers);
    discreteStorage->releaseMetas(node->meta);
    discreteStorage->releaseLocations(node->locations);
    zoneStorage->release(node->zone);
    // Neighbours still list these edges, so they are unlinked before the node's memory goes back
    // to the pool. After a merge both lists are already empty.
    unlinkEdges(node);
    node->~GameNode();
    pool.free(node, sizeof(GameNode));
}

void ZarnStorageStateSet::dropNode(GameNode* node)
{
    if (goalNodes != nullptr) goalNodes->erase(node);
    if (winningGoalNodes != nullptr) winningGoalNodes->erase(node);
    // Each edge is in exactly one outgoing list, so following only those destroys it once.
    // Neighbours' incoming lists keep pointing at the dead edges, and no record goes back to the
    // pool, so this is fit only for tearing down the whole graph.
    for (GameEdge* edge = node->outgoing.front(); edge != nullptr;) {
        // Read before the destructor, since the link is part of the edge.
        GameEdge* next = OutgoingEdges::nextOf(edge);
        edge->~GameEdge();
        edge = next;
    }
    node->~GameNode();
}

// --- factories ----------------------------------------------------------------------------

std::shared_ptr<pipeline::Connectable> makeCompactStateSet(pipeline::FilterConfiguration* /*configuration*/)
{
    // The flag only selects the kind of zone storage; that storage is not created until
    // setZoneStorage is called.
    return std::make_shared<ZarnStorageStateSet>(true);
}

std::shared_ptr<pipeline::Connectable> makeStateSet(pipeline::FilterConfiguration* /*configuration*/)
{
    return std::make_shared<ZarnStorageStateSet>(false);
}

}  // namespace zarn
