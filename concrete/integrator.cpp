// Clock rates and numerical integration. Constant rates advance the clocks exactly in one
// Euler step. Rates that read the state make the clocks the solution of differential
// equations: each step runs embedded Runge-Kutta-Fehlberg 4(5) trials whose difference
// chooses the step size, and the state then advances along the secant of the accepted
// trial's fifth-order solution: a delay of the whole step lands on that solution, and a
// delay cut short (by an event, a bound or a horizon) redoes the trial with its own length,
// so that every point a run reports lies on a fifth-order solution within the tolerances.
//
// Stage vectors are swapped, never copied, so that a slot always holds a whole rate vector
// and the ten vectors are reused from step to step. The caller's rates take part in the
// swaps: they leave a step holding the secant slopes.
#include "concrete/integrator.h"

#include "concrete/delay_range.h"

#include "base/options.h"
#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/exceptions.h"
#include "model/expression.h"
#include "model/location.h"
#include "model/rate_definitions.h"
#include "model/system.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <tuple>

namespace {

// The Runge-Kutta-Fehlberg 4(5) tableau: A[k][j] is a(k, j + 1) for stage k = 1..6.
constexpr double A[7][5] = {
    {},
    {},
    {1.0 / 4.0},
    {3.0 / 32.0, 9.0 / 32.0},
    {1932.0 / 2197.0, -7200.0 / 2197.0, 7296.0 / 2197.0},
    {439.0 / 216.0, -8.0, 3680.0 / 513.0, -845.0 / 4104.0},
    {-8.0 / 27.0, 2.0, -3544.0 / 2565.0, 1859.0 / 4104.0, -11.0 / 40.0},
};
constexpr double FIFTH[6] = {16.0 / 135.0, 0.0, 6656.0 / 12825.0, 28561.0 / 56430.0, -9.0 / 50.0, 2.0 / 55.0};
constexpr double FOURTH[5] = {25.0 / 216.0, 0.0, 1408.0 / 2565.0, 2197.0 / 4104.0, -1.0 / 5.0};

constexpr size_t STAGE_COUNT = 10;
constexpr size_t END_POINT = 7;
constexpr size_t SAVED = 9;

// When the two solutions of a trial agree exactly the error formula gives no step size;
// the next step then grows by this factor at most.
constexpr double MAX_GROWTH = 4.0;

// The snapping distance of an Euler step, tighter than that of a plain delay: the step is
// exact up to rounding.
constexpr double EULER_SNAP = CLOCK_SNAP;

double grown(double b)
{
    const double next = MAX_GROWTH * b;
    return std::isfinite(next) ? next : b;
}

}  // namespace

void Integrator::computeRates(const ConcreteState& state, std::vector<double>& out)
{
    out.assign(state.getClockValuesConst().second, 1.0);
    // Rate expressions only read the state; the context wants a mutable one.
    ConcreteEvalContext ctx(const_cast<ConcreteState*>(&state));
    forEachRateDefinition(state, ctx, [&](uint32_t index, Expression& rate) {
        rate.evaluate(ctx);
        out[index] = ctx.doubleResult;
    });
}

void Integrator::eulerStep(ConcreteState& state, double h)
{
    computeRates(state, eulerRates);
    auto [values, count] = state.getClockValues();
    for (size_t i = 1; i < count; ++i) {
        const double change = h * eulerRates[i];
        double v = change + values[i];
        const double r = std::nearbyint(v);
        if (std::fabs(v - r) < EULER_SNAP) {
            v = r;
        }
        values[i] = v;
    }
}

Integrator::Integrator(const Options& options)
    : options(&options), stepSize(options.discretization), nextStepSize(options.discretization)
{
}

void Integrator::restartSteps()
{
    stepSize = options->discretization;
    nextStepSize = options->discretization;
}

void Integrator::seedStages(const std::vector<double>& rates)
{
    stages.resize(STAGE_COUNT);
    stages[0] = rates;
}

double Integrator::fehlbergTrial(ConcreteState& state, double b)
{
    auto [values, count] = state.getClockValues();
    trialStart.assign(values, values + count);
    for (size_t k = 1; k <= 6; ++k) {
        for (size_t i = 1; i < count; ++i) {
            double sum = 0.0;
            for (size_t j = 1; j < k; ++j) {
                sum += A[k][j - 1] * stages[j][i];
            }
            values[i] = trialStart[i] + b * sum;
        }
        computeRates(state, stages[k]);
    }
    // The end-point slot gets the secant slope (y5 - y0) / b, the weighted sum itself, so
    // that advancing by b lands on y5 without cancellation. The step control judges y5: moving
    // with the slopes at the end point instead would drift off the solution it checked (x' =
    // -x from 1 ends near 0.6 instead of 0.37 at time 1). A rate that stays the same in every
    // stage is kept exactly, so that constant-rate clocks such as the global time do not pick
    // up the rounding of the weights.
    std::vector<double>& secant = stages[END_POINT];
    for (size_t i = 1; i < count; ++i) {
        double sum = 0.0;
        bool constant = true;
        for (size_t j = 1; j <= 6; ++j) {
            sum += FIFTH[j - 1] * stages[j][i];
            constant = constant && stages[j][i] == stages[1][i];
        }
        secant[i] = constant ? stages[1][i] : sum;
        values[i] = trialStart[i] + b * secant[i];
    }
    secant[0] = stages[1][0];
    double err = 0.0;
    bool undefined = false;
    for (size_t i = 1; i < count; ++i) {
        double sum = 0.0;
        for (size_t j = 1; j <= 5; ++j) {
            sum += FOURTH[j - 1] * stages[j][i];
        }
        const double difference = std::fabs(values[i] - (trialStart[i] + b * sum));
        undefined = undefined || std::isnan(difference);
        err = std::max(err, difference);
    }
    std::copy(trialStart.begin(), trialStart.end(), values);
    return undefined ? std::numeric_limits<double>::quiet_NaN() : err;
}

std::pair<double, double> Integrator::chooseStepSize(ConcreteState& state, std::vector<double>& rates, double previous,
                                                     double trial)
{
    const double discretization = options->discretization;
    const double timeError = options->truncationTimeError;
    // Every stage as long as rates, so that swapping keeps the lengths.
    stages.resize(STAGE_COUNT);
    for (std::vector<double>& stage : stages) {
        stage.resize(rates.size());
    }
    double a = previous;
    double b = trial;
    bool saved = false;
    const auto accept = [&] {
        std::swap(rates, stages[END_POINT]);
        secantStep = b;
    };
    for (;;) {
        if (!(b > 0) || !std::isfinite(b)) {
            throw LogicError("Cannot integrate with the step " + std::to_string(b) +
                             ": the discretization step must be a positive finite number");
        }
        const double err = fehlbergTrial(state, b);
        const double tol = timeError > 0 ? std::min(timeError / b, options->truncationError) : 0.0;
        // Solutions that agree exactly say nothing about the next step: take this one and
        // grow moderately instead of by the infinite factor the formula would give.
        if (err == 0) {
            accept();
            return {b, grown(b)};
        }
        double factor = 0.0;  // a trial that blew up (err NaN) asks for the smallest step
        if (!std::isnan(err)) {
            factor = 0.9 * b * std::pow(tol / err, err < tol ? 0.25 : 0.2);
            if (!std::isfinite(factor)) {
                accept();
                return {b, grown(b)};
            }
        }
        const double f = factor;
        const auto retry = [&](double s) {
            std::swap(stages[END_POINT], stages[SAVED]);
            saved = true;
            a = b;
            b = s;
        };
        if (a >= b && b > f) {  // the step should shrink
            if (tol > err || (b != a && b == discretization)) {
                accept();
                return {b, b};
            }
            if (f < 1.5 * discretization) {
                if (b == discretization) {
                    accept();
                    return {b, b};
                }
                retry(discretization);
            } else {
                retry(f);
            }
            continue;
        }
        if (b >= a && f > b) {  // the step may grow
            if (tol >= err && 1.1 * b > f) {
                accept();
                return {b, f};
            }
            retry(f);
            continue;
        }
        if (tol > err) {
            accept();
            return {b, f};
        }
        // Back to the previous trial. Before any retry there is no previous trial's slopes to
        // return to: the current trial's end-point slopes serve instead.
        std::swap(rates, stages[saved ? SAVED : END_POINT]);
        secantStep = saved ? a : b;
        // A trial that blew up proposes no step of its own: propose the configured one.
        return {a, f > 0 ? f : discretization};
    }
}

void Integrator::chooseNextStep(ConcreteState& state, std::vector<double>& rates)
{
    std::tie(stepSize, nextStepSize) = chooseStepSize(state, rates, nextStepSize, nextStepSize);
}

void Integrator::redoShorterStep(ConcreteState& state, std::vector<double>& rates, double d)
{
    const double step = secantStep;
    secantStep = 0.0;
    if (!(d > 0 && d < step)) {
        return;
    }
    fehlbergTrial(state, d);
    std::swap(rates, stages[END_POINT]);
}
