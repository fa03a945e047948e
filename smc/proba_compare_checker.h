// ProbaCompareChecker: the checker of comparisons of two probabilities,
// Pr[b1](p1) >= Pr[b2](p2), from pairs of runs: one run per formula, each under its own bound
// and following its own strategy slot, decided by the two sequential tests of
// comparison_points.h.
//
// It reads nothing from the job when it is handed over: both bounds, the two formulas'
// predicates (the job's compiled expressions 0 and 1, negated for an always-formula) and the
// clocks of clock bounds are read when the procedure starts. Each "verifier:STRATEGY" fills
// the first strategy slot while it is empty (the runs of the first probability follow it),
// then the second.
//
// With --parametric-comp (the default) and two bounds of the same kind (time or steps) and
// value, the comparison is decided at a series of points up to the bound from the same pairs:
// a run counts at point x when its formula's outcome already held there (an
// eventually-formula reached by x, an always-formula not yet broken at x). The runs measure x
// on the first formula's bound clock, or in transitions under step bounds. Once every point
// is decided, one value per point goes into the job's comparison data for the plot: 1 first
// greater, 0 first not greater, 0.5 equal. The verdict is the last point's (equal or first
// greater).
#pragma once

#include "checker/engines.h"
#include "pipeline/filter_configuration.h"
#include "pipeline/strategy_interface.h"
#include "smc/comparison_points.h"
#include "smc/statistical_checker.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace smc {

// The most comparison points a query may ask for through --histogram-bar-width or
// --histogram-bar-count (each pair visits every undecided one).
inline constexpr uint64_t MAX_COMPARISON_POINTS = uint64_t{1} << 20;

class ProbaCompareChecker : public StatisticalChecker
{
public:
    // The strategies of the first and the second probability's runs; null when none.
    std::shared_ptr<pipeline::StrategyInterface> strategies[2];
    // Runs made by the last procedure, two per pair.
    uint64_t runs = 0;
    // The comparison points of the last procedure, in order of their bound value.
    std::vector<ComparisonPoint> points;

    // A new checker in its constructed state; the configuration is ignored.
    static std::unique_ptr<checker::StatisticalEngine> create(pipeline::FilterConfiguration* configuration);

    void setProperty(const char* key, const void* value) override;
    // Samples pairs until every point is decided or stop; the verdict, also into the sink.
    // Before any run: std::logic_error for a negative step bound (the second bound first);
    // RuntimeException for the tests' parameters (ComparisonTests); LogicError for --alpha,
    // --beta or --lower-delta at 0, with which a point could stay undecided for ever, and for
    // a number of points below 1 or above MAX_COMPARISON_POINTS. A run that is interrupted
    // puts false into the sink at once; its pair still counts, and the verdict is false.
    bool put(ConcreteState* state) override;

    // The index of the clock that clock names; global time for null.
    uint32_t clockIndex(const std::shared_ptr<Expression>& clock) const;

protected:
    void readJob(const AbstractJob&) override {}

private:
    // One formula's side of a pair: its predicate, whether it is an always-formula, its
    // strategy and its bound.
    template <typename Bound>
    struct Side;

    // One run's outcome (its formula held within the bound) and where it ended: the value of
    // the clock endClock (the first formula's bound clock), or its transitions under a step
    // bound. Not completed: interrupted, with no outcome.
    struct RunEnd
    {
        bool outcome;
        double end;
        bool completed;
    };

    template <typename Bound1, typename Bound2>
    bool compare(ConcreteState& initial, Bound1 first, Bound2 second, uint32_t endClock);
    template <typename Bound>
    RunEnd runOnce(const ConcreteState& initial, Side<Bound>& side, uint32_t endClock);
    static bool holdsUpTo(bool box, const RunEnd& run, double x);
    // The points and their spacing for bounds of the same kind and value; a single point
    // otherwise.
    std::pair<uint64_t, double> pointsFor(bool sameKind, int32_t bound1, int32_t bound2) const;
    void refuseEndlessOptions() const;
    // The values of the decided points into the job's comparison data.
    void plot(bool stepBounded, double step) const;
    // The verdict into the sink.
    void putVerdict(bool verdict);
};

}  // namespace smc
