// The simulator's configuration.
#include "smc/proba_simulator.h"

#include "pipeline/errors.h"

namespace smc {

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

bool ProbaSimulator::put(ConcreteState*)
{
    throw pipeline::QueryError(checker::notAvailableText(checker::Engine::SIMULATION));
}

}  // namespace smc
