// The probability checker's configuration.
#include "smc/proba_checker.h"

#include "base/statistics.h"
#include "pipeline/errors.h"
#include "pipeline/keys.h"
#include "query/property_type.h"

#include <algorithm>
#include <limits>

namespace smc {

std::unique_ptr<checker::StatisticalEngine> ProbaChecker::create(pipeline::FilterConfiguration*)
{
    return std::make_unique<ProbaChecker>();
}

void ProbaChecker::setProperty(const char* key, const void* value)
{
    if (key == pipeline::key::PROBABILITY_BOUND) {
        theta = *static_cast<const double*>(value);
        estimate = theta <= 0;
    } else if (key == pipeline::key::SMCOPTIONS) {
        const auto* given = static_cast<const Options*>(value);
        expectedRuns = chernoffRunCount(given->epsilon, given->alpha);
    }
    StatisticalChecker::setProperty(key, value);
}

void ProbaChecker::readJob(const AbstractJob& given)
{
    StatisticalChecker::readJob(given);
    box = given.query.type == PT_PROBA_GE_BOX || given.query.type == PT_PROBA_ESTIMATE_BOX;
}

int64_t ProbaChecker::getTelemetry(int32_t id)
{
    if (id != EXPECTED_RUNS_LEFT || runs >= expectedRuns) {
        return 0;
    }
    return static_cast<int64_t>(std::min<uint64_t>(expectedRuns - runs, std::numeric_limits<int64_t>::max()));
}

bool ProbaChecker::put(ConcreteState*)
{
    throw pipeline::QueryError(checker::notAvailableText(checker::Engine::PROBABILITY));
}

}  // namespace smc
