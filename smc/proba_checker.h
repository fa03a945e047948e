// ProbaChecker: the checker of probability queries, Pr[bound](<> f) and Pr[bound]([] f), with
// a probability bound theta (a sequential test of Pr >= theta) or without one (an estimate).
//
// Keys beyond the common ones: PROBABILITY_BOUND double* (theta; estimate when it is 0 or
// less). From the job: whether the formula is an always-formula (its goal is then the
// negation of f). SMCOPTIONS also sets expectedRuns, the run count the Chernoff bound
// suggests (telemetry only: it neither bounds nor stops the runs).
#pragma once

#include "checker/engines.h"
#include "pipeline/filter_configuration.h"
#include "pipeline/telemetry.h"
#include "smc/statistical_checker.h"

#include <cstdint>
#include <memory>

namespace smc {

class ProbaChecker : public StatisticalChecker, public pipeline::AbstractTelemetryProvider
{
public:
    // The telemetry id of the runs still expected.
    static constexpr int32_t EXPECTED_RUNS_LEFT = 3;

    // An always-formula: property types 5 and 7.
    bool box = false;
    // No probability bound: the probability is estimated.
    bool estimate = true;
    double theta = 0.5;
    uint64_t runs = 0;
    uint64_t accepted = 0;
    uint64_t expectedRuns = 0;
    uint64_t durationCount = 0;

    // A new checker in its constructed state; the configuration is ignored.
    static std::unique_ptr<checker::StatisticalEngine> create(pipeline::FilterConfiguration* configuration);

    void setProperty(const char* key, const void* value) override;
    bool put(ConcreteState* state) override;
    // EXPECTED_RUNS_LEFT: expectedRuns - runs; any other id 0.
    int64_t getTelemetry(int32_t id) override;

protected:
    void readJob(const AbstractJob& given) override;
};

}  // namespace smc
