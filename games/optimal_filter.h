// ZarnOptimalFilter: the solver of time-optimal reachability (control_t* queries). The time
// clock is freed in the initial state, so it measures how much of the time bound is used up
// already; the upper-bound stage cuts every successor to the bound. Each time the initial
// node wins, the largest time-clock value with which it still wins at the origin is time the
// controller does not need: the bound drops by it, the graph is cut to the new bound and the
// solve goes on. The last bound is the least time in which the controller forces the goal.
//
// Telemetry: statistic 1 ("ZarnOptimalFilter", "Known best", "time units") is the bound.
#pragma once

#include <cstdint>
#include <memory>

#include "games/solver_filter.h"
#include "pipeline/telemetry.h"

namespace zarn {

class ZarnUpperBoundFilter;

class ZarnOptimalFilter : public ZarnFilter, public pipeline::AbstractTelemetryProvider
{
public:
    ZarnOptimalFilter(pipeline::FilterConfiguration& configuration, ZarnStateSet* graph);

    static std::unique_ptr<ZarnOptimalFilter> create(pipeline::FilterConfiguration& configuration, ZarnStateSet* graph);

    // ZarnFilter's wiring with the upper-bound stage between the successor chain and the
    // serializer.
    void init() override;
    // ZarnFilter's keys; then the explore-all flag, the bound and cost expressions of the job
    // (compiled expressions 2 and 3), and the telemetry collector.
    void setProperty(const char* key, const void* value) override;
    // True when the controller can force the goal within the bound; the sink receives the
    // least such time, or the last bound tried when a tightening lost the game.
    bool put(SymbolicState* initial) override;
    // 1: the current bound; Bug "Unknown statistics ID" for any other id.
    int64_t getTelemetry(int32_t id) override;

    // Lowers the bound by the time the initial node's winning valuations leave spare and
    // rebuilds the graph for it; nothing when that is no improvement.
    void tightenBound();
    // tightenBound; then -1 when the node still wins at the origin, else the new bound.
    int32_t tightenAndCheck(GameNode* node);

protected:
    bool winsAtOrigin(GameNode* node);

    bool exploreAll = false;
    ZarnUpperBoundFilter* upperBound;
    std::shared_ptr<Expression> boundExpression;
};

}  // namespace zarn
