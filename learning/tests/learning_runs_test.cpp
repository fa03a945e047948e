// Single learning runs on compiled models: the goal, the bound and the stop end a run; the run
// value is the objective where it stopped; the recorder sees the transitions before they fire
// and the run's end; the strategy is asked again when a delay brought its move due; Zeno
// behaviour and time locks are errors.
#include "learning/tests/zarn_smc_access.h"
#include "learning/trainer.h"
#include "learning/zarn_smc.h"

#include "base/options.h"
#include "checker/tests/compiled_model.h"
#include "concrete/errors.h"
#include "learning/tests/choice_model.h"
#include "learning/variable_value.h"
#include "model/concrete_state.h"
#include "model/location.h"
#include "model/system.h"
#include "model/variable.h"
#include "pipeline/abstract_job.h"
#include "pipeline/keys.h"
#include "smc/run_bounds.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace learning_runs_test {
namespace {

using learning::LearningRunController;
using learning::ZarnSMC;
using learning_test::CHOICE_MODEL_FILE;
using learning_test::EdgeStrategy;

constexpr double infinity = std::numeric_limits<double>::infinity();

// P's location in a state.
std::string where(const ConcreteState& state)
{
    return state.getLocation(0)->name;
}

// A trainer that logs what runs report to it: the kind of call and P's location then.
class RecordingTrainer : public learning::Trainer
{
public:
    std::vector<std::string> calls;
    std::vector<const Edge*> firstEdges;

    void recordState(const ConcreteState& state, const std::vector<double>*, double) override
    {
        calls.push_back("state in " + where(state));
    }
    void recordDelay(const ConcreteState& state, uint64_t, double) override
    {
        calls.push_back("delay in " + where(state));
    }
    void recordTransition(const Edge* const* edges, const ConcreteState& state) override
    {
        firstEdges.push_back(edges[0]);
        calls.push_back("transition in " + where(state));
    }
    void recordDecision(const ConcreteState& state) override { calls.push_back("decision in " + where(state)); }
    void recordEnd(const ConcreteState& state) override { calls.push_back("end in " + where(state)); }
    void flush() override {}
    void beginRun(const ConcreteState&, uint64_t, uint64_t) override {}
    void acceptRun(const ConcreteState&, uint64_t, uint64_t, double) override {}
    void rejectRun() override {}
};

// A driver over a compiled model, its initial state as every run's start.
struct Runs
{
    checker_testing::CompiledModel model;
    Options options;
    learning::RunningDriver running;
    ZarnSMC& driver;
    std::unique_ptr<ConcreteState> start;

    // From a model text, or from a model file when fromFile is set.
    explicit Runs(const std::string& text, bool fromFile = false)
        : model(text, fromFile),
          running(*model.system, options),
          driver(*running.driver),
          start(ConcreteState::createInitial(*model.system))
    {
    }

    template <typename S, typename... Args>
    std::shared_ptr<S> follow(Args&&... args)
    {
        auto strategy = std::make_shared<S>(std::forward<Args>(args)...);
        running.generator().attachStrategy(strategy);
        return strategy;
    }

    // An objective as a learning query has it: a clock by its variable, any other expression
    // as byte code leaving an integer, or a double when it is not integral.
    std::shared_ptr<Expression> objective(const std::string& text)
    {
        for (ClockVariable* clock : model.system->layout().clocks) {
            if (clock->getName() == text) {
                return model.system->sharedVariableAt(clock->index);
            }
        }
        const QORL::expression_t e = QORL::loadExpressionText(text.c_str(), model.doc, true);
        if (!model.doc.errors.empty()) {
            throw std::runtime_error("objective does not check: " + text);
        }
        return model.compiler->compileStateExpression(e, !e.getType().isIntegral());
    }

    LearningRunController<TimeBound> timeBounded(const std::string& goal, int32_t limit, const std::string& objective)
    {
        return {*model.system, model.formula(goal), TimeBound{timeClock(), limit}, this->objective(objective)};
    }
    LearningRunController<StepBound> stepBounded(const std::string& goal, uint64_t steps, const std::string& objective)
    {
        return {*model.system, model.formula(goal), StepBound{steps}, this->objective(objective)};
    }

    template <typename Bound>
    void run(LearningRunController<Bound>& controller)
    {
        driver.simulateRun(*start, controller);
    }

    // The global time, the clock of time bounds without a clock of their own.
    uint32_t timeClock() const { return static_cast<uint32_t>(model.system->layout().timeClock); }
    const ConcreteState& last() { return *running.generator().latestRunState(); }
    double time() { return last().getClockValuesConst().first[timeClock()]; }
    // An expression's value in the last run's final state.
    double valueOf(const std::string& text) { return learning::concreteValue(*objective(text), last()); }
};

TEST(LearningRuns, TheStrategysEdgeEndsTheRunAtTheGoalWithItsCost)
{
    struct Case
    {
        size_t edge;  // out of range: the strategy never moves
        bool reached;
        double value;
        std::vector<std::string> calls;
        double endTime;
    };
    const std::vector<Case> cases = {
        {0, true, 1, {"decision in S", "state in S", "delay in S", "transition in S", "end in G"}, 0},
        {1, true, 10, {"decision in S", "state in S", "delay in S", "transition in S", "end in G"}, 0},
        // Nothing can happen: time passes to the bound.
        {2, false, 0, {"decision in S", "state in S", "delay in S", "end in S"}, 10},
    };
    Runs r(tolmar_test::sourcePath(CHOICE_MODEL_FILE), true);
    LearningRunController<TimeBound> controller = r.timeBounded("P.G", 10, "cost");
    const std::shared_ptr<EdgeStrategy> strategy = r.follow<EdgeStrategy>(*r.model.system, 0);
    // One controller for every run, as the learning loop keeps it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge);
        strategy->k = c.edge;
        RecordingTrainer trainer;
        controller.recorder = &trainer;
        const int resets = strategy->resets;
        r.run(controller);
        EXPECT_EQ(controller.satisfied, c.reached);
        EXPECT_EQ(controller.value, c.value);
        EXPECT_EQ(trainer.calls, c.calls);
        EXPECT_EQ(controller.recorder, nullptr);
        EXPECT_EQ(strategy->resets, resets + 1);
        EXPECT_EQ(r.time(), c.endTime);
        EXPECT_EQ(r.valueOf("cost"), c.value);
        if (c.reached) {
            ASSERT_EQ(trainer.firstEdges.size(), 1u);
            EXPECT_EQ(trainer.firstEdges[0], r.model.system->layout().processes[0]->outgoing[0][c.edge].get());
        }
    }
    // Every run starts from a copy: the start state is untouched.
    EXPECT_EQ(learning::concreteValue(*r.objective("cost"), *r.start), 0);
}

TEST(LearningRuns, AStepBoundOfZeroEndsTheRunAtOnceYetRunsTheHooks)
{
    Runs r("<nta><declaration>int cost; int begins; int ends;"
           "void __ON_BEGIN__() { begins++; } void __ON_END__() { ends++; }</declaration>"
           "<template><name>P</name><location id=\"s\"><name>S</name></location>"
           "<location id=\"g\"><name>G</name></location><init ref=\"s\"/>"
           "<transition><source ref=\"s\"/><target ref=\"g\"/><label kind=\"assignment\">cost = 1</label></transition>"
           "</template><system>system P;</system></nta>");
    const std::shared_ptr<EdgeStrategy> strategy = r.follow<EdgeStrategy>(*r.model.system, 0);
    for (const uint64_t steps : {0u, 1u}) {
        SCOPED_TRACE(steps);
        LearningRunController<StepBound> controller = r.stepBounded("P.G", steps, "cost");
        RecordingTrainer trainer;
        controller.recorder = &trainer;
        r.run(controller);
        EXPECT_EQ(controller.satisfied, steps == 1);
        if (steps == 0) {
            EXPECT_TRUE(std::isnan(controller.value));
            EXPECT_EQ(trainer.calls, std::vector<std::string>{"end in S"});
        } else {
            EXPECT_EQ(controller.value, 1);
        }
        // The hooks ran on the run's own state, once each.
        EXPECT_EQ(r.valueOf("begins"), 1);
        EXPECT_EQ(r.valueOf("ends"), 1);
    }
    EXPECT_EQ(strategy->resets, 2);

    // Nothing can happen: a step bound lets the endless delay end the run.
    strategy->k = 1;
    LearningRunController<StepBound> idle = r.stepBounded("P.G", 5, "cost");
    r.run(idle);
    EXPECT_FALSE(idle.satisfied);
    EXPECT_EQ(idle.value, 0);
    EXPECT_EQ(where(r.last()), "S");
}

TEST(LearningRuns, TheTimeBoundCutsTheLastDelay)
{
    // A waits until P's own edge, drawn in [15, 20], which a bound of 10 never lets come.
    Runs r("<nta><declaration>clock x; int cost = 3; double d = 1.25;</declaration>"
           "<template><name>P</name><location id=\"a\"><name>A</name><label kind=\"invariant\">x &lt;= 20</label>"
           "</location><location id=\"b\"><name>B</name></location><init ref=\"a\"/>"
           "<transition controllable=\"false\"><source ref=\"a\"/><target ref=\"b\"/>"
           "<label kind=\"guard\">x &gt;= 15</label></transition></template><system>system P;</system></nta>");
    struct Case
    {
        const char* goal;
        const char* objective;
        bool reached;
        double value;
    };
    const Case cases[] = {
        {"P.B", "x", false, 10},
        // The goal holds at the start, but is not tested there.
        {"P.A", "x", false, 10},
        // A goal over clocks ends the delay where it starts to hold.
        {"x >= 4", "x", true, 4},
        // The objective's kinds: an integer, a double, a double variable, a clock in a
        // double expression (the clock itself is the first row).
        {"P.B", "cost * 2", false, 6},
        {"P.B", "d * 2", false, 2.5},
        {"P.B", "d", false, 1.25},
        {"P.B", "x + 0.5", false, 10.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.goal) + ", " + c.objective);
        LearningRunController<TimeBound> controller = r.timeBounded(c.goal, 10, c.objective);
        r.run(controller);
        EXPECT_EQ(controller.satisfied, c.reached);
        EXPECT_NEAR(controller.value, c.value, 1e-5);
        EXPECT_EQ(where(r.last()), "A");
    }
}

TEST(LearningRuns, AStopRequestEndsTheRunAtTheNextCheck)
{
    // A job that asks learning to stop at its progress step stopAt, as "verifier:STOP" does.
    class StoppingJob : public AbstractJob
    {
    public:
        ZarnSMC& driver;
        int stopAt = 0;
        int steps = 0;

        explicit StoppingJob(ZarnSMC& driver) : AbstractJob(Query{}), driver(driver) {}
        void resetLoadProbe() override {}
        void progress() override
        {
            if (++steps == stopAt) {
                pipeline::send(driver, pipeline::key::STOP, nullptr);
            }
        }
        void fail(const std::string& text) override { throw std::runtime_error(text); }
    };
    Runs r("<nta><declaration>int cost;</declaration><template><name>P</name>"
           "<location id=\"s\"><name>S</name></location><location id=\"m\"><name>M</name></location>"
           "<location id=\"g\"><name>G</name></location><init ref=\"s\"/>"
           "<transition><source ref=\"s\"/><target ref=\"m\"/><label kind=\"assignment\">cost = 1</label></transition>"
           "<transition><source ref=\"m\"/><target ref=\"g\"/><label kind=\"assignment\">cost = 2</label></transition>"
           "</template><system>system P;</system></nta>");
    r.follow<EdgeStrategy>(*r.model.system, 0);
    const auto job = std::make_shared<StoppingJob>(r.driver);
    struct Case
    {
        int stopAt;  // 0: never
        bool muted;
        bool reached;
        const char* end;
        double value;
    };
    // Progress steps: the delay of 0 in S (1), S to M (2), the delay in M (3), M to G (4).
    const Case cases[] = {
        {1, false, false, "S", 0}, {2, false, false, "M", 1}, {3, false, false, "M", 1},
        {0, false, true, "G", 2},  {1, true, true, "G", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stopAt);
        LearningRunController<TimeBound> controller = r.timeBounded("P.G", 10, "cost");
        controller.observer = job;
        controller.observerMuted = c.muted;
        job->stopAt = c.stopAt;
        job->steps = 0;
        RecordingTrainer trainer;
        controller.recorder = &trainer;
        r.run(controller);
        EXPECT_EQ(controller.satisfied, c.reached);
        EXPECT_EQ(where(r.last()), c.end);
        EXPECT_EQ(controller.value, c.value);
        // A stopped run still ends for its recorder.
        EXPECT_EQ(trainer.calls.back(), std::string("end in ") + c.end);
        EXPECT_EQ(job->steps, c.muted ? 0 : c.reached ? 4 : c.stopAt);
    }
}

TEST(LearningRuns, TheStrategyIsAskedAgainWhenADelayBroughtItsMoveDue)
{
    // Takes the first edge once 3 time units have passed (cost 1), asked earlier; the
    // second (cost 10) when asked at 3 or later. Logs (time, bound) of every question.
    class LateStrategy : public pipeline_testing::InertStrategy
    {
    public:
        const System& system;
        std::vector<std::pair<double, double>> asked;

        explicit LateStrategy(const System& system) : system(system) {}
        std::pair<Edge*, double> nextMove(const ConcreteState& state, double bound) override
        {
            const double t = state.getClockValuesConst().first[static_cast<uint32_t>(system.layout().timeClock)];
            asked.emplace_back(t, bound);
            const auto& edges = system.layout().processes[0]->outgoing[0];
            return t < 3 ? std::pair{edges[0].get(), 3 - t} : std::pair{edges[1].get(), 0.0};
        }
    };
    Runs r(tolmar_test::sourcePath(CHOICE_MODEL_FILE), true);
    const auto strategy = r.follow<LateStrategy>(*r.model.system);
    LearningRunController<TimeBound> controller = r.timeBounded("P.G", 10, "cost");
    RecordingTrainer trainer;
    controller.recorder = &trainer;
    r.run(controller);
    EXPECT_TRUE(controller.satisfied);
    EXPECT_EQ(controller.value, 10);
    EXPECT_EQ(r.time(), 3);
    EXPECT_EQ(strategy->asked, (std::vector<std::pair<double, double>>{{0, 0}, {3, infinity}}));
    // The trainer hears of both answers, each in the state it was given in.
    EXPECT_EQ(trainer.calls, (std::vector<std::string>{"decision in S", "state in S", "delay in S", "decision in S",
                                                       "transition in S", "end in G"}));

    // Asked again, a strategy may wait on to a later move: time passes on to it.
    class Later : public LateStrategy
    {
    public:
        using LateStrategy::LateStrategy;
        std::pair<Edge*, double> nextMove(const ConcreteState& state, double bound) override
        {
            const double t = state.getClockValuesConst().first[static_cast<uint32_t>(system.layout().timeClock)];
            asked.emplace_back(t, bound);
            const auto& edges = system.layout().processes[0]->outgoing[0];
            return t < 5 ? std::pair{edges[0].get(), (t < 3 ? 3 : 5) - t} : std::pair{edges[1].get(), 0.0};
        }
    };
    const auto later = r.follow<Later>(*r.model.system);
    r.run(controller);
    EXPECT_TRUE(controller.satisfied);
    EXPECT_EQ(controller.value, 10);
    EXPECT_EQ(r.time(), 5);
    EXPECT_EQ(later->asked, (std::vector<std::pair<double, double>>{{0, 0}, {3, infinity}, {5, infinity}}));

    // A strategy without a move is asked again without a limit.
    class Asking : public EdgeStrategy
    {
    public:
        std::vector<double> bounds;
        using EdgeStrategy::EdgeStrategy;
        std::pair<Edge*, double> nextMove(const ConcreteState& state, double bound) override
        {
            bounds.push_back(bound);
            return EdgeStrategy::nextMove(state, bound);
        }
    };
    const auto asking = r.follow<Asking>(*r.model.system, 2);
    r.run(controller);
    EXPECT_EQ(asking->bounds, (std::vector<double>{0, infinity}));
}

// A strategy that waits for its edge to open (x >= 1) and is asked again there takes it; the
// opponent, which leaves L (x <= 3) at a uniform time, comes first only when its time fell
// before 1: in a third of the runs. The race run again where the move came due draws the
// opponent's event anew from there: the move's own time, which stood in for it, is no event
// of the opponent's (taken as one, the opponent moved at once in half the other runs).
TEST(LearningRuns, AMoveAskedForAgainRacesOnlyWhatIsReallyDue)
{
    class Waits : public pipeline_testing::InertStrategy
    {
    public:
        const System& system;
        Expression& clock;
        Waits(const System& system, Expression& clock) : system(system), clock(clock) {}
        std::pair<Edge*, double> nextMove(const ConcreteState& state, double) override
        {
            const double x = learning::concreteValue(clock, state);
            return {system.layout().processes[0]->outgoing[0][1].get(), std::max(0.0, 1.0 - x)};
        }
    };
    Runs r(R"(<nta><declaration>clock x; int cost;</declaration><template><name>P</name>
<location id="l"><name>L</name><label kind="invariant">x &lt;= 3</label></location>
<location id="g"><name>G</name></location><init ref="l"/>
<transition controllable="false"><source ref="l"/><target ref="g"/><label kind="assignment">cost = 10</label></transition>
<transition><source ref="l"/><target ref="g"/><label kind="guard">x &gt;= 1</label><label kind="assignment">cost = 2</label></transition>
</template><system>system P;</system></nta>)");
    r.follow<Waits>(*r.model.system, *r.objective("x"));
    LearningRunController<TimeBound> controller = r.timeBounded("P.G", 10, "cost");
    const int runs = 3000;
    int opponent = 0;
    for (int i = 0; i < runs; ++i) {
        r.run(controller);
        ASSERT_TRUE(controller.satisfied);
        opponent += controller.value == 10 ? 1 : 0;
    }
    // Binomial(3000, 1/3): a standard deviation of 0.0086.
    EXPECT_NEAR(static_cast<double>(opponent) / runs, 1.0 / 3, 0.04);
}

TEST(LearningRuns, ZenoBehaviourAndTimeLocksAreErrors)
{
    // A self-loop taken at once, forever.
    Runs zeno("<nta><template><name>P</name><location id=\"s\"><name>S</name></location>"
              "<location id=\"g\"><name>G</name></location><init ref=\"s\"/>"
              "<transition><source ref=\"s\"/><target ref=\"s\"/></transition></template>"
              "<system>system P;</system></nta>");
    zeno.follow<EdgeStrategy>(*zeno.model.system, 0);
    LearningRunController<TimeBound> loop = zeno.timeBounded("P.G", 10, "0");
    try {
        zeno.run(loop);
        FAIL() << "no ZenoError";
    } catch (const ZenoError& e) {
        EXPECT_NE(std::string(e.what()).find("Executed more than 100000 discrete transition while delaying only 0 "),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(zeno.running.generator().zenoSteps(), ZarnSMC::MAX_ZENO_STEPS + 1);

    // An edge whose guard comes after the invariant's end: time stops at 5.
    Runs lock("<nta><declaration>clock x;</declaration><template><name>P</name>"
              "<location id=\"a\"><name>A</name><label kind=\"invariant\">x &lt;= 5</label></location>"
              "<location id=\"b\"><name>B</name></location><init ref=\"a\"/>"
              "<transition controllable=\"false\"><source ref=\"a\"/><target ref=\"b\"/>"
              "<label kind=\"guard\">x &gt;= 7</label></transition></template><system>system P;</system></nta>");
    LearningRunController<TimeBound> locked = lock.timeBounded("P.B", 100, "x");
    EXPECT_THROW(lock.run(locked), TimeLockError);
    // The run's state stays with the generator, where the error left it.
    EXPECT_EQ(lock.time(), 5);
}

TEST(LearningRuns, OnlyDelaysBeyondTheDiscretizationStepClearTheZenoCount)
{
    // An edge every time unit, up to the bound of 10 (then one last delay of 2e-6).
    Runs r("<nta><declaration>clock x;</declaration><template><name>P</name>"
           "<location id=\"a\"><name>A</name><label kind=\"invariant\">x &lt;= 1</label></location>"
           "<init ref=\"a\"/><transition><source ref=\"a\"/><target ref=\"a\"/>"
           "<label kind=\"guard\">x &gt;= 1</label><label kind=\"assignment\">x = 0</label></transition>"
           "</template><system>system P;</system></nta>");
    struct Case
    {
        double discretization;
        uint64_t count;
    };
    // At 0.5 every delay clears the count, the last short one makes it 1; at 5 only the
    // 6th delay clears it, the 7th to 10th and the last short one make it 5.
    const Case cases[] = {{0.5, 1}, {5, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.discretization);
        r.options.discretization = c.discretization;
        LearningRunController<TimeBound> controller = r.timeBounded("x > 100", 10, "x");
        r.run(controller);
        EXPECT_EQ(r.running.generator().zenoSteps(), c.count);
        EXPECT_NEAR(r.time(), 10, 1e-5);
    }
}

}  // namespace
}  // namespace learning_runs_test
