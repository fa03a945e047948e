// CHPassedWaitingList: the convex-hull over-approximation of the default passed/waiting list.
// Each discrete part has one entry, the convex hull of every zone reached with it, so the
// search explores fewer, larger zones (states that may not exist). The reachability filter
// refines it: removeState deletes the entry of a discrete part, insertState replaces it by a
// state's exact zones.
#pragma once

#include "storage/css_passed_waiting_list.h"

#include <memory>

namespace storage {

class CHPassedWaitingList : public CSSPassedWaitingList
{
public:
    static std::unique_ptr<CHPassedWaitingList> create();

    CHPassedWaitingList() { remembersDropped = false; }

    // The successor's hull, joined with the stored entry of its discrete part, replaces that
    // entry as a new waiting entry; false (the state released) when the entry covers it.
    bool put(pipeline::Successor* successor) override;
    // Replaces the entry of the state's discrete part (none: nothing happens) by one entry
    // per zone of the state, in the entry's colour, and queues the last of them.
    void insertState(SymbolicState* state) override;
    // Deletes the entry of the state's discrete part, if any.
    void removeState(SymbolicState* state) override;
};

}  // namespace storage
