// StatisticalChecker: what every statistical checker shares. A checker is a pipeline filter
// from the model's initial concrete state to a boolean verdict: the model checker's runner
// configures it with "verifier:" keys, calls init, puts the initial state once (the whole
// procedure runs inside that put) and reads the verdict from the sink it connected.
//
// The base reads the common keys, dispatches on the job's run bound (time on a clock, or
// steps) to the checker's procedure, a member template instantiated once per kind of bound,
// and gives the procedures their runs: a new generator per procedure, a controller that
// reports progress to the job, the trace selection, the stop request, and the hand-over of
// the trace of a run that reached an invalid state.
//
// Keys (interned, compared by address): SYSTEM System*; SILENT bool*; JOB AbstractJob* (kept
// through the job's own shared reference); EXPRESSION Expression* (kept through its own
// shared reference); STRATEGY StrategyInterface* (a null value is ignored); OPTIONTRACE
// DiagnosticTrace* (none, some: the first accepted run, optimal: the best); FEEDBACK std::string*;
// SMCOPTIONS Options*; STOP any. A checker adds its own keys by overriding setProperty, and
// what it copies from the job by overriding readJob. Every key is also handed to the
// children.
#pragma once

#include "base/options.h"
#include "concrete/concrete_trace.h"
#include "concrete/errors.h"
#include "concrete/trace_generator.h"
#include "model/concrete_state.h"
#include "pipeline/abstract_job.h"
#include "pipeline/compound_filter.h"
#include "pipeline/strategy_interface.h"
#include "smc/bounded_runs.h"
#include "smc/run_bounds.h"
#include "smc/run_controller.h"

#include <cassert>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

class Expression;
class System;

namespace smc {

// Whether a bound of kind `kind` bounds the number of transitions (Pr[#<=n]).
inline bool isStepBound(RunBound kind)
{
    return kind == RunBound::STEPS;
}

// Whether the job's runs are bounded by a number of transitions.
inline bool isStepBounded(const AbstractJob& job)
{
    return isStepBound(job.boundKind);
}

extern const char* const negativeStepBoundText;
// The parameters of a sequential test outside (0, 1): "Invalid theta+delta = %g" (the upper
// one) and "Invalid theta-delta = %g" (the lower one), with the value. Faults of the query and
// its options, so they are raised as query errors.
std::string invalidUpperText(double value);
std::string invalidLowerText(double value);

// "The option --name must be above 0 for this query: with 0 its runs would never end.": why
// options that would keep a procedure from ending are refused before any run.
std::string endlessOptionText(const char* name);

// The clock of a time bound.
class BoundClock
{
public:
    // The clock the query's bound names; null for a bound on global time.
    std::shared_ptr<Expression> clock;
    const System* system = nullptr;

    // The clock's index among a state's clock values: clock evaluated without a state, or
    // the system's global time when there is none.
    uint32_t clockIndex() const;
};

class StatisticalChecker : public pipeline::CompoundFilter<ConcreteState, bool>, public BoundClock
{
public:
    // No progress steps for the job.
    bool silent = true;
    // The runs are bounded by time (false: by steps).
    bool timeBound = true;
    // Set by a stop request or an interrupted run; never cleared.
    bool stop = false;
    int32_t bound = 0;
    std::shared_ptr<AbstractJob> job;
    std::string* feedback = nullptr;
    std::shared_ptr<pipeline::StrategyInterface> strategy;
    // The predicate that ends a run (its meaning is the checker's).
    std::shared_ptr<Expression> stopExpression;
    RunTrace traceMode = RunTrace::NONE;
    const Options* options = nullptr;
    // Made anew by each procedure.
    std::unique_ptr<TraceGenerator> generator;

    StatisticalChecker() = default;
    StatisticalChecker(const StatisticalChecker&) = delete;
    StatisticalChecker& operator=(const StatisticalChecker&) = delete;
    ~StatisticalChecker() override;

    // Zeroes the system's location and edge statistics, then forwards.
    void init() override;
    void setProperty(const char* key, const void* value) override;

protected:
    // What the checker copies from the job when it is handed over: by default the run bound
    // (its value, whether it bounds time, and the clock a bound names).
    virtual void readJob(const AbstractJob& given);

    // procedure(TimeBound) or procedure(StepBound) by the job's bound: its verdict.
    // std::logic_error negativeStepBoundText for a negative step bound, before any run.
    template <typename Procedure>
    bool underBound(Procedure&& procedure)
    {
        if (timeBound) {
            return procedure(TimeBound{clockIndex(), bound});
        }
        if (bound < 0) {
            throw std::logic_error(negativeStepBoundText);
        }
        return procedure(StepBound{static_cast<uint64_t>(bound)});
    }

    // A new generator on the system and the options, following the strategy; the previous
    // one is deleted.
    TraceGenerator& newGenerator();
    // The controller reports each step to the job unless the checker is silent.
    void observe(RunController& controller) const;
    // A run decided without a step (its goal holds at the start) counts as one progress
    // step: a query made of such runs reports and can be interrupted.
    void stepWithoutRun() const;
    // Memory that ran out during the runs ends the procedure as an interrupt between runs
    // does: the runs already made are its answer, and the job counts as interrupted.
    void ranOutOfMemory();

    // One run from initial under controller, recorded when selector wants it. Answers the
    // recorded trace (null when none) and sets completed: false when the run was
    // interrupted, which also sets stop. A run that reaches an invalid state hands its trace
    // (or none), closed at the state it failed in, to the job and rethrows.
    template <typename Controller>
    std::unique_ptr<ConcreteTrace> sample(const ConcreteState& initial, Controller& controller,
                                          const TraceSelector& selector, bool& completed)
    {
        // The procedure made its generator; no run still records into a trace of its own.
        assert(generator != nullptr && controller.recorder == nullptr);
        std::unique_ptr<ConcreteTrace> trace;
        if (selector.wantsTrace()) {
            trace = std::make_unique<ConcreteTrace>(initial);
            controller.recorder = trace.get();
        }
        try {
            completed = smc::simulate(*generator, initial, controller);
        } catch (const InvalidStateReachedError&) {
            controller.recorder = nullptr;
            // The run ends where it could not go on, so that its last delay shows too.
            if (trace != nullptr) {
                trace->recordEnd(*generator->latestRunState());
            }
            handOver(toTracePtr(std::move(trace)));
            throw;
        }
        controller.recorder = nullptr;
        if (!completed) {
            stop = true;
        }
        return trace;
    }

    // The clock by which the best run is chosen: the bound's clock under a time bound,
    // none under a step bound (fewer steps win).
    std::optional<uint32_t> selectionClock() const;

    // The end of a procedure: the kept run to the job, the verdict to the output.
    bool deliver(bool verdict, TraceSelector& selector);
    // Gives the job trace and deletes the one it held.
    void handOver(ConcreteTracePtr trace);
};

}  // namespace smc
