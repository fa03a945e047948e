// ProbaEChecker: the checker of expectation queries, E[bound; runs](max: e) and (min: e): the
// mean over the query's runs of the largest or smallest value of e in each run.
//
// No keys beyond the common ones. From the job: the run count of the query (runsWanted).
#pragma once

#include "checker/engines.h"
#include "pipeline/filter_configuration.h"
#include "smc/statistical_checker.h"

#include <cstdint>
#include <memory>

namespace smc {

class ProbaEChecker : public StatisticalChecker
{
public:
    int64_t runsWanted = 0;

    // A new checker in its constructed state; the configuration is ignored.
    static std::unique_ptr<checker::StatisticalEngine> create(pipeline::FilterConfiguration* configuration);

    // The procedure is not built yet: refuses the query by the engine's name.
    bool put(ConcreteState* state) override;

protected:
    void readJob(const AbstractJob& given) override;
};

}  // namespace smc
