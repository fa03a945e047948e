// The statistical checker framework through a small checker of the tests (runs until one
// reaches the goal or its run count is used up): the keys, the dispatch on the job's bound,
// stop requests before and during the procedure, the witness run kept by the trace
// selection, and the run errors that hand their trace to the job and give no verdict.
#include "concrete/errors.h"
#include "concrete/tests/compiled_generator.h"
#include "model/basic_expressions.h"
#include "pipeline/keys.h"
#include "pipeline/tests/inert_strategy.h"
#include "smc/bounded_run_controller.h"
#include "smc/statistical_checker.h"
#include "smc/tests/run_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace statistical_checker_test {
namespace {

using concrete_testing::CompiledGenerator;
namespace key = pipeline::key;

constexpr uint32_t TIME = 1;

const char* const modelU = "clock x; process P() { state A { x <= 10 }, B; init A; trans A -> B {}; } system P;";

// Runs at most runsWanted runs; the verdict is whether one reached the goal.
class ReachChecker : public smc::StatisticalChecker
{
public:
    int runsWanted = 20;
    int runsMade = 0;
    int accepted = 0;
    // The end value of the selection clock (the step count under a step bound) of every
    // accepted run.
    std::vector<double> acceptedEnds;
    std::optional<TimeBound> timeBoundSeen;
    std::optional<StepBound> stepBoundSeen;

    bool put(ConcreteState* state) override
    {
        return underBound([this, state](auto b) {
            if constexpr (std::is_same_v<decltype(b), TimeBound>) {
                timeBoundSeen = b;
            } else {
                stepBoundSeen = b;
            }
            return procedure(*state, b);
        });
    }

private:
    template <typename Bound>
    bool procedure(const ConcreteState& initial, Bound b)
    {
        newGenerator();
        BoundedRunController<Bound> controller(*system, stopExpression, b);
        observe(controller);
        TraceSelector selector(traceMode);
        while (!stop && runsMade < runsWanted) {
            bool completed = true;
            std::unique_ptr<ConcreteTrace> trace = sample(initial, controller, selector, completed);
            if (!completed) {
                break;
            }
            ++runsMade;
            if (controller.satisfied) {
                ++accepted;
                const std::optional<uint32_t> clock = selectionClock();
                if constexpr (std::is_same_v<Bound, StepBound>) {
                    acceptedEnds.push_back(static_cast<double>(controller.bound.steps));
                } else {
                    acceptedEnds.push_back(generator->latestRunState()->getClockValuesConst().first[*clock]);
                }
                selector.offer(std::move(trace), clock);
            }
        }
        return deliver(accepted > 0, selector);
    }
};

// A job whose progress steps can run a callback (a stop request of the client).
class ScriptedJob : public smc_testing::CountingJob
{
public:
    std::function<void(int)> onStep;

    void progress() override
    {
        CountingJob::progress();
        if (onStep) {
            onStep(steps);
        }
    }
};

struct Session
{
    CompiledGenerator model;
    std::shared_ptr<ScriptedJob> job = std::make_shared<ScriptedJob>();
    Options options;
    std::string feedback;
    bool silent = false;
    std::shared_ptr<Expression> goal;
    std::vector<bool> verdicts;
    ReachChecker checker;

    Session(const std::string& text, const std::string& goalText, RunBound boundKind, int32_t bound,
            DiagnosticTrace trace = DiagnosticTrace::NONE)
        : model(text), goal(model.model.formula(goalText))
    {
        job->boundKind = boundKind;
        job->boundValue = bound;
        base::RandomGenerator::setSeedCounter(62);
        checker.connectFunction([this](bool* verdict) {
            verdicts.push_back(*verdict);
            return true;
        });
        pipeline::send(checker, key::SYSTEM, model.system);
        pipeline::send(checker, key::SILENT, &silent);
        pipeline::send(checker, key::JOB, job.get());
        pipeline::send(checker, key::EXPRESSION, goal);
        pipeline::send(checker, key::FEEDBACK, &feedback);
        pipeline::send(checker, key::SMCOPTIONS, &options);
        pipeline::send(checker, key::OPTIONTRACE, &trace);
        checker.init();
    }

    bool put() { return checker.put(model.state.get()); }
};

TEST(StatisticalChecker, TheKeysConfigureTheChecker)
{
    Session s(modelU, "P.B", RunBound::TIME, 7, DiagnosticTrace::OPTIMAL);
    ReachChecker& c = s.checker;
    EXPECT_EQ(s.model.system, c.system);
    EXPECT_FALSE(c.silent);
    EXPECT_EQ(s.job, c.job);
    EXPECT_EQ(7, c.bound);
    EXPECT_TRUE(c.timeBound);
    EXPECT_EQ(nullptr, c.clock);
    EXPECT_EQ(s.goal.get(), c.stopExpression.get());
    EXPECT_EQ(&s.feedback, c.feedback);
    EXPECT_EQ(&s.options, c.options);
    EXPECT_EQ(RunTrace::BEST, c.traceMode);

    // A null strategy is ignored; a strategy is shared with its owner.
    EXPECT_EQ(nullptr, c.strategy);
    pipeline::send(c, key::STRATEGY, nullptr);
    EXPECT_EQ(nullptr, c.strategy);
    auto strategy = std::make_shared<pipeline_testing::InertStrategy>();
    pipeline::send(c, key::STRATEGY, strategy.get());
    EXPECT_EQ(strategy, c.strategy);
    pipeline::send(c, key::STRATEGY, nullptr);
    EXPECT_EQ(strategy, c.strategy);

    // A job that no shared pointer owns any more cannot be kept; the goal is shared with its
    // sender, so that it outlives the sender's pointer.
    smc_testing::CountingJob unowned;
    EXPECT_THROW(pipeline::send(c, key::JOB, &unowned), std::bad_weak_ptr);
    EXPECT_EQ(s.goal, c.stopExpression);
    std::shared_ptr<Expression> sent = std::make_shared<Constant>(1);
    pipeline::send(c, key::EXPRESSION, sent);
    const Expression* kept = sent.get();
    sent.reset();
    ASSERT_EQ(kept, c.stopExpression.get());
    EXPECT_EQ(1, c.stopExpression.use_count());
}

TEST(StatisticalChecker, TheJobsBoundChoosesTheProcedure)
{
    {
        Session s(modelU, "P.B", RunBound::TIME, 3);
        s.put();
        ASSERT_TRUE(s.checker.timeBoundSeen);
        EXPECT_EQ(TIME, s.checker.timeBoundSeen->clock);
        EXPECT_EQ(3, s.checker.timeBoundSeen->limit);
    }
    {
        // The clock a bound names is the job's last compiled expression, evaluated once.
        Session s(modelU, "P.B", RunBound::CLOCK, 4);
        s.job->addCompiled(QORL::expression_t(), std::make_shared<Constant>(2));
        pipeline::send(s.checker, key::JOB, s.job.get());
        s.put();
        ASSERT_TRUE(s.checker.timeBoundSeen);
        EXPECT_EQ(2u, s.checker.timeBoundSeen->clock);
        EXPECT_EQ(4, s.checker.timeBoundSeen->limit);
    }
    for (const int32_t steps : {0, 5}) {
        // Pr[#<=5] runs at most 5 transitions.
        Session s(modelU, "P.B", RunBound::STEPS, steps);
        s.put();
        ASSERT_TRUE(s.checker.stepBoundSeen);
        EXPECT_EQ(static_cast<uint64_t>(steps), s.checker.stepBoundSeen->maxSteps);
        EXPECT_FALSE(s.checker.timeBoundSeen);
    }
}

TEST(StatisticalChecker, ANegativeStepBoundIsRefusedBeforeAnyRun)
{
    Session s(modelU, "P.B", RunBound::STEPS, -1);
    try {
        s.put();
        ADD_FAILURE() << "accepted";
    } catch (const std::logic_error& e) {
        EXPECT_EQ(std::string("Step bounds cannot have negative numbers"), e.what());
    }
    EXPECT_EQ(0, s.checker.runsMade);
    EXPECT_EQ(nullptr, s.checker.generator);
    EXPECT_TRUE(s.verdicts.empty());
}

TEST(StatisticalChecker, AStopBeforeThePutMeansNoRun)
{
    Session s(modelU, "P.B", RunBound::TIME, 20);
    pipeline::send(s.checker, key::STOP, nullptr);
    EXPECT_FALSE(s.put());
    EXPECT_EQ(0, s.checker.runsMade);
    EXPECT_EQ(0, s.job->steps);
    EXPECT_EQ(std::vector<bool>{false}, s.verdicts);
}

TEST(StatisticalChecker, AStopDuringARunEndsTheProcedure)
{
    // Self-loops for ever under a step bound of 1000, a delay and a transition after each
    // other: progress step 7 is the 4th delay, step 8 the 4th transition. A run stopped after
    // a delay still ends normally and counts; one stopped after a transition is interrupted.
    const struct
    {
        int stopAt;
        int runsMade;
    } cases[] = {{7, 1}, {8, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stopAt);
        Session s("clock x; process P() { state A { x <= 1 }; init A; trans A -> A { assign x = 0; }; } system P;",
                  "false", RunBound::STEPS, 1000);
        s.job->onStep = [&s, &c](int step) {
            if (step == c.stopAt) {
                pipeline::send(s.checker, key::STOP, nullptr);
            }
        };
        EXPECT_FALSE(s.put());
        EXPECT_TRUE(s.checker.stop);
        EXPECT_EQ(c.runsMade, s.checker.runsMade);
        EXPECT_EQ(c.stopAt, s.job->steps);
        EXPECT_EQ(std::vector<bool>{false}, s.verdicts);
    }
}

TEST(StatisticalChecker, SilentRunsReportNoProgress)
{
    Session s(modelU, "P.B", RunBound::TIME, 20);
    bool silent = true;
    pipeline::send(s.checker, key::SILENT, &silent);
    EXPECT_TRUE(s.put());
    EXPECT_EQ(0, s.job->steps);

    Session loud(modelU, "P.B", RunBound::TIME, 20);
    EXPECT_TRUE(loud.put());
    // A delay and a transition per run.
    EXPECT_EQ(2 * loud.checker.runsMade, loud.job->steps);
}

TEST(StatisticalChecker, TheTraceSelectionKeepsTheFirstOrTheBestAcceptedRun)
{
    for (const DiagnosticTrace kind : {DiagnosticTrace::NONE, DiagnosticTrace::SOME, DiagnosticTrace::OPTIMAL}) {
        SCOPED_TRACE(static_cast<int>(kind));
        // Runs to B within 20 time units: every run is accepted, each at another time.
        Session s(modelU, "P.B", RunBound::TIME, 20, kind);
        EXPECT_TRUE(s.put());
        ASSERT_EQ(20, s.checker.accepted);
        EXPECT_EQ(std::vector<bool>{true}, s.verdicts);
        const ConcreteTracePtr& kept = s.job->concreteTrace;
        if (kind == DiagnosticTrace::NONE) {
            EXPECT_EQ(nullptr, kept);
            continue;
        }
        ASSERT_NE(nullptr, kept);
        EXPECT_EQ(&deleteConcreteTrace, kept.get_deleter());
        const double end = kept->lastState().getClockValuesConst().first[TIME];
        const std::vector<double>& ends = s.checker.acceptedEnds;
        // Some trace: the first accepted run; the optimal one: the earliest.
        EXPECT_EQ(kind == DiagnosticTrace::SOME ? ends.front() : *std::min_element(ends.begin(), ends.end()), end);
    }
}

TEST(StatisticalChecker, ATimeLockLeavesItsRunsTraceInTheJobAndGivesNoVerdict)
{
    // x <= 1 in A, but the only edge needs x >= 2.
    Session s("clock x; process P() { state A { x <= 1 }, B; init A; trans A -> B { guard x >= 2; }; } system P;",
              "P.B", RunBound::TIME, 10, DiagnosticTrace::SOME);
    EXPECT_THROW(s.put(), TimeLockError);
    ASSERT_NE(nullptr, s.job->concreteTrace);
    // The run's delay up to the invariant's bound, then the lock.
    ASSERT_EQ(1u, s.job->concreteTrace->size());
    EXPECT_EQ(1.0, s.job->concreteTrace->steps[0].delay);
    EXPECT_TRUE(s.verdicts.empty());

    // Without trace selection the job keeps no run.
    Session untraced(
        "clock x; process P() { state A { x <= 1 }, B; init A; trans A -> B { guard x >= 2; }; } system P;", "P.B",
        RunBound::TIME, 10);
    EXPECT_THROW(untraced.put(), TimeLockError);
    EXPECT_EQ(nullptr, untraced.job->concreteTrace);
}

TEST(StatisticalChecker, AStrategysWaitDoesNotOutrunTheOtherProcessesEvents)
{
    Session s("clock x, y;"
              "process P() { state A { x <= 0 }, B { x <= 1000 }; init A; trans A -u-> B {}; }"
              "process Q() { state C { y <= 10 }, D; init C; trans C -u-> D {}; }"
              "system P, Q;",
              "Q.D", RunBound::STEPS, 10, DiagnosticTrace::SOME);
    class Delaying : public pipeline_testing::InertStrategy
    {
    public:
        int asked = 0;
        double nextDelay(const ConcreteState&) override { return asked++ == 0 ? 0.0 : 50.0; }
        void reset() override { asked = 0; }
    };
    auto strategy = std::make_shared<Delaying>();
    pipeline::send(s.checker, key::STRATEGY, strategy.get());
    EXPECT_TRUE(s.put());
    // Every run reaches Q.D at Q's own time, within [0, 10], before the wait of 50 ends.
    EXPECT_EQ(std::vector<bool>{true}, s.verdicts);
    EXPECT_EQ(s.checker.runsMade, s.checker.accepted);
    ASSERT_NE(nullptr, s.job->concreteTrace);
    ASSERT_EQ(2u, s.job->concreteTrace->size());
    EXPECT_EQ(0.0, s.job->concreteTrace->steps[0].delay);
    EXPECT_GT(s.job->concreteTrace->steps[1].delay, 0.0);
    EXPECT_LE(s.job->concreteTrace->steps[1].delay, 10.0);
}

}  // namespace
}  // namespace statistical_checker_test
