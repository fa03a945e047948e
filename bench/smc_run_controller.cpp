// The run controller's hooks for one step of a time-bounded run with a goal over clocks:
// beforeDelay (the bound's cut and the search for the goal inside the delay), afterDelay
// (the goal tested on the clocks) and onTransition (the goal tested on the new state), with
// a job counting progress. The clocks are put back to 0 after each step, as a reset would.
// Two goals: x >= 1000, found beyond every delay, and x >= 4 && v == 1 with v = 0, whose
// clock part holds inside each delay, so that every step also confirms the goal on moved
// clock values (and refutes it). Reports heap allocations per step (expected 0).
#include "allocation_counting.h"

#include "model/clock_expressions.h"
#include "model/tests/system_fixture.h"
#include "pipeline/abstract_job.h"
#include "smc/bounded_run_controller.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr uint32_t X = 2;
constexpr int64_t STEPS = 1000000;

class CountingJob : public AbstractJob
{
public:
    int64_t steps = 0;

    CountingJob() : AbstractJob(Query{}) {}
    void resetLoadProbe() override {}
    void progress() override { ++steps; }
    void fail(const std::string&) override {}
};

// x >= c, reading clock x.
std::shared_ptr<ClockExpr> xAtLeast(const model_testing::HandBuiltSystem& h, int32_t c)
{
    const int32_t x = static_cast<int32_t>(X);
    return std::make_shared<ClockExpr>(std::vector<ClockConstraint>{ClockConstraint(
        std::make_shared<Constant>(0), std::make_shared<Constant>(x), std::make_shared<Constant>(-c), false, {{0, 0}},
        {{x, x}}, ClockConstraint::BoundRange{-c, -c}, {{h.x->index, h.x->index}})});
}

// v != 0: with v = 0 it never holds.
class VariableSet : public TrivialExpression
{
public:
    std::shared_ptr<Expression> v;

    explicit VariableSet(std::shared_ptr<Expression> v) : v(std::move(v)) {}
    void accept(ExpressionVisitor& visitor) override { v->accept(visitor); }
    int32_t evaluate(EvaluationContext& context) override { return v->evaluate(context) != 0 ? 1 : 0; }
    std::ostream& print(std::ostream& os) const override { return v->print(os); }
};

void runSteps(benchmark::State& state, bool confirmed)
{
    const model_testing::HandBuiltSystem h = model_testing::buildHandBuiltSystem();
    std::shared_ptr<Expression> goal = xAtLeast(h, 1000);
    if (confirmed) {
        goal = std::make_shared<AndExpr>(
            xAtLeast(h, 4), std::make_shared<VariableSet>(h.system->variables[static_cast<size_t>(h.v->index)]));
    }
    BoundedRunController<TimeBound> controller(*h.system, goal, TimeBound{1, 100});
    controller.observer = std::make_shared<CountingJob>();
    ConcreteState concrete(*h.system);
    const std::vector<double> rates{0, 1, 1};
    Edge* const noEdges[1] = {nullptr};
    const Transition transition(noEdges);
    auto [values, count] = concrete.getClockValues();

    const uint64_t before = allocationCount();
    int64_t steps = 0;
    for (auto _ : state) {
        const DelayDecision decision = controller.beforeDelay(concrete, &rates, 10.0);
        for (size_t k = 0; k < count; ++k) {
            values[k] += rates[k] * decision.delay;
        }
        benchmark::DoNotOptimize(controller.afterDelay(concrete, 0, decision.delay));
        controller.recordTransition(concrete, transition);
        benchmark::DoNotOptimize(controller.onTransition(concrete, transition));
        std::fill_n(values, count, 0.0);
        ++steps;
    }
    state.counters["allocs_per_step"] =
        static_cast<double>(allocationCount() - before) / static_cast<double>(steps);
    state.counters["satisfied"] = controller.satisfied ? 1 : 0;
    state.SetItemsProcessed(steps);
}

void BM_BoundedRunStepClockGoal(benchmark::State& state)
{
    runSteps(state, false);
}
BENCHMARK(BM_BoundedRunStepClockGoal)->Iterations(STEPS);

void BM_BoundedRunStepConfirmedClockGoal(benchmark::State& state)
{
    runSteps(state, true);
}
BENCHMARK(BM_BoundedRunStepConfirmedClockGoal)->Iterations(STEPS);

}  // namespace
