// Randomized exploration's configuration.
#include "smc/rand_simulator.h"

#include "pipeline/errors.h"
#include "pipeline/keys.h"

namespace smc {

std::unique_ptr<checker::StatisticalEngine> RandSimulator::create(pipeline::FilterConfiguration*)
{
    return std::make_unique<RandSimulator>();
}

void RandSimulator::setProperty(const char* key, const void* value)
{
    namespace key_ = pipeline::key;
    if (key == key_::STRATEGY || key == key_::SMCOPTIONS) {
        CompoundFilter::setProperty(key, value);
        return;
    }
    if (key == key_::RANDOPTIONS) {
        randomizedOptions = static_cast<const Options*>(value);
    } else if (key == key_::LIVENESS) {
        liveness = *static_cast<const unsigned char*>(value) != 0;
    } else if (key == key_::OPTIMALITY) {
        optimality = *static_cast<const unsigned char*>(value);
    } else if (key == key_::STOP && walker != nullptr) {
        walker->stop();
    }
    StatisticalChecker::setProperty(key, value);
}

void RandSimulator::readJob(const AbstractJob& given)
{
    bound = given.boundValue;
    hasFilter = given.simulation->hasPredicate;
    filter = given.simulation->predicate;
}

int64_t RandSimulator::getTelemetry(int32_t id)
{
    return id == WALKS_LEFT && walks < maxWalks ? static_cast<int64_t>(maxWalks - walks) : 0;
}

bool RandSimulator::put(ConcreteState*)
{
    throw pipeline::QueryError(checker::notAvailableText(checker::Engine::RANDOMIZED));
}

}  // namespace smc
