// Integrator: the clocks of a state moved by their rates over time. Constant rates advance
// them exactly in one Euler step. Rates that read the state make the clocks the solution of
// differential equations: each step runs embedded Runge-Kutta-Fehlberg 4(5) trials whose
// difference chooses the step size, and the state then advances along the secant of the
// accepted trial's fifth-order solution (the rates the caller keeps are set to those
// slopes); a delay cut short redoes the trial with its own length, so that every point a run
// reaches lies on a fifth-order solution within the tolerances.
//
// The integrator keeps the step sizes and the stages between the steps of a run; the trace
// generator keeps the rates and lets the time pass.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

class ConcreteState;
struct Options;

namespace concrete_testing {
struct TraceGeneratorAccess;
}

class Integrator
{
public:
    // options must outlive the integrator; it reads discretization, truncationError and
    // truncationTimeError.
    explicit Integrator(const Options& options);

    // One rate per clock value of state: the rate definitions of the current locations in
    // slot order (later ones win), 1 elsewhere.
    static void computeRates(const ConcreteState& state, std::vector<double>& out);
    // Advances every clock value from position 1 by h times its rate in state (exact for
    // constant rates); values within 1e-10 of an integer snap to it.
    void eulerStep(ConcreteState& state, double h);

    // The step sizes := the configured discretization, as a run or an enumeration starts.
    void restartSteps();
    // No trial's secant slopes are in the rates any longer.
    void forgetSecant() { secantStep = 0.0; }
    // stage 0 := rates, with all ten stage vectors present.
    void seedStages(const std::vector<double>& rates);
    // Fehlberg trials from stage 0 with the step control; (step used, step proposed next).
    // The clock values are left unchanged; rates := the secant slopes of the step used, with
    // which a delay of that step lands on the trial's fifth-order solution. LogicError for a
    // trial step that is not positive and finite.
    std::pair<double, double> chooseStepSize(ConcreteState& state, std::vector<double>& rates, double previous,
                                             double trial);
    // chooseStepSize from the step proposed last: the step to take and the next proposal.
    void chooseNextStep(ConcreteState& state, std::vector<double>& rates);
    // The step chosen last.
    double step() const { return stepSize; }
    // Before a delay of d with rates: where d is shorter than the trial whose secant slopes
    // rates holds, rates := the secant slopes of a trial of length d (moving along the longer
    // trial's secant would miss the curve). Forgets the secant.
    void beforeDelay(ConcreteState& state, std::vector<double>& rates, double d)
    {
        if (secantStep > 0) {
            redoShorterStep(state, rates, d);
        }
    }

private:
    friend struct concrete_testing::TraceGeneratorAccess;

    // One Fehlberg trial of step b from the current clock values; err = max |y5 - y4|.
    double fehlbergTrial(ConcreteState& state, double b);
    void redoShorterStep(ConcreteState& state, std::vector<double>& rates, double d);

    const Options* options;
    // The stages: 0 the rates at the start of the step, 1 to 6 the slopes K1 to K6, 7 the
    // secant slopes of the trial's fifth-order solution ((y5 - y0) / b), 8 unused (the
    // fourth-order solution is needed only for the error), 9 the secant slopes of the latest
    // retried trial.
    std::vector<std::vector<double>> stages;
    // The clock values at the start of a Fehlberg trial.
    std::vector<double> trialStart;
    // The rates of an Euler step, kept apart from the caller's.
    std::vector<double> eulerRates;
    double stepSize;
    double nextStepSize;
    // The length of the trial whose secant slopes the caller's rates hold since
    // chooseStepSize; 0 when they are plain rates or the slopes were used.
    double secantStep = 0.0;
};
