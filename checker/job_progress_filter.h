// JobProgressFilter ("progress-filter"): ticks the running job's progress once per explored
// item, so that a long search reports to the client and can be interrupted between items.
#pragma once

#include "pipeline/abstract_job.h"
#include "pipeline/keys.h"
#include "pipeline/stage.h"

#include <cassert>
#include <memory>

namespace pipeline {
class FilterConfiguration;
}

namespace checker {

template <typename T>
class JobProgressFilter : public pipeline::AbstractFilter<T, T>
{
public:
    static std::unique_ptr<pipeline::Connectable> create(pipeline::FilterConfiguration*)
    {
        return std::make_unique<JobProgressFilter>();
    }

    // "verifier:JOB" keeps a counted reference to the job (std::bad_weak_ptr when no shared
    // pointer owns it); other keys are ignored.
    void setProperty(const char* k, const void* value) override
    {
        if (k == pipeline::key::JOB) job = static_cast<AbstractJob*>(const_cast<void*>(value))->shared_from_this();
    }

    // A job must have been given before the first item.
    bool put(T* item) override
    {
        assert(job != nullptr);
        job->progress();
        return this->next->put(item);
    }

private:
    std::shared_ptr<AbstractJob> job;
};

}  // namespace checker
