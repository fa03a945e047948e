// RandSimulator: randomized exploration, which answers A[] and E<> queries by random walks
// of growing depth that look for a concrete run to the goal (the negated property of A[]).
// Walks start at depth 1 (16 when --rdepth allows it); every eleventh walk doubles the depth,
// up to --rdepth, while no run is kept or the fastest one is wanted. The search ends at the
// first find (with --diagnostic 2 it goes on, a later find replacing the kept run), after
// --rtimeout whole seconds, after maxWalks walks (verdict false), when a walk finds the model
// breaking an invariant, or at a stop. It writes nothing to standard output or error.
//
// Keys beyond the common ones: RANDOPTIONS Options* (the heuristic, the depth and the
// time-out of the walks); LIVENESS bool* (a walk succeeds when the goal held all along);
// OPTIMALITY OptimalityCriterion* (none, the fastest run or the shortest). It follows no strategy and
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
#include "smc/walk_run_controller.h"

#include <cstdint>
#include <memory>

namespace smc {

class RandSimulator : public StatisticalChecker, public pipeline::AbstractTelemetryProvider
{
public:
    // The telemetry id of the walks still allowed.
    static constexpr int32_t WALKS_LEFT = 4;
    static constexpr uint64_t maxWalks = 165000000;
    // The optimality criterion asking for the fastest run.
    static constexpr uint8_t FASTEST = 1;

    uint64_t walks = 0;
    bool hasFilter = false;
    std::shared_ptr<Expression> filter;
    uint8_t optimality = 0;
    bool liveness = false;
    const Options* randomizedOptions = nullptr;
    // Made by the procedure.
    std::unique_ptr<RandomWalker> walker;
    // The depth of the next walk.
    uint32_t depthBound = 0;

    // A new checker in its constructed state; the configuration is ignored.
    static std::unique_ptr<checker::StatisticalEngine> create(pipeline::FilterConfiguration* configuration);

    void setProperty(const char* key, const void* value) override;
    // The search from state: whether a walk reached the goal (or the filter held in state).
    // The kept run goes to the job; a walk that reaches an invalid state hands its run over
    // and rethrows. std::bad_weak_ptr before any walk when no shared pointer owns the system.
    bool put(ConcreteState* state) override;
    // WALKS_LEFT: maxWalks - walks; any other id 0.
    int64_t getTelemetry(int32_t id) override;

protected:
    void readJob(const AbstractJob& given) override;

private:
    // The depth after the budget step of a walk; kept says whether a run is kept.
    uint32_t grownDepth(bool kept) const;
    // One walk recording into trace (may be null): whether it reached the goal; false in
    // ok when the search must stop. A walk that reaches an invalid state hands trace, closed
    // where the walk ended, to the job and rethrows.
    bool walkOnce(WalkRunController& controller, std::unique_ptr<ConcreteTrace>& trace, bool& ok);
};

}  // namespace smc
