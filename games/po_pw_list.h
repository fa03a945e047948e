// zarn::POStatePWList: the passed/waiting list of the exploration inside one observation
// set. Each entry (zarn::POPWEntry) keeps a stored state, the set H of actions under which
// it was reached and scheduled, and the actions still to explore from it (`pending`), so a
// successor is explored again only for the actions it brings that are new.
//
// H is held as `bits` XOR `all`: with `all` 0 the held actions are those whose bit is 1 and
// `listed` names them; with `all` 1 (complement form) the held actions are those whose bit
// is 0 and `listed` names the others. Action lists follow zarn::POSuccessor's markers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/hash_table.h"
#include "games/po_successor.h"
#include "pipeline/stage.h"

class SymbolicState;

namespace zarn {

struct POStoredState;
class POZarnStateStorage;

struct POPWEntry : base::HashTable::Node
{
    static constexpr uint32_t WAITING = 1;

    uint32_t flags = 0;
    std::vector<uint8_t> bits;
    POStoredState* storedState = nullptr;
    POActionList pending;
    POActionList listed;
    uint8_t all = 0;
    // Its number among the nodes of the loop finder of the set being explored (POLoopFinder).
    uint32_t loopNode = UINT32_MAX;
};

class POStatePWList : public virtual pipeline::Connectable, public std::enable_shared_from_this<POStatePWList>
{
public:
    POStatePWList();
    POStatePWList(const POStatePWList&) = delete;
    POStatePWList& operator=(const POStatePWList&) = delete;
    ~POStatePWList() override;

    void init() override;
    // "zarn:POZARNSTATESTORAGE" (bad_weak_ptr when the storage has no shared owner) and
    // "verifier:SYSTEM" (the action count).
    void setProperty(const char* key, const void* value) override;

    virtual void clearPending(POPWEntry* entry) { entry->pending.clear(); }
    // Takes the successor's state (back to its pool whatever the answer). The entry to queue
    // (new, or extended and not waiting), or null: nothing new, already waiting, or a
    // restriction, which removes its actions from every entry's pending list.
    virtual POPWEntry* add(POSuccessor* item);
    virtual POActionList& pendingActions(POPWEntry* entry) { return entry->pending; }
    virtual void clearWaiting(POPWEntry* entry) { entry->flags &= ~POPWEntry::WAITING; }
    virtual void clear();
    // A new entry holding every action with [ALL_ACTIONS] pending, not marked waiting.
    virtual POPWEntry* insertInitial(POStoredState* stored);
    // Removes from list what the entry holds.
    virtual void merge(POPWEntry* entry, POActionList& list);
    virtual bool getBit(const POPWEntry* entry, int32_t action) const;
    virtual void setBit(POPWEntry* entry, int32_t action, bool value);
    // The entry's state from the system's pool; the caller owns it.
    virtual SymbolicState* restoreState(const POPWEntry* entry);

    size_t size() const { return entries.size(); }
    // Set before the first entry. With `on`, every `add` also finds the entry whose state
    // equals the successor's (same discrete part and zone), made or extended by it or not;
    // `equalEntry` gives it (null when there is none) until the next `add`; a successor then
    // merges only into an equal entry, never into a larger one, so that a loop through it
    // has its own entries.
    void findEqualEntries(bool on) { findEqual = on; }
    POPWEntry* equalEntry() const { return equal; }

private:
    // Restores the scratch marks of a leading ALL_ACTIONS list and gives the state back.
    class AddExit;
    void extend(POPWEntry* entry, POActionList& list);
    POPWEntry* newEntry(uint32_t hash);
    // The hash an entry of the state is filed under.
    uint32_t entryHash(uint32_t discreteHash, uint32_t zoneHash) const;

    base::HashTable entries;
    std::shared_ptr<POZarnStateStorage> stateStorage;
    uint32_t actionCount = 0;
    // One byte per action, all 1 between operations; 0 marks the numbers after a leading
    // ALL_ACTIONS of the list being added.
    std::vector<uint8_t> scratch;
    // The list being added (a copy of the successor's).
    POActionList working;
    bool findEqual = false;
    POPWEntry* equal = nullptr;
};

// first := the actions first names that second does not, each list in either form; first
// stays in complement form when it is and second is explicit.
void subtractActions(POActionList& first, const POActionList& second);

}  // namespace zarn
