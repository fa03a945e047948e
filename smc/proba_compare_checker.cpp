// The probability comparison checker's configuration.
#include "smc/proba_compare_checker.h"

#include "pipeline/errors.h"
#include "pipeline/keys.h"

namespace smc {

std::unique_ptr<checker::StatisticalEngine> ProbaCompareChecker::create(pipeline::FilterConfiguration*)
{
    return std::make_unique<ProbaCompareChecker>();
}

void ProbaCompareChecker::setProperty(const char* key, const void* value)
{
    if (key == pipeline::key::STRATEGY) {
        if (value != nullptr) {
            auto* given = static_cast<pipeline::StrategyInterface*>(const_cast<void*>(value));
            strategies[strategies[0] == nullptr ? 0 : 1] = given->shared_from_this();
        }
        CompoundFilter::setProperty(key, value);
        return;
    }
    StatisticalChecker::setProperty(key, value);
}

bool ProbaCompareChecker::put(ConcreteState*)
{
    throw pipeline::QueryError(checker::notAvailableText(checker::Engine::COMPARISON));
}

}  // namespace smc
