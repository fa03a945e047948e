// EvaluationContext: the only way expressions, variables and byte code read and change a
// state. Built on the stack over the state at hand and dropped after one evaluation or one
// step; it owns nothing and allocates nothing. The discrete half (int, meta and double
// slots, the location of each process slot) is served from a DiscreteState, the clock half
// is forwarded to a ContinuousState. Derived contexts change single operations.
//
// Indices come from compiled code and are valid by construction: they are checked by assert
// only (debug builds), since every evaluation passes here.
#pragma once

#include "model/continuous_state.h"
#include "model/discrete_state.h"

#include <cassert>
#include <cstdint>
#include <limits>
#include <vector>

class ConcreteState;
class SymbolicState;
class System;

class EvaluationContext
{
public:
    DiscreteState* discrete;
    // Null in a context used only for clock-free expressions; clock operations then raise Bug.
    ContinuousState* continuous;
    // The value of the last evaluated double-valued expression.
    double doubleResult = std::numeric_limits<double>::quiet_NaN();

    EvaluationContext(DiscreteState* discrete, ContinuousState* continuous) noexcept
        : discrete(discrete), continuous(continuous)
    {
    }
    virtual ~EvaluationContext() = default;

    virtual SymbolicState* getSymbolicState() { return nullptr; }
    virtual ConcreteState* getConcreteState() { return nullptr; }

    virtual bool tighten(const dbm::clock_constraint_t* constraints, size_t count)
    {
        return clocks().tighten(constraints, count);
    }
    virtual bool tightenDouble(uint32_t i, uint32_t j, bool strict, const QORL::position_t* where, double bound)
    {
        return clocks().tightenDouble(i, j, strict, where, bound);
    }
    virtual bool satisfies(uint32_t i, uint32_t j, int32_t rawBound) { return clocks().satisfies(i, j, rawBound); }
    virtual bool satisfiesDouble(uint32_t i, uint32_t j, bool strict, double bound)
    {
        return clocks().satisfiesDouble(i, j, strict, bound);
    }
    virtual void assignValue(uint32_t clock, int32_t value) { clocks().assignValue(clock, value); }
    virtual void assignClock(uint32_t clock, uint32_t source) { clocks().assignClock(clock, source); }
    virtual void assignValueDouble(uint32_t clock, const QORL::position_t* where, double value)
    {
        clocks().assignValueDouble(clock, where, value);
    }
    virtual double getClockValue(uint32_t clock, const QORL::position_t* where)
    {
        return clocks().getClockValue(clock, where);
    }

    virtual int32_t getInt(uint32_t i) { return slot(discrete->intValues, i); }
    virtual void setInt(uint32_t i, int32_t value)
    {
        assert(i < discrete->intValues.size());
        discrete->setInt(i, value);
    }
    virtual double getDouble(uint32_t i, const QORL::position_t*) { return slot(discrete->doubleValues, i); }
    virtual void setDouble(uint32_t i, const QORL::position_t*, double value)
    {
        slot(discrete->doubleValues, i) = value;
    }
    virtual int32_t getMeta(uint32_t i) { return slot(discrete->metaValues, i); }
    virtual void setMeta(uint32_t i, int32_t value) { slot(discrete->metaValues, i) = value; }

    // Told of reads and changing writes of system meta variables that are not silent
    // (System::contextMetaVariables); the variable keeps the value itself.
    virtual void onSysMetaWrite(int32_t, int32_t) {}
    virtual void onSysMetaFPWrite(int32_t, double) {}
    virtual void onSysMetaRead(int32_t) {}
    virtual void onSysMetaFPRead(int32_t) {}

    // Null for an inactive dynamic process slot.
    virtual const Location* getLocation(uint32_t processSlot) { return slot(discrete->locations, processSlot); }

    System* getSystem() const noexcept { return discrete->system; }

private:
    template <typename T>
    static T& slot(std::vector<T>& values, uint32_t i)
    {
        assert(i < values.size());
        return values[i];
    }
    ContinuousState& clocks() const
    {
        if (continuous == nullptr) [[unlikely]] {
            throwNoClockPart();
        }
        return *continuous;
    }
    [[noreturn]] static void throwNoClockPart();
};

// The process-wide context with neither a discrete nor a clock part, for code that runs
// without a state (constructors and destructors of the model, compile-time evaluation,
// clock-number lookups). Code run on it must not touch state variables.
extern EvaluationContext globalEvaluationContext;
