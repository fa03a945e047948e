// ConcreteState: clock values as doubles, the initial concrete state and the urgency and
// statistics helpers of the concrete simulators.
#include "model/concrete_state.h"

#include "model/concrete_eval_context.h"
#include "model/exceptions.h"
#include "model/expression.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"
#include "model/system_clock_accessor.h"
#include "model/variable.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace {

// Keeps one state's clock array and discrete vectors in step with the system, and decides clock
// constraints on doubles with a small tolerance. Construction sizes the array from the system's
// current clock lists; after dynamic parts are added, resizeToSystem has to run before the new
// clock indices are used. Every constraint form ends in constrain, which may move a clock onto its
// bound unless asking is set. The delay test joins the location flags with the inherited search
// for urgent synchronisations.
size_t staticClockCount(const System& system)
{
    return system.layout().clocks.size() + system.layout().hybridClocks.size();
}

}  // namespace

ConcreteState::ConcreteState(const System& system) : DiscreteState(system)
{
    allocateForSystem();
    resizeToSystem();
    clearDynamicProcesses();
}

// Room is taken from the system, not from other: if other holds 5 clocks and the system now has 7,
// five values are copied and the last two stay 0. asking starts false.
ConcreteState::ConcreteState(const ConcreteState& other) : ContinuousState(), DiscreteState(other)
{
    allocateForSystem();
    std::copy_n(other.values.get(), std::min(valueCount, other.valueCount), values.get());
}

// Writes into the existing array, so pointers from getClockValues stay valid. Clocks beyond
// other's count keep their old values.
ConcreteState& ConcreteState::operator=(const ConcreteState& other)
{
    if (this != &other) {
        DiscreteState::operator=(other);
        std::copy_n(other.values.get(), std::min(valueCount, other.valueCount), values.get());
    }
    return *this;
}

void ConcreteState::allocateForSystem()
{
    staticCount = staticClockCount(*system);
    dynamicCount = system->dynamicParts().clocks.size();
    valueCount = staticCount + dynamicCount;
    values = std::make_unique<double[]>(valueCount);  // zeroed
}

std::unique_ptr<ConcreteState> ConcreteState::createInitial(const System& system)
{
    auto state = std::make_unique<ConcreteState>(system);
    ConcreteEvalContext context(state.get());
    system.writeInitialValues(context);
    for (Variable* variable : system.layout().fpVariables) {
        variable->setDoubleValue(context, nullptr, variable->getFPInitial());
    }
    system.initialiseMetaSlots(*state);
    for (const std::vector<ClockVariable*>* list : {&system.layout().clocks, &system.layout().hybridClocks}) {
        for (ClockVariable* clock : *list) {
            clock->setDoubleValue(context, &clock->position, clock->getFPInitial());
        }
    }
    for (size_t slot = 0; slot < system.layout().processes.size(); ++slot) {
        state->setLocation(static_cast<uint32_t>(slot), system.layout().processes[slot]->initialLocation);
    }
    // Checked only after variables, clocks and locations are set, since an invariant is evaluated
    // on the state they form. On failure, failing holds the slot whose location supplies the
    // error's position and text.
    uint32_t failing = 0;
    if (!const_cast<System&>(system).checkInvariants(context, &failing)) {
        const Location& location = *state->getLocation(failing);
        throw InitialStateUndefinedException(invalidInvariantMessage, location.invariant()->position,
                                             location.writtenInvariant());
    }
    state->resizeToSystem();
    state->clearDynamicProcesses();
    return state;
}

void ConcreteState::resizeToSystem()
{
    // Built only for its vector sizes, so that the sizing rule stays in one constructor.
    const DiscreteState sized(*system);
    locations.resize(sized.locations.size(), nullptr);
    intValues.resize(sized.intValues.size(), 0);
    metaValues.resize(sized.metaValues.size(), 0);
    doubleValues.resize(sized.doubleValues.size(), 0.0);
    const size_t clocks = staticClockCount(*system) + system->dynamicParts().clocks.size();
    // Growing from 4 clocks to 6 copies four values, leaves two at 0 and adds 2 to dynamicCount.
    // The array is replaced, so pointers taken earlier from getClockValues dangle.
    if (clocks > valueCount) {
        auto grown = std::make_unique<double[]>(clocks);
        std::copy_n(values.get(), valueCount, grown.get());
        values = std::move(grown);
        dynamicCount += clocks - valueCount;
        valueCount = clocks;
    }
}

void ConcreteState::clearDynamicProcesses()
{
    const size_t first = std::min(system->layout().processes.size(), locations.size());
    std::fill(locations.begin() + static_cast<std::ptrdiff_t>(first), locations.end(), nullptr);
}

// n must be below the static and dynamic process counts together; the slot cleared is the
// process's own number.
void ConcreteState::deactivateProcess(uint32_t n)
{
    const size_t statics = system->layout().processes.size();
    const Process& process =
        n < statics ? *system->layout().processes[n] : *system->dynamicParts().processes[n - statics];
    locations[static_cast<size_t>(process.number)] = nullptr;
}

std::shared_ptr<Process> ConcreteState::findInactiveProcess(int32_t templateKey) const
{
    const size_t statics = system->layout().processes.size();
    for (size_t k = 0; k < system->dynamicParts().processes.size(); ++k) {
        const size_t slot = statics + k;
        const std::shared_ptr<Process>& process = system->dynamicParts().processes[k];
        // A slot past the end of locations counts as inactive, because the state may not have been
        // resized since the process was added.
        if ((slot >= locations.size() || locations[slot] == nullptr) && process->templateKey == templateKey) {
            return process;
        }
    }
    return {};
}

bool ConcreteState::hasUrgentOrCommitted(const uint8_t* mask) const
{
    for (size_t slot = 0; slot < locations.size(); ++slot) {
        const Location* location = locations[slot];
        if (location != nullptr && (mask == nullptr || mask[slot] != 0) &&
            (location->urgent() || location->committed())) {
            return true;
        }
    }
    return false;
}

bool ConcreteState::urgentSyncEnabled(const uint8_t* mask)
{
    ConcreteEvalContext context(this);
    return DiscreteState::urgentSyncEnabled(context, mask);
}

// Guards are evaluated only when no considered location is urgent or committed.
bool ConcreteState::canDelay(const uint8_t* mask)
{
    return !hasUrgentOrCommitted(mask) && !urgentSyncEnabled(mask);
}

// The counters sit in the Location objects, not in the state, so states that share locations add
// to the same totals.
void ConcreteState::countLocationEntries() const
{
    for (Location* location : locations) {
        if (location != nullptr) {
            ++location->entryCount;
        }
    }
}

void ConcreteState::addLocationTime(double d) const
{
    for (Location* location : locations) {
        if (location != nullptr) {
            location->timeSpent += d;
        }
    }
}

// Undoes an earlier addLocationTime only while the same locations are occupied, and only up to
// rounding.
void ConcreteState::subtractLocationTime(double d) const
{
    addLocationTime(-d);
}

std::ostream& ConcreteState::print(std::ostream& os) const
{
    DiscreteState::print(os);
    const SystemClockAccessor names(*system, const_cast<ConcreteState*>(this));
    os.precision(30);
    for (size_t i = 0; i < valueCount; ++i) {
        if (i > 0) {
            os << ' ';
        }
        os << names.getClockName(static_cast<uint32_t>(i)) << '=' << values[i];
    }
    return os << '\n';
}

// The one constraint test behind the four clock-constraint operations.
bool ConcreteState::constrain(uint32_t i, uint32_t j, bool strict, double bound)
{
    // Clock 0 stands for zero, so x >= 3 arrives as i = 0 and bound -3.
    const double d = values[i] - values[j];
    // Against clock 0 a strict bound is compared exactly: x < 3 holds at 3 - 1e-12, but x - y < 3
    // with that difference and x = 5 does not.
    if (strict) {
        // A difference within rounding of its bound lies on it (equal delays added to both
        // clocks leave 3 - 4e-16 for 3), as the event times read it.
        return d < bound && !(i != 0 && j != 0 && differenceRoundsOnto(d, bound, values[i]));
    }
    if (d <= bound) {
        return true;
    }
    // A non-strict bound missed by rounding holds, and the value is put on the bound unless
    // a guard asks. An upper bound is measured against its own clock; a lower bound (i = 0)
    // is measured against clock j, since clock 0 stays 0 and would never allow snapping.
    if (i != 0) {
        if (j != 0 ? differenceRoundsOnto(d, bound, values[i]) : roundsOnto(d, bound, values[i])) {
            if (!asking) {
                // For x <= 3 at 3 + 1e-9 the relative miss is about 3.3e-10, so x becomes 3. With
                // two clocks only the first moves.
                values[i] = bound + values[j];
            }
            return true;
        }
    } else if (roundsOnto(d, bound, values[j])) {
        if (!asking) {
            // x >= 3 at 3 - 1e-9 gives 0 - (-3), so x becomes 3.
            values[j] = values[0] - bound;
        }
        return true;
    }
    return false;
}

// Stops at the first constraint that fails; clocks already snapped by earlier ones stay moved. An
// empty list holds.
bool ConcreteState::tighten(const dbm::clock_constraint_t* constraints, size_t count)
{
    for (size_t k = 0; k < count; ++k) {
        if (!satisfies(constraints[k].i, constraints[k].j, constraints[k].value)) {
            return false;
        }
    }
    return true;
}

bool ConcreteState::tightenDouble(uint32_t i, uint32_t j, bool strict, const QORL::position_t*, double bound)
{
    return constrain(i, j, strict, bound);
}

bool ConcreteState::satisfies(uint32_t i, uint32_t j, int32_t rawBound)
{
    // The low bit marks non-strict and the shift rounds down: 7 is <= 3, 6 is < 3, and -5 is <=
    // -3.
    return constrain(i, j, (rawBound & 1) == 0, static_cast<double>(rawBound >> 1));
}

// Same test as tightenDouble: with one value per clock, restricting and asking differ only through
// the asking flag.
bool ConcreteState::satisfiesDouble(uint32_t i, uint32_t j, bool strict, double bound)
{
    return constrain(i, j, strict, bound);
}
