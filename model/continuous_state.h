// ContinuousState: the clock part of a state, to which evaluation contexts forward every
// clock operation. SymbolicState keeps a zone, ConcreteState one double per clock.
// Bounds are in the zone library's raw encoding (twice the bound, plus 1 when non-strict)
// or a strict flag with a double bound; `where` is the source range of the asking
// expression, for errors, and may be null.
#pragma once

#include "modeldoc/position.h"
#include "zones/constraint.h"

#include <cstddef>
#include <cstdint>

class ContinuousState
{
public:
    virtual ~ContinuousState() = default;
    // Restricts the clock part by every constraint; false when nothing is left (symbolic)
    // or a constraint does not hold (concrete).
    virtual bool tighten(const dbm::clock_constraint_t* constraints, size_t count) = 0;
    virtual bool tightenDouble(uint32_t i, uint32_t j, bool strict, const QORL::position_t* where, double bound) = 0;
    // Whether the constraint can hold; a symbolic state is left unchanged.
    virtual bool satisfies(uint32_t i, uint32_t j, int32_t rawBound) = 0;
    virtual bool satisfiesDouble(uint32_t i, uint32_t j, bool strict, double bound) = 0;
    virtual void assignValue(uint32_t clock, int32_t value) = 0;
    virtual void assignClock(uint32_t clock, uint32_t source) = 0;
    virtual void assignValueDouble(uint32_t clock, const QORL::position_t* where, double value) = 0;
    virtual double getClockValue(uint32_t clock, const QORL::position_t* where) = 0;
};
