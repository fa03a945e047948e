// ConcreteDWLogCtx: the evaluation context through which a run loop fires a transition for
// the recorders of observed values (extremum and trajectory recorders). It acts exactly as a
// ConcreteEvalContext over the run's state and also logs what the updates wrote, so that a
// recorder re-evaluates its expression only when the transition touched what it reads.
//
// Logged, as range lists (`IndexRanges`): integer cells whose value changed, double cells
// whose value changed (or was NaN), clocks assigned a value or copied from another clock
// (changed or not) and system meta variables written, by variable index. Meta cells are
// not logged: the recorders do not map them. A new context is made for every transition.
#pragma once

#include "model/concrete_eval_context.h"
#include "model/index_ranges.h"

#include <cstdint>

class ConcreteDWLogCtx : public ConcreteEvalContext
{
public:
    IndexRanges writtenInts;
    IndexRanges writtenDoubles;
    IndexRanges writtenClocks;
    IndexRanges writtenSystemMetas;

    explicit ConcreteDWLogCtx(ConcreteState* state) noexcept : ConcreteEvalContext(state) {}

    void assignValue(uint32_t clock, int32_t value) override;
    void assignClock(uint32_t clock, uint32_t source) override;
    void assignValueDouble(uint32_t clock, const QORL::position_t* where, double value) override;
    // Writing the value a cell already holds neither writes nor logs.
    void setInt(uint32_t i, int32_t value) override;
    // Equal numbers are not written; NaN on either side counts as a change.
    void setDouble(uint32_t i, const QORL::position_t* where, double value) override;
    void onSysMetaWrite(int32_t index, int32_t value) override;
    void onSysMetaFPWrite(int32_t index, double value) override;
};
