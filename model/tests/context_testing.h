// Test doubles around the evaluation context: a clock part that records what reaches it,
// and a context that counts the system meta hooks.
#pragma once

#include "model/continuous_state.h"
#include "model/evaluation_context.h"

#include <map>
#include <string>
#include <vector>

namespace model_testing {

// Keeps one double per clock number and records the name of every call.
class RecordingClocks : public ContinuousState
{
public:
    // Read and written through operator[], so a clock that was not written before reads as 0 and
    // gains an entry.
    std::map<uint32_t, double> values;
    std::vector<std::string> calls;

    // Records the count without looking at the constraints. The integer checks answer true and the
    // double ones false, so a caller's result also tells which kind it went through.
    bool tighten(const dbm::clock_constraint_t*, size_t count) override
    {
        calls.push_back("tighten " + std::to_string(count));
        return true;
    }
    bool tightenDouble(uint32_t, uint32_t, bool, const QORL::position_t*, double) override
    {
        calls.push_back("tightenDouble");
        return false;
    }
    bool satisfies(uint32_t, uint32_t, int32_t) override
    {
        calls.push_back("satisfies");
        return true;
    }
    bool satisfiesDouble(uint32_t, uint32_t, bool, double) override
    {
        calls.push_back("satisfiesDouble");
        return false;
    }
    void assignValue(uint32_t clock, int32_t value) override
    {
        calls.push_back("assignValue");
        values[clock] = value;
    }
    void assignClock(uint32_t clock, uint32_t source) override
    {
        calls.push_back("assignClock");
        // Copies the value at the time of the call; later writes to the source do not follow.
        values[clock] = values[source];
    }
    void assignValueDouble(uint32_t clock, const QORL::position_t*, double value) override
    {
        calls.push_back("assignValueDouble");
        values[clock] = value;
    }
    double getClockValue(uint32_t clock, const QORL::position_t*) override
    {
        calls.push_back("getClockValue");
        return values[clock];
    }
};

// Replaces the meta hooks with plain bookkeeping, so a test can tell whether an access went
// through them.
class HookCountingContext : public EvaluationContext
{
public:
    // Integer and floating-point writes share this list in call order, integers widened to double,
    // so an entry does not show which hook made it.
    std::vector<std::pair<int32_t, double>> writes;
    // Both read hooks add to this one count; the index is dropped.
    int reads = 0;

    using EvaluationContext::EvaluationContext;
    void onSysMetaWrite(int32_t index, int32_t value) override { writes.emplace_back(index, value); }
    void onSysMetaFPWrite(int32_t index, double value) override { writes.emplace_back(index, value); }
    void onSysMetaRead(int32_t) override { ++reads; }
    void onSysMetaFPRead(int32_t) override { ++reads; }
};

}  // namespace model_testing
