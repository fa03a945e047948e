// ProbaCompareChecker: the checker of comparisons of two probabilities,
// Pr[b1](p1) >= Pr[b2](p2), from pairs of runs.
//
// It reads nothing from the job when it is handed over: both bounds are read when the
// procedure starts. Each "verifier:STRATEGY" fills the first strategy slot while it is empty
// (the runs of the first probability follow it), then the second.
#pragma once

#include "checker/engines.h"
#include "pipeline/filter_configuration.h"
#include "pipeline/strategy_interface.h"
#include "smc/statistical_checker.h"

#include <memory>

namespace smc {

class ProbaCompareChecker : public StatisticalChecker
{
public:
    // The strategies of the first and the second probability's runs; null when none.
    std::shared_ptr<pipeline::StrategyInterface> strategies[2];

    // A new checker in its constructed state; the configuration is ignored.
    static std::unique_ptr<checker::StatisticalEngine> create(pipeline::FilterConfiguration* configuration);

    void setProperty(const char* key, const void* value) override;
    // The procedure is not built yet: refuses the query by the engine's name.
    bool put(ConcreteState* state) override;

protected:
    void readJob(const AbstractJob&) override {}
};

}  // namespace smc
