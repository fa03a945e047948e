// ZarnSMC: the driver of strategy-learning queries (minE, maxE, minPr, maxPr and bounded
// control). The game checker makes one per query with create, hands it the query through
// "verifier:" keys (SYSTEM before JOB), calls init, puts the initial concrete state, reads
// the verdict from the sink it connected and finds the learned strategy in its slot.
//
// One put does the whole learning (learn, zarn_smc.cpp): batches of training runs steered by
// the trainer's strategy (or, in the first iterations, half of them by a strategy to
// imitate), each batch with an accepted run followed by deterministic evaluation runs; the
// best evaluated strategy is copied aside, the learner starts over when it stops improving,
// and the learning report replaces the checker's result message. Evaluations are ranked by
// their goal-reaching runs first, in the query's direction (more of them, fewer for minPr),
// then by the mean run value.
//
// A run (simulateRun, learning_runs.cpp) leaves its results in the controller (`satisfied`:
// the goal was reached; `value`: the objective where the run stopped) and in the generator
// (runState: the final state). Nothing here catches: errors of the model, the generator, the
// trainer and the strategies pass through.
#pragma once

#include "base/engine_life.h"
#include "concrete/trace_generator.h"
#include "learning/abstract_learning_strategy.h"
#include "learning/learning_run_controller.h"
#include "learning/trainer.h"
#include "pipeline/abstract_job.h"
#include "pipeline/compound_filter.h"
#include "pipeline/strategy_interface.h"
#include "pipeline/telemetry.h"
#include "query/property_type.h"
#include "smc/statistical_checker.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ConcreteState;
class Expression;
class System;
struct Options;

namespace learning {

// The slot that receives the learned strategy: the caller's, not owned.
using StrategySlot = std::shared_ptr<pipeline::StrategyInterface>;

struct ZarnSMCAccess;

class ZarnSMC : public pipeline::CompoundFilter<ConcreteState, bool>,
                public pipeline::AbstractTelemetryProvider,
                public smc::BoundClock
{
public:
    // The resets, the iteration and the iterations in its reset at which the best strategy
    // was found: what the learning report tells.
    struct Snapshot
    {
        uint64_t resets = 0;
        uint64_t iteration = 0;
        uint64_t iterationsInReset = 0;
    };

    ZarnSMC() = default;
    ZarnSMC(const ZarnSMC&) = delete;
    ZarnSMC& operator=(const ZarnSMC&) = delete;
    ~ZarnSMC() override;

    // A driver reading the learning options and the run parameters (both usually the one
    // Options record, which must outlive it), leaving the learned strategy in slot.
    static std::unique_ptr<ZarnSMC> create(const Options* learningOptions, const Options* runParameters,
                                           StrategySlot* slot, std::shared_ptr<pipeline::StrategyInterface> under);

    // Keys by address: SYSTEM System*, SILENT bool*, JOB AbstractJob* (read at once, kept
    // through its own shared reference), FEEDBACK std::string*, STRATEGY the
    // StrategyInterface* to imitate (null: none; Bug when it is no learned strategy), STOP
    // any; TELEMETRY and SMCOPTIONS change nothing. Every key that does not throw is then
    // forwarded to the elements (there are none). Only STOP may come while a run is going on.
    void setProperty(const char* key, const void* value) override;
    // Makes the trainer and the empty strategy of the learning method. Not while running.
    void init() override;
    // Learns from start in a run of its own; the verdict (a best strategy was found) is also
    // put into the connected sink. std::logic_error for a negative step bound.
    bool put(ConcreteState* start) override;

    // Starts a learning run on the configured driver (the system and the run parameters
    // given): the trace generator is made anew. The driver must be idle; the run lasts as
    // long as the returned handle. learn, runBatch and simulateRun belong to a run.
    [[nodiscard]] base::EngineLife::Run beginRun();
    bool running() const { return life.running(); }

    // The statistics getStatistic answers, cut to 32 bits; any other id gives 0.
    static constexpr int32_t ITERATIONS_LEFT = 4;
    static constexpr int32_t RESETS_LEFT = 5;
    static constexpr int32_t ITERATIONS_IN_RESET = 6;  // iterations in the current reset
    static constexpr int32_t RUNS_IN_BATCH = 7;        // runs done in the current batch
    int32_t getStatistic(int32_t id) const;
    int64_t getTelemetry(int32_t id) override { return getStatistic(id); }

    // The whole learning under bound (a TimeBound or a StepBound) from starts (not empty):
    // whether a best strategy was found.
    template <typename Bound>
    bool learn(const std::vector<ConcreteState>& starts, Bound bound);
    // One batch of training runs: the runs accepted.
    template <typename Bound>
    uint64_t runBatch(const std::vector<ConcreteState>& starts, LearningRunController<Bound>& controller);
    // One run on generator from a copy of start.
    template <typename Bound>
    void simulateRun(const ConcreteState& start, LearningRunController<Bound>& controller);

    // The learning report of the best strategy's snapshot after totalRuns runs.
    static std::string report(uint64_t totalRuns, const Snapshot& best);

    // More event steps than this in a row, with no more than the discretization step of
    // time passing in all of them, is taken for Zeno behaviour.
    static constexpr uint64_t MAX_ZENO_STEPS = 99999;

private:
    // Tests reach the fields through this one accessor (learning/tests/zarn_smc_access.h).
    friend struct ZarnSMCAccess;

    // Reads the goal, the bound, the objective and the features of the job's query.
    void readJob(AbstractJob& given);
    // The features of a query that names none: locations, state variables, clocks, doubles.
    void addDefaultFeatures();
    const ConcreteState& drawStart(const std::vector<ConcreteState>& starts);

    // Made by init.
    std::shared_ptr<Trainer> trainer;
    // Ends a run successfully.
    std::shared_ptr<Expression> goal;
    // Not owned.
    System* system = nullptr;
    bool silent = true;
    // The bound counts time (false: transitions).
    bool timeBounded = true;
    // Learning was asked to stop.
    bool stopped = false;
    // Time units or transitions.
    int32_t bound = 0;
    std::shared_ptr<AbstractJob> job;
    // Receives the learning report; null when none was asked for.
    std::string* feedback = nullptr;
    // Runs left in the current batch.
    int64_t runsLeft = 0;
    // The learning options group; not owned.
    const Options* options = nullptr;
    // The statistical run parameters (the discretization step and the rest); not owned.
    const Options* runParameters = nullptr;
    uint64_t iteration = 0;
    uint64_t resets = 0;
    uint64_t iterationsInReset = 0;
    // Training and evaluation runs so far.
    uint64_t totalRuns = 0;
    uint64_t acceptedSinceReset = 0;
    // Its value where a run ends is the run's value.
    std::shared_ptr<Expression> objective;
    // A minPr or maxPr query: the objective is the goal itself. Every run that ends then
    // teaches, valued 1 when it reached the goal and 0 otherwise (a learner shown only the
    // runs that reach the goal could never learn to avoid it).
    bool probability = false;
    // Steps every run; its stop flag ends the run in progress. Made anew by every beginRun.
    std::unique_ptr<TraceGenerator> generator;
    // Draws the start state of every run.
    base::RandomGenerator random;
    // Goal-reaching evaluation runs of the best strategy, and its mean run value (negated
    // when the query maximises).
    uint64_t bestAccepted = 0;
    double bestValue = 0.0;
    PropertyType propertyType = PT_AG;
    ExpressionList stateVariables;
    ExpressionList pointVariables;
    NameList stateNames;
    NameList pointNames;
    // The strategy to imitate first; may be empty.
    std::shared_ptr<AbstractLearningStrategy> imitation;
    // Where resets restart from once the imitation phase is over; may be empty.
    std::shared_ptr<AbstractLearningStrategy> restartPoint;
    // The strategy the runs are subjected to; may be empty.
    std::shared_ptr<pipeline::StrategyInterface> under;
    // Receives the best strategy; may be null (nothing is handed out then).
    StrategySlot* strategySlot = nullptr;
    // Idle, or running from beginRun until its handle goes.
    base::EngineLife life;
};

}  // namespace learning
