// ModestContext: buffers the integer variables written during the updates of one
// transition, so that every update reads the values from before the step, and writes them
// back with commit. System::applyUpdates builds it over System::updateBuffer when the
// system's updates are simultaneous.
//
// Only the first `count` integer slots are buffered; slots at or above it (dynamic
// variables) and every other operation go to the wrapped context, so that a context that
// records clock resets instead of applying them (a step back), refuses doubles or logs
// writes keeps doing so. commit writes the changed integers through the wrapped context
// too.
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

    // Writes the buffered integers that changed back, through the wrapped context.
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
    double getDouble(uint32_t i, const QORL::position_t* where) override { return wrapped->getDouble(i, where); }
    void setDouble(uint32_t i, const QORL::position_t* where, double value) override
    {
        wrapped->setDouble(i, where, value);
    }
    int32_t getMeta(uint32_t i) override { return wrapped->getMeta(i); }
    void setMeta(uint32_t i, int32_t value) override { wrapped->setMeta(i, value); }
    void onSysMetaWrite(int32_t index, int32_t value) override { wrapped->onSysMetaWrite(index, value); }
    void onSysMetaFPWrite(int32_t index, double value) override { wrapped->onSysMetaFPWrite(index, value); }
    void onSysMetaRead(int32_t index) override { wrapped->onSysMetaRead(index); }
    void onSysMetaFPRead(int32_t index) override { wrapped->onSysMetaFPRead(index); }
    const Location* getLocation(uint32_t processSlot) override { return wrapped->getLocation(processSlot); }
    SymbolicState* getSymbolicState() override { return wrapped->getSymbolicState(); }
    ConcreteState* getConcreteState() override { return wrapped->getConcreteState(); }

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
