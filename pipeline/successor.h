// Successor: the record every symbolic stage passes on, by pointer, during one put.
//
// The state travels with the record: a stage that sends the record on hands its state
// downstream, one that drops it gives the state back to its pool. A record whose transition
// is empty (first entry null) ends the batch of successors of one state. A transition may
// point into a sender's scratch buffer: a stage that keeps it past its put interns it first.
#pragma once

#include "model/symbolic_state.h"
#include "model/transition.h"
#include "pipeline/trace.h"

#include <cstdint>
#include <memory>
#include <optional>

class Expression;

namespace pipeline {

// A store's hashes of a discrete part (StatePrefetch::prefetch): its locations', its
// integers' and the two combined, as the store looks the part up.
struct DiscreteHashes
{
    uint32_t locations = 0;
    uint32_t integers = 0;
    uint32_t combined = 0;

    bool operator==(const DiscreteHashes&) const = default;
};

struct Successor
{
    SymbolicState* state = nullptr;
    // The edges taken; the empty transition until set.
    Transition transition{emptyTransition()};
    // An extra clock condition on the source zone under which the transition may be taken;
    // empty when there is none.
    std::shared_ptr<Expression> condition;
    // The store's hashes of the state's discrete part (StatePrefetch::prefetch), while no
    // stage has changed the part since they were computed; a stage that changes it resets them.
    std::optional<DiscreteHashes> discreteHashes = std::nullopt;
};

}  // namespace pipeline
