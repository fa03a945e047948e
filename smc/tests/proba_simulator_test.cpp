// Simulate queries answered by ProbaSimulator through the model checker (query text to job):
// the kept runs' trajectories and the run counters, filters (never met, met at the start, met
// often enough to end early), the estimate and feedback of a filtered simulation, the
// sampling and tail logs with their failures, stop requests and failed runs.
//
// U: P leaves A at a time drawn uniformly from [0, 10], setting n to 1, so a run reaches B by
// time 2 with probability 0.2. Every test runs in a scratch working directory of its own.
#include "base/random_generator.h"
#include "concrete/errors.h"
#include "model/exceptions.h"
#include "smc/engines.h"
#include "smc/proba_simulator.h"
#include "smc/tests/query_run.h"
#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace proba_simulator_test {
namespace {

namespace fs = std::filesystem;
using QueryRun = smc_testing::QueryRun<>;
using Points = std::vector<std::pair<double, double>>;

using smc_testing::modelU;

std::string readAll(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t lineCount(const std::string& text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

class ProbaSimulatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        smc::registerEngines();
        base::RandomGenerator::setSeedCounter(69);
        unsetenv("TOLMAR_DUMP_STATE");
        fs::current_path(scratch.path());
    }
    void TearDown() override
    {
        unsetenv("TOLMAR_DUMP_STATE");
        fs::current_path(previous);
    }

    // The query run through the model checker; its job holds the outcome.
    std::unique_ptr<QueryRun> simulate(const char* query, const char* model = modelU)
    {
        auto run = std::make_unique<QueryRun>(model, query, options);
        run->checker->modelCheck(run->job);
        return run;
    }

    Options options;
    const fs::path previous = fs::current_path();
    const tolmar_test::ScratchDirectory scratch;
};

TEST_F(ProbaSimulatorTest, EveryRunOfAnUnfilteredSimulationIsKept)
{
    const auto run = simulate("simulate [<=10; 3] {n, x}");
    const AbstractJob& job = *run->job;
    EXPECT_EQ(Verdict::SATISFIED, job.status);
    const SimulationJob& simulation = *job.simulation;
    EXPECT_EQ(3, simulation.runsDone);
    EXPECT_EQ(3, simulation.acceptedDone);
    ASSERT_EQ(2u, simulation.series.size());
    for (const ObservedSeries& series : simulation.series) {
        ASSERT_EQ(3u, series.runs.size()) << series.name;
        for (const Trajectory& trajectory : series.runs) {
            ASSERT_GE(trajectory.points.size(), 2u) << series.name;
            EXPECT_EQ(0, trajectory.points.front().first);
            EXPECT_NEAR(10, trajectory.points.back().first, 1e-9);
        }
    }
    // n steps from 0 to 1 on the way to B; x grows with time.
    for (const Trajectory& trajectory : simulation.series[0].runs) {
        EXPECT_EQ(0, trajectory.points.front().second);
        EXPECT_EQ(1, trajectory.points.back().second);
    }
    const Points& line = simulation.series[1].runs[0].points;
    ASSERT_EQ(2u, line.size());
    EXPECT_NEAR(10, line.back().second, 1e-9);
    // No estimate, no feedback, no files.
    EXPECT_EQ(0, job.runCounts[1]);
    EXPECT_EQ("", run->checker->getMessage());
    EXPECT_TRUE(fs::is_empty(scratch.path()));

    // Under a step bound the abscissa counts transitions.
    const auto steps = simulate("simulate [#<=3; 2] {n}");
    const SimulationJob& counted = *steps->job->simulation;
    ASSERT_EQ(2u, counted.series[0].runs.size());
    EXPECT_EQ((Points{{0, 0}, {1, 0}, {1, 1}}), counted.series[0].runs[0].points);
}

TEST_F(ProbaSimulatorTest, AFilteredSimulationKeepsOnlyTheRunsThatMeetIt)
{
    const struct
    {
        const char* query;
        Verdict status;
        int64_t runs;      // tried; -1: not fixed
        int64_t accepted;  // -1: not fixed
    } cases[] = {
        {"simulate [<=2; 20] {n} : 5 : P.B && n == 0", Verdict::NOT_SATISFIED, 20, 0},
        // Met at the start: one run, nothing simulated.
        {"simulate [<=2; 10] {n} : 1 : true", Verdict::SATISFIED, 1, 1},
        // Every run meets it by time 10: the simulation ends at the accepted runs wanted.
        {"simulate [<=10; 100] {n} : 3 : P.B", Verdict::SATISFIED, 3, 3},
        // About one run in five; the last run tried is kept only when it met the filter.
        {"simulate [<=2; 30] {n} : 1000 : P.B", Verdict::SATISFIED, 30, -1},
        {"simulate [<=2; 31] {n} : 1000 : P.B", Verdict::SATISFIED, 31, -1},
        {"simulate [<=2; 32] {n} : 1000 : P.B", Verdict::SATISFIED, 32, -1},
    };
    for (const auto& c : cases) {
        const auto run = simulate(c.query);
        const AbstractJob& job = *run->job;
        const SimulationJob& simulation = *job.simulation;
        EXPECT_EQ(c.status, job.status) << c.query;
        EXPECT_EQ(c.runs, simulation.runsDone) << c.query;
        if (c.accepted >= 0) {
            EXPECT_EQ(c.accepted, simulation.acceptedDone) << c.query;
        }
        const auto accepted = static_cast<uint64_t>(simulation.acceptedDone);
        EXPECT_EQ(simulation.runsDone, job.runCounts[1]) << c.query;
        EXPECT_EQ(simulation.acceptedDone, job.runCounts[0]) << c.query;
        const ConfidenceInterval expected(static_cast<uint64_t>(c.runs), accepted, 0.05);
        EXPECT_EQ(expected.lower, job.estimate.lower) << c.query;
        EXPECT_EQ(expected.upper, job.estimate.upper) << c.query;
        EXPECT_EQ(0u, run->checker->getMessage().rfind("Tried " + std::to_string(c.runs) + " runs in total and found " +
                                                           std::to_string(accepted) + " accepting runs.",
                                                       0))
            << run->checker->getMessage();
        // One trajectory per accepted run, each ending where n is 1 (or at the start).
        const std::vector<Trajectory>& kept = simulation.series.at(0).runs;
        ASSERT_EQ(accepted, kept.size()) << c.query;
        for (const Trajectory& trajectory : kept) {
            ASSERT_FALSE(trajectory.points.empty()) << c.query;
            EXPECT_EQ(c.runs == 1 ? 0 : 1, trajectory.points.back().second) << c.query;
        }
    }
    const auto atStart = simulate("simulate [<=2; 10] {n} : 1 : true");
    EXPECT_EQ((Points{{0, 0}}), atStart->job->simulation->series[0].runs[0].points);
}

TEST_F(ProbaSimulatorTest, TheLogsAreWrittenOnRequestIntoTheWorkingDirectory)
{
    options.samplingTime = 2.5;
    setenv("TOLMAR_DUMP_STATE", "", 1);
    simulate("simulate [<=10; 3] {n}");
    // Samples every 2.5 time units of each run, a tail line per run.
    const std::string samples = readAll("sampling.log");
    EXPECT_GE(lineCount(samples), 3u * 4u);
    EXPECT_EQ(3u, lineCount(readAll("simulation_tail.log")));

    // Truncated by the next query; without sampling, the sampling log is not touched.
    options.samplingTime = 0;
    simulate("simulate [<=10; 1] {n}");
    EXPECT_EQ(1u, lineCount(readAll("simulation_tail.log")));
    EXPECT_EQ(samples, readAll("sampling.log"));
}

TEST_F(ProbaSimulatorTest, LogsThatCannotBeOpenedOrWouldNeverEndFailTheQueryBeforeAnyRun)
{
    options.silenceProgress = false;
    const auto failure = [this](const char* query) -> std::pair<std::string, uint64_t> {
        QueryRun run(modelU, query, options);
        try {
            run.checker->modelCheck(run.job);
        } catch (const std::system_error& e) {
            return {e.what(), run.job->steps};
        } catch (const LogicError& e) {
            return {e.what(), run.job->steps};
        }
        return {"answered", run.job->steps};
    };

    // A negative step: refused before the file is opened.
    options.samplingTime = -1;
    EXPECT_EQ(std::make_pair(std::string(smc::negativeSamplingTimeText), uint64_t{0}),
              failure("simulate [<=10; 3] {n}"));
    EXPECT_TRUE(fs::is_empty(scratch.path()));

    // A name taken by a directory.
    options.samplingTime = 1;
    fs::create_directory("sampling.log");
    EXPECT_EQ(std::make_pair("Failed to write to sampling.log: " + std::string(std::strerror(EISDIR)), uint64_t{0}),
              failure("simulate [<=10; 3] {n}"));
    options.samplingTime = 0;
    setenv("TOLMAR_DUMP_STATE", "1", 1);
    fs::create_directory("simulation_tail.log");
    EXPECT_EQ(
        std::make_pair("Failed to write to simulation_tail.log: " + std::string(std::strerror(EISDIR)), uint64_t{0}),
        failure("simulate [<=10; 3] {n}"));

    // NaN is not 0: the log is opened.
    fs::remove("sampling.log");
    fs::remove("simulation_tail.log");
    unsetenv("TOLMAR_DUMP_STATE");
    options.samplingTime = std::nan("");
    EXPECT_EQ("answered", failure("simulate [<=10; 3] {n}").first);
    EXPECT_TRUE(fs::exists("sampling.log"));
}

TEST_F(ProbaSimulatorTest, AStoppedSimulationKeepsWhatItRecorded)
{
    // Each run: the delay to its transition, the transition, the delay to the bound. Stopped
    // at the third run's transition: that run shows as far as it went.
    options.silenceProgress = false;
    QueryRun run(modelU, "simulate [<=20; 50] {x}", options);
    smc_testing::stopAt(run, 8);
    run.checker->modelCheck(run.job);
    const SimulationJob& simulation = *run.job->simulation;
    EXPECT_EQ(2, simulation.runsDone);
    EXPECT_EQ(2, simulation.acceptedDone);
    EXPECT_EQ(Verdict::SATISFIED, run.job->status);
    const std::vector<Trajectory>& runs = simulation.series[0].runs;
    ASSERT_EQ(3u, runs.size());
    EXPECT_NEAR(20, runs[1].points.back().first, 1e-9);
    EXPECT_LT(runs[2].points.back().first, 10);

    // A filtered simulation stopped at an accepting transition: the run ends there, counted.
    QueryRun filtered(modelU, "simulate [<=20; 50] {n} : 1000 : P.B", options);
    smc_testing::stopAt(filtered, 4);
    filtered.checker->modelCheck(filtered.job);
    EXPECT_EQ(2, filtered.job->simulation->runsDone);
    EXPECT_EQ(2u, filtered.job->simulation->series[0].runs.size());
    EXPECT_EQ("Tried 2 runs in total and found 2 accepting runs.", filtered.checker->getMessage());
}

TEST_F(ProbaSimulatorTest, AFailedRunClosesTheLogsWithTheRunsBefore)
{
    // One run in ten ends in L, where time locks.
    const char* const locking = "clock x; process P() { state A { x <= 1 }, B, L { x <= 2 }; init A;"
                                " trans A -> B {}, A -> B {}, A -> B {}, A -> B {}, A -> B {}, A -> B {},"
                                " A -> B {}, A -> B {}, A -> B {}, A -> L {}, L -> B { guard x >= 3; }; }"
                                " system P;";
    setenv("TOLMAR_DUMP_STATE", "", 1);
    QueryRun run(locking, "simulate [<=5; 100] {x}", options);
    EXPECT_THROW(run.checker->modelCheck(run.job), TimeLockError);
    const std::string tail = readAll("simulation_tail.log");
    ASSERT_GT(lineCount(tail), 0u);
    EXPECT_LT(lineCount(tail), 100u);
    // Complete lines: the log was flushed and closed.
    EXPECT_EQ('\n', tail.back());
}

// The trajectories are held until the reply is written: a simulation asked for more runs than
// fit stops once its kept runs hold maxSimulationPoints points, answers as an interrupted one
// with the runs kept, and says why. T: n flips at each of thousands of ticks, and a fine
// resolution keeps every flip, so a few runs hold the bound.
TEST_F(ProbaSimulatorTest, ASimulationStopsOnceItsRunsHoldTheMostPointsItKeeps)
{
    const char* const modelT = "clock x; int n = 0; process P() { state A { x <= 1 }; init A; "
                               "trans A -> A { guard x >= 1; assign n = 1 - n, x = 0; }; } system P;";
    options.resolution = 20000;
    {
        const auto run = simulate("simulate [<=10000; 100000000] {n}", modelT);
        const SimulationJob& simulation = *run->job->simulation;
        uint64_t points = 0;
        for (const Trajectory& t : simulation.series[0].runs) points += t.points.size();
        const uint64_t runs = simulation.series[0].runs.size();
        ASSERT_GT(runs, 1u);
        // The bound is passed by the last run alone.
        EXPECT_GE(points, smc::maxSimulationPoints);
        EXPECT_LT(points - simulation.series[0].runs.back().points.size(), smc::maxSimulationPoints);
        EXPECT_EQ(static_cast<int64_t>(runs), simulation.runsDone);
        EXPECT_TRUE(run->job->interrupted);
        EXPECT_NE(std::string::npos, run->checker->getMessage().find(smc::simulationPointsText(simulation.runsDone)))
            << run->checker->getMessage();
    }
}

// The bound holds within a run too: one run whose time bound would make hundreds of millions
// of points ends once it holds the bound, and is answered as far as it went, as an
// interrupted simulation with the reason. Without the cut it would grow until memory ran out.
TEST_F(ProbaSimulatorTest, ARunThatReachesTheMostPointsEndsThere)
{
    const char* const modelT = "clock x; int n = 0; process P() { state A { x <= 1 }; init A; "
                               "trans A -> A { guard x >= 1; assign n = 1 - n, x = 0; }; } system P;";
    const auto run = simulate("simulate [<=100000000; 1] {n}", modelT);
    const SimulationJob& simulation = *run->job->simulation;
    ASSERT_EQ(1u, simulation.series[0].runs.size());
    const std::vector<std::pair<double, double>>& points = simulation.series[0].runs[0].points;
    // The step that reaches the bound and the run's end add a few points past it.
    EXPECT_GE(points.size(), smc::maxSimulationPoints);
    EXPECT_LE(points.size(), smc::maxSimulationPoints + 4);
    // n flips once a time unit: the run stopped far before its bound.
    EXPECT_GT(points.back().first, 1000.0);
    EXPECT_LT(points.back().first, 1e7);
    EXPECT_EQ(1, simulation.runsDone);
    EXPECT_TRUE(run->job->interrupted);
    EXPECT_NE(std::string::npos, run->checker->getMessage().find(smc::simulationPointsText(1)))
        << run->checker->getMessage();
}

}  // namespace
}  // namespace proba_simulator_test
