// CSS, the combined state store that the passed and passed/waiting lists of one search
// share. A stored symbolic state is a node: three handles into the shared discrete storage
// (locations, integers, metas), a handle into the store's own zone storage, the state's
// cost and a color word. Nodes of equal discrete parts share a node hash and so a chain:
// zones are only ever related to zones of the same discrete part. In its chain a part's nodes
// are neighbours, newest first (a new node goes before the part's first node, found by the
// find before it or by a walk), and each but the part's last has its partGoesOn bit: a walk
// along a part reads no node past it. Each list takes colors of its own (newColor), tags its
// nodes with them and restricts its searches to them.
//
// Node memory comes from the store's node pool: a list allocates the header together with
// a payload of its own, declares the payload's size with its colours (newColor), and refers
// to the stored state by the payload's address. A node
// whose held bit is set is still referred to by a list: removing it keeps its memory (color
// 0, flag bits kept) for the list to free.
//
// Color sets: as a visibility filter the empty set shows every color; as a membership test
// (removable, compared, recolored) it contains none.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "base/hash_table.h"
#include "pipeline/keys.h"
#include "pipeline/passed_waiting_list.h"
#include "storage/part_zone_index.h"
#include "storage/pdalloc.h"
#include "storage/shared_sketches.h"
#include "zones/fed.h"
#include "zones/zone.h"

class DiscreteState;
class SymbolicState;
class System;

namespace base {
class DataAllocator;
}

namespace storage {

class DBMStorage;
class DiscreteStorage;
class ZoneStorage;

class CSS : public std::enable_shared_from_this<CSS>, public pipeline::StatePrefetch
{
public:
    static constexpr uint32_t colorBits = 0x07ffffffu;
    // The next node of the chain has this node's discrete part: the nodes of one part are
    // neighbours in their chain, so a walk along a part stops without reading past it.
    static constexpr uint32_t partGoesOnBit = 1u << 27;
    static constexpr uint32_t heldBit = 1u << 28;
    static constexpr uint32_t markedBit = 1u << 29;
    // Bits 30 and 31 of the color word belong to the lists.
    static constexpr uint32_t listBits = 3u << 30;
    static constexpr uint32_t noColorCounter = 0xffffffffu;

    struct Node : base::HashTable::Node
    {
        // Insertion number, in the padding after the hash: it orders walks (first/next).
        uint32_t sequence;
        uint64_t locationHandle;
        uint64_t integerHandle;
        uint64_t metaHandle;
        const void* zoneHandle;
        int32_t cost;
        uint32_t colorWord;

        uint32_t color() const { return colorWord & colorBits; }
        bool isHeld() const { return (colorWord & heldBit) != 0; }
        bool isMarked() const { return (colorWord & markedBit) != 0; }
        bool partGoesOn() const { return (colorWord & partGoesOnBit) != 0; }
        void* payload() { return this + 1; }
        const void* payload() const { return this + 1; }
    };

    // What holds nodes of a colour beside the store and may let go of one that the store
    // removes while it is held (a waiting entry covered before its turn): when it does, the
    // node goes back to the pool at once instead of when the holder would have met it.
    class NodeHolder
    {
    public:
        // The store removed node (held, in the table no more, its handles released); true
        // when the holder refers to it no more, so that the store frees it.
        virtual bool letGo(Node* node) = 0;

    protected:
        ~NodeHolder() = default;
    };

    // A state as the store sees it: the folded hashes of its location and integer arrays
    // (locationHash, integerHash of storage/state_hash.h), its discrete part and its cost.
    //
    // A find or check that meets a node of the key's discrete part leaves that node's
    // location and integer handles in the key, so that inserting the state next retains them
    // instead of encoding it and walking the discrete storage's chains again. They stay good
    // while the store removes no node (knownStore and knownRemovals say when they were read).
    // A key is made for every successor: only the members that tell whether the others are
    // known start set; the others are read only once those say they were written.
    struct Key
    {
        Key(uint32_t locationHash, uint32_t integerHash, uint32_t hash, const DiscreteState* discrete, int32_t cost)
            : locationHash(locationHash), integerHash(integerHash), hash(hash), discrete(discrete), cost(cost)
        {
        }

        uint32_t locationHash;
        uint32_t integerHash;
        // nodeHash(locationHash, integerHash), taken once for the find and the insert.
        uint32_t hash;
        const DiscreteState* discrete;
        int32_t cost;
        // The handles, good while knownStore and knownRemovals match (CSS::knows).
        mutable const CSS* knownStore = nullptr;
        mutable uint64_t knownRemovals;
        mutable uint64_t knownLocations;
        mutable uint64_t knownIntegers;
        // Where the part stands in its chain, as the find or insert that set it saw: absent, or
        // present after knownPrevious (null: at the head). Good while knownPlaceStore names
        // the store, no node was removed and the table did not grow (knownPlaceRemovals,
        // knownPlaceBuckets).
        enum class Place : uint8_t { unknown, absent, present };
        mutable Place knownPlace;
        mutable const CSS* knownPlaceStore = nullptr;
        mutable uint64_t knownPlaceRemovals;
        mutable size_t knownPlaceBuckets;
        mutable const void* knownPrevious = nullptr;
        // With the handles: the index of the part (null: none), when knownPartValid.
        mutable void* knownPart;
        mutable bool knownPartValid = false;
    };

    class ColorSet
    {
    public:
        ColorSet() = default;
        ColorSet(std::initializer_list<uint32_t> colors);
        void insert(uint32_t color);
        bool empty() const { return low == 0 && high.empty(); }
        // Membership: the empty set contains nothing. A check runs for every stored zone a
        // search meets: the colors below 64 (a list takes one to three, a search a few lists)
        // are one bit each.
        bool contains(uint32_t color) const
        {
            if (color < 64) {
                return ((low >> color) & 1u) != 0;
            }
            return containsHigh(color);
        }
        // Visibility: the empty set shows everything.
        bool shows(uint32_t color) const
        {
            if (color < 64) {
                return ((shown >> color) & 1u) != 0;
            }
            return empty() || containsHigh(color);
        }

    private:
        bool containsHigh(uint32_t color) const
        {
            for (const uint32_t c : high) {
                if (c == color) {
                    return true;
                }
            }
            return false;
        }

        uint64_t low = 0;               // bit c for color c < 64
        uint64_t shown = ~uint64_t{0};  // the colors below 64 that shows: every one while empty
        std::vector<uint32_t> high;     // the others, sorted, distinct
    };

    // The current node (null at the end) and where a walk stands. A walk (first/next)
    // visits buckets in increasing order and, within a bucket, nodes by increasing
    // (hash, sequence); as the bucket of a hash is its top bits, that order survives the
    // table's growth, and next never reads the node it moves from, which may be gone.
    struct Cursor
    {
        const ColorSet* visible;
        Node* current;
        uint64_t position;
    };

    // system is not used; compact selects the minimal-graph zone storage on int16 (kind 3)
    // instead of the full copy on int16 (kind 1).
    CSS(std::shared_ptr<System> system, bool compact, std::shared_ptr<base::DataAllocator> allocator,
        std::shared_ptr<DiscreteStorage> discrete);
    ~CSS();
    CSS(const CSS&) = delete;
    CSS& operator=(const CSS&) = delete;

    static Key makeKey(const DiscreteState& discrete, int32_t cost);
    // The key of a symbolic state: its discrete part and SymbolicState::getCost.
    static Key makeKey(const SymbolicState& state);
    // The same, with the hashes prefetch answered for the state's discrete part as it is.
    static Key makeKey(const SymbolicState& state, const pipeline::DiscreteHashes& hashes);

    // A new colour whose nodes carry payloadBytes after the header: the store frees its
    // nodes at that size, so that the list's pool size class gets them back.
    uint32_t newColor(size_t payloadBytes = 0);
    // holder (null: none) is told of each held node of colour that a removal frees no
    // more (NodeHolder).
    void setHolder(uint32_t color, NodeHolder* holder);
    const std::vector<uint32_t>& getColorCounters() const { return counters; }
    const std::shared_ptr<pdalloc::state_t>& getNodePool() const { return pool; }
    size_t size() const { return table.size(); }
    // Makes the store, which must be empty and used by no list, ready for another search:
    // insertion numbers start again, so that walks come out as in a new store, while the
    // table, the node pool and the zone storage keep what they have grown to.
    void reuse();
    const base::HashTable& getTable() const { return table; }

    static Node* nodeOf(const void* payload) { return static_cast<Node*>(const_cast<void*>(payload)) - 1; }
    // A hint that the state's discrete part is looked up soon: its bucket and the discrete
    // storage's key slots start loading. Answers the hashes makeKey takes.
    pipeline::DiscreteHashes prefetch(const DiscreteState& state) const override;
    // A hint that node (in the table) is removed soon: its chain starts loading.
    void prefetchChain(const Node* node) const { table.prefetch(node->hash); }
    // The later hint, once prefetchChain's bucket has arrived: the removal walks the chain
    // from its first node, which starts loading (it is null or node itself when node is first).
    void prefetchChainHead(const Node* node) const { __builtin_prefetch(table.bucket(table.bucketOf(node->hash))); }
    // A hint that node (in the table) is restored soon: its entries and zone start loading.
    void prefetchStored(const Node* node) const;

    // Stores one zone (closed, non-empty) of the key's state in node, which the caller took
    // from the node pool, and links it into the table; the node is held.
    void insert(const Key& key, const dbm::zone_t& zone, uint32_t color, Node* node);

    // The first node of the key's discrete part with a visible color.
    Cursor find(const Key& key, const ColorSet& visible);
    // The next node along the chain with the current node's discrete handles and a visible
    // color.
    void nextSameDiscrete(Cursor& cursor);
    // Every node whose color is visible; nodes inserted during the walk may or may not come.
    Cursor first(const ColorSet& visible);
    void next(Cursor& cursor);

    // Unlinks the node (through link, the next link of the node before it, when given),
    // releases its handles and frees it unless it is held.
    void remove(Node* node, base::HashTable::Node** link);
    // Color 0 removes the node.
    void setColor(Node* node, uint32_t color);
    // Every node whose color is in colors gets color (0: removed).
    void recolor(const ColorSet& colors, uint32_t color);

    // The stored state: its discrete part, and its zone as the only member of federation.
    void restore(const void* payload, DiscreteState& discrete, dbm::fed_t& federation);
    // The stored state into a symbolic state: its discrete part, and its zone as the only
    // member of the state's federation.
    void restore(const void* payload, SymbolicState& state);
    void dropMetas(const void* payload);
    void mark(const void* payload);

    // federation := the convex hull of its zones and the node's zone.
    void convexUnion(dbm::fed_t& federation, const void* payload);

    // Some zone of federation lies in the node's zone and the node costs at most cost.
    bool relationWithNode(const dbm::fed_t& federation, int32_t cost, const Node* node);
    // Drops the zones of federation that the node covers at no higher cost. 1: some zone
    // includes the node's zone at a cost no higher than the node's (the node is dominated);
    // 2: federation is (or became) empty; else 0.
    int relateAndEliminate(dbm::fed_t& federation, int32_t cost, const Node* node);
    // True when the stored nodes of the key's discrete part (visible) cover federation;
    // otherwise federation keeps what no compared node covers, and dominated nodes go: of
    // removable colors by a compared relation, of colors not compared by relationWithNode.
    // With spread, the list bits of the new state pass along the covering both ways: a
    // compared node that covers a zone of federation gains the bits in *spread, and a
    // compared node removed as dominated adds its list bits to *spread.
    bool checkCovered(const Key& key, dbm::fed_t& federation, const ColorSet& removable, const ColorSet& compared,
                      const ColorSet& visible, uint32_t* spread = nullptr);

    // A discrete part whose walk in checkCovered meets zones stored zones (16 unless set)
    // gets a PartZoneIndex: from then on the walks of its new single zones read sketches in
    // order. It comes on top of the stored zones, and pays only for large parts (Fischer's
    // protocol has many small ones). Unless set, zones whose sketches hold every entry (up
    // to 8 clocks) get none: their nodes name shared sketches (sharedSketchOf), which a walk
    // along the chain reads as fast, and an index would keep a sketch per node (the
    // critical region of 5 processes: 191 MB at its peak with an index from the 2nd zone,
    // 89 MB without). Tests set small counts, and SIZE_MAX for no index.
    void indexPartsFrom(size_t zones) { indexFrom = indexWholeFrom = zones; }
    // The number of parts with an index (for tests).
    size_t indexedParts() const { return parts.size(); }
    // At most count shared sketches at once; the zones beyond go to the zone storage (for
    // tests: SharedSketches::maxSketches unless set).
    void limitSharedSketches(uint32_t count) { sketches.limitTo(count); }
    // The shared sketches (for tests).
    size_t sharedSketches() const { return sketches.size(); }

    // A zone whose sketch is exact and holds every entry (zones of up to 8 clocks) is kept
    // as a shared sketch (SharedSketches), not in the zone storage: its node's zone handle
    // names the sketch by its number, with sketchTag set (the zone storage's handles are
    // addresses of 32-bit words, whose bit 0 is clear), and keeps the sketch's signature in
    // its top bits (handleSignature). A walk relating a new zone to the part's nodes tells
    // most of them apart by the signature in the node it reads anyway; the shared sketch,
    // which equal zones of many nodes share, is read only for the few it cannot tell.
    static constexpr uintptr_t sketchTag = 1;
    static constexpr unsigned handleSignatureShift = 1 + SharedSketches::idBits;
    static bool isSharedSketch(const void* handle) { return (reinterpret_cast<uintptr_t>(handle) & sketchTag) != 0; }
    // The shared sketch that handle names, null for a zone in the zone storage.
    const SharedSketches::Sketch* sharedSketchOf(const void* handle) const
    {
        const auto bits = reinterpret_cast<uintptr_t>(handle);
        return (bits & sketchTag) != 0
                   ? sketches.byId(static_cast<uint32_t>(bits >> 1) & (SharedSketches::maxSketches - 1))
                   : nullptr;
    }
    // The bits of the signature of a sketch of a zone of dimension d that a handle keeps:
    // those past the first row's entries (bounds of the reference clock less another, which
    // no zone puts above 0), as many as fit. Any subset of two signatures' bits tells
    // incomparable zones as the whole signatures would, or fewer of them (on 8 clocks).
    static uint64_t handleSignature(uint64_t signature, uint32_t d)
    {
        return (signature >> (d - 1)) & (~uint64_t{0} >> handleSignatureShift);
    }
    // The handleSignature kept in a shared sketch's handle.
    static uint64_t signatureIn(const void* handle)
    {
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle)) >> handleSignatureShift;
    }
    static const void* handleOf(const SharedSketches::Sketch* sketch)
    {
        const uint64_t bits = sketchTag | (uint64_t{sketch->id} << 1) |
                              (handleSignature(sketch->signature, sketch->dimension) << handleSignatureShift);
        return reinterpret_cast<const void*>(static_cast<uintptr_t>(bits));
    }

private:
    using PartIndex = PartZoneIndex<Node>;
    // nextSameDiscrete, relateAndEliminate and relationWithNode, inlined where checkCovered
    // calls them; relate(zone) gives the relation of a zone of federation to the node's.
    void stepSameDiscrete(Cursor& cursor);
    // Starts loading the node after the cursor's (of its part), if any.
    static void prefetchNext(const Cursor& cursor);
    template <typename Relate>
    int relateAndEliminateBy(dbm::fed_t& federation, int32_t cost, const Node* node, Relate relate);
    template <typename Relate>
    bool relationWithNodeBy(const dbm::fed_t& federation, int32_t cost, const Node* node, Relate relate);
    // The checkCovered step for one stored node: 2 when federation is covered, 1 when the
    // node was removed, else 0.
    template <typename Relate>
    int coverStep(const Key& key, dbm::fed_t& federation, const ColorSet& removable, const ColorSet& compared,
                  uint32_t* spread, Node* node, Relate relate);
    // checkCovered over the index of the part (federation has one zone, of the index's
    // dimension).
    bool checkCoveredIndexed(const Key& key, dbm::fed_t& federation, const ColorSet& removable,
                             const ColorSet& compared, const ColorSet& visible, uint32_t* spread, PartIndex& index);
    // The zones a walk meets before their part gets an index (indexPartsFrom), for d >= 2.
    size_t indexThreshold(uint32_t d) const
    {
        return PartZoneSketcher::holdsEveryEntry(d) ? indexWholeFrom : indexFrom;
    }
    // The index of node's part, null when it has none.
    PartIndex* indexOf(const Node* node) { return parts.find(node->locationHandle, node->integerHandle, node->hash); }
    // The sketcher of zones of dimension d, 2 <= d <= 8.
    const PartZoneSketcher& sketcherOf(uint32_t d) const
    {
        assert(d >= 2 && d < wholeSketchers.size());
        return wholeSketchers[d];
    }
    // The zone of a shared sketch, into zone.
    void restoreShared(const SharedSketches::Sketch* sketch, dbm::zone_t& zone) const;
    // The relation of zone to the zone of a shared sketch.
    dbm::relation_t relationToShared(const dbm::zone_t& zone, const SharedSketches::Sketch* sketch) const;
    // The relation of a zone to node's, as relateAndEliminateBy and relationWithNodeBy take it
    // (defined in css.cpp, where they are used).
    auto storedRelation(const Node* node);
    // Indexes the part of node (in the table), whose zones have dimension d >= 2.
    PartIndex& buildIndex(const Node* node, uint32_t d);
    void releaseHandles(Node* node);
    // Releases the node's zone handle: a stored zone or a shared sketch.
    void releaseZone(const Node* node);
    // The references to the discrete storage that a node holds (one per handle not 0).
    static uint64_t discreteReferencesOf(const Node* node)
    {
        return uint64_t{node->locationHandle != 0} + uint64_t{node->integerHandle != 0} +
               uint64_t{node->metaHandle != 0};
    }
    // recolor to 0 when every node of the table goes.
    void removeAll(const ColorSet& colors);
    // Leaves node's discrete handles in key (node has key's discrete part).
    void remember(const Key& key, const Node* node) const
    {
        key.knownStore = this;
        key.knownRemovals = removals;
        key.knownLocations = node->locationHandle;
        key.knownIntegers = node->integerHandle;
        key.knownPartValid = false;
    }
    bool knows(const Key& key) const { return key.knownStore == this && key.knownRemovals == removals; }
    // Leaves the part's place in key (previous: the node before its first node, or null).
    void rememberPlace(const Key& key, Key::Place place, const Node* previous) const
    {
        key.knownPlaceStore = this;
        key.knownPlace = place;
        key.knownPlaceRemovals = removals;
        key.knownPlaceBuckets = table.bucketCount();
        key.knownPrevious = previous;
    }
    // After a check removed nodes of key's part (removals was removalsAtFind at its find):
    // the place the find left in key, or that the part is gone.
    void keepPlace(const Key& key, uint64_t removalsAtFind) const;
    // Links node (its hash and handles set) into the table next to the nodes of its part.
    void link(const Key& key, Node* node);
    // A growth of the table reverses its chains: it sets the partGoesOn bit of every node
    // through this, once the node's next link is final.
    static void relinked(base::HashTable::Node* node);
    // For a pass over every bucket, at bucket i: the nodes of the buckets a little ahead
    // start loading (chains are short and their nodes lie anywhere).
    void prefetchBucketsAhead(size_t i) const;
    void freeNode(Node* node, uint32_t color) { pool->free(node, sizeof(Node) + payloadSizes[color]); }
    // The cursor's node becomes the visible node with the smallest walk key in the buckets
    // from index on, above position in bucket index when bounded.
    void advance(Cursor& cursor, size_t index, bool bounded);

    base::HashTable table;
    std::vector<uint32_t> counters;
    std::vector<uint32_t> payloadSizes;  // per colour, beside counters
    std::vector<NodeHolder*> holders;    // per colour, beside counters
    std::shared_ptr<DiscreteStorage> discrete;
    std::shared_ptr<ZoneStorage> zones;
    // zones as the class it is (every kind is one): its storeAgain called without a virtual
    // call tests its gate inline.
    DBMStorage* zoneCopies = nullptr;
    std::shared_ptr<pdalloc::state_t> pool;
    uint32_t sequence = 0;
    // Nodes removed so far: handles a key remembers are good while this stays.
    uint64_t removals = 0;
    // The references the table's nodes hold to the discrete storage.
    uint64_t discreteReferences = 0;
    size_t indexFrom = 16;
    size_t indexWholeFrom = SIZE_MAX;
    // The indexed parts; an index goes when its last node does.
    PartZoneIndexes<Node> parts;
    // Whether the chains run from the back of the indexes to the front (the table has grown
    // an odd number of times).
    bool chainsReversed = false;
    // The index and slot of the node that a walk over an index relates, for its removal.
    PartIndex* walked = nullptr;
    size_t walkedSlot = 0;
    // The zones kept as shared sketches, and the sketchers of their dimensions (index d).
    SharedSketches sketches;
    std::vector<PartZoneSketcher> wholeSketchers;
};

namespace key {
// "verifier:COLOR_STATE_SET": the shared store; receivers keep a reference.
inline constexpr pipeline::Key<CSS> COLOR_STATE_SET{pipeline::key::slot::COLOR_STATE_SET};
}  // namespace key

}  // namespace storage
