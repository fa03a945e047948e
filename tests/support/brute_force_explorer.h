// A brute-force explorer of a compiled model's state space, the oracle of the law between it
// and the symbolic checker (server/tests/explorer_laws_test.cpp). It shares the model
// compiler and the byte-code machine with the checker (guards, invariants and updates are
// evaluated on concrete states, always by the interpreter, where the checker reads the blocks
// it can as formulas), but nothing of zones, extrapolation, bounds or state storage,
// and it follows the semantics written out here, not the checker's successor code.
//
// Why finitely many grid points decide the dense semantics exactly. Let M be the model's
// largest constant and n its clocks, with guards and invariants comparing clocks (no clock
// differences) with integer constants. Two valuations that agree on every clock's integer
// part up to M (a clock above M is "beyond") and on the order of the fractional parts of the
// clocks not beyond, and on which of them are 0, are in the same region; regions are a
// time-abstract bisimulation: both satisfy the same guards and invariants, an edge leads
// both into one region, and every delay of one is matched by a delay of the other that
// passes through the same regions. So a region is reached iff one of its points is, a
// location is deadlocked in one point iff in all, and any one point of each region may stand
// for it. The explorer keeps each state in one canonical point: clock values are multiples of
// 1/D with D a power of two at least 2(n + 1) (so every value is an exact double), a clock
// beyond M stands at M + 1, and the k distinct non-zero fractional parts, in their order,
// are 2/D, 4/D, ..., 2k/D. From a canonical point the next region in time is reached by one
// grid step of 1/D when some clock not beyond stands at an integer (the fractional parts
// become odd multiples of 1/D, none at 0: the open region after it), and otherwise by the
// (D - 2k)/D that brings the largest fractional part to the next integer; between the two
// points the invariants hold throughout: they are conjunctions of clock bounds, true at the
// earlier point (a state is only ever in its locations' invariants) and tested at the later
// one, and what holds at two points of a delay holds between them. Each successor is then
// moved back onto its region's canonical point.
//
// The semantics: a delay is possible while no process is in a committed or urgent location
// and no synchronisation on an urgent channel is enabled (by the guards alone); an action
// is an internal edge, a binary sender with one receiver of another process, or a broadcast
// sender with one enabled receiving edge of every other process that has one (each choice
// one action); with a process in a committed location an action must move one of the
// committed processes; the edges' updates run sender first, then the receivers in process
// order, after the locations changed; an action after which an invariant of the new locations
// fails does not exist, even where a delay would lead into the invariant (x >= 1 entered with
// x = 0): the invariants are tested on the successor itself, before any time passes.
// A state is deadlocked when no action is possible from it or from any delay of it.
// Priorities are not implemented: the law keeps them out of its networks.
#pragma once

#include "model/concrete_state.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

class System;

namespace tolmar_test {

class BruteForceExplorer
{
public:
    struct State
    {
        std::unique_ptr<ConcreteState> concrete;  // at its canonical point
        std::vector<int32_t> grid;                // per model clock: value * D, M + 1 beyond M
        bool action = false;                      // some action is possible here
        int32_t delay = -1;                       // the state the next region in time is, or none
    };

    // Clocks beyond largestConstant are the same to every guard and invariant. Explores at
    // most stateLimit states.
    BruteForceExplorer(System& system, int32_t largestConstant, size_t stateLimit = 200000);

    // False when the limit was reached (limitReached) or a run-time error met; the text in
    // `error`.
    bool explore();

    std::string error;
    bool limitReached = false;
    std::vector<State> states;

    // Reachable states where no action is possible after any delay.
    bool deadlocked(size_t state);
    // "P0.L1" of every process slot.
    std::vector<std::string> locationNames(size_t state) const;
    // The value of a named integer (a state variable as the system lists it).
    int32_t integer(size_t state, const std::string& name);
    // The supremum of a named clock over the state's region: infinity beyond the largest constant.
    double clockSup(size_t state, const std::string& name) const;
    // Whether the named clock is exactly the integer value in the state's region.
    bool clockIs(size_t state, const std::string& name, int32_t value) const;

private:
    System& system;
    int32_t top;  // largest constant
    int32_t D;
    size_t limit;
    std::vector<uint32_t> clockNumbers;  // the model's clocks
    std::vector<std::string> clockNames;
    std::map<std::vector<int32_t>, size_t> index;
    std::vector<int8_t> deadlockMemo;

    void canonical(std::vector<int32_t>& grid) const;
    void place(ConcreteState& state, const std::vector<int32_t>& grid) const;
    // The state's index, adding it (its clocks read off the concrete state) when new.
    size_t add(const ConcreteState& state, std::vector<size_t>& work);
    std::vector<int32_t> gridOf(const ConcreteState& state) const;
    void successors(size_t state, std::vector<size_t>& work);
    // The named clock's position in grid; logic_error for a name the model has not.
    size_t clockAt(const std::string& name) const;
};

}  // namespace tolmar_test
