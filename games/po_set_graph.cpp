// The observation set graph: sets and their partition index, edges, queue marks, action
// lists, and the release of sets.
#include "games/po_set_graph.h"

#include <algorithm>
#include <cassert>

#include "games/keys.h"
#include "storage/state_hash.h"

namespace zarn {

namespace {

// Assigning a list makes fresh nodes, so the field never shares storage with the caller's list. A
// caller may pass a reference it got from winningActions or safeActions of the same set.
void replaceActions(POActionSet& field, const POActionSet& actions)
{
    if (&field != &actions) {
        field = actions;
    }
}

// The two marks are separate bits, so a set can be queued forward and backward at once and each is
// cleared on its own.
uint32_t queuedFlag(const waitingkey_t& key)
{
    return key.kind == waitingkey_t::FORWARD ? SET_QUEUED_FORWARD : SET_QUEUED_BACKWARD;
}

}  // namespace

// The node pointer is only a carrier here: it must be turned back with keySet and never read as a
// GameNode.
waitingkey_t setKey(POObservationSet* set, waitingkey_t::Kind kind)
{
    waitingkey_t key;
    key.node = reinterpret_cast<GameNode*>(set);
    key.kind = kind;
    return key;
}

// Each chain is walked through `older`, read before the set is freed. Neighbours need no unlinking
// since all sets go; each edge is deleted once, by its source.
POZarnSetGraph::~POZarnSetGraph()
{
    for (auto& [partition, head] : newest) {
        while (head != nullptr) {
            POObservationSet* set = head;
            head = set->older;
            freeSet(set);
        }
    }
}

// Must come before the first set is made: members are hashed, referenced and released through this
// storage.
void POZarnSetGraph::setProperty(const char* key, const void* value)
{
    if (auto* given = pipeline::received(key::POZARNSTATESTORAGE, key, value)) {
        stateStorage = given->shared_from_this();
    }
}

POObservationSet* POZarnSetGraph::newSet(int32_t partition)
{
    auto* set = new POObservationSet;
    set->partition = partition;
    // Serials only grow and are not reused after a removal, unlike setCount, so they can order
    // sets and key the decided maps.
    set->serial = serials++;
    POObservationSet*& head = newest[partition];
    set->older = head;
    if (head != nullptr) {
        head->newer = set;
    }
    head = set;
    ++setCount;
    return set;
}

POObservationSet* POZarnSetGraph::addSet(const SymbolicState& state)
{
    POStoredState* entry = stateStorage->findOrInsert(state);
    POObservationSet* set = newSet(stateStorage->getPartition(entry));
    set->groups.emplace_front().push_front(entry);
    fileSet(set, {{entry}});
    initial = set;
    return set;
}

// Unsigned addition wraps and commutes, which makes the order of groups irrelevant. Empty groups
// add nothing.
uint32_t POZarnSetGraph::contentHash(const POGroupList& groups)
{
    uint32_t sum = 0;
    for (const auto& group : groups) {
        if (!group.empty()) {
            sum += stateStorage->groupHash(group);
        }
    }
    return sum;
}

// Runs once per set, straight after newSet, so appending keeps the part lists in serial order. The
// groups must not change their discrete parts afterwards, because removeSet finds the lists again
// from them.
void POZarnSetGraph::fileSet(POObservationSet* set, const POGroupList& groups)
{
    set->contentHash = contentHash(groups);
    set->signature = discreteSignature(groups);
    set->groupCount = static_cast<uint32_t>(groups.size());
    byContent.emplace(contentKey(set->partition, set->contentHash), set);
    bool first = true;
    for (const auto& group : groups) {
        if (group.empty()) {
            continue;
        }
        const uint32_t part = stateStorage->getHash(group.front());
        // The bit comes from the top six bits of the hash: 0x08000000 >> 26 is 2, giving mask 4.
        // Different parts may share a bit, so the mask can rule a part out but cannot prove it
        // present.
        set->partMask |= partBit(part);
        // The first filled group sets the value outright, otherwise the initial 0 would win every
        // comparison. Parts 7 then 3 give 7, then 3.
        set->leastPart = first ? part : std::min(set->leastPart, part);
        first = false;
        // Two groups of one set may share a hash (not a discrete part): the set is listed once.
        std::vector<POObservationSet*>& withPart = byPart[contentKey(set->partition, part)];
        if (withPart.empty() || withPart.back() != set) {
            withPart.push_back(set);
        }
    }
    byLeastPart[contentKey(set->partition, set->leastPart)].push_back(set);
}

const std::vector<POObservationSet*>* POZarnSetGraph::setsWithPart(int32_t partition, uint32_t discreteHash) const
{
    const auto found = byPart.find(contentKey(partition, discreteHash));
    return found == byPart.end() ? nullptr : &found->second;
}

const std::vector<POObservationSet*>* POZarnSetGraph::setsByLeastPart(int32_t partition, uint32_t discreteHash) const
{
    const auto found = byLeastPart.find(contentKey(partition, discreteHash));
    return found == byLeastPart.end() ? nullptr : &found->second;
}

// The set is not taken off the list of an earlier cover; removeSet therefore checks openCover
// before it clears anything through `covered`.
void POZarnSetGraph::coverBy(POObservationSet* set, POObservationSet* cover)
{
    assert(set != cover && set->partition == cover->partition);
    set->flags |= SET_COVERED;
    set->openCover = cover;
    cover->covered.push_back(set);
}

uint32_t POZarnSetGraph::discreteSignature(const POGroupList& groups)
{
    // Each part mixed on its own and summed: the order of the groups does not count.
    uint32_t sum = 0;
    for (const auto& group : groups) {
        if (!group.empty()) {
            sum += storage::lookup2Mix(stateStorage->getHash(group.front()), 0x9E3779B9u, 0x7F4A7C15u);
        }
    }
    // The group count is mixed in last, and it includes empty groups, which the sum skips.
    return storage::lookup2Mix(sum, static_cast<uint32_t>(groups.size()), 0);
}

// Different contents can share a hash, so the caller must still compare the candidates.
void POZarnSetGraph::findByContent(int32_t partition, uint32_t hash, std::vector<POObservationSet*>& out)
{
    const auto [begin, end] = byContent.equal_range(contentKey(partition, hash));
    const size_t from = out.size();
    for (auto it = begin; it != end; ++it) {
        out.push_back(it->second);
    }
    // The multimap gives equal keys in no set order. Only the part appended here is sorted; what
    // out already held stays in front.
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(),
              [](const POObservationSet* a, const POObservationSet* b) { return a->serial < b->serial; });
}

void POZarnSetGraph::findDecided(int32_t partition, uint32_t signature, std::vector<POObservationSet*>& out)
{
    const auto found = decided.find(contentKey(partition, signature));
    if (found == decided.end()) {
        return;
    }
    for (const auto& [serial, set] : found->second) {
        out.push_back(set);
    }
}

// The set must have been filed, as its signature is the key. A set already decided is in the map,
// so only the flag is added.
void POZarnSetGraph::decide(POObservationSet* set, uint32_t flag)
{
    if ((set->flags & (SET_WINNING | SET_LOSING)) == 0) {
        decided[contentKey(set->partition, set->signature)].emplace(set->serial, set);
    }
    set->flags |= flag;
}

void POZarnSetGraph::findSets(int32_t partition, POSetList& list)
{
    const auto found = newest.find(partition);
    if (found == newest.end()) {
        return;
    }
    for (POObservationSet* set = found->second; set != nullptr; set = set->older) {
        // Walking serials 5, 3, 1 and prepending each leaves 1, 3, 5 ahead of what the list held.
        list.push_front(set);
    }
}

POObservationSet* POZarnSetGraph::copySet(const POGroupList& groups)
{
    assert(!groups.empty() && !groups.front().empty());
    POObservationSet* set = newSet(stateStorage->getPartition(groups.front().front()));
    for (const auto& group : groups) {
        // Prepending stores groups and states reversed: A, B becomes B, A. members prepends again
        // and so restores A, B.
        POStateGroup& copy = set->groups.emplace_front();
        for (POStoredState* entry : group) {
            stateStorage->addRef(entry);
            copy.push_front(entry);
        }
    }
    fileSet(set, groups);
    return set;
}

void POZarnSetGraph::members(const POObservationSet* set, POGroupList& out)
{
    for (const POStateGroup& group : set->groups) {
        auto& states = out.emplace_front();
        for (POStoredState* entry : group) {
            states.push_front(entry);
        }
    }
}

// One edge object hangs in both lists. Repeated calls are not merged: each adds another edge.
void POZarnSetGraph::addEdge(POObservationSet* from, POObservationSet* to, int32_t action)
{
    assert(action >= DELAY_ACTION && "an action number, or the waiting move");
    auto* edge = new POSetEdge{from, to, action};
    from->outgoing.push_front(edge);
    to->incoming.push_front(edge);
}

// The order matters: edges, chain and indexes are undone while the set and its entries are still
// alive, and freeSet comes last.
void POZarnSetGraph::removeSet(POObservationSet* set)
{
    for (POSetEdge* edge : set->outgoing) {
        // An edge from the set to itself is left alone in both loops, so that freeSet deletes it
        // exactly once.
        if (edge->to != set) {
            edge->to->incoming.remove(edge);
        }
    }
    for (POSetEdge* edge : set->incoming) {
        if (edge->from != set) {
            edge->from->outgoing.remove(edge);
            delete edge;
        }
    }
    set->incoming.clear();
    if (set->newer != nullptr) {
        set->newer->older = set->older;
    } else if (set->older != nullptr) {
        // Without a newer neighbour the set is the head of its chain, so the next older one takes
        // over; the last set of a partition takes the map entry with it.
        newest[set->partition] = set->older;
    } else {
        newest.erase(set->partition);
    }
    if (set->older != nullptr) {
        set->older->newer = set->newer;
    }
    if (set == initial) {
        initial = nullptr;
    }
    const auto [begin, end] = byContent.equal_range(contentKey(set->partition, set->contentHash));
    // Other sets may be filed under the same key, so the entry is matched by pointer.
    for (auto it = begin; it != end; ++it) {
        if (it->second == set) {
            byContent.erase(it);
            break;
        }
    }
    // Out of the indexes of its parts, and out of the covers it takes part in.
    auto unfile = [&](std::unordered_map<uint64_t, std::vector<POObservationSet*>>& index, uint32_t part) {
        if (const auto found = index.find(contentKey(set->partition, part)); found != index.end()) {
            std::erase(found->second, set);
            if (found->second.empty()) {
                index.erase(found);
            }
        }
    };
    // The hashes are read from the entries, which must not be released yet. When two groups share
    // a hash, the second pass finds nothing left to erase.
    for (const POStateGroup& group : set->groups) {
        if (!group.empty()) {
            unfile(byPart, stateStorage->getHash(group.front()));
        }
    }
    unfile(byLeastPart, set->leastPart);
    if (set->openCover != nullptr) {
        std::erase(set->openCover->covered, set);
    }
    for (POObservationSet* held : set->covered) {
        // A listed set may have another cover by now, or none; only one still standing behind this
        // set is uncovered.
        if (held->openCover == set) {
            held->openCover = nullptr;
            held->flags &= ~SET_COVERED;
        }
    }
    if (const auto found = decided.find(contentKey(set->partition, set->signature)); found != decided.end()) {
        // For an undecided set that shares the signature this erases nothing, since serials are
        // unique.
        found->second.erase(set->serial);
        if (found->second.empty()) {
            decided.erase(found);
        }
    }
    freeSet(set);
}

// Gives back one reference per member and deletes the outgoing edges. Incoming edges, chain links
// and indexes are not touched, so outside the destructor they must be undone first.
void POZarnSetGraph::freeSet(POObservationSet* set)
{
    for (POStateGroup& group : set->groups) {
        for (POStoredState* entry : group) {
            stateStorage->release(entry);
        }
    }
    for (POSetEdge* edge : set->outgoing) {
        delete edge;
    }
    --setCount;
    delete set;
}

void POZarnSetGraph::markQueued(const waitingkey_t& key)
{
    keySet(key)->flags |= queuedFlag(key);
}

void POZarnSetGraph::unmarkQueued(const waitingkey_t& key)
{
    keySet(key)->flags &= ~queuedFlag(key);
}

bool POZarnSetGraph::isQueued(const waitingkey_t& key)
{
    return (keySet(key)->flags & queuedFlag(key)) != 0;
}

void POZarnSetGraph::setDeadlocks(POObservationSet* set, const POActionSet& actions)
{
    // Splicing moves the copy's nodes in one step, keeps their order and stays valid when actions
    // is the set's own list. Actions 1, 2 before an existing 3 give 1, 2, 3; duplicates are kept.
    POActionSet copy = actions;
    set->deadlocks.splice_after(set->deadlocks.before_begin(), copy);
}

void POZarnSetGraph::setWinningActions(POObservationSet* set, const POActionSet& actions)
{
    replaceActions(set->winningActions, actions);
}

void POZarnSetGraph::setSafeActions(POObservationSet* set, const POActionSet& actions)
{
    replaceActions(set->safeActions, actions);
}

}  // namespace zarn
