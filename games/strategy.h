// zarn::Strategy as the game solver's stages fill it: for the discrete part of a node (its
// two storage handles and its hash) the valuations in which a move is taken. The solver
// only records entries; the storage forms (federations, decision diagrams), generation,
// printing and the concrete play belong to the strategy implementations.
#pragma once

#include <cstdint>

#include "zones/fed.h"

namespace zarn {

class Strategy
{
public:
    // The move key of waiting; any other key is an interned transition's address >> 2.
    static constexpr uint64_t WAIT = 0;

    virtual ~Strategy() = default;

    // Records zones for the move key in the winning table (winningKind) or the counter
    // table; an empty federation is ignored.
    virtual void addEntry(uint64_t handle1, uint64_t handle2, uint32_t hash, const dbm::fed_t& zones, uint64_t key,
                          bool winningKind) = 0;
};

}  // namespace zarn
