// The simulator: its configuration and its procedure, once per kind of bound.
#include "smc/proba_simulator.h"

#include "base/file_output.h"
#include "base/statistics.h"
#include "model/exceptions.h"
#include "smc/goal_in_delay.h"
#include "smc/trajectory_recorder.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>

namespace smc {

const char* const negativeSamplingTimeText =
    "The option --sampling-time must not be negative: the sampling of the runs would never end.";

std::string simulationPointsText(int64_t runs)
{
    return "Stopped after " + std::to_string(runs) + " runs: their trajectories hold " +
           std::to_string(maxSimulationPoints) + " points or more, the most a simulation keeps.";
}

namespace {

// name in the working directory, opened for writing and truncated (a named pipe without a
// reader fails at once). std::system_error with errno and "Failed to write to " + name when
// it cannot be opened.
std::unique_ptr<base::OutputFile> openLog(const char* name)
{
    return std::make_unique<base::OutputFile>(name, std::string("Failed to write to ") + name);
}

}  // namespace

std::unique_ptr<checker::StatisticalEngine> ProbaSimulator::create(pipeline::FilterConfiguration*)
{
    return std::make_unique<ProbaSimulator>();
}

void ProbaSimulator::readJob(const AbstractJob& given)
{
    StatisticalChecker::readJob(given);
    hasFilter = given.simulation->hasPredicate;
    filter = given.simulation->predicate;
}

bool ProbaSimulator::put(ConcreteState* state)
{
    return underBound([this, state](auto runBound) { return simulate(*state, runBound); });
}

template <typename Bound>
bool ProbaSimulator::simulate(ConcreteState& initial, Bound runBound)
{
    // bad_weak_ptr when the job no longer owns its simulation.
    const std::shared_ptr<SimulationJob> simulation = job->simulation->shared_from_this();
    const double window = static_cast<double>(bound) / options->resolution;
    // The sampling would add a negative step until it passes the run's end: never.
    if (options->samplingTime < 0) {
        throw LogicError(negativeSamplingTimeText);
    }
    // Unopened logs are failed streams, which the recorder does not write.
    std::ostream unopened(nullptr);
    std::unique_ptr<base::OutputFile> samplingFile;
    std::unique_ptr<base::OutputFile> tailFile;
    if (options->samplingTime != 0) samplingFile = openLog("sampling.log");
    if (std::getenv("TOLMAR_DUMP_STATE") != nullptr) tailFile = openLog("simulation_tail.log");
    std::ostream& samplingLog = samplingFile != nullptr ? *samplingFile : unopened;
    std::ostream& tailLog = tailFile != nullptr ? *tailFile : unopened;
    newGenerator();
    TrajectoryRecorder<Bound> recorder(*system, simulation, samplingLog, tailLog, hasFilter ? filter : nullptr, window,
                                       options->samplingTime, runBound);
    recorder.pointLimit = maxSimulationPoints;
    observe(recorder);
    TraceSelector noTrace;
    const int64_t runsWanted = simulation->runCount;
    const int64_t acceptedWanted = simulation->acceptedRuns;
    simulation->runsDone = 0;
    simulation->acceptedDone = 0;

    // The last run made and not yet closed at the recorder, and whether it was accepted.
    bool runOpen = false;
    bool lastAccepted = true;
    bool interrupted = false;
    bool full = false;
    while (!stop) {
        bool accepted = true;
        if (hasFilter && goalHolds(*filter, initial)) {
            // Accepted at once: the run is its start, recorded without a step.
            stepWithoutRun();
            ConcreteState start(initial);
            start.resizeToSystem();
            recorder.begin(start);
            recorder.finish(start);
        } else {
            bool completed = true;
            sample(initial, recorder, noTrace, completed);
            if (!completed) {
                runOpen = true;
                interrupted = true;
                break;
            }
            accepted = !hasFilter || recorder.satisfied;
        }
        runOpen = true;
        lastAccepted = accepted;
        simulation->acceptedDone += accepted ? 1 : 0;
        simulation->runsDone += 1;
        if (recorder.cut) {
            // The run reached the bound of points on its own: it ends there, shown as far as
            // it went, as an interrupted one is.
            full = true;
            break;
        }
        if (simulation->runsDone >= runsWanted || (acceptedWanted != 0 && simulation->acceptedDone == acceptedWanted)) {
            break;
        }
        recorder.endRun(accepted);
        runOpen = false;
        if (recorder.keptPoints >= maxSimulationPoints) {
            full = true;
            break;
        }
    }
    if (full) {
        // Answered as an interrupted simulation, with the runs kept.
        stop = true;
        job->interrupted = true;
    }
    // An interrupted run shows as far as it went; a finished one is kept only when accepted.
    if (runOpen) {
        recorder.endRun(interrupted || recorder.cut || lastAccepted);
    }
    // The slots of runs never kept hold nothing to draw.
    for (ObservedSeries& series : simulation->series) {
        if (series.runs.size() > recorder.runIndex) {
            series.runs.resize(recorder.runIndex);
        }
    }
    const bool verdict = simulation->acceptedDone != 0;
    samplingFile.reset();
    tailFile.reset();

    if (hasFilter) {
        const auto runs = static_cast<uint64_t>(simulation->runsDone);
        const auto accepted = static_cast<uint64_t>(simulation->acceptedDone);
        job->runCounts[1] = simulation->runsDone;
        job->runCounts[0] = simulation->acceptedDone;
        job->estimate = ConfidenceInterval(runs, accepted, options->alpha);
        if (feedback != nullptr) {
            *feedback = "Tried " + std::to_string(runs) + " runs in total and found " + std::to_string(accepted) +
                        " accepting runs.";
        }
    }
    if (full && feedback != nullptr) {
        *feedback += (feedback->empty() ? "" : " ") + simulationPointsText(simulation->runsDone);
    }
    return deliver(verdict, noTrace);
}

}  // namespace smc
