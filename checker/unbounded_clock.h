// UnboundedClockSearch: whether a clock grows without bound over the states of a sup query.
//
// A sup search extrapolates its clock c at a finite bound B at least as large as every
// constant of the model and the query; its value is exact up to B. When a state with c > B
// is reachable, the supremum is either some finite value above B or unbounded. Above B the
// model cannot tell values of c apart, so c is unbounded exactly when, among the states with
// c > B, some cycle lets time pass by a unit again and again and a state where the condition
// holds and the value expression names c remains reachable from it, neither the cycle nor the
// way on setting c to a value (a value may lie above B: constants that clocks are set to, or
// variables' values, need not be compared with any clock): going round the cycle k times
// first gives c > B + k there. The
// answer is the same for every B above the constants, so one search decides it.
//
// The growth of c is watched with c itself, which nothing reads above B: the search adds a
// silent progress step "c >= B + 2, c = B + 1" (c's extrapolation bound B + 2 keeps the test
// exact; where c stops, at a rate of 0, it does not grow however long time passes) and looks,
// over the explicit graph of extrapolated zones, for a strongly connected part of zones with
// c > B holding a progress step from which a condition state is reached. The graph is the
// model's zone graph with one bound changed, no larger. Where clocks are compared with each
// other, c - x tells values of c above B apart, so there the step is "time >= 1, time = 0" on
// the global-time clock, which nothing reads (its bound 1 keeps the test exact).
//
// Most unbounded clocks are found long before the graph is complete: in a zone with
// valuations where every clock is above every constant, time may pass for ever and nothing
// tells the later valuations apart, so a condition state reached from there without resetting
// c has c as large as one likes. Those valuations of every zone (in models where no clock
// stops) feed one search of their own, with inclusion between zones, which stops at the first
// such condition state: about the work of one reachability search. The graph holds every zone
// apart (no inclusion), so its work is limited: past a budget of zones, and of successor zones
// weighted by their size, the search gives up without an answer.
//
// Where no constraint compares two clocks, a search without a bound of the clock's own comes
// first. Above B nothing tells the clock's values apart, so a zone keeps of it only that it is
// above B: every valuation of such a zone lies in the region of one the model reaches. Those
// zones are entered from what the model reaches (a search with inclusion, the global-time
// clock left free there) and explored every zone apart through steps that leave the clock's
// value as it is, with the progress step "time >= U, time = 0", U the largest constant, and an
// extrapolation that forgets a clock above its constant. A cycle with a progress step grows the
// clock by U a round (only the first progress step after the entry may come early), so a
// state of the condition reached from it has the clock as large as one likes. Constants that
// are multiples of one another give few distinct differences with the global-time clock at
// that unit, so the graph stays the size of the model's own, however large the constants. When
// no update copies a clock into another and the clock runs in every zone of the graph, the
// graph holds every way the clock grows past B (after its last change, the clock's value only
// grows with time), and the lack of such a cycle means a finite supremum.
// Before that graph, the same zones without the global-time clock (a graph no larger than the
// model's) are searched for a strongly connected part with a clock x that its steps set to 0
// and to nothing else, one of them setting it and another taken only where x >= 1: each round
// through both lets a unit of time pass, and the progress step is not needed to see it.
//
// A clock that only time moves (nothing reads it, nothing sets it, nothing stops it) is its
// initial value plus the time passed. It is left out of the zones altogether, the progress
// step is the global-time clock's, and every zone counts as one where the clock has passed
// any bound: it grows without bound exactly when some cycle lets time pass a unit again and
// again and a state of the condition remains reachable from it. The graph is then that of
// the other clocks alone, which is small where the clock's own would not end.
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
    // and InterruptedException is thrown when stopReason (the checker's) is set meanwhile.
    // The graph may hold maxZones zones (at most largestBudget) and reach maxZones *
    // cellsPerZone cells of successor zones.
    UnboundedClockSearch(pipeline::FilterConfiguration& configuration, System& system, AbstractJob& job,
                         pipeline::StrategyInterface* strategy, const char* const& stopReason, size_t maxZones);
    ~UnboundedClockSearch();
    UnboundedClockSearch(const UnboundedClockSearch&) = delete;
    UnboundedClockSearch& operator=(const UnboundedClockSearch&) = delete;

    // Whether clock grows without bound at the states reachable from initial (taken over)
    // where condition (the query's) holds and value (the clock number the sup expression
    // names) evaluates to clock; nothing when the graph outgrew the budget before it was
    // known. bounds: the query's extrapolation bounds; bound: at least every constant
    // clock is compared with.
    // differences: the model or the query compares clocks with each other.
    // timeAlone: nothing but time moves the clock and nothing reads it (the model names it
    // nowhere, the condition neither): the clock is left out of the zones, and it grows
    // without bound where some cycle lets time pass a unit again and again and a state of
    // the condition remains reachable from it.
    std::optional<bool> unbounded(SymbolicState* initial, const std::shared_ptr<Expression>& condition,
                                  const std::shared_ptr<Expression>& value, uint32_t clock, int32_t bound,
                                  const ExtrapolationInfo& bounds, bool differences, bool timeAlone = false);

    // The zones the last call held (when it gave up, those it had when it did).
    size_t zones() const { return held; }

    // The largest budget: zones held, and successor zones reached, each weighted by the cells
    // of its bound matrix (the square of the clock count), per zone held. Successors cost
    // in proportion to their cells, so the work bounds the time as well as the zones bound
    // the memory.
    static constexpr size_t largestBudget = size_t{1} << 20;
    static constexpr uint64_t cellsPerZone = 256;

private:
    // The search over the relaxed graph, where clocks are never compared with each other:
    // whether the clock grows without bound, or nothing when the graph outgrew the budget,
    // or when it found no pump but may miss one (a value copied into the clock, or the clock
    // stopped above its bound).
    std::optional<bool> relaxedSearch(SymbolicState* initial, const std::shared_ptr<Expression>& condition,
                                      const std::shared_ptr<Expression>& value, uint32_t clock, int32_t bound,
                                      const ExtrapolationInfo& bounds);
    // Before each zone explored, with the zones held and the work done so far: false when
    // either passes the limit (zones; work in cells per zone). Ticks the job and throws
    // InterruptedException when a stop was asked for.
    bool within(size_t limit, size_t zones, uint64_t work);

    pipeline::FilterConfiguration& configuration;
    System& system;
    AbstractJob& job;
    pipeline::StrategyInterface* strategy;
    const char* const& stopReason;
    size_t budget;
    size_t held = 0;
};

}  // namespace checker
