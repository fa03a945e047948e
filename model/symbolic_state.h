// SymbolicState: the state of symbolic exploration, a discrete part and a zone over the
// system's ordinary clocks (a dbm::fed_t; clock numbers are DBM indices, 0 the reference
// clock). As the ContinuousState of a symbolic context, guards and invariants constrain
// the zone and resets reset it.
//
// States are pooled per system: engines take them with allocate and give them back with
// release, never with new and delete. A pooled state keeps its vectors' storage and zone
// and comes back with trace index -1, store flag 0, poCounter 0 and gameData empty; the
// caller sets the rest.
// Copies share the zone's body until one of them writes (copy on write in zones/).
// The double slots of the discrete part are not used in symbolic states: no copy here
// copies them.
#pragma once

#include "model/continuous_state.h"
#include "model/discrete_state.h"
#include "zones/fed.h"

#include <cstdint>
#include <iosfwd>
#include <vector>

class Expression;
class System;
class Transition;

class SymbolicState : public ContinuousState, public DiscreteState
{
public:
    // The cost of a state for cost-optimal searches.
    using CostFunction = int32_t (*)(const SymbolicState&);

    dbm::fed_t zone;
    // Set by the successor filter from avoidsLoopEntries; kept by the passed/waiting lists.
    int32_t storeMark = 0;
    // Counter of the partial-observability game filters.
    int32_t poCounter = 0;
    // What the timed-game solver attaches to a state; emptied on release.
    std::vector<uint64_t> gameData;
    // The state's step in the model checker's trace store; -1 for none.
    int32_t traceIndex = -1;

    SymbolicState(const SymbolicState&) = delete;

    // The most recently released state of the system's pool (trace index, store flag and
    // poCounter reset), or a new one (empty zone of the system's clock dimension).
    static SymbolicState* allocate(System& system);
    // Back to the system's pool; the state must not be used afterwards.
    void release();

    virtual SymbolicState* clone() const;
    // Shares the zone; copies locations, integers, metas, storeMark, poCounter, gameData
    // and traceIndex.
    SymbolicState& operator=(const SymbolicState& other);
    // The same fields as operator= except the zone, which the target keeps.
    void copyDiscreteTo(SymbolicState& target) const;
    // A pooled state with this discrete part; its zone is whatever the pool held.
    SymbolicState* cloneDiscrete() const;
    SymbolicState* cloneSharingZone() const;

    // Locations and integer vectors equal byte for byte.
    bool discreteEquals(const SymbolicState& other) const;
    // dbm relation code of this state to other (0 different, 1 superset, 2 subset,
    // 3 equal); with a cost function, a state covers another only at no higher cost.
    dbm::relation_t relation(const SymbolicState& other) const;
    // Lets time pass; with clock rates, stopped clocks stay (and usesStopwatches is set).
    void delay();
    // Replaces federation, valuations after the transition, by the valuations before it
    // that lead into it; this state's discrete part is the transition's source. extra,
    // when not null, restricts like a guard, judged on the source (disjunctions included).
    // Time predecessors are not taken.
    void stepBack(const Transition& transition, dbm::fed_t& federation, Expression* extra = nullptr);
    // False when some edge's process sits in a loop entry; true for no such edge, false
    // for the empty transition.
    bool avoidsLoopEntries(const Transition& transition) const;

    // The discrete text, the federation text and a new line.
    std::ostream& print(std::ostream& os) const override;
    // Locations, values and zone on separate lines, for messages about successors.
    std::ostream& printVerbose(std::ostream& os) const;
    // Members joined by " or " (each in parentheses when there are several), constraints
    // joined by " and "; the global-time clock is left out.
    std::ostream& printZone(std::ostream& os) const;

    // Process-wide; null (the default) removes it.
    static void setCostFunction(CostFunction function);
    static CostFunction getCostFunction();
    // 0 without a cost function.
    int32_t getCost() const;

    // ContinuousState over the zone. Clocks outside the zone (hybrid and dynamic ones) and
    // the reference clock are ignored by the assignments.
    bool tighten(const dbm::clock_constraint_t* constraints, size_t count) override;
    // Bug: symbolic states have no double bounds.
    bool tightenDouble(uint32_t i, uint32_t j, bool strict, const QORL::position_t* where, double bound) override;
    bool satisfies(uint32_t i, uint32_t j, int32_t rawBound) override;
    // Only the infinite bound 1073741823 is answered; any other raises Bug.
    bool satisfiesDouble(uint32_t i, uint32_t j, bool strict, double bound) override;
    void assignValue(uint32_t clock, int32_t value) override;
    void assignClock(uint32_t clock, uint32_t source) override;
    // A whole number in [0, 1073741823] is assigned; anything else raises
    // SymbolicEvaluationError located at where and naming the clock.
    void assignValueDouble(uint32_t clock, const QORL::position_t* where, double value) override;
    // Bug: a zone has no clock values.
    double getClockValue(uint32_t clock, const QORL::position_t* where) override;

    // The clock number is a DBM index of the zone other than the reference clock: an
    // ordinary clock of the system, which resets can reach.
    bool isZoneClock(uint32_t clock) const;
    // Whether a constraint on x_i - x_j can be put to the zone: a hybrid clock, which the
    // zone leaves out, raises SymbolicEvaluationError naming it, without a position (the
    // evaluation that asked places it at the constraint); any other clock past the zone
    // raises Bug.
    void requireZoneClocks(uint32_t i, uint32_t j) const;

private:
    explicit SymbolicState(System& system);
    ~SymbolicState() override = default;
    // The system's pool deletes its states.
    friend class System;
};

// The constraints of one non-empty zone as the protocol writer lists them: (i, j, b) with
// b twice the bound, plus 1 when strict. Without minimalOnly every entry is listed,
// diagonal and infinite ones included; with it only the minimal graph's. The zone must
// outlive the view.
class ZoneConstraints
{
public:
    struct Entry
    {
        uint32_t i;
        uint32_t j;
        int32_t bound;
    };

    class iterator
    {
    public:
        iterator(const ZoneConstraints* view, uint32_t position) : view(view), position(position) {}
        iterator& operator++();
        Entry operator*() const;
        bool operator==(const iterator& other) const { return position == other.position; }

    private:
        const ZoneConstraints* view;
        uint32_t position;
    };

    ZoneConstraints(const dbm::zone_t& zone, bool minimalOnly);

    iterator begin() const;
    iterator end() const;

private:
    const dbm::zone_t* zone;
    // Bit i * dim + j per listed entry; empty without minimalOnly.
    std::vector<uint32_t> bits;
    bool minimalOnly;

    uint32_t entries() const;
    // The first listed position at or after position.
    uint32_t nextListed(uint32_t position) const;
};
