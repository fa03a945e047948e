// The part of the game graph that every implementation shares: the discrete storage and the
// job whose steps its passes are.
#include "games/state_set.h"

#include "pipeline/abstract_job.h"
#include "pipeline/keys.h"
#include "storage/discrete_storage.h"

namespace zarn {

ZarnStateSet::~ZarnStateSet() = default;

void ZarnStateSet::setDiscreteStorage(std::shared_ptr<storage::DiscreteStorage> storage)
{
    discreteStorage = std::move(storage);
}

bool ZarnStateSet::stepOfPass()
{
    const std::shared_ptr<AbstractJob> running = job.lock();
    if (running == nullptr) return true;
    if (!silent) running->progressNow();
    return !running->interrupted;
}

bool ZarnStateSet::takeProgressKey(const char* key, const void* value)
{
    if (auto* given = pipeline::received(pipeline::key::JOB, key, value)) {
        // The graph may outlive the query; a job no shared pointer owns is not stepped.
        job = given->weak_from_this();
        return true;
    }
    if (const auto* given = pipeline::received(pipeline::key::SILENT, key, value)) {
        silent = *given;
        return true;
    }
    return false;
}

}  // namespace zarn
