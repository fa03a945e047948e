// zarn::Strategy as the game solver's stages fill it: for the discrete part of a node (its
// two storage handles and its hash) the valuations in which a move is taken. The solver
// only records entries; the storage forms (federations, decision diagrams), generation,
// printing and the concrete play belong to the strategy implementations.
#pragma once

#include <cstdint>
#include <memory>

#include "zones/fed.h"

class Expression;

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

    // After solving: part 0 the controller's moves, 1 the opponent's counter-moves, built
    // from the final graph; the flag marks a testing run.
    virtual void generate(int /*part*/, bool /*testing*/) {}
    // Discards the other part of every entry.
    virtual void keepPart(int /*part*/) {}

    // Handed over by the solver before it runs: the states to reach, to avoid, and whether
    // the objective is safety.
    std::shared_ptr<Expression> winExpression;
    std::shared_ptr<Expression> loseExpression;
    bool safety = false;
};

}  // namespace zarn
