// The set builder: candidate sets grouped by (action, partition) while a set is explored, then
// matched against the set graph when the set is closed.
//
// A successor recorded for several actions is merged into each group on its own copy of its
// zones: a zone that one group already covers still goes to the others.
#include "games/po_build_set.h"

#include <algorithm>
#include <cassert>
#include <iterator>

#include "games/keys.h"
#include "games/po_state_storage.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "pipeline/abstract_job.h"
#include "pipeline/keys.h"
#include "storage/state_hash.h"

namespace zarn {

namespace {

constexpr int tableBits = 3;

// The action word of a member-list key: the marker maps above every action number.
uint32_t actionWord(int32_t action)
{
    // The unsigned sum wraps around: an action of -1 becomes 2147483646, while 5 stays 5.
    return action < 0 ? static_cast<uint32_t>(action) + 2147483647u : static_cast<uint32_t>(action);
}

uint32_t groupHash(int32_t action, int32_t partition)
{
    return jenkinsMix(static_cast<uint32_t>(action), static_cast<uint32_t>(partition), 1);
}

// One index serves the member lists of all groups, so the group's action and partition are mixed
// in beside the hash of the state.
uint32_t listHash(uint32_t stateHash, int32_t action, int32_t partition)
{
    return jenkinsMix(stateHash, actionWord(action), static_cast<uint32_t>(partition));
}

}  // namespace

uint32_t jenkinsMix(uint32_t a, uint32_t b, uint32_t c)
{
    return storage::lookup2Mix(a, b, c);
}

std::unique_ptr<POBuildSetFilter> POBuildSetFilter::create()
{
    return std::make_unique<POBuildSetFilter>();
}

POBuildSetFilter::POBuildSetFilter() : groups(tableBits), memberIndex(tableBits), pairIndex(tableBits) {}

// The body runs while `stateStorage` is still held, which the release of the remaining states
// needs. After finish there is nothing left to release.
POBuildSetFilter::~POBuildSetFilter()
{
    reset();
}

void POBuildSetFilter::setProperty(const char* key, const void* value)
{
    if (auto* graph = pipeline::received(key::POZARNSETGRAPH, key, value)) {
        setGraph = graph->shared_from_this();
    } else if (auto* storage = pipeline::received(key::POZARNSTATESTORAGE, key, value)) {
        stateStorage = storage->shared_from_this();
    } else if (const auto* system = pipeline::received(pipeline::key::SYSTEM, key, value)) {
        dimension = static_cast<int32_t>(system->layout().clocks.size());
        actionCount = static_cast<uint32_t>(system->layout().actionCount);
    } else if (const auto* job = pipeline::received(pipeline::key::JOB, key, value)) {
        // The last two compiled entries are the goal and the states to avoid: with 5 entries, bit
        // 4 of a partition means winning and bit 3 losing.
        const auto count = static_cast<int32_t>(job->compiledCount());
        winningIndex = count - 1;
        losingIndex = count - 2;
    }
}

// Both arrays are indexed by action number, so the system must have been set before. Both are 0 at
// rest.
void POBuildSetFilter::init()
{
    seenMark.assign(actionCount, 0);
    scratch.assign(actionCount, 0);
}

void POBuildSetFilter::finish()
{
    reset();
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<uint8_t>().swap(seenMark);
    std::vector<uint8_t>().swap(scratch);
}

// A non-null item hands over one reference to its state, and each path below releases it once;
// `record` keeps stored copies, not the state itself. A null item closes the set. Only an item
// that leads with RESTRICT_ACTIONS may come without a state.
bool POBuildSetFilter::put(POSuccessor* item)
{
    if (item == nullptr) {
        closeSet();
        return true;
    }
    SymbolicState* state = item->state;
    const POActionList& actions = item->actions;
    if (!actions.empty() && actions.front() == RESTRICT_ACTIONS) {
        addDeadlocks(POActionList(std::next(actions.begin()), actions.end()));
        if (state != nullptr) {
            state->release();
        }
        return true;
    }
    // An empty zone would make a member list without entries, and `findList` reads the front of a
    // list.
    if (state->zone.isEmpty()) {
        state->release();
        return true;
    }
    const int32_t partition = state->poCounter;
    const uint32_t hash = poStateHash(*state);
    // Example: a first state excludes {2}, a second {3}. For the second, 3 is fresh and 2 an old
    // exception it does not name, so the second goes to group 2, the first is copied from the
    // ALL_ACTIONS group to group 3, and the second joins the ALL_ACTIONS group. In the end 2 holds
    // the second state, 3 the first, and ALL_ACTIONS both.
    if (complementForm(actions)) {
        // The exceptions new to this set stay in X; the marks of old ones named again are 0
        // until the seen list is walked.
        POActionList fresh(std::next(actions.begin()), actions.end());
        // The mark is toggled, so a list must name a number only once: a second mention would look
        // like an old exception.
        for (auto it = fresh.begin(); it != fresh.end();) {
            uint8_t& mark = seenMark[static_cast<size_t>(*it)];
            if (mark != 0) {
                mark = 0;
                it = fresh.erase(it);
            } else {
                mark = 1;
                ++it;
            }
        }
        // An old exception this successor does not exclude gets the state in its own group.
        for (int32_t y : seenList) {
            uint8_t& mark = seenMark[static_cast<size_t>(y)];
            if (mark != 0) {
                record(*state, y, partition, hash);
            } else {
                mark = 1;
            }
        }
        // This must come before the state is recorded under ALL_ACTIONS: the fresh exceptions take
        // over the earlier waiting states, but not this one, which excludes them.
        if (!fresh.empty()) {
            spreadAllGroups(fresh);
        }
        record(*state, ALL_ACTIONS, partition, hash);
        seenList.splice(seenList.begin(), fresh);
    } else {
        // A group made here does not hold the ALL_ACTIONS states yet. They are merged in when the
        // action turns up as a fresh exception, or else when the set is closed.
        for (int32_t a : actions) {
            record(*state, a, partition, hash);
        }
    }
    state->release();
    return true;
}

// The hash only narrows the search; action and partition are compared as well, since different
// pairs may share a hash.
POBuildSetFilter::ActionGroup* POBuildSetFilter::lookupGroup(int32_t action, int32_t partition)
{
    const uint32_t hash = groupHash(action, partition);
    for (base::HashTable::Node* node = groups.bucket(groups.bucketOf(hash)); node != nullptr; node = node->next) {
        auto* group = static_cast<ActionGroup*>(node);
        if (group->hash == hash && group->action == action && group->partition == partition) {
            return group;
        }
    }
    return nullptr;
}

const POBuildSetFilter::ActionGroup* POBuildSetFilter::findGroup(int32_t action, int32_t partition) const
{
    return const_cast<POBuildSetFilter*>(this)->lookupGroup(action, partition);
}

// The caller must have found no such group first, as nothing here guards against a second one for
// the same pair. The group belongs to this filter until `removeGroup` or `reset` deletes it.
POBuildSetFilter::ActionGroup* POBuildSetFilter::makeGroup(int32_t action, int32_t partition)
{
    auto* group = new ActionGroup;
    group->hash = groupHash(action, partition);
    group->action = action;
    group->partition = partition;
    groups.insert(group);
    if (action == ALL_ACTIONS) {
        allGroups.push_back(group);
    }
    return group;
}

// Takes the group out of each place that points to it before deleting it: the member index, the
// group table and, for ALL_ACTIONS, `allGroups`. The group holds one reference per list entry,
// given back here.
void POBuildSetFilter::removeGroup(ActionGroup* group)
{
    for (MemberRecord* record : group->records) {
        memberIndex.remove(record);
        delete record;
    }
    for (const MemberList& list : group->memberLists) {
        for (POStoredState* state : list) {
            stateStorage->release(state);
        }
    }
    groups.remove(group);
    if (group->action == ALL_ACTIONS) {
        std::erase(allGroups, group);
    }
    delete group;
}

// The record points at the list itself, so a list must keep its address while its group gains
// further lists.
void POBuildSetFilter::indexList(ActionGroup* group, MemberList* list, uint32_t stateHash)
{
    auto* record = new MemberRecord;
    record->hash = listHash(stateHash, group->action, group->partition);
    record->action = group->action;
    record->partition = group->partition;
    record->list = list;
    memberIndex.insert(record);
    group->records.push_back(record);
}

// The state is compared with the front entry only, because the entries of one list share their
// discrete part and differ in their zones. This needs lists that are never left empty.
POBuildSetFilter::MemberList* POBuildSetFilter::findList(const ActionGroup* group, const SymbolicState& state,
                                                         uint32_t hash)
{
    const uint32_t key = listHash(hash, group->action, group->partition);
    for (base::HashTable::Node* node = memberIndex.bucket(memberIndex.bucketOf(key)); node != nullptr;
         node = node->next) {
        auto* record = static_cast<MemberRecord*>(node);
        if (record->hash == key && record->action == group->action && record->partition == group->partition &&
            stateStorage->sameDiscrete(state, record->list->front())) {
            return record->list;
        }
    }
    return nullptr;
}

// The same search for a state that is already stored, with the hash taken from the storage.
POBuildSetFilter::MemberList* POBuildSetFilter::findList(const ActionGroup* group, POStoredState* first)
{
    const uint32_t key = listHash(stateStorage->getHash(first), group->action, group->partition);
    for (base::HashTable::Node* node = memberIndex.bucket(memberIndex.bucketOf(key)); node != nullptr;
         node = node->next) {
        auto* record = static_cast<MemberRecord*>(node);
        if (record->hash == key && record->action == group->action && record->partition == group->partition &&
            stateStorage->sameDiscrete(record->list->front(), first)) {
            return record->list;
        }
    }
    return nullptr;
}

// Stores one zone of the state as an entry of its own, so that zones can later be dropped or
// shared one by one. The list that takes the result releases it once.
POStoredState* POBuildSetFilter::store(const SymbolicState& state, const dbm::zone_t& zone)
{
    SymbolicState* single = state.cloneDiscrete();
    single->zone.setZone(zone);
    POStoredState* stored = stateStorage->findOrInsert(*single);
    single->release();
    return stored;
}

void POBuildSetFilter::copyInto(ActionGroup* group, const MemberList& list)
{
    MemberList& copy = group->memberLists.emplace_back(list);
    for (POStoredState* state : copy) {
        // Copying the list copies only pointers. The copy needs its own references, since each
        // list releases its entries separately.
        stateStorage->addRef(state);
    }
    indexList(group, &copy, stateStorage->getHash(copy.front()));
}

void POBuildSetFilter::record(const SymbolicState& state, int32_t action, int32_t partition, uint32_t hash)
{
    ActionGroup* group = lookupGroup(action, partition);
    MemberList* list = group != nullptr ? findList(group, state, hash) : nullptr;
    if (list == nullptr) {
        if (group == nullptr) {
            group = makeGroup(action, partition);
        }
        // First state with this discrete part in the group: there is nothing to compare with, so
        // its zones are stored as they are.
        MemberList& fresh = group->memberLists.emplace_front();
        for (const dbm::zone_t& zone : state.zone) {
            fresh.push_back(store(state, zone));
        }
        indexList(group, &fresh, hash);
        return;
    }
    // Stored zones that a zone of the state strictly includes leave the list; zones of the
    // state inside a stored one are not added.
    std::vector<const dbm::zone_t*> zones;
    for (const dbm::zone_t& zone : state.zone) {
        zones.push_back(&zone);
    }
    // Zones are compared one to one. With x<=5 stored, an incoming x<=3 is a subset and is crossed
    // out, while an incoming x<=8 is a superset, so x<=5 leaves and x<=8 is added after the walk.
    // A stored zone covered only by several incoming zones together stays.
    for (auto it = list->begin(); it != list->end();) {
        bool dropped = false;
        for (const dbm::zone_t*& zone : zones) {
            if (zone == nullptr) {
                continue;
            }
            const dbm::relation_t r =
                stateStorage->rawZoneRelation(zone->getRaws(), static_cast<uint32_t>(dimension), *it);
            if (r == dbm::relation_superset) {
                // The reference is given back before the erase, which invalidates the iterator
                // that still names the entry.
                stateStorage->release(*it);
                it = list->erase(it);
                dropped = true;
                break;
            }
            if (r == dbm::relation_subset || r == dbm::relation_equal) {
                zone = nullptr;
            }
        }
        if (!dropped) {
            ++it;
        }
    }
    for (const dbm::zone_t* zone : zones) {
        if (zone != nullptr) {
            list->push_front(store(state, *zone));
        }
    }
}

// Merges the states of the ALL_ACTIONS groups into the groups of the given actions, partition by
// partition, making groups where needed. The actions must be real action numbers: a new
// ALL_ACTIONS group would be appended to `allGroups` during the walk over it. The source groups
// keep their own states and references.
void POBuildSetFilter::spreadAllGroups(const POActionList& actions)
{
    for (int32_t a : actions) {
        for (auto all = allGroups.rbegin(); all != allGroups.rend(); ++all) {
            const ActionGroup* source = *all;
            ActionGroup* group = lookupGroup(a, source->partition);
            if (group == nullptr) {
                group = makeGroup(a, source->partition);
                for (const MemberList& list : source->memberLists) {
                    copyInto(group, list);
                }
                continue;
            }
            for (const MemberList& list : source->memberLists) {
                MemberList* into = findList(group, list.front());
                if (into == nullptr) {
                    copyInto(group, list);
                    continue;
                }
                // The states to add wait here until the whole source list has been compared, so
                // that they are compared with the group's former entries and not with each other.
                std::vector<POStoredState*> kept;
                for (POStoredState* w : list) {
                    bool inside = false;
                    for (auto f = into->begin(); f != into->end();) {
                        const dbm::relation_t r = stateStorage->entryZoneRelation(w, *f);
                        if (r == dbm::relation_subset || r == dbm::relation_equal) {
                            inside = true;
                            break;
                        }
                        if (r == dbm::relation_superset) {
                            stateStorage->release(*f);
                            f = into->erase(f);
                            continue;
                        }
                        ++f;
                    }
                    if (!inside) {
                        kept.push_back(w);
                    }
                }
                for (POStoredState* w : kept) {
                    // The source list still holds the state, so the second list needs a reference
                    // of its own.
                    stateStorage->addRef(w);
                    into->push_front(w);
                }
            }
        }
    }
}

// Joins the new deadlocking actions to the known ones, either of which may be explicit or in
// complement form. An empty list means that no action deadlocks. `scratch` serves as a membership
// table and is back to 0 on each path, as later steps expect.
void POBuildSetFilter::addDeadlocks(const POActionList& actions)
{
    POActionList& known = deadlockList;
    const bool knownAll = complementForm(known);
    const bool addedAll = complementForm(actions);
    auto mark = [this](auto begin, auto end, uint8_t value) {
        for (auto it = begin; it != end; ++it) {
            scratch[static_cast<size_t>(*it)] = value;
        }
    };
    const auto knownNumbers = knownAll ? std::next(known.begin()) : known.begin();
    const auto addedNumbers = addedAll ? std::next(actions.begin()) : actions.begin();
    if (!knownAll && !addedAll) {
        // Union without duplicates: {1, 2} with {2, 3} gives {1, 2, 3}. The newly added numbers
        // are part of `known` by the time the marks are cleared.
        mark(known.begin(), known.end(), 1);
        for (int32_t a : actions) {
            if (scratch[static_cast<size_t>(a)] == 0) {
                scratch[static_cast<size_t>(a)] = 1;
                known.push_back(a);
            }
        }
        mark(known.begin(), known.end(), 0);
    } else if (!knownAll) {
        // Explicit D with every action but Y: every action but those of Y outside D.
        mark(known.begin(), known.end(), 1);
        // Example: {1, 2} joined with every action but {2, 4} gives every action but {4}, since 2
        // deadlocks already.
        POActionList result{ALL_ACTIONS};
        for (auto it = addedNumbers; it != actions.end(); ++it) {
            if (scratch[static_cast<size_t>(*it)] == 0) {
                result.push_back(*it);
            }
        }
        // The marks must go before the swap, while `known` still holds the marked numbers.
        mark(known.begin(), known.end(), 0);
        known.swap(result);
    } else {
        // Every action but X: an explicit R takes its numbers out of X, a complement one
        // keeps the numbers both exclude.
        mark(addedNumbers, actions.end(), 1);
        // Example with every action but {1, 2, 3} known: an explicit {2} drops the marked 2 and
        // leaves {1, 3} as exceptions, while every action but {2, 5} drops the unmarked 1 and 3
        // and leaves {2}.
        const uint8_t drop = addedAll ? 0 : 1;
        for (auto it = knownNumbers; it != known.end();) {
            it = scratch[static_cast<size_t>(*it)] == drop ? known.erase(it) : std::next(it);
        }
        mark(addedNumbers, actions.end(), 0);
    }
}

// Removes the groups of deadlocking actions, so that `closeSet` makes no edges for them. An
// explicit list leaves the ALL_ACTIONS groups in place; a complement list dissolves them.
void POBuildSetFilter::applyDeadlocks()
{
    if (deadlockList.empty()) {
        return;
    }
    const bool all = complementForm(deadlockList);
    const auto numbers = all ? std::next(deadlockList.begin()) : deadlockList.begin();
    for (auto it = numbers; it != deadlockList.end(); ++it) {
        scratch[static_cast<size_t>(*it)] = 1;
    }
    // Explicit: the named actions deadlock; complement form: every action but the named ones.
    const uint8_t deadlocked = all ? 0 : 1;
    base::HashTable::Iterator walk(groups);
    while (base::HashTable::Node* node = walk.next()) {
        auto* group = static_cast<ActionGroup*>(node);
        // The sign test comes first, as the marker of an ALL_ACTIONS group is no index into
        // `scratch`. The group is deleted during the walk, so the iterator must have stepped past
        // it already.
        if (group->action >= 0 && scratch[static_cast<size_t>(group->action)] == deadlocked) {
            removeGroup(group);
        }
    }
    for (auto it = numbers; it != deadlockList.end(); ++it) {
        scratch[static_cast<size_t>(*it)] = 0;
    }
    if (all && !allGroups.empty()) {
        // The ALL_ACTIONS states go to the actions left, then their groups go.
        POActionList open;
        for (auto it = numbers; it != deadlockList.end(); ++it) {
            // Exceptions of the waiting successors were given their states in `put`; handing them
            // all ALL_ACTIONS states here would add states that exclude them.
            if (seenMark[static_cast<size_t>(*it)] == 0) {
                open.push_front(*it);
            }
        }
        spreadAllGroups(open);
        while (!allGroups.empty()) {
            // `removeGroup` takes the group out of `allGroups`, which is what ends this loop.
            removeGroup(allGroups.back());
        }
    }
}

// Sends the key on only if it is not marked as queued, and marks it, so a set is not queued twice
// for the same kind while its mark stands.
void POBuildSetFilter::queue(POObservationSet* set, waitingkey_t::Kind kind)
{
    waitingkey_t key = setKey(set, kind);
    if (!setGraph->isQueued(key)) {
        next->put(&key);
        setGraph->markQueued(key);
    }
}

// Turns the collected groups into edges of the current set. The order matters: deadlocks remove
// groups first, then the waiting states are merged into the remaining action groups, and only then
// are the groups compared with known sets. `somePlayStays` needs the groups and exception marks
// too, so `reset` comes last.
void POBuildSetFilter::closeSet()
{
    applyDeadlocks();
    if (!allGroups.empty()) {
        // Every action with a group of its own and not excluded by the ALL_ACTIONS successors
        // also holds their states.
        POActionList actions;
        // The actions are collected before anything is spread, because spreading may insert new
        // groups into the table being walked. An action has one group per partition, and `scratch`
        // keeps it from being listed twice.
        base::HashTable::Iterator walk(groups);
        while (base::HashTable::Node* node = walk.next()) {
            const int32_t a = static_cast<ActionGroup*>(node)->action;
            if (a >= 0 && seenMark[static_cast<size_t>(a)] == 0 && scratch[static_cast<size_t>(a)] == 0) {
                scratch[static_cast<size_t>(a)] = 1;
                actions.push_front(a);
            }
        }
        for (int32_t a : actions) {
            scratch[static_cast<size_t>(a)] = 0;
        }
        spreadAllGroups(actions);
    }

    POObservationSet* current = *currentSet;
    if (somePlayStays()) {
        setGraph->setStays(current);
    }
    bool decidedEdge = false;
    // Several edges may lead to decided sets, but one backward key for the current set is enough:
    // the backward step looks at its outgoing edges together.
    auto queueCurrentBackward = [&] {
        if (!decidedEdge) {
            queue(current, waitingkey_t::BACKWARD);
            decidedEdge = true;
        }
    };
    base::HashTable::Iterator walk(groups);
    while (base::HashTable::Node* node = walk.next()) {
        const auto* group = static_cast<ActionGroup*>(node);
        // What happens under ALL_ACTIONS becomes the edge of the waiting move.
        const int32_t label = group->action == ALL_ACTIONS ? DELAY_ACTION : group->action;
        const int32_t p = group->partition;
        const uint32_t hash = setGraph->contentHash(group->memberLists);
        POObservationSet* equal = nullptr;
        candidates.clear();
        setGraph->findByContent(p, hash, candidates);
        for (POObservationSet* set : candidates) {
            if (compareGroups(group->memberLists, set, 3) == 3) {
                equal = set;
                break;
            }
        }
        // A state to avoid loses even where the goal holds, as in the fully observable game.
        const bool losing = partitionHasBit(p, losingIndex);
        // The partition alone decides such a set, so it gets no forward key here, and the current
        // set is queued backward at once.
        if (losing || partitionHasBit(p, winningIndex)) {
            POObservationSet* target = equal;
            if (target == nullptr) {
                target = setGraph->copySet(group->memberLists);
                losing ? setGraph->setLosing(target) : setGraph->setWinning(target);
            }
            setGraph->addEdge(current, target, label);
            queueCurrentBackward();
            continue;
        }
        // The covers are sought among the decided sets made before the equal one, the last
        // found counting: the newest first, up to the first cover. Only sets with the
        // candidate's discrete parts can cover it.
        POObservationSet* winner = nullptr;
        POObservationSet* loser = nullptr;
        candidates.clear();
        setGraph->findDecided(p, setGraph->discreteSignature(group->memberLists), candidates);
        for (auto it = candidates.rbegin(); it != candidates.rend() && winner == nullptr && loser == nullptr; ++it) {
            POObservationSet* set = *it;
            if (equal != nullptr && set->serial >= equal->serial) {
                continue;
            }
            // A candidate inside a winning set wins, since fewer states are possible in it; one
            // that contains a losing set loses. Exact equality answers 3 and so does not count as
            // a cover.
            if (setGraph->isWinning(set) && compareGroups(group->memberLists, set, 2) == 2) {
                winner = set;
            } else if (setGraph->isLosing(set) && compareGroups(group->memberLists, set, 1) == 1) {
                loser = set;
            }
        }
        const bool winnerLast = winner != nullptr;
        const bool covered = winner != nullptr || loser != nullptr;
        if (equal != nullptr) {
            setGraph->addEdge(current, equal, label);
            if (setGraph->isWinning(equal) || setGraph->isLosing(equal) || covered) {
                queueCurrentBackward();
            }
            continue;
        }
        // No equal set is known, so the group becomes a new set. Under a cover it is decided at
        // once and its cover is recorded; otherwise it gets a forward key to be explored.
        POObservationSet* made = setGraph->copySet(group->memberLists);
        if (covered) {
            if (winnerLast) {
                setGraph->setWinning(made);
                setGraph->setWinningCover(made, winner);
            } else {
                setGraph->setLosing(made);
                setGraph->setLosingCover(made, loser);
            }
            setGraph->addEdge(current, made, label);
            queueCurrentBackward();
        } else {
            queue(made, waitingkey_t::FORWARD);
            setGraph->addEdge(current, made, label);
        }
    }
    const POActionSet deadlocks(deadlockList.begin(), deadlockList.end());
    setGraph->setDeadlocks(current, deadlocks);
    reset();
}

// Whether some choice keeps the play inside the set, which `closeSet` records so that the set is
// not made losing. It relies on the deadlocks having been applied already.
bool POBuildSetFilter::somePlayStays()
{
    // In complement form every action but the named ones deadlocks, waiting among them.
    const bool all = complementForm(deadlockList);
    // No waiting successor was recorded and waiting does not deadlock, so waiting leads nowhere
    // out of the set.
    if (allGroups.empty() && !all) {
        return true;
    }
    std::vector<int32_t> marked;
    auto mark = [&](int32_t a) {
        if (scratch[static_cast<size_t>(a)] == 0) {
            scratch[static_cast<size_t>(a)] = 1;
            marked.push_back(a);
        }
    };
    base::HashTable::Iterator walk(groups);
    while (base::HashTable::Node* node = walk.next()) {
        const int32_t a = static_cast<ActionGroup*>(node)->action;
        if (a >= 0) {
            mark(a);
        }
    }
    // A deadlocking action is marked like one with a group, so that the lack of a group is not
    // taken for staying.
    if (!all) {
        for (int32_t a : deadlockList) {
            mark(a);
        }
    }
    auto escapesDeadlock = [&](int32_t a) {
        return !all || std::find(std::next(deadlockList.begin()), deadlockList.end(), a) != deadlockList.end();
    };
    // An exception of the waiting successors was handled inside the set; without a group it
    // leads out nowhere.
    bool stays = false;
    // Example: the waiting successors exclude 2, no group for 2 exists and 2 does not deadlock, so
    // choosing 2 stays in the set.
    for (int32_t a : seenList) {
        if (seenMark[static_cast<size_t>(a)] != 0 && scratch[static_cast<size_t>(a)] == 0 && escapesDeadlock(a)) {
            stays = true;
            break;
        }
    }
    for (int32_t a : marked) {
        scratch[static_cast<size_t>(a)] = 0;
    }
    return stays;
}

// Brings the filter back to the state before a set's first successor. `scratch` is not touched,
// because its users clear their own marks.
void POBuildSetFilter::reset()
{
    for (int32_t y : seenList) {
        // The bound keeps this from writing to a mark array that has no room for the number, such
        // as one not yet sized by init.
        if (static_cast<size_t>(y) < seenMark.size()) {
            seenMark[static_cast<size_t>(y)] = 0;
        }
    }
    seenList.clear();
    allGroups.clear();
    base::HashTable::Iterator walk(groups);
    while (base::HashTable::Node* node = walk.next()) {
        auto* group = static_cast<ActionGroup*>(node);
        // Records and groups are deleted while still linked in their tables, which is cheaper than
        // unlinking each one; the two clear() calls below then drop the stale pointers.
        for (MemberRecord* record : group->records) {
            delete record;
        }
        for (const MemberList& list : group->memberLists) {
            for (POStoredState* state : list) {
                stateStorage->release(state);
            }
        }
        delete group;
    }
    groups.clear();
    memberIndex.clear();
    deadlockList.clear();
}

// Answers 3 for equal contents, 2 for a candidate inside the set, 1 for a set inside the
// candidate, and 0 if the wanted relation does not hold. With x<=3 in the candidate and x<=5 in
// the set under the same discrete part, wanted 2 gives 2, while 1 and 3 give 0.
int POBuildSetFilter::compareGroups(const POGroupList& candidate, const POObservationSet* set, int wanted)
{
    // The set's groups are read in place: copying them for every comparison cost more than
    // the comparisons.
    const size_t setGroups = set->groupCount;
    if (candidate.size() != setGroups) {
        if (wanted == 1 && setGroups < candidate.size()) {
            return matchGroups(set->groups, candidate, wanted, 1);
        }
        if (wanted == 2 && setGroups > candidate.size()) {
            return matchGroups(candidate, set->groups, wanted, 2);
        }
        return 0;
    }
    // The side expected to be smaller goes first, because `matchGroups` accepts only equal or
    // subset, read from its first argument to its second.
    return wanted == 1 ? matchGroups(set->groups, candidate, wanted, 0)
                       : matchGroups(candidate, set->groups, wanted, 0);
}

// Pairs the groups of both sides by discrete part through a temporary index, then compares each
// pair's zones. One group without a partner, or one pair in the wrong relation, ends the match.
template <class Indexed, class Walked>
int POBuildSetFilter::matchGroups(const Indexed& indexed, const Walked& walked, int wanted, int result)
{
    using IndexedGroup = typename Indexed::value_type;
    // The table links to the elements of this vector, so it must have its full size before the
    // first insert, and the index must be empty here.
    pairNodes.resize(static_cast<size_t>(std::distance(indexed.begin(), indexed.end())));
    size_t k = 0;
    for (const auto& group : indexed) {
        PairNode& node = pairNodes[k++];
        node.next = nullptr;
        node.hash = stateStorage->getHash(group.front());
        node.group = &group;
        pairIndex.insert(&node);
    }
    bool different = false;
    for (const auto& group : walked) {
        const uint32_t hash = stateStorage->getHash(group.front());
        const IndexedGroup* pair = nullptr;
        for (base::HashTable::Node* node = pairIndex.bucket(pairIndex.bucketOf(hash)); node != nullptr;
             node = node->next) {
            const auto* candidatePair = static_cast<const PairNode*>(node);
            const auto* other = static_cast<const IndexedGroup*>(candidatePair->group);
            if (candidatePair->hash == hash && stateStorage->sameDiscrete(other->front(), group.front())) {
                pair = other;
                break;
            }
        }
        if (pair == nullptr) {
            different = true;
            break;
        }
        // Of the valuations, not member by member: the same valuations cut otherwise are the
        // same set.
        const auto n = static_cast<uint32_t>(dimension);
        const dbm::relation_t m = stateStorage->federation(*pair, n).exactRelation(stateStorage->federation(group, n));
        if (m == dbm::relation_equal) {
            continue;
        }
        // One strict subset is enough to turn the answer from equal into inside; the other pairs
        // may still be equal. When equality is wanted, a subset counts as different.
        if (m == dbm::relation_subset && wanted != 3) {
            if (result == 0) {
                result = wanted == 1 ? 1 : 2;
            }
            continue;
        }
        different = true;
        break;
    }
    // Reached from each exit of the loop, so no link to the reused nodes outlives this call.
    pairIndex.clear();
    if (different) {
        return 0;
    }
    // A result still 0 means that each pair was equal.
    return result == 0 ? 3 : result;
}

}  // namespace zarn
