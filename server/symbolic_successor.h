// The successor entries of the symbolic simulator: for one transition leaving a state, the
// part of the state it is taken from, the transition and the state it leads to. The states
// are pooled: an entry gives them back to their system's pool when it is destroyed.
#pragma once

#include "model/symbolic_state.h"
#include "model/transition.h"

#include <memory>
#include <vector>

class json_writer;

// Gives a pooled symbolic state back to its pool.
struct pooled_state_release
{
    void operator()(SymbolicState* state) const { state->release(); }
};
using pooled_state = std::unique_ptr<SymbolicState, pooled_state_release>;

struct symbolic_successor
{
    // Never null.
    pooled_state source;
    // Interned; the empty transition for the entry of the deadlocked part.
    Transition transition;
    // Null for the deadlocked part and for a transition whose successor was rejected.
    pooled_state destination;
};

using successor_list = std::vector<symbolic_successor>;

// The fields of one entry, the caller writing its braces: "src","trans","dest" once per zone
// of the destination (so keys repeat, and an empty destination writes nothing); without a
// destination once, with "dest":null, and "trans":null when the transition is empty (then
// once per zone of the source).
void write_successor(const symbolic_successor& successor, json_writer& writer);
