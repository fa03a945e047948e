// ProbaSimulator: the checker of simulate queries, simulate[bound; runs]{e1, ...}, which
// records the values of the expressions along the runs into the job's SimulationJob, keeping
// only the runs that reach the filter predicate when the query has one.
//
// The runs go under a TrajectoryRecorder (its start step stands in for the bound's reset).
// A filtered simulation ends early once it has kept the accepted runs the query asks for, and
// reports the runs tried and accepted, with the Clopper-Pearson interval of the accepted
// share, in the job and the feedback. The verdict: some run was accepted.
//
// Files, in the working directory, truncated, open only during the call: "sampling.log"
// (every series at each sampling step) when --sampling-time is not 0, "simulation_tail.log"
// (the last values of every run) when TOLMAR_DUMP_STATE is set. A file that cannot be opened
// fails the query before any run with std::system_error ("Failed to write to " the name).
//
// The trajectories are held in memory until the reply is written, so their points are bounded:
// once the kept runs and the run being made hold maxSimulationPoints points (checked after
// each step of a run, so the run's last step and its end may carry the total a few points
// past the bound), the run ends there, no further run is made and the simulation answers as
// an interrupted one does (status I, the runs kept, the one cut short as far as it went),
// with the feedback saying why. A reply of that size is written in about a second.
//
// No keys beyond the common ones. From the job: the filter predicate of its SimulationJob.
#pragma once

#include "checker/engines.h"
#include "pipeline/filter_configuration.h"
#include "smc/statistical_checker.h"

#include <cstdint>
#include <memory>
#include <string>

namespace smc {

extern const char* const negativeSamplingTimeText;

// The most trajectory points the kept runs of a simulation hold before it stops making runs.
constexpr uint64_t maxSimulationPoints = uint64_t{1} << 20;

// The feedback of a simulation stopped at that bound after the given runs.
std::string simulationPointsText(int64_t runs);

class ProbaSimulator : public StatisticalChecker
{
public:
    bool hasFilter = false;
    // The predicate a kept run reaches; null when every run is kept.
    std::shared_ptr<Expression> filter;

    // A new checker in its constructed state; the configuration is ignored.
    static std::unique_ptr<checker::StatisticalEngine> create(pipeline::FilterConfiguration* configuration);

    // The runs from state; whether some run was accepted. Into the job's SimulationJob: the
    // trajectories of the kept runs (as many per series as runs were kept) and the runs made
    // and accepted; for a filtered simulation also into the job: runs, accepted runs, the
    // interval, and the feedback. LogicError negativeSamplingTimeText for a negative
    // --sampling-time, before any file is opened.
    bool put(ConcreteState* state) override;

protected:
    void readJob(const AbstractJob& given) override;

private:
    template <typename Bound>
    bool simulate(ConcreteState& initial, Bound runBound);
};

}  // namespace smc
