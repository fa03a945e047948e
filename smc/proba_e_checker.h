// ProbaEChecker: the checker of expectation queries, E[bound; runs](max: e) and (min: e): the
// mean over the query's runs of the largest or smallest value of e in each run.
//
// Each run goes under an ExtremumRecorder of e (its start step stands in for the bound's
// reset); the run's maximum or minimum is its sample (kept in a SampleStore, so that memory
// stays bounded whatever the run count; memory that runs out anyway ends the series as an
// interrupt does). A complete series leaves in the job its samples, their Student t interval at confidence 1 - alpha and their histogram (labelled
// "max: e" or "min: e", continuous unless e is integral). The verdict is always true. Only
// the last run's trace takes part in the trace selection.
//
// No keys beyond the common ones; EXPRESSION is e. From the job: the run count of the query
// (runsWanted) and whether it asks for the maximum.
#pragma once

#include "base/sample_store.h"
#include "checker/engines.h"
#include "pipeline/filter_configuration.h"
#include "smc/statistical_checker.h"

#include <cstdint>
#include <memory>
#include <string>

namespace smc {

class ProbaEChecker : public StatisticalChecker
{
public:
    int64_t runsWanted = 0;
    bool maximize = false;

    // A new checker in its constructed state; the configuration is ignored.
    static std::unique_ptr<checker::StatisticalEngine> create(pipeline::FilterConfiguration* configuration);

    // The runs from state; true. Into the job: samples, interval, histogram and the kept
    // run; the feedback "(k runs) ". An interrupted series changes the job's samples and
    // interval only when a feedback string was given (and the interval only when a run
    // completed), and builds no histogram.
    bool put(ConcreteState* state) override;

protected:
    void readJob(const AbstractJob& given) override;

private:
    template <typename Bound>
    bool check(ConcreteState& initial, Bound runBound);
    // The job's samples become samples, its interval their Student t interval (none for no
    // samples: the interval stays).
    void setSamples(SampleStore&& samples) const;
    // "max: e" or "min: e".
    std::string histogramLabel() const;
};

}  // namespace smc
