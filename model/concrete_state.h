// ConcreteState: a state in which every clock has one real value, for the concrete
// simulators, the statistical checkers and the strategy followers. The clock values are one
// flat double array indexed by clock number (ordinary, hybrid, then dynamic clocks) that
// callers read and advance in place through getClockValues; it never shrinks.
//
// ContinuousState is the first base, so that a ConcreteState* and its ContinuousState* are
// the same address (contexts hand out the one as the other).
#pragma once

#include "model/continuous_state.h"
#include "model/discrete_state.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>

class Process;
class System;

class ConcreteState final : public ContinuousState, public DiscreteState
{
public:
    // Zeroed clocks, all slots zero or null, no dynamic process alive.
    explicit ConcreteState(const System& system);
    // Sized by the system's current clock lists; copies as many values as both hold.
    ConcreteState(const ConcreteState& other);
    // Copies the discrete part and as many clock values as both hold; the counts stay.
    ConcreteState& operator=(const ConcreteState& other);
    ~ConcreteState() override = default;

    // The initial state: initial values, initial locations, invariants checked.
    // InitialStateUndefinedException when an initial invariant fails.
    static std::unique_ptr<ConcreteState> createInitial(const System& system);

    std::pair<double*, size_t> getClockValues() noexcept { return {values.get(), valueCount}; }
    std::pair<const double*, size_t> getClockValuesConst() const noexcept { return {values.get(), valueCount}; }
    size_t getStaticCount() const noexcept { return staticCount; }
    size_t getDynamicCount() const noexcept { return dynamicCount; }

    // Brings the discrete vectors and the clock array up to the system's current size
    // (after spawns); added clocks are 0 and count as dynamic.
    void resizeToSystem();
    // Marks every dynamic process slot inactive.
    void clearDynamicProcesses();
    // Process n (static first, then dynamic) has ended.
    void deactivateProcess(uint32_t n);
    // The first dynamic process of the template whose slot is inactive; empty when none.
    std::shared_ptr<Process> findInactiveProcess(int32_t templateKey) const;

    // mask: null (every slot) or one byte per process slot, non-zero = considered.
    bool hasUrgentOrCommitted(const uint8_t* mask) const;
    using DiscreteState::hasCommitted;
    bool urgentSyncEnabled(const uint8_t* mask);
    bool canDelay(const uint8_t* mask);

    void countLocationEntries() const;
    void addLocationTime(double d) const;
    void subtractLocationTime(double d) const;

    // The discrete part, then name=value per clock (precision 30) separated by blanks.
    std::ostream& print(std::ostream& os) const override;

    // Non-strict constraints that fail by a relative 1e-9 hold and snap the value onto the
    // bound, so the satisfies forms may change a value within rounding too; not while a
    // guard asks (GuardQuestion).
    bool tighten(const dbm::clock_constraint_t* constraints, size_t count) override;
    bool tightenDouble(uint32_t i, uint32_t j, bool strict, const QORL::position_t* where, double bound) override;
    bool satisfies(uint32_t i, uint32_t j, int32_t rawBound) override;
    bool satisfiesDouble(uint32_t i, uint32_t j, bool strict, double bound) override;
    // A difference d of clock values missing its bound by less than the state's rounding (a
    // relative 1e-9 of scale, the value of the constraint's own clock, and never less than the
    // 1e-14 by which the event times read a bound as met): such a difference lies on its
    // bound, and a non-strict bound it misses so holds. A clock reset and then carried to
    // another's end (y = 3e-16 where x reaches 3) lies on y <= 0, as the event times found.
    static bool roundsOnto(double d, double bound, double scale) noexcept
    {
        return std::fabs((d - bound) / scale) < 1e-9 || std::fabs(d - bound) < 1e-14;
    }
    // roundsOnto for a difference of two clocks, x_i the first: measured against x_i, but
    // reaching no further than 5e-10, half of the least (1e-9) by which runs keep a clock off a
    // strict bound. A clock kept there (x = 0.5 - 1e-9 under x < 0.5) and another reset then
    // leave a difference 1e-9 off its bound (x - y < 0.5 at 0.5 - 1e-9), which is off it.
    static bool differenceRoundsOnto(double d, double bound, double xi) noexcept
    {
        return roundsOnto(d, bound, xi < 0.5 ? xi : 0.5);
    }
    void assignValue(uint32_t clock, int32_t value) override { values[clock] = static_cast<double>(value); }
    void assignClock(uint32_t clock, uint32_t source) override { values[clock] = values[source]; }
    void assignValueDouble(uint32_t clock, const QORL::position_t*, double value) override { values[clock] = value; }
    double getClockValue(uint32_t clock, const QORL::position_t*) override { return values[clock]; }

    // While one lives, a constraint met within rounding leaves the clock where it is: a guard
    // only asks whether an edge may be taken, and one that then fails, or an edge that is not
    // taken, must not have moved a clock off the region its delay reached.
    class GuardQuestion
    {
    public:
        explicit GuardQuestion(ConcreteState& state) noexcept : state(state), before(state.asking)
        {
            state.asking = true;
        }
        ~GuardQuestion() { state.asking = before; }
        GuardQuestion(const GuardQuestion&) = delete;
        GuardQuestion& operator=(const GuardQuestion&) = delete;

    private:
        ConcreteState& state;
        bool before;
    };

private:
    std::unique_ptr<double[]> values;
    // A guard is being evaluated (GuardQuestion); no copy takes it over.
    bool asking = false;
    size_t valueCount = 0;
    size_t dynamicCount = 0;
    size_t staticCount = 0;

    void allocateForSystem();
    bool constrain(uint32_t i, uint32_t j, bool strict, double bound);
};
