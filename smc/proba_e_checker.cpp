// The expectation checker's configuration.
#include "smc/proba_e_checker.h"

#include "pipeline/errors.h"

namespace smc {

std::unique_ptr<checker::StatisticalEngine> ProbaEChecker::create(pipeline::FilterConfiguration*)
{
    return std::make_unique<ProbaEChecker>();
}

void ProbaEChecker::readJob(const AbstractJob& given)
{
    StatisticalChecker::readJob(given);
    runsWanted = given.runs;
}

bool ProbaEChecker::put(ConcreteState*)
{
    throw pipeline::QueryError(checker::notAvailableText(checker::Engine::EXPECTATION));
}

}  // namespace smc
