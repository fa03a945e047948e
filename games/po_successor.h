// The records that the partial-observability stages share: the action lists of successors
// and the item zarn::POSuccessor.
//
// Action numbers are the compiled model's (labels numbered by first use; an edge without a
// label carries "SKIP"), so every real action is >= 0; -1 is the waiting move ("delay").
// Two negative markers may head an action list: ALL_ACTIONS (every action except those that
// follow) and RESTRICT_ACTIONS (the item is a restriction, not a successor).
#pragma once

#include <cassert>
#include <cstdint>
#include <list>

#include "model/edge.h"

class SymbolicState;

namespace zarn {

inline constexpr int32_t DELAY_ACTION = -1;
inline constexpr int32_t ALL_ACTIONS = -2;
inline constexpr int32_t RESTRICT_ACTIONS = -3;

using POActionList = std::list<int32_t>;

struct POSuccessor
{
    // Owned by the receiver, which gives it back to the system's pool when done.
    SymbolicState* state = nullptr;
    // The actions under which the state was reached (see above for the markers).
    POActionList actions;
};

// Whether the list names every action but the numbers after its leading ALL_ACTIONS.
inline bool complementForm(const POActionList& list)
{
    return !list.empty() && list.front() == ALL_ACTIONS;
}

// Whether compiled expression `index` holds in the observation `partition` (its bit; none
// beyond 32, and none for a negative index, which stands for an expression not given).
inline bool partitionHasBit(int32_t partition, int32_t index)
{
    return index >= 0 && index < 32 && ((static_cast<uint32_t>(partition) >> index) & 1u) != 0;
}

// The action a controllable edge stands for. Compiled edges always carry a label's number;
// a negative one would be read as a list marker.
inline int32_t controllableAction(const Edge& edge)
{
    assert(edge.actionNumber >= 0);
    return edge.actionNumber;
}

}  // namespace zarn
