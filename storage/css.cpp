// The combined state store: inserting, finding and walking nodes, colors, removal, and
// the inclusion tests between new states and stored ones.
#include "storage/css.h"

#include <algorithm>
#include <cassert>

#include "base/data_allocator.h"
#include "model/discrete_state.h"
#include "model/exceptions.h"
#include "model/symbolic_state.h"
#include "storage/dbm_storage.h"
#include "storage/discrete_storage.h"
#include "storage/state_hash.h"
#include "storage/zone_hash.h"
#include "storage/zone_storage.h"

namespace storage {

static_assert(sizeof(CSS::Node) == 56, "a node with an 8-byte payload takes 64 bytes");

namespace {

uint64_t walkKey(const CSS::Node* node)
{
    return (uint64_t{node->hash} << 32) | node->sequence;
}

bool sameDiscrete(const CSS::Node* a, const CSS::Node* b)
{
    return a->hash == b->hash && a->locationHandle == b->locationHandle && a->integerHandle == b->integerHandle;
}

}  // namespace

auto CSS::storedRelation(const Node* node)
{
    return [this, node](const dbm::zone_t& zone) {
        const SharedSketches::Sketch* sketch = sharedSketchOf(node->zoneHandle);
        return sketch == nullptr ? zones->relation(zone, node->zoneHandle) : relationToShared(zone, sketch);
    };
}

CSS::ColorSet::ColorSet(std::initializer_list<uint32_t> list)
{
    for (uint32_t color : list) {
        insert(color);
    }
}

void CSS::ColorSet::insert(uint32_t color)
{
    if (color < 64) {
        low |= uint64_t{1} << color;
    } else if (auto at = std::lower_bound(high.begin(), high.end(), color); at == high.end() || *at != color) {
        high.insert(at, color);
    }
    shown = low;
}

CSS::CSS(std::shared_ptr<System> /*system*/, bool compact, std::shared_ptr<base::DataAllocator> allocator,
         std::shared_ptr<DiscreteStorage> discrete)
    : counters{noColorCounter},
      payloadSizes{0},
      holders{nullptr},
      discrete(std::move(discrete)),
      zones(createZoneStorage(std::move(allocator), 0, zoneStorageKind(compact))),
      pool(std::make_shared<pdalloc::state_t>())
{
    table.onRelink(&CSS::relinked);
    for (uint32_t d = 0; PartZoneSketcher::holdsEveryEntry(std::max(d, 2u)); ++d) {
        wholeSketchers.emplace_back(std::max(d, 2u));
    }
    zoneCopies = dynamic_cast<DBMStorage*>(zones.get());
    // The store only ever stores vectors to keep them and compares them by handle: where
    // they fit, their handles are the vectors (no entry to find, count and read).
    this->discrete->startHoldingLocationsInHandles();
    this->discrete->startHoldingIntegersInHandles();
}

CSS::~CSS()
{
    // The buckets after the last entry's are empty: a store that a load made and no search
    // filled is not walked whole.
    for (size_t i = 0; i < table.bucketCount() && table.size() > 0; ++i) {
        base::HashTable::Node* node = table.takeBucket(i);
        while (node != nullptr) {
            auto* stored = static_cast<Node*>(node);
            node = node->next;
            releaseHandles(stored);
            freeNode(stored, stored->color());
        }
    }
}

CSS::Key CSS::makeKey(const DiscreteState& state, int32_t cost)
{
    const uint32_t locations = locationHash(state);
    const uint32_t integers = integerHash(state);
    return {locations, integers, nodeHash(locations, integers), &state, cost};
}

CSS::Key CSS::makeKey(const SymbolicState& state)
{
    return makeKey(static_cast<const DiscreteState&>(state), state.getCost());
}

CSS::Key CSS::makeKey(const SymbolicState& state, const pipeline::DiscreteHashes& hashes)
{
    assert(hashes.locations == locationHash(state) && hashes.integers == integerHash(state) &&
           hashes.combined == nodeHash(hashes.locations, hashes.integers) &&
           "the discrete part changed after its hashes were taken");
    // A prvalue: the key is not copied with its unset members.
    return {hashes.locations, hashes.integers, hashes.combined, &state, state.getCost()};
}

void CSS::reuse()
{
    assert(table.empty());
    sequence = 0;
}

uint32_t CSS::newColor(size_t payloadBytes)
{
    counters.push_back(0);
    payloadSizes.push_back(static_cast<uint32_t>(payloadBytes));
    holders.push_back(nullptr);
    return static_cast<uint32_t>(counters.size() - 1);
}

void CSS::setHolder(uint32_t color, NodeHolder* holder)
{
    assert(color != 0 && color < holders.size());
    holders[color] = holder;
}

void CSS::insert(const Key& key, const dbm::zone_t& zone, uint32_t color, Node* node)
{
    assert(!zone.isEmpty());
    assert(color < counters.size());
    const DiscreteState& state = *key.discrete;
    // A system without meta variables (most) stores none: no hash, no call.
    const auto storeMetas = [&] {
        return state.metaValues.empty() ? 0 : discrete->storeMetas(state, metaHash(state), false).handle.bits();
    };
    if (knows(key)) {
        // A live node has this discrete part: its entries are this state's.
        discrete->retainIntegers(key.knownIntegers);
        node->integerHandle = key.knownIntegers;
        node->metaHandle = storeMetas();
        discrete->retainLocations(key.knownLocations);
        node->locationHandle = key.knownLocations;
    } else {
        node->integerHandle = discrete->storeIntegers(state, key.integerHash, false).handle.bits();
        node->metaHandle = storeMetas();
        node->locationHandle = discrete->storeLocations(state, key.locationHash, false).handle.bits();
    }
    discreteReferences += discreteReferencesOf(node);
    const uint32_t n = zone.getDimension();
    node->zoneHandle = nullptr;  // below, once the index took the zone or not
    node->cost = key.cost;
    node->colorWord = (color & colorBits) | heldBit;
    node->hash = key.hash;
    node->sequence = sequence++;
    const size_t buckets = table.bucketCount();
    link(key, node);
    PartIndex* index = nullptr;
    if (!parts.empty()) {
        // An index the check met is there until a removal; a part without one may have
        // gained one since.
        index = knows(key) && key.knownPartValid && key.knownPart != nullptr ? static_cast<PartIndex*>(key.knownPart)
                                                                             : indexOf(node);
    }
    if (index != nullptr) {
        // The node went before its part's first node, before a growth reversed the chain.
        assert(n == index->dimension());
        chainsReversed ? index->pushBack(node, zone.getRaws()) : index->pushFront(node, zone.getRaws());
    }
    if (n > 1) {
        alignas(16) int8_t sketch[PartZoneSketcher::chunkBytes * PartZoneSketcher::maxChunks];
        const SharedSketches::Sketch* shared = nullptr;
        if (n < wholeSketchers.size() && sketcherOf(n).sketch(zone.getRaws(), sketch)) {
            const PartZoneSketcher& sketcher = sketcherOf(n);
            // Null once every sketch number is taken: the zone storage keeps the zone.
            shared = sketches.share(sketch, static_cast<uint32_t>(sketcher.bytes()), n, sketcher.signature(sketch));
        }
        if (shared != nullptr) {
            node->zoneHandle = handleOf(shared);
        } else if (const void* again =
                       zoneCopies != nullptr ? zoneCopies->DBMStorage::storeAgain(zone) : zones->storeAgain(zone);
                   again != nullptr) {
            node->zoneHandle = again;
        } else {
            node->zoneHandle = zones->store(zone, zoneHash(zone.getRaws(), n));
        }
    }
    // The zone storage's handles are addresses of words: never taken for shared sketches.
    assert(n < 2 || n < wholeSketchers.size() || sharedSketchOf(node->zoneHandle) == nullptr);
    if (table.bucketCount() != buckets) {
        chainsReversed = !chainsReversed;
    }
    if (color != 0) {
        ++counters[color];
    }
    // The next zone of the same state takes these handles again.
    remember(key, node);
}

void CSS::link(const Key& key, Node* node)
{
    const size_t index = table.bucketOf(node->hash);
    const Node* head = static_cast<const Node*>(table.bucket(index));
    auto place = Key::Place::unknown;
    auto* previous = static_cast<Node*>(const_cast<void*>(key.knownPrevious));
    if (key.knownPlaceStore == this && key.knownPlaceRemovals == removals &&
        key.knownPlaceBuckets == table.bucketCount()) {
        // What a find saw, checked on the nodes it read: the part's first node follows previous.
        place = key.knownPlace;
        if (place == Key::Place::present) {
            const Node* first = previous == nullptr ? head : static_cast<const Node*>(previous->next);
            if (first == nullptr || !sameDiscrete(first, node)) place = Key::Place::unknown;
        }
    }
    if (place == Key::Place::unknown) {
        place = Key::Place::absent;
        previous = nullptr;
        for (base::HashTable::Node* at = table.bucket(index); at != nullptr; at = at->next) {
            if (sameDiscrete(static_cast<Node*>(at), node)) {
                place = Key::Place::present;
                break;
            }
            previous = static_cast<Node*>(at);
        }
        if (place == Key::Place::absent) previous = nullptr;
    }
#ifndef NDEBUG
    if (place == Key::Place::absent) {
        for (const base::HashTable::Node* at = head; at != nullptr; at = at->next) {
            assert(!sameDiscrete(static_cast<const Node*>(at), node) && "a part thought absent is stored");
        }
    }
#endif
    const size_t buckets = table.bucketCount();
    node->colorWord &= ~partGoesOnBit;
    if (place == Key::Place::present) {
        // First of its part, before the part's nodes: they keep their order behind it.
        node->colorWord |= partGoesOnBit;
    }
    if (previous == nullptr) {
        table.insert(node);
    } else {
        table.insertAfter(previous, node);
    }
    if (table.bucketCount() != buckets) {
        // The growth set the partGoesOn bits of the reversed chains (relinked).
        return;
    }
    // The next zone of the same state goes before this node.
    rememberPlace(key, Key::Place::present, previous);
}

void CSS::prefetchBucketsAhead(size_t i) const
{
    // The first node of a bucket well ahead (the bucket words come in order), and the
    // second node of a bucket nearer, whose first node has arrived by then.
    constexpr size_t headAhead = 16;
    constexpr size_t secondAhead = 8;
    const size_t buckets = table.bucketCount();
    if (i + headAhead < buckets) {
        __builtin_prefetch(table.bucket(i + headAhead));
    }
    if (i + secondAhead < buckets) {
        if (const base::HashTable::Node* head = table.bucket(i + secondAhead)) {
            __builtin_prefetch(head->next);
        }
    }
}

void CSS::relinked(base::HashTable::Node* at)
{
    auto* node = static_cast<Node*>(at);
    const bool goesOn = at->next != nullptr && sameDiscrete(node, static_cast<Node*>(at->next));
    node->colorWord = goesOn ? node->colorWord | partGoesOnBit : node->colorWord & ~partGoesOnBit;
}

CSS::Cursor CSS::find(const Key& key, const ColorSet& visible)
{
    const uint32_t hash = key.hash;
    const size_t index = table.bucketOf(hash);
    if (!table.mayHold(index, hash)) {
        rememberPlace(key, Key::Place::absent, nullptr);
        return {&visible, nullptr, 0};
    }
    uint16_t bits = 0;
    const Node* previous = nullptr;
    for (base::HashTable::Node* link = table.bucket(index); link != nullptr; link = link->next) {
        auto* node = static_cast<Node*>(link);
        bits |= base::HashTable::filterBit(node->hash);
        if (node->hash == hash && discrete->equalLocations(*key.discrete, node->locationHandle) &&
            discrete->equalIntegers(*key.discrete, node->integerHandle)) {
            // The first node of the part: the rest of it follows.
            remember(key, node);
            rememberPlace(key, Key::Place::present, previous);
            Cursor cursor{&visible, node, 0};
            if (!visible.shows(node->color())) {
                nextSameDiscrete(cursor);
            } else if (node->partGoesOn()) {
                // The caller relates this node's zone before it steps along the part.
                __builtin_prefetch(node->next);
            }
            return cursor;
        }
        previous = node;
    }
    // The whole chain was read: the bits of removed nodes go.
    table.setFilter(index, bits);
    rememberPlace(key, Key::Place::absent, nullptr);
    return {&visible, nullptr, 0};
}

void CSS::nextSameDiscrete(Cursor& cursor)
{
    stepSameDiscrete(cursor);
    prefetchNext(cursor);
}

// Inline in checkCovered, which steps once for every stored zone of the discrete part.
[[gnu::always_inline]] inline void CSS::stepSameDiscrete(Cursor& cursor)
{
    const Node* at = cursor.current;
    if (at == nullptr) {
        return;
    }
    // The part's nodes are neighbours: no node past its last one is read.
    while (at->partGoesOn()) {
        auto* node = static_cast<Node*>(at->next);
        assert(node != nullptr && sameDiscrete(node, at));
        if (cursor.visible->shows(node->color())) {
            cursor.current = node;
            return;
        }
        at = node;
    }
    cursor.current = nullptr;
}

[[gnu::always_inline]] inline void CSS::prefetchNext(const Cursor& cursor)
{
    // The cursor's node has arrived: the next one starts loading while the caller relates it.
    if (cursor.current != nullptr && cursor.current->partGoesOn()) {
        __builtin_prefetch(cursor.current->next);
    }
}

CSS::Cursor CSS::first(const ColorSet& visible)
{
    Cursor cursor{&visible, nullptr, 0};
    advance(cursor, 0, false);
    return cursor;
}

void CSS::next(Cursor& cursor)
{
    if (cursor.current == nullptr) {
        return;
    }
    advance(cursor, table.bucketOf(static_cast<uint32_t>(cursor.position >> 32)), true);
}

void CSS::advance(Cursor& cursor, size_t index, bool bounded)
{
    for (; index < table.bucketCount(); ++index, bounded = false) {
        Node* best = nullptr;
        uint64_t bestKey = 0;
        for (base::HashTable::Node* link = table.bucket(index); link != nullptr; link = link->next) {
            auto* node = static_cast<Node*>(link);
            const uint64_t key = walkKey(node);
            if ((bounded && key <= cursor.position) || (best != nullptr && key >= bestKey) ||
                !cursor.visible->shows(node->color())) {
                continue;
            }
            best = node;
            bestKey = key;
        }
        if (best != nullptr) {
            cursor.current = best;
            cursor.position = bestKey;
            return;
        }
    }
    cursor.current = nullptr;
}

pipeline::DiscreteHashes CSS::prefetch(const DiscreteState& state) const
{
    const uint32_t locations = locationHash(state);
    // Integers that no step wrote since their restore (most edges write none) were stored
    // under their hash: the mark keeps it.
    // Most written vectors have dropped their mark: that is told without the storage.
    const DiscreteState::InternedIntegers& mark = state.internedIntegers;
    const uint64_t* epoch = mark.epoch != 0 ? discrete->markEpoch() : nullptr;
    const uint32_t integers = epoch != nullptr && mark.epoch == *epoch ? mark.key : integerHash(state);
    const uint32_t node = nodeHash(locations, integers);
    table.prefetch(node);
    discrete->prefetch(locations, integers);
    return {locations, integers, node};
}

void CSS::prefetchStored(const Node* node) const
{
    discrete->prefetchEntries(node->locationHandle, node->integerHandle, node->metaHandle);
    // A shared sketch serves many nodes and is mostly at hand.
    if (!isSharedSketch(node->zoneHandle)) {
        __builtin_prefetch(node->zoneHandle);
    }
}

void CSS::releaseHandles(Node* node)
{
    discreteReferences -= discreteReferencesOf(node);
    discrete->releaseIntegers(node->integerHandle);
    discrete->releaseMetas(node->metaHandle);
    discrete->releaseLocations(node->locationHandle);
    releaseZone(node);
}

void CSS::remove(Node* node, base::HashTable::Node** link)
{
    const uint32_t color = node->color();
    if (color != 0) {
        --counters[color];
    }
    PartIndex* index = nullptr;
    size_t slot = 0;
    if (walked != nullptr && walked->node(walkedSlot) == node) {
        index = walked;
        slot = walkedSlot;
    } else if ((index = indexOf(node)) != nullptr) {
        slot = index->find(node);
        assert(slot < index->size());
    }
    if (link == nullptr && index != nullptr) {
        // The node before it in its chain is mostly the one before it in its part.
        Node* before = index->neighbour(slot, chainsReversed);
        if (before != nullptr && before->next == node) {
            link = &before->next;
        }
    }
    // The node before loses its partGoesOn bit when node ended their part.
    Node* previous = nullptr;
    if (link != nullptr) {
        // link is the next field, the first of the node it belongs to.
        previous = static_cast<Node*>(reinterpret_cast<base::HashTable::Node*>(link));
    } else {
        base::HashTable::Node* at = table.bucket(table.bucketOf(node->hash));
        assert(at != nullptr);
        if (at != node) {
            while (at->next != node) {
                at = at->next;
                assert(at != nullptr && "removing a node that is not in the table");
            }
            previous = static_cast<Node*>(at);
            link = &at->next;
        }
    }
    // The hash first: it shares the line of the link just read, the color word may not.
    if (previous != nullptr && !node->partGoesOn() && previous->hash == node->hash && previous->partGoesOn()) {
        previous->colorWord &= ~partGoesOnBit;
    }
    if (link != nullptr) {
        table.unlink(link);
    } else {
        table.remove(node);
    }
    if (index != nullptr) {
        index->kill(slot);
        if (index->live() == 0) {
            walked = nullptr;
            parts.erase(node->locationHandle, node->integerHandle, node->hash);
        }
    }
    releaseHandles(node);
    ++removals;
    if (!node->isHeld() || (holders[color] != nullptr && holders[color]->letGo(node))) {
        freeNode(node, color);
    } else {
        node->colorWord &= ~colorBits;
    }
}

void CSS::setColor(Node* node, uint32_t color)
{
    if (color == 0) {
        remove(node, nullptr);
        return;
    }
    const uint32_t old = node->color();
    if (old == color) {
        return;
    }
    if (old != 0) {
        --counters[old];
    }
    ++counters[color];
    node->colorWord = (node->colorWord & ~colorBits) | (color & colorBits);
}

void CSS::recolor(const ColorSet& colors, uint32_t color)
{
    if (colors.empty()) {
        return;
    }
    // The nodes of these colours, from the counters: a pass over the table for none (a
    // list cleared before its first search) would read every node for nothing.
    size_t nodes = 0;
    for (size_t c = 1; c < counters.size(); ++c) {
        nodes += colors.contains(static_cast<uint32_t>(c)) ? counters[c] : 0;
    }
    if (nodes == 0) {
        return;
    }
    if (color == 0 && nodes == table.size()) {
        removeAll(colors);
        return;
    }
    if (color == 0 && !parts.empty()) {
        // Removing the nodes one by one would look for each in its part's index; the
        // indexes go instead (a later check builds them again), and with them what keys
        // know, as after a removal.
        parts.clear();
        ++removals;
    }
    const size_t buckets = table.bucketCount();
    for (size_t i = 0; i < buckets; ++i) {
        prefetchBucketsAhead(i);
        // previous: the last node that stays (null: a removed node is the head).
        base::HashTable::Node* previous = nullptr;
        for (base::HashTable::Node* link = table.bucket(i); link != nullptr;) {
            auto* node = static_cast<Node*>(link);
            link = link->next;
            if (!colors.contains(node->color())) {
                previous = node;
            } else if (color == 0) {
                remove(node, previous == nullptr ? nullptr : &previous->next);
            } else {
                setColor(node, color);
                previous = node;
            }
        }
    }
}

void CSS::removeAll(const ColorSet& colors)
{
    // When the nodes hold every reference of the discrete storage, it is cleared at once:
    // releasing them one by one reads an entry and a key slot each, anywhere in memory.
    const bool clearDiscrete = discreteReferences != 0 && discreteReferences == discrete->references();
    parts.clear();
    walked = nullptr;
    const size_t buckets = table.bucketCount();
    for (size_t i = 0; i < buckets; ++i) {
        prefetchBucketsAhead(i);
        for (base::HashTable::Node* link = table.bucket(i); link != nullptr;) {
            auto* node = static_cast<Node*>(link);
            link = link->next;
            node->next = nullptr;
            if (clearDiscrete) {
                discreteReferences -= discreteReferencesOf(node);
                releaseZone(node);
            } else {
                releaseHandles(node);
            }
            const uint32_t color = node->color();
            if (node->isHeld()) {
                node->colorWord &= ~colorBits;
            } else {
                freeNode(node, color);
            }
        }
    }
    table.clear();
    for (size_t c = 1; c < counters.size(); ++c) {
        if (colors.contains(static_cast<uint32_t>(c))) {
            counters[c] = 0;
        }
    }
    if (clearDiscrete) {
        assert(discreteReferences == 0);
        discrete->clear();
    }
    ++removals;
}

void CSS::restore(const void* payload, DiscreteState& state, dbm::fed_t& federation)
{
    const Node* node = nodeOf(payload);
    discrete->restore(state, node->locationHandle, node->integerHandle, node->metaHandle);
    dbm::zone_t zone;
    if (const SharedSketches::Sketch* sketch = sharedSketchOf(node->zoneHandle)) {
        restoreShared(sketch, zone);
    } else {
        zones->restore(zone, node->zoneHandle);
    }
    federation.setZone(zone);
}

void CSS::restoreShared(const SharedSketches::Sketch* sketch, dbm::zone_t& zone) const
{
    const uint32_t d = sketch->dimension;
    zone = dbm::zone_t::adopt(dbm::zone_data_t::make(d));
    sketcherOf(d).unsketch(sketch->bytes(), zone.getData()->bounds());
}

dbm::relation_t CSS::relationToShared(const dbm::zone_t& zone, const SharedSketches::Sketch* sketch) const
{
    const uint32_t d = sketch->dimension;
    if (zone.getDimension() != d) {
        return dbm::relation_different;
    }
    alignas(32) dbm::raw_bound_t bounds[PartZoneSketcher::chunkBytes * PartZoneSketcher::maxChunks];
    sketcherOf(d).unsketch(sketch->bytes(), bounds);
    return dbm_relation(zone.getRaws(), bounds, d);
}

void CSS::releaseZone(const Node* node)
{
    if (const SharedSketches::Sketch* sketch = sharedSketchOf(node->zoneHandle)) {
        sketches.release(sketch);
    } else {
        zones->release(node->zoneHandle);
    }
}

void CSS::restore(const void* payload, SymbolicState& state)
{
    restore(payload, static_cast<DiscreteState&>(state), state.zone);
}

void CSS::dropMetas(const void* payload)
{
    Node* node = nodeOf(payload);
    discreteReferences -= node->metaHandle != 0 ? 1 : 0;
    discrete->releaseMetas(node->metaHandle);
    node->metaHandle = 0;
}

void CSS::mark(const void* payload)
{
    nodeOf(payload)->colorWord |= markedBit;
}

void CSS::convexUnion(dbm::fed_t& federation, const void* payload)
{
    const Node* node = nodeOf(payload);
    federation.convexHull();
    // Taken out of the federation first, so that a private zone is widened in place.
    dbm::zone_t zone = federation.isEmpty() ? dbm::zone_t(federation.getDimension()) : *federation.begin();
    federation.setEmpty();
    if (const SharedSketches::Sketch* sketch = sharedSketchOf(node->zoneHandle)) {
        dbm::zone_t sketched;
        restoreShared(sketch, sketched);
        if (zone.isEmpty()) {
            zone = sketched;
        } else {
            dbm_convex_union(zone.mutableRaws(), sketched.getRaws(), zone.getDimension());
        }
    } else {
        zones->convexUnion(zone, node->zoneHandle);
    }
    federation.setZone(zone);
}

bool CSS::relationWithNode(const dbm::fed_t& federation, int32_t cost, const Node* node)
{
    return relationWithNodeBy(federation, cost, node, storedRelation(node));
}

template <typename Relate>
[[gnu::always_inline]] inline bool CSS::relationWithNodeBy(const dbm::fed_t& federation, int32_t cost, const Node* node,
                                                           Relate relate)
{
    if (node->cost > cost) {
        return false;
    }
    for (const dbm::zone_t& zone : federation) {
        switch (relate(zone)) {
        case dbm::relation_subset:
        case dbm::relation_equal: return true;
        case dbm::relation_different:
        case dbm::relation_superset: break;
        default: throw Bug("Invalid relation in CSS::relationWithNode");
        }
    }
    return false;
}

int CSS::relateAndEliminate(dbm::fed_t& federation, int32_t cost, const Node* node)
{
    return relateAndEliminateBy(federation, cost, node, storedRelation(node));
}

// Inline in checkCovered, which relates once for every stored zone of the discrete part.
template <typename Relate>
[[gnu::always_inline]] inline int CSS::relateAndEliminateBy(dbm::fed_t& federation, int32_t cost, const Node* node,
                                                            Relate relate)
{
    if (federation.isEmpty()) {
        return 2;
    }
    dbm::fed_data_t* body = federation.makeUnique();
    dbm::fed_node_t* previous = nullptr;
    dbm::fed_node_t* member = body->head;
    while (member != nullptr) {
        bool drop = false;
        switch (relate(member->zone)) {
        case dbm::relation_different: break;
        case dbm::relation_superset:
            if (node->cost >= cost) {
                return 1;
            }
            break;
        case dbm::relation_subset: drop = node->cost <= cost; break;
        case dbm::relation_equal:
            if (node->cost > cost) {
                return 1;
            }
            drop = true;
            break;
        default: throw Bug("Invalid relation in CSS::relateAndEliminate");
        }
        if (drop) {
            member = body->removeAfter(previous);
        } else {
            previous = member;
            member = member->next;
        }
    }
    return body->size == 0 ? 2 : 0;
}

CSS::PartIndex& CSS::buildIndex(const Node* node, uint32_t d)
{
    zones->relationsIndexed();
    PartIndex& index = parts.add(node->locationHandle, node->integerHandle, node->hash, d);
    dbm::zone_t zone;
    for (base::HashTable::Node* link = table.bucket(table.bucketOf(node->hash)); link != nullptr; link = link->next) {
        auto* member = static_cast<Node*>(link);
        if (!sameDiscrete(member, node)) {
            continue;
        }
        if (const SharedSketches::Sketch* sketch = sharedSketchOf(member->zoneHandle)) {
            restoreShared(sketch, zone);
        } else {
            zones->restore(zone, member->zoneHandle);
        }
        assert(zone.getDimension() == d);
        // The chain from its head: towards the back of the index, or towards the front.
        chainsReversed ? index.pushFront(member, zone.getRaws()) : index.pushBack(member, zone.getRaws());
    }
    return index;
}

// Inline in both walks of checkCovered.
template <typename Relate>
[[gnu::always_inline]] inline int CSS::coverStep(const Key& key, dbm::fed_t& federation, const ColorSet& removable,
                                                 const ColorSet& compared, uint32_t* spread, Node* node, Relate relate)
{
    const uint32_t color = node->color();
    if (compared.contains(color)) {
        const uint64_t zonesBefore = federation.size();
        const int code = relateAndEliminateBy(federation, key.cost, node, relate);
        if (spread != nullptr && federation.size() < zonesBefore) {
            node->colorWord |= *spread & listBits;
        }
        if (code == 2) {
            return 2;
        }
        if (code == 1 && removable.contains(color)) {
            if (spread != nullptr) *spread |= node->colorWord & listBits;
            remove(node, nullptr);
            return 1;
        }
    } else if (relationWithNodeBy(federation, key.cost, node, relate)) {
        remove(node, nullptr);
        return 1;
    }
    return 0;
}

bool CSS::checkCovered(const Key& key, dbm::fed_t& federation, const ColorSet& removable, const ColorSet& compared,
                       const ColorSet& visible, uint32_t* spread)
{
    // A state that is not covered is inserted next: its discrete entries load meanwhile.
    discrete->prefetch(key.locationHash, key.integerHash);
    Cursor cursor = find(key, visible);
    const uint64_t removalsAtFind = removals;
    if (cursor.current == nullptr) {
        return false;
    }
    const uint32_t d = federation.getDimension();
    PartIndex* const partIndex = indexOf(cursor.current);
    if (partIndex != nullptr && federation.size() == 1 && partIndex->dimension() == d) {
        if (checkCoveredIndexed(key, federation, removable, compared, visible, spread, *partIndex)) {
            return true;
        }
        keepPlace(key, removalsAtFind);
        return false;
    }
    // A single zone is related to the shared sketches of the part through its own sketch:
    // their signatures tell most of them apart, and two exact sketches relate as their zones.
    alignas(16) int8_t probe[PartZoneSketcher::chunkBytes * PartZoneSketcher::maxChunks];
    const bool probed = federation.size() == 1 && d >= 2 && d < wholeSketchers.size();
    bool probeExact = false;
    uint64_t probeSignature = 0;
    if (probed) {
        probeExact = sketcherOf(d).sketch(federation.begin()->getRaws(), probe);
        probeSignature = handleSignature(sketcherOf(d).signature(probe), d);
    }
    // The zones met from which the part gets an index.
    const size_t indexAt = d >= 2 ? indexThreshold(d) : SIZE_MAX;
    // A node of the discrete part that stays, whose handles the key keeps for the insert
    // that usually follows.
    const Node* kept = nullptr;
    size_t met = 0;
    while (Node* node = cursor.current) {
        // Moves on first: node may be removed below.
        stepSameDiscrete(cursor);
        ++met;
        if (probed && isSharedSketch(node->zoneHandle) &&
            PartZoneSketcher::incomparableSignatures(probeSignature, signatureIn(node->zoneHandle))) {
            // Different zones: the step would change nothing. Most nodes go so, and the next
            // is read at once.
            kept = node;
            continue;
        }
        prefetchNext(cursor);
        const int code =
            coverStep(key, federation, removable, compared, spread, node, [&, node](const dbm::zone_t& zone) {
                const SharedSketches::Sketch* sketch = sharedSketchOf(node->zoneHandle);
                if (sketch == nullptr) {
                    return zones->relation(zone, node->zoneHandle);
                }
                // With one zone, zone is the one probed.
                if (probed && sketch->dimension == d) {
                    const dbm::relation_t relation = sketcherOf(d).relation(probe, sketch->bytes());
                    if (probeExact || relation == dbm::relation_different) {
                        return relation;
                    }
                }
                return relationToShared(zone, sketch);
            });
        if (code == 2) {
            if (met >= indexAt && indexOf(node) == nullptr) {
                buildIndex(node, d);
            }
            return true;
        }
        if (code == 0) {
            kept = node;
        }
    }
    if (kept != nullptr) {
        remember(key, kept);
        PartIndex* index = indexOf(kept);
        if (index == nullptr && met >= indexAt) {
            index = &buildIndex(kept, d);
        }
        if (index != nullptr) {
            key.knownPart = index;
            key.knownPartValid = true;
        }
    }
    keepPlace(key, removalsAtFind);
    return false;
}

void CSS::keepPlace(const Key& key, uint64_t removalsAtFind) const
{
    if (removals == removalsAtFind || key.knownPlaceStore != this || key.knownPlaceRemovals != removalsAtFind ||
        key.knownPlace != Key::Place::present) {
        return;
    }
    // Only nodes of this part went: the node before the part is still there, and the part
    // goes on after it unless all of it went.
    const auto* previous = static_cast<const Node*>(key.knownPrevious);
    const auto* first =
        static_cast<const Node*>(previous != nullptr ? previous->next : table.bucket(table.bucketOf(key.hash)));
    const bool stays = first != nullptr && first->hash == key.hash && first->locationHandle == key.knownLocations &&
                       first->integerHandle == key.knownIntegers;
    rememberPlace(key, stays ? Key::Place::present : Key::Place::absent, stays ? previous : nullptr);
}

bool CSS::checkCoveredIndexed(const Key& key, dbm::fed_t& federation, const ColorSet& removable,
                              const ColorSet& compared, const ColorSet& visible, uint32_t* spread, PartIndex& index)
{
    // A stored zone whose sketch is incomparable with the new zone's would be related as
    // different, which changes nothing: it is passed over without reading its node.
    alignas(16) int8_t probe[PartZoneSketcher::chunkBytes * PartZoneSketcher::maxChunks];
    const PartZoneSketcher& sketches = index.sketches();
    const bool exact = sketches.sketch(federation.begin()->getRaws(), probe);
    const PartIndex::Probe scanned = index.probe(probe);
    const size_t nodes = index.live();
    size_t removed = 0;
    // The step for slot k: 2 when federation is covered, 1 when the node went, else 0. The
    // relation is the sketches' when both are exact, without reading the stored zone; a
    // removal finds the slot without looking for it.
    const auto step = [&](size_t k) {
        Node* node = index.node(k);
        if (node == nullptr || !visible.shows(node->color())) {
            return 0;
        }
        walked = &index;
        walkedSlot = k;
        int code = 0;
        if (exact && index.exact(k)) {
            const dbm::relation_t relation = sketches.relation(probe, index.sketch(k));
            code = coverStep(key, federation, removable, compared, spread, node,
                             [relation](const dbm::zone_t&) { return relation; });
        } else {
            code = coverStep(key, federation, removable, compared, spread, node, storedRelation(node));
        }
        walked = nullptr;
        removed += code == 1 ? 1 : 0;
        return code;
    };
    // The chain's order: from the front of the index, or from its back. Slots keep their
    // places while the walk removes nodes; the index goes with its last node.
    const size_t slots = index.size();
    if (chainsReversed) {
        for (size_t k = index.scanBackward(scanned, slots - 1); k != PartIndex::none;) {
            if (step(k) == 2) {
                return true;
            }
            if (removed == nodes || k == 0) {
                break;
            }
            k = index.scanBackward(scanned, k - 1);
        }
    } else {
        for (size_t k = index.scanForward(scanned, 0); k < slots;) {
            if (step(k) == 2) {
                return true;
            }
            if (removed == nodes) {
                break;
            }
            k = index.scanForward(scanned, k + 1);
        }
    }
    // A node that stays keeps the handles for the insert that usually follows, and the index
    // for its node.
    if (removed < nodes) {
        remember(key, index.neighbour(slots, false));
        key.knownPart = &index;
        key.knownPartValid = true;
    }
    return false;
}

}  // namespace storage
