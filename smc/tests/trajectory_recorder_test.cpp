// The trajectory recorders of simulate queries on whole runs of compiled models through the
// logged run loop: staircases and lines with their sampling and tail logs, a delay cut at a
// clock comparison's flip, kept and rejected runs, step bounds, spawned instances, and
// series evaluated after a transition only when it wrote what they read.
#include "smc/trajectory_recorder.h"

#include "model/clock_value_expressions.h"
#include "model/edge.h"
#include "model/exceptions.h"
#include "model/variable.h"
#include "smc/tests/observed_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace trajectory_recorder_test {
namespace {

using Points = std::vector<std::pair<double, double>>;
using smc_testing::ObservedModel;
using smc_testing::runLogged;

// P waits in A until x reaches 2, then sets v to 5 on its way to B, where it stays.
const char* const waitThenSet = "int v = 3; clock x;\n"
                                "process P() { state A { x <= 2 }, B; init A;\n"
                                "  trans A -> B { guard x >= 2; assign v = 5; }; }\n"
                                "system P;";

constexpr TimeBound FOUR_TIME_UNITS{1, 4};
// The bound divided by a resolution option of 4000.
constexpr double RESOLUTION = 4.0 / 4000;

// The simulation of "simulate[<=1; runs]{texts}" over m, its series compiled as a simulate
// query compiles them: clock comparisons (not foreach) as value-clock formulas, other
// expressions as double values (or, when asValue, those not of clock type as integer values).
std::shared_ptr<SimulationJob> simulation(ObservedModel& m, const std::vector<std::string>& texts, int64_t runs,
                                          int64_t keep = 0, bool asValue = false)
{
    std::string text = "simulate[<=1; " + std::to_string(runs) + "]{";
    for (const std::string& t : texts) {
        text += (&t == &texts.front() ? "" : ", ") + t;
    }
    const QORL::expression_t f = m.query(text + "}");
    auto job = std::make_shared<SimulationJob>();
    job->runCount = runs;
    job->acceptedRuns = keep;
    for (uint32_t i = 3; i < f.getSize(); ++i) {
        const QORL::expression_t& e = f[i];
        std::shared_ptr<Expression> compiled;
        if ((e.getType().isGuard() || e.getType().isInvariant()) && e.getKind() != QORL::FOREACH_DYNAMIC) {
            compiled = std::make_shared<ValueClockExpr>(m.model.compiler->compileFormula(e, nullptr));
        } else {
            compiled = m.model.compiler->compileStateExpression(e, !asValue || e.getType().is(QORL::CLOCK));
        }
        job->series.emplace_back(e.toString(), compiled);
    }
    return job;
}

struct Logs
{
    std::ostringstream sampling;
    std::ostringstream tail;
};

// A time-bounded recorder of job over m, writing its logs into string streams.
struct Recording : Logs
{
    TrajectoryRecorder<TimeBound> recorder;

    Recording(ObservedModel& m, std::shared_ptr<SimulationJob> job, double samplingStep,
              TimeBound bound = FOUR_TIME_UNITS, std::shared_ptr<Expression> goal = nullptr)
        : recorder(*m.system, std::move(job), sampling, tail, std::move(goal), RESOLUTION, samplingStep, bound)
    {
    }
};

TEST(TrajectoryRecorder, StaircasesLinesAndTheirLogs)
{
    for (const bool asValue : {false, true}) {
        ObservedModel m(waitThenSet);
        const auto job = simulation(m, {"v", "x"}, 1, 0, asValue);
        Recording logs(m, job, 1.0);
        TrajectoryRecorder<TimeBound>& recorder = logs.recorder;
        runLogged(*m.generator, m.restart(), recorder);
        recorder.endRun(true);
        const std::string name = asValue ? "as values" : "as doubles";
        ASSERT_EQ(job->series.size(), 2U);
        EXPECT_EQ(job->series[0].runs.at(0).points, (Points{{0, 3}, {2, 3}, {2, 5}, {4, 5}})) << name;
        EXPECT_EQ(job->series[1].runs.at(0).points, (Points{{0, 0}, {4, 4}})) << name;
        EXPECT_EQ(logs.sampling.str(), "0 3 0\n1 3 1\n2 3 2\n3 5 3\n4 5 4\n") << name;
        EXPECT_EQ(logs.tail.str(), " 4 5 4 4\n") << name;
        EXPECT_EQ(recorder.runIndex, 1U);
    }
}

TEST(TrajectoryRecorder, AFlipInsideADelayBecomesAVerticalStep)
{
    ObservedModel m(waitThenSet);
    const auto job = simulation(m, {"x > 1"}, 1);
    Recording logs(m, job, 0.0);
    TrajectoryRecorder<TimeBound>& recorder = logs.recorder;
    runLogged(*m.generator, m.restart(), recorder);
    recorder.endRun(true);
    const Points& points = job->series[0].runs.at(0).points;
    ASSERT_GE(points.size(), 3U);
    EXPECT_EQ(points[0], (std::pair<double, double>{0, 0}));
    EXPECT_NEAR(points[1].first, 1.0, 1e-5);
    EXPECT_GT(points[1].first, 1.0);
    EXPECT_EQ(points[1].second, 0);
    EXPECT_EQ(points[2], (std::pair<double, double>{points[1].first, 1}));
    EXPECT_EQ(points.back(), (std::pair<double, double>{4, 1}));
    EXPECT_TRUE(logs.sampling.str().empty());
}

// As the simulate checker does: endRun after each run but the one that ends the loop, which
// gets endRun(true) after it.
TEST(TrajectoryRecorder, KeepsTheAcceptedRunsWanted)
{
    ObservedModel m(waitThenSet);
    const auto job = simulation(m, {"v", "x"}, 10, 3);
    Recording logs(m, job, 0.0);
    TrajectoryRecorder<TimeBound>& recorder = logs.recorder;
    // Slots are made as runs arrive, not for the runs wanted.
    for (const ObservedSeries& s : job->series) {
        EXPECT_EQ(s.runs.size(), 0U);
    }
    const std::vector<bool> acceptance = {true, false, false, true, false, true, true, true};
    int64_t accepted = 0;
    size_t runs = 0;
    for (const bool ok : acceptance) {
        runLogged(*m.generator, m.restart(), recorder);
        ++runs;
        accepted += ok ? 1 : 0;
        if (accepted == 3) {
            break;
        }
        recorder.endRun(ok);
        if (!ok) {
            // The rejected run's slot is empty again, for the next run to fill.
            for (const ObservedSeries& s : job->series) {
                EXPECT_TRUE(s.runs[recorder.runIndex].points.empty()) << "run " << runs;
            }
        }
    }
    recorder.endRun(true);
    EXPECT_EQ(runs, 6U);
    EXPECT_EQ(recorder.runIndex, 3U);
    for (const ObservedSeries& s : job->series) {
        ASSERT_EQ(s.runs.size(), 3U);
        for (const Trajectory& t : s.runs) {
            EXPECT_EQ(t.points.front(), (std::pair<double, double>{0, s.name == "v" ? 3 : 0}));
            EXPECT_EQ(t.points.back(), (std::pair<double, double>{4, s.name == "v" ? 5 : 4}));
        }
    }
    // One tail line per run, the rejected ones too.
    std::string expected;
    for (size_t k = 0; k < runs; ++k) {
        expected += " 4 5 4 4\n";
    }
    EXPECT_EQ(logs.tail.str(), expected);
    // No slot is left for a further run.
    EXPECT_THROW(recorder.begin(m.restart()), std::logic_error);
}

TEST(TrajectoryRecorder, SlotsGrowAsRunsArriveWhateverTheRunsWanted)
{
    ObservedModel m(waitThenSet);
    // 2^40 runs wanted would be 24 TB of empty trajectories made at once.
    const auto job = simulation(m, {"v", "x"}, 10);
    job->runCount = int64_t{1} << 40;
    Recording logs(m, job, 0.0);
    for (size_t run = 1; run <= 3; ++run) {
        runLogged(*m.generator, m.restart(), logs.recorder);
        for (const ObservedSeries& s : job->series) {
            EXPECT_EQ(s.runs.size(), run);
            EXPECT_EQ(s.runs.back().points.back(), (std::pair<double, double>{4, s.name == "v" ? 5 : 4}));
        }
        logs.recorder.endRun(true);
    }
}

TEST(TrajectoryRecorder, SamplingStepsThatAreNotPositiveWriteNothing)
{
    for (const double step : {0.0, -1.0, std::nan("")}) {
        ObservedModel m(waitThenSet);
        const auto job = simulation(m, {"v", "x"}, 1);
        Recording logs(m, job, step);
        TrajectoryRecorder<TimeBound>& recorder = logs.recorder;
        runLogged(*m.generator, m.restart(), recorder);
        recorder.endRun(true);
        EXPECT_TRUE(logs.sampling.str().empty()) << step;
        EXPECT_EQ(job->series[0].runs.at(0).points.back(), (std::pair<double, double>{4, 5})) << step;
    }
}

TEST(TrajectoryRecorder, SamplingEndsWhenTheStepNoLongerMovesTheTime)
{
    ObservedModel m(waitThenSet);
    const auto job = simulation(m, {"v"}, 1);
    Recording logs(m, job, 1.0);
    TrajectoryRecorder<TimeBound>& recorder = logs.recorder;
    const double big = 9007199254740992.0;  // 2^53: adding 1 no longer changes it
    recorder.firstSample = false;
    recorder.headerWritten = true;
    recorder.previousTime = big - 1;
    recorder.nextSampleTime = big;
    recorder.pending[0].y = 3;
    recorder.previousValues = {3};
    recorder.sample(big * 2);
    EXPECT_EQ(logs.sampling.str(), "9.0072e+15 3\n");
    EXPECT_EQ(recorder.nextSampleTime, std::numeric_limits<double>::infinity());
}

TEST(TrajectoryRecorder, AFailedStreamIsSkipped)
{
    ObservedModel m(waitThenSet);
    const auto job = simulation(m, {"v"}, 2);
    Recording logs(m, job, 1.0);
    TrajectoryRecorder<TimeBound>& recorder = logs.recorder;
    logs.sampling.setstate(std::ios::failbit);
    logs.tail.setstate(std::ios::failbit);
    for (int run = 0; run < 2; ++run) {
        runLogged(*m.generator, m.restart(), recorder);
        recorder.endRun(true);
    }
    EXPECT_TRUE(logs.sampling.str().empty());
    EXPECT_TRUE(logs.tail.str().empty());
    EXPECT_EQ(job->series[0].runs[1].points, (Points{{0, 3}, {2, 3}, {2, 5}, {4, 5}}));
}

TEST(TrajectoryRecorder, StepBoundsCountTransitions)
{
    ObservedModel m("int n = 0; clock x;\n"
                    "process P() { state A { x <= 1 }; init A;\n"
                    "  trans A -> A { guard x >= 1; assign n = n + 1, x = 0; }; }\n"
                    "system P;");
    const auto job = simulation(m, {"n"}, 2);
    Logs logs;
    TrajectoryRecorder<StepBound> recorder(*m.system, job, logs.sampling, logs.tail, nullptr, 3.0 / 4000, 0.0,
                                           StepBound{3});
    for (int run = 0; run < 2; ++run) {
        runLogged(*m.generator, m.restart(), recorder);
        recorder.endRun(true);
        // The staircase of n over the step count, starting again from 0.
        EXPECT_EQ(job->series[0].runs[static_cast<size_t>(run)].points,
                  (Points{{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {3, 2}, {3, 3}}))
            << "run " << run;
    }
}

TEST(TrajectoryRecorder, AGoalEndsTheRunSatisfied)
{
    ObservedModel m(waitThenSet);
    const auto job = simulation(m, {"v"}, 1);
    Recording logs(m, job, 0.0, FOUR_TIME_UNITS, m.observe("v == 5", false));
    TrajectoryRecorder<TimeBound>& recorder = logs.recorder;
    runLogged(*m.generator, m.restart(), recorder);
    EXPECT_TRUE(recorder.satisfied);
    recorder.endRun(true);
    EXPECT_EQ(job->series[0].runs[0].points, (Points{{0, 3}, {2, 3}, {2, 5}}));
}

// onTransition alone with the write log filled by hand: which series are evaluated again.
TEST(TrajectoryRecorder, TransitionsRecordOnlyTheSeriesTheyMayChange)
{
    ObservedModel m("int c[4]; double d; meta int mv; clock x;\n"
                    "process P() { state A; init A; trans A -> A {}; }\n"
                    "process Q() { state A; init A; trans A -> A {}; }\n"
                    "system P, Q;");
    auto job = std::make_shared<SimulationJob>();
    job->runCount = 1;
    std::vector<std::shared_ptr<smc_testing::CountingExpression>> counters;
    for (const char* text : {"c[1]", "c[2] + d", "mv", "P.A", "x"}) {
        counters.push_back(m.counted(text));
        job->series.emplace_back(text, counters.back());
    }
    Recording logs(m, job, 0.0);
    TrajectoryRecorder<TimeBound>& recorder = logs.recorder;
    EXPECT_EQ(recorder.clockSeries, std::vector<int32_t>{4});
    ConcreteState& state = m.restart();
    recorder.begin(state);
    const auto cell = [&m](const char* name) {
        return static_cast<uint32_t>(static_cast<const StateVariable&>(m.variable(name)).slot);
    };
    Edge* pEdges[] = {m.edge("P", "A"), nullptr};
    Edge* qEdges[] = {m.edge("Q", "A"), nullptr};
    struct Case
    {
        const char* name;
        Edge** edges;
        void (*write)(ConcreteDWLogCtx&, uint32_t c1, uint32_t c2, uint32_t d, int32_t mv);
        std::vector<int> evaluated;  // per series
    };
    const auto fpCell = static_cast<uint32_t>(static_cast<const FPVariable&>(m.variable("d")).slot);
    const std::vector<Case> cases = {
        {"nothing", qEdges, [](ConcreteDWLogCtx&, uint32_t, uint32_t, uint32_t, int32_t) {}, {0, 0, 0, 0, 0}},
        {"c[1]",
         qEdges,
         [](ConcreteDWLogCtx& l, uint32_t c1, uint32_t, uint32_t, int32_t) { l.setInt(c1, 4); },
         {1, 0, 0, 0, 0}},
        {"d and c[2]",
         qEdges,
         [](ConcreteDWLogCtx& l, uint32_t, uint32_t c2, uint32_t d, int32_t) {
             l.setInt(c2, 4);
             l.setDouble(d, nullptr, 1.5);
         },
         {0, 1, 0, 0, 0}},
        {"mv",
         qEdges,
         [](ConcreteDWLogCtx& l, uint32_t, uint32_t, uint32_t, int32_t mv) { l.onSysMetaWrite(mv, 1); },
         {0, 0, 1, 0, 0}},
        {"P moves", pEdges, [](ConcreteDWLogCtx&, uint32_t, uint32_t, uint32_t, int32_t) {}, {0, 0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        std::vector<int> before;
        for (const auto& counter : counters) {
            before.push_back(counter->evaluations);
        }
        recorder.writeLog = std::make_shared<ConcreteDWLogCtx>(&state);
        c.write(*recorder.writeLog, cell("c[1]"), cell("c[2]"), fpCell, m.variable("mv").index);
        recorder.onTransition(state, Transition(c.edges));
        std::vector<int> evaluated;
        for (size_t k = 0; k < counters.size(); ++k) {
            evaluated.push_back(counters[k]->evaluations - before[k]);
        }
        EXPECT_EQ(evaluated, c.evaluated) << c.name;
    }
}

TEST(TrajectoryRecorder, AnInfiniteValueEndsTheQueryWithTheSeriesName)
{
    ObservedModel m(
        "double d = 1e308; clock x;\n"
        "process P() { state A { x <= 1 }, B; init A; trans A -> B { guard x >= 1; assign d = d * 10; }; }\n"
        "system P;");
    const auto job = simulation(m, {"d"}, 1);
    Recording logs(m, job, 0.0);
    TrajectoryRecorder<TimeBound>& recorder = logs.recorder;
    try {
        runLogged(*m.generator, m.restart(), recorder);
        FAIL() << "no overflow";
    } catch (const CannotEvaluateExpression& e) {
        EXPECT_EQ(std::string(e.what()), "Overflow on observed variable: d");
    }
    // Recorded up to the transition that overflowed.
    EXPECT_EQ(job->series[0].runs[0].points, (Points{{0, 1e308}, {1, 1e308}}));
}

}  // namespace
}  // namespace trajectory_recorder_test

namespace trajectory_recorder_test {
namespace {

// T(a) lives one time unit and exits; P spawns T(7) at time 1 and T(9) at time 3.
const char* const spawning = "int n = 0;\n"
                             "dynamic T(int a);\n"
                             "process T(int a) { clock y; state s { y <= 1 }, e; init s;\n"
                             "  trans s -> e { guard y >= 1; assign exit(); }; }\n"
                             "process P() { clock x; state A { x <= 1 }, B { x <= 3 }, C; init A;\n"
                             "  trans A -> B { guard x >= 1; assign spawn T(7), n = 1; },\n"
                             "        B -> C { guard x >= 3; assign spawn T(9), n = 2; }; }\n"
                             "system P;";

TEST(TrajectoryRecorder, SpawnedInstancesGetSeriesOfTheirOwn)
{
    ObservedModel m(spawning);
    const auto job = simulation(m, {"n", "foreach (i : T) i.a"}, 2);
    ASSERT_TRUE(job->series[1].expression->isIterator());
    Recording logs(m, job, 0.0, TimeBound{1, 5});
    TrajectoryRecorder<TimeBound>& recorder = logs.recorder;
    runLogged(*m.generator, m.restart(), recorder);
    recorder.endRun(true);
    ASSERT_EQ(job->series.size(), 4U);
    EXPECT_EQ(job->series[0].runs[0].points, (Points{{0, 0}, {1, 0}, {1, 1}, {3, 1}, {3, 2}, {5, 2}}));
    // The foreach series itself records nothing.
    EXPECT_TRUE(job->series[1].runs[0].points.empty());
    const auto statics = static_cast<int32_t>(m.system->layout().processes.size());
    for (size_t k = 2; k < 4; ++k) {
        const ObservedSeries& instance = job->series[k];
        EXPECT_EQ(instance.name, job->series[1].expression->toString());
        // T(9) takes the slot T(7) left.
        EXPECT_EQ(instance.processSlot, statics);
        EXPECT_TRUE(instance.retired) << k;
        // Slots are made as runs arrive: the second run's comes with it.
        ASSERT_EQ(instance.runs.size(), 1U);
    }
    // T(7) lives from 1 to 2, T(9) from 3 to 4: each recorded while alive.
    EXPECT_EQ(job->series[2].runs[0].points.front(), (std::pair<double, double>{1, 7}));
    EXPECT_EQ(job->series[3].runs[0].points.front(), (std::pair<double, double>{3, 9}));
    for (size_t k = 2; k < 4; ++k) {
        for (const auto& [x, y] : job->series[k].runs[0].points) {
            EXPECT_EQ(y, k == 2 ? 7 : 9);
            EXPECT_LE(x, k == 2 ? 2.0 : 4.0);
        }
    }

    // The second run makes new instance series; the retired ones commit nothing.
    runLogged(*m.generator, m.restart(), recorder);
    recorder.endRun(true);
    ASSERT_EQ(job->series.size(), 6U);
    EXPECT_TRUE(job->series[2].runs[1].points.empty());
    EXPECT_EQ(job->series[4].runs[1].points.front(), (std::pair<double, double>{1, 7}));
    job->dropNaN();
    EXPECT_EQ(job->series.size(), 5U);  // only the foreach series, never recorded, goes
}

// The first value of a new instance series is checked like every later one.
TEST(TrajectoryRecorder, AnInstanceSeriesRefusesAnInfiniteFirstValue)
{
    ObservedModel m(spawning);
    const auto job = simulation(m, {"foreach (i : T) i.a * 1e308 * 10.0"}, 1);
    Recording logs(m, job, 0.0, TimeBound{1, 5});
    TrajectoryRecorder<TimeBound>& recorder = logs.recorder;
    try {
        runLogged(*m.generator, m.restart(), recorder);
        FAIL() << "no overflow";
    } catch (const CannotEvaluateExpression& e) {
        EXPECT_EQ(std::string(e.what()), "Overflow on observed variable: " + job->series.back().name);
    }
    ASSERT_EQ(job->series.size(), 2U);
    EXPECT_TRUE(job->series.back().runs[0].points.empty());
}

}  // namespace
}  // namespace trajectory_recorder_test
