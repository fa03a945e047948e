// The convex-hull passed/waiting list.
#include "storage/ch_passed_waiting_list.h"

#include "model/symbolic_state.h"
#include "storage/internal/list_common.h"

#include <cassert>

namespace storage {

std::unique_ptr<CHPassedWaitingList> CHPassedWaitingList::create()
{
    return std::make_unique<CHPassedWaitingList>();
}

bool CHPassedWaitingList::put(pipeline::Successor* successor)
{
    assert(css != nullptr && order != nullptr);
    SymbolicState* state = successor->state;
    const CSS::Key key = CSS::makeKey(*state);
    CSS::Node* stored = css->find(key, colors).current;
    state->zone.convexHull();
    // A waiting entry replaced here turns dead and is freed when the order pops it; a passed
    // one leaves the store, and its zone is explored again inside the hull.
    if (stored != nullptr && !list_common::mergeHull(*css, state->zone, key.cost, stored)) {
        state->release();
        return false;
    }
    Entry* entry = insertEntry(*css, key, *state->zone.begin(), waitingColor, *state);
    order->push(state, entry);
    next->put(successor);
    return true;
}

void CHPassedWaitingList::insertState(SymbolicState* state)
{
    assert(css != nullptr && order != nullptr);
    const CSS::Key key = CSS::makeKey(*state);
    CSS::Node* stored = css->find(key, colors).current;
    if (stored == nullptr) return;
    const uint32_t color = stored->color();
    css->setColor(stored, 0);
    // Every new entry is a complete entry of the list; only the last is queued, so the
    // others are held by nothing.
    Entry* last = nullptr;
    for (const dbm::zone_t& zone : state->zone) {
        if (last != nullptr) CSS::nodeOf(last)->colorWord &= ~CSS::heldBit;
        last = insertEntry(*css, key, zone, color, *state);
        last->storeFlag = 1;
    }
    if (last != nullptr) order->push(state, last);
}

void CHPassedWaitingList::removeState(SymbolicState* state)
{
    assert(css != nullptr);
    if (CSS::Node* stored = css->find(CSS::makeKey(*state), colors).current) css->setColor(stored, 0);
}

}  // namespace storage
