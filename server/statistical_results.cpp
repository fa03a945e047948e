// The result of a statistical query, made from what its checker left in the job: the verdict
// and message, the estimate with its interval and runs, and the plots the client draws. The
// plots share one copy of the job's histogram (and the simulate query's curves), so the
// result stays whole when the model checker drops the job.
#include "server/query_job.h"

#include "base/statistics.h"
#include "checker/model_checker.h"
#include "smc/statistical_checker.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

namespace {

int32_t run_count(int64_t runs)
{
    return static_cast<int32_t>(std::min<int64_t>(runs, std::numeric_limits<int32_t>::max()));
}

// The runs made, not the count the query asked for, and the interval with its text.
void set_estimate(const AbstractJob& job, int32_t runs, protocol::SMCResult& result)
{
    result.runs = runs;
    result.interval = job.estimate;
    result.result = estimateToString(job.estimate);
}

// The abscissa of the runs: steps, time, or the clock that bounds them.
std::string simulation_xlabel(const AbstractJob& job)
{
    switch (job.boundKind) {
    case RunBound::STEPS: return "steps";
    case RunBound::TIME: return "time";
    case RunBound::CLOCK: return job.compiledCount() == 0 ? "" : job.getFormula(job.compiledCount() - 1).toString();
    default: return "";
    }
}

// The histogram plots in their order (the interval plots of the density and the probability
// only for an eventually-formula's estimate), then the comparison plot; nothing at all for an
// always-formula's estimate.
void add_histogram_plots(const AbstractJob& job, double alpha, double epsilon, std::vector<protocol::Plot>& plots)
{
    const PropertyType type = job.query.type;
    if (type == PT_PROBA_ESTIMATE_BOX) {
        return;
    }
    if (job.frequencyData.plottable()) {
        const protocol::HistogramPayload payload{std::make_shared<const FrequencyData>(job.frequencyData), alpha,
                                                 epsilon};
        const bool eventually = type == PT_PROBA_ESTIMATE_DIAMOND;
        plots.emplace_back(protocol::DensityDistribution{payload});
        if (eventually) {
            plots.emplace_back(protocol::DensityIntervals{payload});
        }
        plots.emplace_back(protocol::ProbabilityDistribution{payload});
        if (eventually) {
            plots.emplace_back(protocol::ProbabilityIntervals{payload});
        }
        plots.emplace_back(protocol::CumulativeDistribution{payload});
        plots.emplace_back(protocol::CumulativeIntervals{payload});
        plots.emplace_back(protocol::FrequencyDistribution{payload});
    }
    if (!job.comparisonData.values.empty()) {
        plots.emplace_back(protocol::PartitionPlot{std::make_shared<const StatisticalData>(job.comparisonData), 1.0});
    }
}

}  // namespace

void engine_session::result_details(Job& job, protocol::SMCResult& result)
{
    result.status = status_code(job);
    result.message = model_checker().getMessage();
    result.result.clear();
    result.interval = ConfidenceInterval();
    result.runs = -1;
    result.plots.clear();
    switch (job.query.type) {
    case PT_PROBA_ESTIMATE_BOX:
    case PT_PROBA_ESTIMATE_DIAMOND:
    case PT_MITL: set_estimate(job, run_count(job.runCounts[1]), result); break;
    case PT_PROBA_EXPECTED: set_estimate(job, run_count(static_cast<int64_t>(job.samples.size())), result); break;
    case PT_SIMULATE:
    case PT_SIMULATE_PRED: {
        const std::shared_ptr<SimulationJob>& simulation = job.simulation;
        if (simulation->hasPredicate) {
            set_estimate(job, run_count(job.runCounts[1]), result);
        }
        // A filter that accepted no run leaves nothing to draw.
        if (!simulation->hasPredicate || simulation->acceptedDone > 0) {
            result.plots.emplace_back(protocol::SimulationPlot{simulation, simulation_xlabel(job)});
        }
        break;
    }
    default: break;
    }
    add_histogram_plots(job, options.alpha, options.epsilon, result.plots);
    result.trace = std::move(job.concreteTrace);
}
