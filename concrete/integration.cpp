// The trace generator's integration: time let pass by integration steps when the state has
// continuous dynamics (the Integrator chooses each step, delay lets it pass), else by one
// Euler step; and the check for values that blew up.
#include "concrete/integrator.h"
#include "concrete/trace_generator.h"

#include "model/concrete_state.h"
#include "model/system.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {

const char* const DECREASE_STEP_HINT = "Try decreasing the discretization step in Options->Statistical Parameters:\n";

}  // namespace

// Each clock gets rate 1 unless a rate definition overwrites it.
void TraceGenerator::computeRates(const ConcreteState& state, std::vector<double>& out) const
{
    Integrator::computeRates(state, out);
}

void TraceGenerator::prepareStages(const ConcreteState& state)
{
    computeRates(state, rates);
    integrator.seedStages(rates);
}

// Lets at most x pass and returns the time asked of delay, so a caller with more to cover has to
// loop: x = 0.3 under a step of 0.5 gives 0.3, x = 2 gives 0.5.
double TraceGenerator::integrateStep(ConcreteState& state, double x)
{
    prepareStages(state);
    // Swaps the slopes of the trial it settles on into rates, so recomputing rates before the
    // delay would lose them.
    integrator.chooseNextStep(state, rates);
    const double d = std::min(x, integrator.step());
    delay(state, d);
    return d;
}

void TraceGenerator::integrate(ConcreteState& state, double x)
{
    prepareStages(state);
    const size_t time = static_cast<size_t>(system->layout().timeClock);
    // The end is a value of the time clock, and what remains is read from that clock each round
    // rather than summed from the steps.
    const double target = state.getClockValues().first[time] + x;
    while (state.getClockValues().first[time] < target) {
        integrateStep(state, target - state.getClockValues().first[time]);
        // Checked after each step, so that an overflow or NaN does not feed the next one.
        checkIntegration(state);
    }
}

void TraceGenerator::advance(ConcreteState& state, double x)
{
    if (x == 0) {
        return;
    }
    if (hasContinuousDynamics(state)) {
        computeRates(state, rates);
        integrate(state, x);
    } else {
        // Rates that do not read the state stay the same throughout the delay, so one step covers
        // any x.
        integrator.eulerStep(state, x);
    }
}

void TraceGenerator::checkIntegration(const ConcreteState& state) const
{
    const auto [values, count] = state.getClockValuesConst();
    // Index 0 is skipped, as in the integrator's own loops.
    for (size_t i = 1; i < count; ++i) {
        if (std::isinf(values[i])) {
            throw std::logic_error(std::string(DECREASE_STEP_HINT) + "Overflow while integrating " +
                                   system->clockName(i));
        }
        if (std::isnan(values[i])) {
            throw std::logic_error(std::string(DECREASE_STEP_HINT) + "Arithmetic error while integrating " +
                                   system->clockName(i));
        }
    }
}
