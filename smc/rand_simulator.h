// RandSimulator: randomized exploration, which answers A[] and E<> queries by random walks
// of growing depth that look for a concrete run to the goal (the negated property of A[]).
//
// Keys beyond the common ones: RANDOPTIONS Options* (the heuristic, the depth and the
// time-out of the walks); LIVENESS bool* (a walk succeeds when the goal held all along);
// OPTIMALITY int8_t* (0 none, 1 the fastest run, 3 the shortest). It follows no strategy and
// takes no statistical options: STRATEGY and SMCOPTIONS are only handed to the children. STOP
// also stops the walker. From the job: the bound's value and the filter predicate of its
// SimulationJob.
#pragma once

#include "base/options.h"
#include "checker/engines.h"
#include "pipeline/filter_configuration.h"
#include "pipeline/telemetry.h"
#include "smc/random_walker.h"
#include "smc/statistical_checker.h"

#include <cstdint>
#include <memory>

namespace smc {

class RandSimulator : public StatisticalChecker, public pipeline::AbstractTelemetryProvider
{
public:
    // The telemetry id of the walks still allowed.
    static constexpr int32_t WALKS_LEFT = 4;
    static constexpr uint64_t maxWalks = 165000000;

    uint64_t walks = 0;
    bool hasFilter = false;
    std::shared_ptr<Expression> filter;
    uint8_t optimality = 0;
    bool liveness = false;
    const Options* randomizedOptions = nullptr;
    // Made by the procedure.
    std::unique_ptr<RandomWalker> walker;

    // A new checker in its constructed state; the configuration is ignored.
    static std::unique_ptr<checker::StatisticalEngine> create(pipeline::FilterConfiguration* configuration);

    void setProperty(const char* key, const void* value) override;
    // The procedure is not built yet: refuses the query by the engine's name.
    bool put(ConcreteState* state) override;
    // WALKS_LEFT: maxWalks - walks; any other id 0.
    int64_t getTelemetry(int32_t id) override;

protected:
    void readJob(const AbstractJob& given) override;
};

}  // namespace smc
