// ProbaMitl: the checker of MITL queries, Pr(φ): the probability that a run satisfies the
// path formula φ. Each run lasts until a monitor (MitlRunController), rewriting φ over every
// delay and transition, finds it trivially true or false, or until the model can do nothing
// more (undecided counts as false). Runs go on until the Clopper-Pearson interval of the
// satisfying runs at confidence 1 - alpha lies within epsilon of the estimate on both sides;
// the test comes before each run, so an interval narrow enough at 0 runs makes none.
//
// Unlike the other checkers it has no run bound and no bound clock, keeps the system's
// location and edge statistics at init, and its witness runs hold the initial state only
// (the monitor records nothing). Keys (compared by address): SYSTEM System*; SILENT bool*;
// JOB AbstractJob* (kept through its own shared reference); EXPRESSION Expression*, kept as
// an MitlExpr through its own shared reference (another expression leaves no formula);
// STRATEGY StrategyInterface* (null ignored); OPTIONTRACE DiagnosticTrace*; FEEDBACK std::string*;
// SMCOPTIONS Options* (also sets requiredRuns, telemetry only); STOP any. Every key is then
// handed to the children.
#pragma once

#include "base/options.h"
#include "checker/engines.h"
#include "concrete/concrete_trace.h"
#include "concrete/trace_generator.h"
#include "model/concrete_state.h"
#include "model/mitl_expressions.h"
#include "pipeline/abstract_job.h"
#include "pipeline/compound_filter.h"
#include "pipeline/filter_configuration.h"
#include "pipeline/strategy_interface.h"
#include "pipeline/telemetry.h"

#include <cstdint>
#include <memory>
#include <string>

class System;

namespace smc {

class ProbaMitl : public pipeline::CompoundFilter<ConcreteState, bool>, public pipeline::AbstractTelemetryProvider
{
public:
    // The telemetry id of the runs the Chernoff bound still suggests.
    static constexpr int32_t REQUIRED_RUNS_LEFT = 3;

    System* system = nullptr;
    // No progress steps for the job.
    bool silent = true;
    // Set by a stop request or an interrupted run; never cleared.
    bool stop = false;
    std::shared_ptr<AbstractJob> job;
    std::string* feedback = nullptr;
    RunTrace traceMode = RunTrace::NONE;
    uint64_t runs = 0;
    uint64_t accepted = 0;
    uint64_t requiredRuns = 0;
    // Null when the EXPRESSION given is not an MITL formula.
    std::shared_ptr<MitlExpr> formula;
    std::shared_ptr<pipeline::StrategyInterface> strategy;
    // Made anew by each put.
    std::unique_ptr<TraceGenerator> generator;
    const Options* options = nullptr;

    ProbaMitl() = default;
    ProbaMitl(const ProbaMitl&) = delete;
    ProbaMitl& operator=(const ProbaMitl&) = delete;
    ~ProbaMitl() override;

    // A new checker in its constructed state; the configuration is ignored.
    static std::unique_ptr<checker::StatisticalEngine> create(pipeline::FilterConfiguration* configuration);

    void setProperty(const char* key, const void* value) override;
    // Runs until the interval is narrow enough or a stop; always true (the answer is in the
    // job). Into the job: runs made and satisfying, the interval, the histogram of the
    // satisfying runs' durations ("run duration in time") and the kept run; the feedback
    // "(accepted/runs runs) ". A run stopped after a transition leaves the job's figures as
    // they were. QueryError without a formula and LogicError for --alpha 0 or --epsilon 0,
    // before any run; run errors pass unchanged, with no run handed to the job.
    bool put(ConcreteState* state) override;
    // REQUIRED_RUNS_LEFT: requiredRuns - runs within 32 bits; any other id 0.
    int64_t getTelemetry(int32_t id) override;
};

}  // namespace smc
