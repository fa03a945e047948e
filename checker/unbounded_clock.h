// UnboundedClockSearch: whether a clock grows without bound over the states of a sup query.
//
// A sup search extrapolates its clock c at a finite bound B at least as large as every
// constant of the model and the query; its value is exact up to B. When a state with c > B
// is reachable, the supremum is either some finite value above B or unbounded. Above B the
// model cannot tell values of c apart, so c is unbounded exactly when, among the states with
// c > B, some cycle lets time pass by a unit again and again (c is never reset on it: a reset
// leaves c > B) and a state where the condition holds and the value expression names c
// remains reachable from it: going round the cycle k times first gives c > B + k there.
//
// Time passing is watched with a clock the model never reads, the global-time clock: the
// search adds a silent progress step "time >= 1, reset time" (its extrapolation bound 1
// keeps the test exact) and looks, over the explicit graph of extrapolated zones with c > B,
// for a strongly connected part holding a progress step from which a condition state is
// reached. Before that, each zone is tried for the common case: a valuation of it with every
// clock above every constant, where time passes for ever and the condition holds, which
// ends the search at once. The graph holds every zone apart (no inclusion), so its size is
// limited by the caller: past it the search gives up without an answer.
#pragma once

#include "model/extrapolation_info.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

class AbstractJob;
class Expression;
class SymbolicState;
class System;

namespace pipeline {
class FilterConfiguration;
class StrategyInterface;
}  // namespace pipeline

namespace checker {

class UnboundedClockSearch
{
public:
    // The successor stages come from configuration; the job is ticked once per zone explored,
    // and InterruptedException is thrown when stopReason (the checker's) is set meanwhile. A
    // graph of more than maxZones zones is given up.
    UnboundedClockSearch(pipeline::FilterConfiguration& configuration, System& system, AbstractJob& job,
                         pipeline::StrategyInterface* strategy, const char* const& stopReason, size_t maxZones);
    ~UnboundedClockSearch();
    UnboundedClockSearch(const UnboundedClockSearch&) = delete;
    UnboundedClockSearch& operator=(const UnboundedClockSearch&) = delete;

    // Whether clock grows without bound at the states reachable from initial (taken over)
    // where condition (the query's) holds and value (the clock number the sup expression
    // names) evaluates to clock; nothing when the graph outgrew maxZones before it was
    // known. bounds: the query's extrapolation bounds, clock's among them at `bound`.
    std::optional<bool> unbounded(SymbolicState* initial, const std::shared_ptr<Expression>& condition,
                                  const std::shared_ptr<Expression>& value, uint32_t clock, int32_t bound,
                                  const ExtrapolationInfo& bounds);

private:
    pipeline::FilterConfiguration& configuration;
    System& system;
    AbstractJob& job;
    pipeline::StrategyInterface* strategy;
    const char* const& stopReason;
    size_t maxZones;
};

}  // namespace checker
