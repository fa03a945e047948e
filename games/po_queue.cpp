// The queue of passed/waiting entries and the partition test.
#include "games/po_queue.h"

#include <cassert>

#include "games/keys.h"
#include "games/po_loop_finder.h"
#include "games/po_pw_list.h"
#include "model/symbolic_state.h"

namespace zarn {

void POStateWaitingList::setProperty(const char* key, const void* value)
{
    if (auto* given = pipeline::received(key::POZARNPWLIST, key, value)) {
        // Shares ownership, so the list lives at least as long as this queue refers to it.
        pwList = given->shared_from_this();
    }
}

bool POStateWaitingList::put(POSuccessor* item)
{
    if (item == nullptr) {
        return false;
    }
    if (item->actions.empty()) {
        // Nothing to explore under no action; the state is still ours to give back.
        if (item->state != nullptr) {
            item->state->release();
            item->state = nullptr;
        }
        return false;
    }
    if (item->actions.front() == RESTRICT_ACTIONS) {
        // `add` only edits pending lists here and gives the state back, so nothing is queued.
        pwList->add(item);
        return true;
    }
    // One entry per zone: the list stores states of a single zone.
    SymbolicState* whole = item->state;
    for (const dbm::zone_t& zone : whole->zone) {
        // Each zone gets its own clone because `add` releases the state it is given, while `whole`
        // is still being iterated.
        SymbolicState* part = whole->cloneDiscrete();
        part->zone.setZone(zone);
        item->state = part;
        // Null also covers an entry that is already waiting, which keeps it from being queued
        // twice.
        if (POPWEntry* entry = pwList->add(item)) {
            queue.push_back(entry);
            ++count;
        }
        if (loops != nullptr) {
            // `equalEntry` holds only until the next `add`, so it is read per zone, even when
            // nothing was queued.
            loops->record(pwList->equalEntry(), item->actions);
        }
    }
    // The last clone has already gone back to its pool; the item must not keep pointing at it.
    item->state = nullptr;
    whole->release();
    return true;
}

bool POStateWaitingList::push(const void* const* entry)
{
    if (entry == nullptr) {
        return false;
    }
    queue.push_back(*entry);
    ++count;
    return true;
}

bool POStateWaitingList::take(const void*& out)
{
    if (queue.empty()) {
        return false;
    }
    out = queue.front();
    queue.pop_front();
    --count;
    // Without this, a later `add` that extends the entry would take it for queued and its new
    // actions would not bring it back.
    pwList->clearWaiting(static_cast<POPWEntry*>(const_cast<void*>(out)));
    return true;
}

void POStateWaitingList::clear()
{
    // The queue holds plain pointers to entries that `pwList->clear()` deletes.
    queue.clear();
    count = 0;
    pwList->clear();
}

bool POPidCheck::put(POSuccessor* item)
{
    assert(partition != nullptr);
    return item->state->poCounter == *partition;
}

}  // namespace zarn
