// ModestContext: buffers the integer variables written during the updates of one
// transition, so that every update reads the values from before the step, and writes them
// back with commit. System::applyUpdates builds it over System::updateBuffer when the
// system's updates are simultaneous.
//
// Only the first `count` integer slots are buffered; slots at or above it (dynamic
// variables) and every clock operation go to the wrapped context, so that a context that
// records clock resets instead of applying them (a step back) keeps doing so.
#pragma once

#include "model/evaluation_context.h"

#include <cstdint>

class ModestContext : public EvaluationContext
{
public:
    uint64_t count;
    // The caller's array of count entries; not owned.
    int32_t* buffer;
    EvaluationContext* wrapped;

    // Copies the wrapped context's parts and the first count integers into the buffer.
    ModestContext(EvaluationContext& wrapped, int32_t* buffer, uint64_t count);

    // Writes the buffered integers back into the discrete part.
    void commit();

    int32_t getInt(uint32_t i) override { return i < count ? buffer[i] : wrapped->getInt(i); }
    void setInt(uint32_t i, int32_t value) override
    {
        if (i < count) {
            buffer[i] = value;
        } else {
            wrapped->setInt(i, value);
        }
    }
    SymbolicState* getSymbolicState() override { return wrapped->getSymbolicState(); }

    bool tighten(const dbm::clock_constraint_t* constraints, size_t n) override
    {
        return wrapped->tighten(constraints, n);
    }
    bool tightenDouble(uint32_t i, uint32_t j, bool strict, const QORL::position_t* where, double bound) override
    {
        return wrapped->tightenDouble(i, j, strict, where, bound);
    }
    bool satisfies(uint32_t i, uint32_t j, int32_t rawBound) override { return wrapped->satisfies(i, j, rawBound); }
    bool satisfiesDouble(uint32_t i, uint32_t j, bool strict, double bound) override
    {
        return wrapped->satisfiesDouble(i, j, strict, bound);
    }
    void assignValue(uint32_t clock, int32_t value) override { wrapped->assignValue(clock, value); }
    void assignClock(uint32_t clock, uint32_t source) override { wrapped->assignClock(clock, source); }
    void assignValueDouble(uint32_t clock, const QORL::position_t* where, double value) override
    {
        wrapped->assignValueDouble(clock, where, value);
    }
    double getClockValue(uint32_t clock, const QORL::position_t* where) override
    {
        return wrapped->getClockValue(clock, where);
    }
};
