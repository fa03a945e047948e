// The partial-observability passed/waiting list: entries per stored state with the actions
// held and pending, the merge of an action list against an entry, and restrictions.
//
// While an ALL_ACTIONS list is being added, `scratch`[v] is 0 exactly for the numbers after
// its marker, so membership in the excluded set costs one byte read; every exit of `add`
// puts the bytes back to 1.
#include "games/po_pw_list.h"

#include <algorithm>
#include <cassert>

#include "games/keys.h"
#include "games/po_state_storage.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/keys.h"
#include "storage/state_hash.h"

namespace zarn {

namespace {

constexpr int entryTableBits = 12;

bool contains(const POActionList& list, int32_t action)
{
    return std::find(list.begin(), list.end(), action) != list.end();
}

}  // namespace

void subtractActions(POActionList& first, const POActionList& second)
{
    const bool secondAll = complementForm(second);
    if (!complementForm(first)) {
        // Explicit minus explicit drops what second names; minus a complement keeps only the
        // actions second excludes.
        first.remove_if([&](int32_t a) { return contains(second, a) != secondAll; });
        return;
    }
    if (!secondAll) {
        for (int32_t a : second) {
            if (!contains(first, a)) {
                first.push_back(a);
            }
        }
        return;
    }
    // Every action but Y, minus every action but X: the members of X outside Y.
    POActionList result;
    for (auto it = std::next(second.begin()); it != second.end(); ++it) {
        if (!contains(first, *it)) {
            result.push_back(*it);
        }
    }
    first.swap(result);
}

class POStatePWList::AddExit
{
public:
    AddExit(POStatePWList& list, SymbolicState* state, const POActionList& actions)
        : list(list), state(state), actions(actions)
    {
    }
    AddExit(const AddExit&) = delete;
    AddExit& operator=(const AddExit&) = delete;
    ~AddExit()
    {
        if (complementForm(actions)) {
            for (auto it = std::next(actions.begin()); it != actions.end(); ++it) {
                list.scratch[static_cast<size_t>(*it)] = 1;
            }
        }
        state->release();
    }

private:
    POStatePWList& list;
    SymbolicState* state;
    const POActionList& actions;
};

POStatePWList::POStatePWList() : entries(entryTableBits) {}

POStatePWList::~POStatePWList()
{
    clear();
}

void POStatePWList::init()
{
    scratch.assign(actionCount, 1);
}

void POStatePWList::setProperty(const char* key, const void* value)
{
    if (auto* given = pipeline::received(key::POZARNSTATESTORAGE, key, value)) {
        stateStorage = given->shared_from_this();
    } else if (const auto* system = pipeline::received(pipeline::key::SYSTEM, key, value)) {
        actionCount = static_cast<uint32_t>(system->layout().actionCount);
    }
}

uint32_t POStatePWList::entryHash(uint32_t discreteHash, uint32_t zoneHash) const
{
    // Merging into a larger entry needs every entry of the discrete part at hand; when only
    // an equal entry is sought, the zone's hash keeps the others out of the walk.
    return findEqual ? storage::lookup2Mix(discreteHash, zoneHash, 2) : discreteHash;
}

POPWEntry* POStatePWList::newEntry(uint32_t hash)
{
    auto* entry = new POPWEntry;
    entry->hash = hash;
    entry->bits.assign(actionCount, 0);
    return entry;
}

POPWEntry* POStatePWList::insertInitial(POStoredState* stored)
{
    POPWEntry* entry = newEntry(entryHash(stateStorage->acquire(stored), stored->zoneHash));
    entry->storedState = stored;
    entry->all = 1;
    entry->pending.push_back(ALL_ACTIONS);
    entries.insert(entry);
    return entry;
}

bool POStatePWList::getBit(const POPWEntry* entry, int32_t action) const
{
    if (action == ALL_ACTIONS) {
        return entry->all != 0;
    }
    return (entry->bits[static_cast<size_t>(action)] != 0) != (entry->all != 0);
}

void POStatePWList::setBit(POPWEntry* entry, int32_t action, bool value)
{
    if (action == ALL_ACTIONS) {
        entry->all = value ? 1 : 0;
    } else {
        entry->bits[static_cast<size_t>(action)] = value ? 1 : 0;
    }
}

void POStatePWList::merge(POPWEntry* entry, POActionList& list)
{
    if (!complementForm(list)) {
        list.remove_if([&](int32_t a) { return getBit(entry, a); });
        return;
    }
    if (entry->all != 0) {
        // Every action but X, minus every action but `listed`: `listed` outside X, explicit.
        POActionList result;
        for (int32_t a : entry->listed) {
            if (scratch[static_cast<size_t>(a)] != 0) {
                result.push_back(a);
            }
        }
        for (auto it = std::next(list.begin()); it != list.end(); ++it) {
            scratch[static_cast<size_t>(*it)] = 1;
        }
        list.swap(result);
        return;
    }
    // Every action but X, minus `listed`: every action but X and `listed`.
    for (int32_t a : entry->listed) {
        if (scratch[static_cast<size_t>(a)] != 0) {
            scratch[static_cast<size_t>(a)] = 0;
            list.insert(std::next(list.begin()), a);
        }
    }
}

POPWEntry* POStatePWList::add(POSuccessor* item)
{
    SymbolicState* state = item->state;
    // The working copy reuses its nodes from call to call.
    POActionList& actions = working;
    actions.assign(item->actions.begin(), item->actions.end());
    AddExit exit(*this, state, actions);
    equal = nullptr;

    if (!actions.empty() && actions.front() == RESTRICT_ACTIONS) {
        actions.pop_front();
        base::HashTable::Iterator it(entries);
        while (base::HashTable::Node* node = it.next()) {
            subtractActions(static_cast<POPWEntry*>(node)->pending, actions);
        }
        return nullptr;
    }
    if (complementForm(actions)) {
        for (auto it = std::next(actions.begin()); it != actions.end(); ++it) {
            scratch[static_cast<size_t>(*it)] = 0;
        }
    }

    const uint32_t hash = entryHash(poStateHash(*state), poZoneHash(*state));
    POPWEntry* target = nullptr;
    bool absorbed = false;
    // The state's discrete handles are looked up once, not per entry of its bucket.
    POZarnStateStorage::DiscreteKey key;
    bool keyed = false;
    for (base::HashTable::Node* node = entries.bucket(entries.bucketOf(hash)); node != nullptr; node = node->next) {
        auto* entry = static_cast<POPWEntry*>(node);
        if (entry->hash != hash) {
            continue;
        }
        if (!keyed) {
            key = stateStorage->discreteKey(*state);
            keyed = true;
        }
        const dbm::relation_t r = stateStorage->relation(key, *state, entry->storedState);
        if (absorbed) {
            // Nothing is left to merge: only the equal entry is still looked for.
            if (r == dbm::relation_equal) {
                target = entry;
                break;
            }
            continue;
        }
        if (r != dbm::relation_equal && (r != dbm::relation_subset || findEqual)) {
            continue;
        }
        merge(entry, actions);
        if (r == dbm::relation_equal) {
            target = entry;
        }
        if (actions.empty()) {
            absorbed = true;
            if (!findEqual || target != nullptr) {
                break;
            }
        }
    }
    if (absorbed) {
        if (findEqual) {
            equal = target;
        }
        return nullptr;
    }

    if (target == nullptr) {
        POPWEntry* entry = newEntry(hash);
        entry->storedState = stateStorage->findOrInsert(*state);
        for (int32_t a : actions) {
            setBit(entry, a, true);
        }
        entry->pending = actions;
        entry->listed = actions;
        if (complementForm(actions)) {
            entry->listed.pop_front();
        }
        entry->flags = POPWEntry::WAITING;
        entries.insert(entry);
        if (findEqual) {
            equal = entry;
        }
        return entry;
    }
    if (findEqual) {
        equal = target;
    }
    extend(target, actions);
    if ((target->flags & POPWEntry::WAITING) != 0) {
        return nullptr;
    }
    target->flags |= POPWEntry::WAITING;
    return target;
}

// The list holds only actions the entry does not hold yet.
void POStatePWList::extend(POPWEntry* entry, POActionList& list)
{
    if (entry->all == 0 && complementForm(list)) {
        // To complement form: H becomes the pending actions and the new ones; what the
        // entry held but no longer had pending leaves H.
        for (int32_t a : entry->listed) {
            entry->bits[static_cast<size_t>(a)] = 0;
        }
        for (int32_t a : entry->pending) {
            entry->bits[static_cast<size_t>(a)] = 1;
        }
        list.pop_front();
        list.remove_if([&](int32_t x) {
            uint8_t& bit = entry->bits[static_cast<size_t>(x)];
            const bool pending = bit != 0;
            bit = pending ? 0 : 1;
            if (pending) {
                scratch[static_cast<size_t>(x)] = 1;
            }
            return pending;
        });
        entry->all = 1;
        entry->listed = list;
        entry->pending = list;
        entry->pending.push_front(ALL_ACTIONS);
        // The exit restores the marks of what is left after the marker.
        list.push_front(ALL_ACTIONS);
        return;
    }
    if (entry->all == 0) {
        for (int32_t a : list) {
            entry->bits[static_cast<size_t>(a)] = 1;
            entry->listed.push_front(a);
        }
        entry->pending.splice(entry->pending.begin(), list);
        return;
    }
    assert(!complementForm(list));
    for (int32_t a : list) {
        entry->bits[static_cast<size_t>(a)] = 0;
    }
    entry->listed.remove_if([&](int32_t a) { return entry->bits[static_cast<size_t>(a)] == 0; });
    if (!complementForm(entry->pending)) {
        entry->pending.splice(entry->pending.begin(), list);
    } else {
        entry->pending.remove_if(
            [&](int32_t a) { return a != ALL_ACTIONS && entry->bits[static_cast<size_t>(a)] == 0; });
    }
}

void POStatePWList::clear()
{
    for (size_t b = 0; b < entries.bucketCount(); ++b) {
        base::HashTable::Node* node = entries.takeBucket(b);
        while (node != nullptr) {
            auto* entry = static_cast<POPWEntry*>(node);
            node = node->next;
            stateStorage->release(entry->storedState);
            delete entry;
        }
    }
    entries.clear();
}

SymbolicState* POStatePWList::restoreState(const POPWEntry* entry)
{
    return stateStorage->restore(entry->storedState);
}

}  // namespace zarn
