// The delay interval of DelayEvalContext, the next delay of DynamicEvalContext and the
// time-lock and Zeno texts.
//
// Clocks move as x(d) = v + r * d. Comparisons against a bound allow eps = 1e-14 of
// rounding, and a non-strict bound broken by less than the state's own rounding (a relative
// 1e-9 of the clock's value, ConcreteState::roundsOnto) is not broken; a strict bound is kept off its crossing, before it ends or after it starts, by
// eta = 1e-9, or by twice the state's rounding at the bound where that is more (keptOffset;
// one double for clock differences, whose crossing is computed exactly from the two values).
#include "model/concrete_eval_context.h"

#include "model/exceptions.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

constexpr double eps = 1e-14;
constexpr double eta = 1e-9;

// How far a clock is kept off a strict bound, inside it: eta, and more near bounds past 1/2,
// where the state's relative rounding reaches further than eta. A clock kept within that
// reach would read as on the bound: x = 3 - 1e-9 under x < 3 meets a later guard x >= 3,
// and x = 3 + 1e-9 just past x > 3 meets y <= 3 for a y equal to x; the checker lets
// neither hold.
// How far past a non-strict bound a clock of value v may lie that the state reads as meeting
// it.
double stateRounding(double v)
{
    return std::max(eps, 1e-9 * std::fabs(v));
}

double keptOffset(double bound)
{
    return eta * std::max(1.0, 2 * std::fabs(bound));
}

// The delay before strict bound `bound` that clock value v, moving at rate r, crosses after
// t, kept keptOffset off it. Where that delay is below the clock's rounding step (v already
// lies at the kept end, which v + t - offset rounds back onto), the end is now: a run that
// waited for it would count the delay down without moving the clock, and find the same end
// ahead again at every step. Negative (broken) for a clock already past the kept end.
double keptEnd(double v, double r, double t, double bound)
{
    // A clock slower than time needs a longer delay to keep the offset in value.
    const double kept = t - keptOffset(bound) / std::min(1.0, std::fabs(r));
    return kept > 0 && std::fma(kept, r, v) == v ? 0.0 : kept;
}

// The delay after which a strict bound that the clock, moving at rate r, crosses after t
// holds, kept keptOffset inside it.
double keptStart(double r, double t, double bound)
{
    return t + keptOffset(bound) / std::min(1.0, std::fabs(r));
}

}  // namespace

// x_i < bound or x_i <= bound.
bool DelayEvalContext::upperBound(uint32_t i, bool strict, double bound)
{
    const double v = getConcreteState()->getClockValuesConst().first[i];
    const double r = (*rates)[i];
    if (r >= 0 && ((strict && v >= bound) || (!strict && v > bound + stateRounding(v)))) {
        blocked = true;
        return false;
    }
    if (r > 0 && !strict && bound <= v) {  // reached now, within rounding
        blocked = true;
        return true;
    }
    if (r == 0) {
        return true;
    }
    double t = (bound - v) / r;
    if (t < -eps) {
        if (r > 0) {
            blocked = true;
            return false;
        }
        return true;
    }
    if (t < 0) {
        // A falling clock a rounding below the bound (a rising one past it returned above):
        // it has met it for good, a strict one from its kept start on.
        t = 0;
    }
    if (r > 0) {  // breaks at t
        if (t <= upper) {
            // A clock below a strict bound but past its kept end (rounding, or a delay that
            // another process's end decided) still meets it: it may act now, not wait.
            upper = strict ? std::max(0.0, keptEnd(v, r, t, bound)) : t;
        }
        return true;
    }
    // r < 0: holds from t on.
    if (t >= lower) {
        lower = strict ? keptStart(r, t, bound) : t;
    }
    return true;
}

// 0 - x_j < bound or <= bound: x_j above -bound.
bool DelayEvalContext::lowerBound(uint32_t j, bool strict, double bound)
{
    const double v = getConcreteState()->getClockValuesConst().first[j];
    const double r = (*rates)[j];
    const double low = -bound;
    if (r <= 0 && ((strict && v <= low) || (!strict && v < low - stateRounding(v)))) {
        blocked = true;
        return false;
    }
    if (r < 0 && !strict && v <= low + eps) {  // reached now, within rounding
        blocked = true;
        return true;
    }
    if (r == 0) {
        return true;
    }
    const double t = (v + bound) / r;
    if (t > eps) {
        return true;
    }
    // A rising clock past the bound by no more than rounding has met it (a strict one from its
    // kept start on); only a clock below it waits.
    const double d = t > 0 ? 0.0 : -t;
    if (r > 0) {  // holds from d on
        const bool now = d <= eps;
        if (d >= lower) {
            lower = strict ? keptStart(r, d, low) : d;
        }
        return now;
    }
    // r < 0: breaks at d; a clock above a strict bound but past its kept end still meets it.
    if (d <= upper) {
        upper = strict ? std::max(0.0, keptEnd(v, r, d, low)) : d;
    }
    return true;
}

// x_i - x_j < bound or <= bound. A difference that holds forever leaves the interval as it
// is; one that never holds again (equal rates, or a crossing in the past while the
// difference grows) blocks. Clocks are not snapped in pairs: equal delays added to both
// leave their difference a rounding off the integer it was (3 + 4e-16 for 3), so a
// difference within the state's rounding of its bound is read as on it, as the state reads
// a non-strict bound: such a bound holds, a strict one does not (a difference eta off its
// bound is off it: ConcreteState::differenceRoundsOnto).
bool DelayEvalContext::difference(uint32_t i, uint32_t j, bool strict, double bound)
{
    const double* values = getConcreteState()->getClockValuesConst().first;
    const double ri = (*rates)[i];
    const double rj = (*rates)[j];
    const double exact = values[i] - values[j];
    const double d = ConcreteState::differenceRoundsOnto(exact, bound, values[i]) ? bound : exact;
    if (ri == rj) {
        if (strict ? d < bound : d <= bound) {
            return true;
        }
        blocked = true;
        return false;
    }
    const double t = (bound - d) / (ri - rj);
    if (t < 0) {
        if (rj > ri) {
            return true;  // fell below the bound in the past
        }
        blocked = true;
        return false;
    }
    if (rj > ri) {  // the difference falls: holds from t on
        if (t > lower) {
            lower = strict ? std::nextafter(t, INFINITY) : t;
        }
    } else if (t < upper) {  // it grows: breaks at t
        upper = strict ? std::nextafter(t, -INFINITY) : t;
    }
    return true;
}

void DynamicEvalContext::noteCandidate() noexcept
{
    double candidate;
    if (delay.getLower() > 0) {
        candidate = delay.getLower();  // becomes true then
    } else if (delay.isUnbounded()) {
        candidate = -1;
    } else {
        candidate = delay.getUpper();  // breaks then
    }
    if (nextDelay <= 0 || (candidate > 0 && candidate < nextDelay)) {
        nextDelay = candidate;
    }
}

std::string makeTimeLockMessage(const System& system, const ConcreteState& state, int32_t process)
{
    std::ostringstream os;
    os << "Time-lock error:\n";
    if (process >= 0) {
        const auto n = static_cast<size_t>(process);
        const size_t statics = system.layout().processes.size();
        const Process& p = n < statics ? *system.layout().processes[n] : *system.dynamicParts().processes[n - statics];
        const Location* location = state.getLocation(static_cast<uint32_t>(process));
        os << "in " << p.name << "." << (location != nullptr ? location->name : std::string()) << "\n";
    }
    os << "State:\n";
    state.print(os);
    return os.str();
}

std::string makeZenoMessage(const ConcreteState& state, int32_t transitions, double time)
{
    std::ostringstream os;
    os << "Probably Zeno behavior (infinitely many discrete transitions in finite amount of time):\n"
       << "Executed more than " << transitions << " discrete transition while delaying only " << time
       << " time units.\n"
       << "State: ";
    state.print(os);
    os << "\n";
    return os.str();
}
