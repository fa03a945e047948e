// The one way tests and benchmarks reach inside the trace generator: its fields as
// references, to set up a step's starting point (event times, the strategy's move, the
// integration mode) and to see what a step left behind.
#pragma once

#include "concrete/trace_generator.h"

namespace concrete_testing {

struct TraceGeneratorAccess
{
    static auto& system(TraceGenerator& g) { return g.system; }
    static auto& events(TraceGenerator& g) { return g.events; }
    static auto& rates(TraceGenerator& g) { return g.rates; }
    static auto& continuousVariables(TraceGenerator& g) { return g.continuousVariables; }
    static auto& chosenProcess(TraceGenerator& g) { return g.chooser.chosenProcess; }
    static auto& integrator(TraceGenerator& g) { return g.integrator; }
    static auto& stepSize(TraceGenerator& g) { return g.integrator.stepSize; }
    static auto& nextStepSize(TraceGenerator& g) { return g.integrator.nextStepSize; }
    static auto& maxDelay(TraceGenerator& g) { return g.maxDelay; }
    static auto& strategyChosen(TraceGenerator& g) { return g.chooser.strategyChosen; }
    static auto& move(TraceGenerator& g) { return g.move; }
    static auto& hasRates(TraceGenerator& g) { return g.hasRates; }
    static auto& integrating(TraceGenerator& g) { return g.integrating; }
    static auto& candidates(TraceGenerator& g) { return g.chooser.candidates; }
    static auto& locationFacts(TraceGenerator& g) { return g.locationFacts; }
    static auto& edgeFacts(TraceGenerator& g) { return g.edgeFacts; }
    static auto& committedLocations(TraceGenerator& g) { return g.committedLocations; }
    // The race over the first n slots: the earliest time; d and candidates[0, d) its ready slots.
    static double race(TraceGenerator& g, Location* const* locations, size_t n, bool now, size_t& d)
    {
        return g.chooser.race(locations, n, now, d);
    }
};

}  // namespace concrete_testing
