// ProbaSimulator: the checker of simulate queries, simulate[bound; runs]{e1, ...}, which
// records the values of the expressions along the runs into the job's SimulationJob, keeping
// only the runs that reach the filter predicate when the query has one.
//
// No keys beyond the common ones. From the job: the filter predicate of its SimulationJob.
#pragma once

#include "checker/engines.h"
#include "pipeline/filter_configuration.h"
#include "smc/statistical_checker.h"

#include <memory>

namespace smc {

class ProbaSimulator : public StatisticalChecker
{
public:
    bool hasFilter = false;
    // The predicate a kept run reaches; null when every run is kept.
    std::shared_ptr<Expression> filter;

    // A new checker in its constructed state; the configuration is ignored.
    static std::unique_ptr<checker::StatisticalEngine> create(pipeline::FilterConfiguration* configuration);

    // The procedure is not built yet: refuses the query by the engine's name.
    bool put(ConcreteState* state) override;

protected:
    void readJob(const AbstractJob& given) override;
};

}  // namespace smc
