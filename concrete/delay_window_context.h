// DelayWindowContext: the delays d >= 0 from a concrete state at which clock constraints
// hold, with their strictness kept. The clocks move as v + r * d with the caller's rates, so
// a constraint x_i - x_j < c (or <= c) is one linear inequality in d and a conjunction of
// them one range, whose end is open where a strict bound decides it: x < 2 from x = 0 gives
// [0, 2), x > 2 gives (2, +infinity). The simulator's offers are built from such exact ranges
// and only closed at the end (closeOpenEnds), so that a strict bound is kept the same way
// wherever it is met: in a guard, an invariant, or the complement of a receiver's guard.
//
// Only simple guards and invariants (conjunctions of clock bounds) have exact windows; a
// constraint's answer is whether the range is still not empty, so a conjunction evaluated
// by the byte code applies every bound.
//
// Judged as the event times judge (Judging::EVENT_TIMES), every bound gives the closed
// interval of delays that a DelayEvalContext gives it, strict ones kept off their crossing
// as a run keeps them: the windows the statistical runs draw over, in which what a run lands
// on meets its bounds as the run's next steps read them.
#pragma once

#include "concrete/delay_range.h"
#include "model/concrete_eval_context.h"

#include <cstdint>
#include <limits>
#include <vector>

class DelayWindowContext : public ConcreteEvalContext
{
public:
    enum class Judging { EXACT, EVENT_TIMES };

    // rates must have an entry for every clock value of state; not owned.
    DelayWindowContext(ConcreteState* state, const std::vector<double>* rates,
                       Judging judging = Judging::EXACT) noexcept
        : ConcreteEvalContext(state), rates(rates), judging(judging)
    {
    }

    // Back to every delay from now on.
    void clear() noexcept { range = {0.0, std::numeric_limits<double>::infinity()}; }
    // The delays at which every constraint applied since the last clear holds.
    const DelayRange& window() const noexcept { return range; }
    bool empty() const noexcept { return isEmpty(range); }
    // Every constraint holds now (at delay 0).
    bool holdsNow() const noexcept { return holds(range, 0.0); }

    // Each narrows the window by one bound, also after the window became empty; false once it
    // is empty.
    bool tighten(const dbm::clock_constraint_t* constraints, size_t count) override;
    bool tightenDouble(uint32_t i, uint32_t j, bool strict, const QORL::position_t* where, double bound) override;
    // A window is asked for, not a check now.
    bool satisfies(uint32_t, uint32_t, int32_t) override { return true; }
    bool satisfiesDouble(uint32_t, uint32_t, bool, double) override { return true; }

protected:
    // The rate of every clock, indexed like the clock values; not owned.
    const std::vector<double>* rates;

private:
    // The closed interval a DelayEvalContext gives the bound (EVENT_TIMES).
    DelayRange asEventTimes(uint32_t i, uint32_t j, bool strict, double bound) const;

    Judging judging;
    DelayRange range{0.0, std::numeric_limits<double>::infinity()};
};
