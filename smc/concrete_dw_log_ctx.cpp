// The write log of a transition: each write is one binary-search insertion into a short
// range list.
#include "smc/concrete_dw_log_ctx.h"

namespace {

void logIndex(IndexRanges& list, uint32_t index)
{
    const auto value = static_cast<int32_t>(index);
    addRange(list, {value, value});
}

}  // namespace

void ConcreteDWLogCtx::assignValue(uint32_t clock, int32_t value)
{
    logIndex(writtenClocks, clock);
    ConcreteEvalContext::assignValue(clock, value);
}

void ConcreteDWLogCtx::assignClock(uint32_t clock, uint32_t source)
{
    logIndex(writtenClocks, clock);
    ConcreteEvalContext::assignClock(clock, source);
}

void ConcreteDWLogCtx::assignValueDouble(uint32_t clock, const QORL::position_t* where, double value)
{
    logIndex(writtenClocks, clock);
    ConcreteEvalContext::assignValueDouble(clock, where, value);
}

void ConcreteDWLogCtx::setInt(uint32_t i, int32_t value)
{
    if (getInt(i) == value) {
        return;
    }
    ConcreteEvalContext::setInt(i, value);
    logIndex(writtenInts, i);
}

void ConcreteDWLogCtx::setDouble(uint32_t i, const QORL::position_t* where, double value)
{
    // False for NaN on either side: a NaN is always written and logged.
    if (getDouble(i, where) == value) {
        return;
    }
    ConcreteEvalContext::setDouble(i, where, value);
    logIndex(writtenDoubles, i);
}

void ConcreteDWLogCtx::onSysMetaWrite(int32_t index, int32_t)
{
    logIndex(writtenSystemMetas, static_cast<uint32_t>(index));
}

void ConcreteDWLogCtx::onSysMetaFPWrite(int32_t index, double)
{
    logIndex(writtenSystemMetas, static_cast<uint32_t>(index));
}
