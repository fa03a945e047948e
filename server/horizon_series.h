// The back end of "concreteGetHorizon": the values of a concrete state over time while time
// passes up to a horizon, as plot series: one per clock value of the state (the reference
// clock and the global time included), then one per integer, double and meta variable. The
// abscissa is the global time.
//
// Clock curves are simplified as they grow (Trajectory::addPoint: a clock that runs at a
// constant rate is two points); variable curves get a point whenever their value differs.
#pragma once

#include "pipeline/trajectory.h"
#include "server/concrete_simulation.h"
#include "server/plain_series.h"

#include <memory>
#include <vector>

class ConcreteState;
class System;
struct Options;

namespace pipeline {
class StrategyInterface;
}

class HorizonSeries
{
public:
    // Per clock value: the last point offered to its curve.
    std::vector<PendingPoint> lastSamples;
    // Per clock value of the state.
    std::vector<Trajectory> clocks;
    // Per variable of the system's integer, double and meta lists.
    std::vector<Trajectory> integers;
    std::vector<Trajectory> doubles;
    std::vector<Trajectory> metas;
    // The series the command writes, over the curves above: made last, by makeSeries. The
    // points stay where they are when the whole record is moved, not when a curve is added.
    std::vector<plain_series> series;

    // Empty curves shaped for state.
    explicit HorizonSeries(const ConcreteState& state);

    // Appends (global time, value) to the curve of every variable whose last point differs;
    // returns the global time.
    double sampleValues(ConcreteState& state);
    // Offers (global time, value) of every clock value to its curve; points closer than
    // tolerance on the time axis may merge. A value that is infinite or NaN raises
    // CannotEvaluateExpression (Trajectory::addPoint).
    void sampleClocks(ConcreteState& state, double tolerance);
    // One series per curve, in the order above, named for its clock or variable.
    void makeSeries(const System& system);
};

// Lets args.horizon pass from a copy of args.state, in integration steps when its time must be
// integrated (sampling the clocks after each), and returns the curves. std::logic_error
// INVALID_HORIZON for an infinite or NaN horizon, negative_horizon_text for a negative one;
// the refusal of a horizon that would need more than TraceGenerator::MAX_SLICES steps.
HorizonSeries concrete_horizon_series(System& system, const std::shared_ptr<pipeline::StrategyInterface>& strategy,
                                      const Options& options, const horizon_args& args);

extern const char* const negative_horizon_text;
