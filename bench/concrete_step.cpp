// One stochastic step of the trace generator on Fischer's protocol (the automaton of
// fischer_model.h, N = 6, K = 10, built by hand through the model's factories): the race over
// the kept event times, the delay, the edge choice, the receivers and the firing with its
// invalidation of event times. The locations without invariant act at the exponential rate
// 1. Reports steps per second and heap allocations per step (expected 0 once the
// generator's vectors have grown).
#include "allocation_counting.h"

#include "base/options.h"
#include "base/random_generator.h"
#include "concrete/trace_generator.h"
#include "model/basic_expressions.h"
#include "model/clock_expressions.h"
#include "model/concrete_eval_context.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/location.h"
#include "model/process.h"
#include "model/system.h"
#include "model/tests/clock_testing.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using model_testing::term;

// Builds a six-process timed model in memory and times single random steps through it. Fischer
// creates the clocks and the shared id, then addProcess wires four locations and five edges per
// process, with IdIs as the test of id and Update as the edge action. BM_FischerStep puts each
// process in its initial location, steps 1000 times unmeasured, then counts steps, firings and
// allocations in the timed loop. The clock and variable indices are fixed by creation order, so
// the constructor and addProcess must agree on them.
constexpr int N = 6;
constexpr int32_t K = 10;
// Holds because id is the only state variable the constructor makes.
constexpr uint32_t ID_SLOT = 0;

// id == value (value < 0: id == 0).
class IdIs : public TrivialExpression
{
public:
    int32_t value;
    explicit IdIs(int32_t value) : value(value) {}
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(EvaluationContext& context) override { return context.getInt(ID_SLOT) == value ? 1 : 0; }
    std::ostream& print(std::ostream& os) const override { return os << "id == " << value; }
};

// Optionally x := 0, then optionally id := value.
class Update : public TrivialExpression
{
public:
    int32_t clock;  // -1: none
    int32_t id;     // -1: none
    Update(int32_t clock, int32_t id) : clock(clock), id(id) {}
    void accept(ExpressionVisitor&) override {}
    int32_t evaluate(EvaluationContext& context) override
    {
        if (clock >= 0) {
            context.assignValue(static_cast<uint32_t>(clock), 0);
        }
        // 0 is a real value here, the one that frees the lock, so "none" has to be negative.
        if (id >= 0) {
            context.setInt(ID_SLOT, id);
        }
        return 1;
    }
    std::ostream& print(std::ostream& os) const override { return os << "update"; }
};

struct Fischer
{
    std::shared_ptr<System> system = std::make_shared<System>();
    std::vector<std::shared_ptr<Process>> processes;

    Fischer()
    {
        System& s = *system;
        // These two take clock indices 0 and 1, so process i's clock gets index 2 + i, as
        // addProcess assumes.
        s.makeClockVariable("#t(0)", false, false, 0.0);
        s.makeClockVariable("#time", false, false, 0.0);
        for (int i = 0; i < N; ++i) {
            s.makeClockVariable("x" + std::to_string(i + 1), false, false, 0.0);
        }
        // The range covers 0 for a free lock and the pids 1 to N for its last writer.
        s.makeStateVariable("id", 0, N, 0, false);
        s.reserveLocations(4 * N);
        for (int i = 0; i < N; ++i) {
            addProcess(i);
        }
    }

    void addProcess(int i)
    {
        System& s = *system;
        const int32_t pid = i + 1;
        // For example, process 3 has i = 2 and uses clock 4, created as "x3".
        const int32_t x = 2 + i;
        auto process = std::make_shared<Process>("P(" + std::to_string(pid) + ")", "P", 4);
        s.addProcess(process, false);
        processes.push_back(process);
        Location* loc[4];
        const char* names[4] = {"A", "req", "wait", "cs"};
        for (int32_t n = 0; n < 4; ++n) {
            loc[n] = s.compilerLayout().locations.add(process->number, n, names[n], nullptr, false, false, false);
            loc[n]->setInvariant(std::make_shared<Constant>(1), QORL::expression_t());
            loc[n]->setExponentialRate(std::make_shared<DoubleConstant>(1.0), QORL::expression_t());
            process->setLocation(n, loc[n]);
        }
        // Replaces the constant invariant from the loop: req must be left while x <= 10.
        loc[1]->setInvariant(std::make_shared<ClockExpr>(std::vector{term(x, 0, K, false)}), QORL::expression_t());
        process->initialLocation = loc[0];
        // A and wait read the shared id: their event times do not survive its change.
        loc[0]->processLocal = false;
        loc[2]->processLocal = false;

        const auto add = [&](int from, int to, std::shared_ptr<Expression> guard,
                             std::shared_ptr<Expression> clockGuard, std::shared_ptr<Expression> update,
                             bool writesId) {
            auto edge = std::make_shared<Edge>();
            edge->source = loc[from];
            edge->target = loc[to];
            edge->setGuard(std::move(guard), std::move(clockGuard), QORL::expression_t());
            edge->setSync(std::make_shared<Constant>(0), {}, QORL::expression_t());
            edge->setAssign(std::move(update), QORL::expression_t());
            // Must be true exactly for edges whose Update has id >= 0, here req to wait and cs to
            // A.
            edge->nonLocalUpdate = writesId;
            edge->setProcess(process.get());
            process->addOutgoing(from, edge);
        };
        const auto always = [] { return std::make_shared<Constant>(1); };
        add(0, 1, std::make_shared<IdIs>(0), always(), std::make_shared<Update>(x, -1), false);
        add(1, 2, always(), std::make_shared<ClockExpr>(std::vector{term(x, 0, K, false)}),
            std::make_shared<Update>(x, pid), true);
        // The bound 0 - x < -K means x > K, and it must be strict. If a process writes id at time
        // 5, a rival already in req may still write up to time 15, so only after 15 is the value
        // of id settled.
        add(2, 3, std::make_shared<IdIs>(pid), std::make_shared<ClockExpr>(std::vector{term(0, x, -K, true)}),
            std::make_shared<Update>(-1, -1), false);
        add(3, 0, always(), always(), std::make_shared<Update>(-1, 0), true);
        // Excludes the edge to cs, since pid is at least 1. While id holds another process's pid,
        // neither edge out of wait is enabled.
        add(2, 1, std::make_shared<IdIs>(0), always(), std::make_shared<Update>(x, -1), false);
    }
};

void BM_FischerStep(benchmark::State& state)
{
    Fischer model;
    Options options;
    base::RandomGenerator::setSeedCounter(59);
    TraceGenerator generator(*model.system, &options);
    // Kept in a named local so that it lives through all the steps; a discarded result would be
    // destroyed at the end of this statement.
    const base::EngineLife::Run begun = generator.beginRun();
    ConcreteState run(*model.system);
    for (const std::shared_ptr<Process>& process : model.processes) {
        run.setLocation(static_cast<uint32_t>(process->number), process->initialLocation);
    }
    int64_t firings = 0;
    // The delay comes first, so the edge is chosen with the clocks at the time of firing. A
    // delay-only step moves time and fires nothing, so it counts as a step but not as a firing.
    const auto step = [&] {
        const auto [delayOnly, d] = generator.nextEvent(run);
        if (d != 0) {
            generator.delay(run, d);
        }
        if (!delayOnly) {
            Edge* edge = generator.chooseEdge(run);
            const std::vector<Edge*>& edges = generator.matchReceivers(run, edge);
            ConcreteEvalContext ctx(&run);
            generator.fireTransition(run, ctx, edges);
            ++firings;
        }
    };
    for (int i = 0; i < 1000; ++i) {  // grows the generator's vectors
        step();
    }
    const uint64_t before = allocationCount();
    // Drops the firings of the warm-up, which would otherwise inflate firings_per_step.
    firings = 0;
    int64_t steps = 0;
    for (auto _ : state) {
        step();
        ++steps;
    }
    // The right side is evaluated before the left in C++17, so inserting the counter into its map
    // is not counted.
    state.counters["allocs_per_step"] = static_cast<double>(allocationCount() - before) / static_cast<double>(steps);
    state.counters["firings_per_step"] = static_cast<double>(firings) / static_cast<double>(steps);
    state.SetItemsProcessed(steps);
}
BENCHMARK(BM_FischerStep);

}  // namespace
