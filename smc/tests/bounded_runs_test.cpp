// Bounded runs on compiled models: runs that end at their time or step bound or at their goal,
// an empty run under a step bound of 0, Zeno behaviour, stop requests after a delay and after
// a transition, the event step a strategy's delay made impossible, and transitions fired
// through a write log. Statistical checks use margins of five standard deviations.
#include "concrete/concrete_trace.h"
#include "concrete/errors.h"
#include "concrete/tests/compiled_generator.h"
#include "model/concrete_eval_context.h"
#include "pipeline/tests/inert_strategy.h"
#include "smc/bounded_run_controller.h"
#include "smc/bounded_runs.h"
#include "smc/tests/run_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using concrete_testing::CompiledGenerator;

constexpr uint32_t TIME = 1;

// U: A with the invariant x <= 10 and an unguarded edge to B, so the edge fires at a time
// uniform in [0, 10].
const char* const modelU = "clock x; process P() { state A { x <= 10 }, B; init A; trans A -> B {}; } system P;";

// A controller that sets the generator's stop flag after the delay or the transition of a
// given step.
class StoppingController : public BoundedRunController<StepBound>
{
public:
    TraceGenerator* generator = nullptr;
    int stopAtDelay = -1;
    int stopAtTransition = -1;
    int delays = 0;
    int transitions = 0;

    StoppingController(const System& system) : BoundedRunController<StepBound>(system, nullptr, StepBound{1000}) {}

    bool afterDelay(ConcreteState& state, uint64_t process, double d)
    {
        if (delays++ == stopAtDelay) {
            generator->stop();
        }
        return BoundedRunController<StepBound>::afterDelay(state, process, d);
    }
    bool onTransition(ConcreteState& state, const Transition& transition)
    {
        if (transitions++ == stopAtTransition) {
            generator->stop();
        }
        return BoundedRunController<StepBound>::onTransition(state, transition);
    }
};

// The write log of the tests: counts the integer writes that pass through it. Logs are told
// apart by their serial number: a freed log's address may be handed to the next one.
class CountingLog : public ConcreteEvalContext
{
public:
    int intWrites = 0;
    const int serial = ++made;

    explicit CountingLog(ConcreteState* state) : ConcreteEvalContext(state) {}
    void setInt(uint32_t i, int32_t value) override
    {
        ++intWrites;
        ConcreteEvalContext::setInt(i, value);
    }

private:
    static inline int made = 0;
};

// A step-bounded controller with a write log: remembers every log it was handed and how many
// writes each saw when onTransition ran.
class LoggedController : public BoundedRunController<StepBound>
{
public:
    std::shared_ptr<CountingLog> writeLog;
    // The serial numbers of the logs seen, 0 for none.
    std::set<int> logs;
    std::vector<int> writesSeen;

    LoggedController(const System& system, uint64_t steps)
        : BoundedRunController<StepBound>(system, nullptr, StepBound{steps})
    {
    }

    bool onTransition(ConcreteState& state, const Transition& transition)
    {
        logs.insert(writeLog != nullptr ? writeLog->serial : 0);
        writesSeen.push_back(writeLog != nullptr ? writeLog->intWrites : -1);
        return BoundedRunController<StepBound>::onTransition(state, transition);
    }
};

// Proposes no delay in the first strategy step of a run and `later` in every one after it.
class DelayingStrategy : public pipeline_testing::InertStrategy
{
public:
    double later = 0;
    int asked = 0;

    double nextDelay(const ConcreteState&) override { return asked++ == 0 ? 0.0 : later; }
    void reset() override { asked = 0; }
};

TEST(BoundedRuns, TimeBoundedRunsReachTheGoalAsOftenAsTheRaceSays)
{
    CompiledGenerator u(modelU);
    base::RandomGenerator::setSeedCounter(62);
    u.generator = std::make_unique<TraceGenerator>(*u.system, &u.options);
    BoundedRunController<TimeBound> controller(*u.system, u.model.formula("P.B"), TimeBound{TIME, 3});
    constexpr int RUNS = 10000;
    int reached = 0;
    for (int run = 0; run < RUNS; ++run) {
        ASSERT_TRUE(smc::simulate(*u.generator, *u.state, controller));
        const ConcreteState& end = *u.generator->latestRunState();
        const double now = end.getClockValuesConst().first[TIME];
        if (controller.satisfied) {
            ++reached;
            ASSERT_EQ("B", end.getLocation(0)->name);
            ASSERT_LE(now, 3.0);
        } else {
            // Ended at the bound, in A.
            ASSERT_EQ("A", end.getLocation(0)->name);
            ASSERT_EQ(3.0, now);
        }
    }
    EXPECT_NEAR(0.3, reached / double(RUNS), 0.023);
    // The initial state is only copied.
    EXPECT_EQ(0.0, u.state->getClockValuesConst().first[TIME]);
}

TEST(BoundedRuns, ARecordedRunEndsInTheStateTheRunEndedIn)
{
    CompiledGenerator u(modelU);
    BoundedRunController<TimeBound> controller(*u.system, u.model.formula("P.B"), TimeBound{TIME, 20});
    ConcreteTrace trace(*u.state);
    controller.recorder = &trace;
    ASSERT_TRUE(smc::simulate(*u.generator, *u.state, controller));
    EXPECT_EQ(nullptr, controller.recorder);
    EXPECT_TRUE(controller.satisfied);
    ASSERT_EQ(1u, trace.size());
    EXPECT_EQ(u.edge("P", "A"), trace.steps[0].transition.edges[0]);
    EXPECT_EQ(trace.steps[0].delay, trace.lastState().getClockValuesConst().first[TIME]);
    EXPECT_TRUE(static_cast<const DiscreteState&>(trace.lastState()) ==
                static_cast<const DiscreteState&>(*u.generator->latestRunState()));
}

TEST(BoundedRuns, AStepBoundOfZeroMakesAnEmptyRun)
{
    CompiledGenerator u(modelU);
    BoundedRunController<StepBound> controller(*u.system, u.model.formula("P.B"), StepBound{0});
    smc_testing::LoggingRecorder recorder;
    controller.recorder = &recorder;
    EXPECT_TRUE(smc::simulate(*u.generator, *u.state, controller));
    EXPECT_EQ(std::vector<std::string>{"end"}, recorder.calls);
    EXPECT_EQ(nullptr, controller.recorder);
    EXPECT_EQ("A", u.generator->latestRunState()->getLocation(0)->name);
    EXPECT_EQ(0.0, u.generator->latestRunState()->getClockValuesConst().first[TIME]);

    // A bound of 2 allows two transitions on a self-loop.
    CompiledGenerator loop(
        "clock x; process P() { state A { x <= 1 }; init A; trans A -> A { assign x = 0; }; } system P;");
    BoundedRunController<StepBound> two(*loop.system, nullptr, StepBound{2});
    EXPECT_TRUE(smc::simulate(*loop.generator, *loop.state, two));
    EXPECT_EQ(2u, two.bound.steps);
}

TEST(BoundedRuns, ACommittedSelfLoopIsZenoAfter99999Transitions)
{
    CompiledGenerator z("process P() { state A; commit A; init A; trans A -> A {}; } system P;");
    BoundedRunController<StepBound> controller(*z.system, nullptr, StepBound{1000000});
    try {
        smc::simulate(*z.generator, *z.state, controller);
        ADD_FAILURE() << "no Zeno error";
    } catch (const ZenoError& e) {
        const std::string text = e.what();
        const std::string head =
            "Probably Zeno behavior (infinitely many discrete transitions in finite amount of time):\n";
        EXPECT_EQ(head, text.substr(0, head.size()));
        EXPECT_NE(std::string::npos, text.find("100000")) << text;
    }
    EXPECT_EQ(99999u, controller.bound.steps);
}

// A step-bounded controller that also ends the run in a given delay step (0: the first; -1:
// none) by answering false.
class EndingController : public BoundedRunController<StepBound>
{
public:
    int endAtDelay;
    int delays = 0;

    EndingController(const System& system, uint64_t bound, int endAtDelay)
        : BoundedRunController<StepBound>(system, nullptr, StepBound{bound}), endAtDelay(endAtDelay)
    {
    }

    bool afterDelay(ConcreteState& state, uint64_t process, double d)
    {
        const bool goOn = BoundedRunController<StepBound>::afterDelay(state, process, d);
        return delays++ != endAtDelay && goOn;
    }
};

TEST(BoundedRuns, ARunEndedAtTheZenoLimitIsNotZeno)
{
    // Every step of a committed self-loop takes no time: the 100000th event step in a row is
    // Zeno, unless the bound ends the run before it or the controller ends it in that very
    // step.
    CompiledGenerator z("process P() { state A; commit A; init A; trans A -> A {}; } system P;");
    const struct
    {
        uint64_t bound;
        int endAtDelay;
        bool zeno;
        uint64_t transitions;
    } cases[] = {
        {99998, -1, false, 99998},      {99999, -1, false, 99999},      {100000, -1, true, 99999},
        {1000000, 99998, false, 99998}, {1000000, 99999, false, 99999}, {1000000, 100000, true, 99999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bound << " " << c.endAtDelay);
        EndingController controller(*z.system, c.bound, c.endAtDelay);
        bool zeno = false;
        try {
            EXPECT_TRUE(smc::simulate(*z.generator, *z.state, controller));
        } catch (const ZenoError&) {
            zeno = true;
        }
        EXPECT_EQ(c.zeno, zeno);
        EXPECT_EQ(c.transitions, controller.bound.steps);
    }
}

TEST(BoundedRuns, AStopEndsTheRunAtTheNextTest)
{
    // Self-loops at times uniform in [0, 1]: a delay, a transition, a delay, ...
    CompiledGenerator loop(
        "clock x; process P() { state A { x <= 1 }; init A; trans A -> A { assign x = 0; }; } system P;");
    const struct
    {
        int stopAtDelay;
        int stopAtTransition;
        bool result;
        int transitions;
    } cases[] = {
        {0, -1, true, 0},   // after the first delay: no transition fired
        {2, -1, true, 2},   // after the third delay
        {-1, 0, false, 1},  // after the first transition
        {-1, 3, false, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.stopAtDelay << " " << c.stopAtTransition);
        StoppingController controller(*loop.system);
        controller.generator = loop.generator.get();
        controller.stopAtDelay = c.stopAtDelay;
        controller.stopAtTransition = c.stopAtTransition;
        EXPECT_EQ(c.result, smc::simulate(*loop.generator, *loop.state, controller));
        EXPECT_EQ(c.transitions, controller.transitions);
        EXPECT_EQ(static_cast<uint64_t>(c.transitions), controller.bound.steps);
    }
    // The next run starts afresh.
    StoppingController controller(*loop.system);
    controller.generator = loop.generator.get();
    EXPECT_TRUE(smc::simulate(*loop.generator, *loop.state, controller));
    EXPECT_EQ(1000, controller.transitions);
}

TEST(BoundedRuns, AStrategysWaitIsRacedByTheEventsOfTheOtherProcesses)
{
    // P fires at once into B, where it waits for ever; Q's event lies in [0, 10]. The
    // strategy then waits 50 time units at a time: Q's event comes first and is taken at
    // its own time, and the run goes on to its bound.
    CompiledGenerator m("clock x, y;"
                        "process P() { state A { x <= 0 }, B { x <= 1000 }; init A; trans A -u-> B {}; }"
                        "process Q() { state C { y <= 10 }, D; init C; trans C -u-> D {}; }"
                        "system P, Q;");
    auto strategy = std::make_shared<DelayingStrategy>();
    strategy->later = 50;
    m.generator->attachStrategy(strategy);
    BoundedRunController<TimeBound> controller(*m.system, m.model.formula("Q.D"), TimeBound{TIME, 200});
    for (int run = 0; run < 200; ++run) {
        ASSERT_TRUE(smc::simulate(*m.generator, *m.state, controller));
        ASSERT_TRUE(controller.satisfied);
        const ConcreteState& end = *m.generator->latestRunState();
        EXPECT_EQ("D", end.getLocation(1)->name);
        EXPECT_LE(end.getClockValuesConst().first[TIME], 10.0);
        // Asked before P's move (no wait) and before Q's: Q's event cut that wait short.
        EXPECT_EQ(2, strategy->asked);
    }
    // Without a goal the run goes on to its time bound: after Q's move the strategy waits
    // 50, proposes no move, and time passes up to the bound.
    BoundedRunController<TimeBound> untilBound(*m.system, nullptr, TimeBound{TIME, 200});
    ASSERT_TRUE(smc::simulate(*m.generator, *m.state, untilBound));
    EXPECT_EQ(200.0, m.generator->latestRunState()->getClockValuesConst().first[TIME]);
    EXPECT_EQ("D", m.generator->latestRunState()->getLocation(1)->name);
    EXPECT_EQ(3, strategy->asked);
}

// Waits once, for `wait`, then takes `edge` at once wherever it is offered (its source).
class WaitThenMoveStrategy : public pipeline_testing::InertStrategy
{
public:
    Edge* edge = nullptr;
    double wait = 0;
    bool waited = false;

    double nextDelay(const ConcreteState&) override { return std::exchange(waited, true) ? 0.0 : wait; }
    std::pair<Edge*, double> nextMove(const ConcreteState& state, double) override
    {
        return state.getLocation(0) == edge->source ? std::pair{edge, 0.0} : std::pair{nullptr, 0.0};
    }
    void reset() override { waited = false; }
};

TEST(BoundedRuns, AStrategysWaitThatAnInvariantEndsWithinRoundingLeavesItsMove)
{
    // The strategy's wait ends one representable step past the invariant's bound, as a
    // window end computed apart from the bound may: time stops at the bound with the wait not
    // quite over, and the strategy's move there is taken, not a time-lock.
    CompiledGenerator m("clock x; process P() { state A { x <= 2 }, B; init A; trans A -> B {}; } system P;");
    auto strategy = std::make_shared<WaitThenMoveStrategy>();
    strategy->edge = m.edge("P", "A");
    strategy->wait = std::nextafter(2.0, 3.0);
    m.generator->attachStrategy(strategy);
    BoundedRunController<TimeBound> controller(*m.system, m.model.formula("P.B"), TimeBound{TIME, 5});
    ASSERT_TRUE(smc::simulate(*m.generator, *m.state, controller));
    EXPECT_TRUE(controller.satisfied);
    const ConcreteState& end = *m.generator->latestRunState();
    EXPECT_EQ("B", end.getLocation(0)->name);
    EXPECT_EQ(2.0, end.getClockValuesConst().first[TIME]);
}

TEST(BoundedRuns, AStrategysDelayStandsForAProcessOnlyWhenItHasAnIntegerValue)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        double delay;
        uint64_t process;
    } cases[] = {
        {0, 0}, {2.7, 2}, {1e6, 1000000}, {-1, 0}, {-inf, 0}, {inf, 0}, {1e30, 0}, {std::nan(""), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.process, smc::delayAsProcess(c.delay)) << c.delay;
    }
    EXPECT_EQ(NO_PROCESS, smc::chosenAsProcess(-1));
    EXPECT_EQ(3u, smc::chosenAsProcess(3));
}

TEST(BoundedRuns, AControllerWithAWriteLogSeesEachTransitionThroughANewLog)
{
    CompiledGenerator m("int n; clock x;"
                        "process P() { state A { x <= 1 }; init A; trans A -> A { assign n = n + 1, x = 0; }; }"
                        "system P;");
    LoggedController controller(*m.system, 5);
    EXPECT_TRUE(smc::simulate(*m.generator, *m.state, controller));
    EXPECT_EQ(std::vector<int>(5, 1), controller.writesSeen);
    EXPECT_EQ(5u, controller.logs.size());
    EXPECT_EQ(0u, controller.logs.count(0));
    // The controller keeps the last log; the loop has let go of it.
    ASSERT_NE(nullptr, controller.writeLog);
    EXPECT_EQ(1, controller.writeLog.use_count());
    ConcreteState end(*m.generator->latestRunState());
    ConcreteEvalContext context(&end);
    EXPECT_EQ(5, m.system->getVariable("n")->getValue(context));
}

// Asks the generator for its offers in the middle of the run, after the first delay.
class OffersInARun : public BoundedRunController<StepBound>
{
public:
    CompiledGenerator* c = nullptr;

    explicit OffersInARun(const System& system) : BoundedRunController<StepBound>(system, nullptr, StepBound{10}) {}

    bool afterDelay(ConcreteState& state, uint64_t process, double d)
    {
        c->enumerate();
        return BoundedRunController<StepBound>::afterDelay(state, process, d);
    }
};

TEST(BoundedRuns, EachRunIsBegunAndEndedBySimulate)
{
    CompiledGenerator u(modelU);
    BoundedRunController<StepBound> controller(*u.system, nullptr, StepBound{5});
    ASSERT_TRUE(smc::simulate(*u.generator, *u.state, controller));
    EXPECT_FALSE(u.generator->running());
    // A run that fails ends too: A lets no time pass and nothing leaves it.
    CompiledGenerator locked("clock x; process P() { state A { x <= 0 }; init A; } system P;");
    BoundedRunController<StepBound> again(*locked.system, nullptr, StepBound{5});
    EXPECT_THROW(smc::simulate(*locked.generator, *locked.state, again), InvalidStateReachedError);
    EXPECT_FALSE(locked.generator->running());

#ifdef NDEBUG
    GTEST_SKIP() << "the life is asserted in debug builds only";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            const base::EngineLife::Run run = u.generator->beginRun();
            smc::simulate(*u.generator, *u.state, controller);
        },
        "a run is begun while another is running");
    EXPECT_DEATH(smc::runEvents<false>(*u.generator, *u.state, controller), "used while no run is begun");
    OffersInARun asking(*u.system);
    asking.c = &u;
    EXPECT_DEATH(smc::simulate(*u.generator, *u.state, asking), "changed while a run is going on");
#endif
}

}  // namespace
