// ProbaChecker: the checker of probability queries, Pr[bound](<> f) and Pr[bound]([] f), with
// a probability bound theta (a sequential test of Pr >= theta) or without one (an estimate).
//
// A run's outcome is whether it reached the goal within the bound (for an always-formula,
// whose goal is the negation of f, whether it did not). The test is Wald's sequential
// probability ratio test between theta + upperDelta and theta - lowerDelta, deciding at error
// rates alpha and beta; the query's run count plays no part in it. The estimate is the
// Clopper-Pearson interval of the outcomes at confidence 1 - alpha: it ends when the interval
// lies within epsilon of the estimate on both sides (the verdict is then true and the end
// times or step counts of the runs that reached the goal fill the job's histogram), or after
// the query's run count. Options that would let either never end are refused before any run.
//
// With --probability-log the outcomes also go to that file, one character per run, and to
// standard error when the query ends ("Simulations log: [...]").
//
// Keys beyond the common ones: PROBABILITY_BOUND double* (theta; estimate when it is 0 or
// less). From the job: whether the formula is an always-formula (its goal is then the
// negation of f). SMCOPTIONS also sets expectedRuns, the run count the Chernoff bound
// suggests (telemetry only: it neither bounds nor stops the runs).
#pragma once

#include "checker/engines.h"
#include "modeldoc/position.h"
#include "pipeline/filter_configuration.h"
#include "pipeline/telemetry.h"
#include "smc/statistical_checker.h"

#include <cstdint>
#include <memory>
#include <string>

namespace smc {

class ProbaChecker : public StatisticalChecker, public pipeline::AbstractTelemetryProvider
{
public:
    // The telemetry id of the runs still expected.
    static constexpr int32_t EXPECTED_RUNS_LEFT = 3;

    // An always-formula: PT_PROBA_GE_BOX or PT_PROBA_ESTIMATE_BOX.
    bool box = false;
    // No probability bound: the probability is estimated.
    bool estimate = true;
    double theta = 0.5;
    // Where theta stands in the query text; unknown when the job's query holds no bound.
    QORL::position_t thetaPlace;
    uint64_t runs = 0;
    uint64_t accepted = 0;
    uint64_t expectedRuns = 0;
    uint64_t durationCount = 0;

    // A new checker in its constructed state; the configuration is ignored.
    static std::unique_ptr<checker::StatisticalEngine> create(pipeline::FilterConfiguration* configuration);

    void setProperty(const char* key, const void* value) override;
    // The test or the estimate from state; the verdict. Into the job: runs made and accepted,
    // the interval, the histogram and the kept run; the feedback "(accepted/runs runs) ".
    // For theta +- delta outside (0, 1) a fault of the query placed at theta (CompileError;
    // QueryError when theta has no place), LogicError for an option that would not let the
    // runs end, std::logic_error for a negative step bound: before any run.
    bool put(ConcreteState* state) override;
    // EXPECTED_RUNS_LEFT: expectedRuns - runs; any other id 0.
    int64_t getTelemetry(int32_t id) override;

protected:
    void readJob(const AbstractJob& given) override;

private:
    template <typename Bound>
    bool check(ConcreteState& initial, Bound runBound);
    // Refuses, before any run, the options with which the procedure would not end.
    void refuseEndlessOptions() const;
    // Throws the fault of a theta that with its deltas leaves (0, 1), placed at theta.
    [[noreturn]] void refuseTheta(const std::string& text) const;
    // What the histogram's values are: the bound's clock, time or steps.
    std::string durationLabel() const;
};

}  // namespace smc
