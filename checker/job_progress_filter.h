// JobProgressFilter ("progress-filter"): ticks the running job's progress once per explored
// item, so that a long search reports to the client and can be interrupted between items.
// Made `uneven`, it ticks through AbstractJob::progressNow: for items whose cost differs
// too widely for a count of them to tell when a report is due.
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

    JobProgressFilter() = default;
    explicit JobProgressFilter(bool uneven) : uneven(uneven) {}

    // "verifier:JOB" keeps a counted reference to the job (std::bad_weak_ptr when no shared
    // pointer owns it); other keys are ignored.
    void setProperty(const char* k, const void* value) override
    {
        if (auto* given = pipeline::received(pipeline::key::JOB, k, value)) job = given->shared_from_this();
    }

    // A job must have been given before the first item.
    bool put(T* item) override
    {
        assert(job != nullptr);
        if (uneven) {
            job->progressNow();
        } else {
            job->progress();
        }
        return this->next->put(item);
    }

private:
    std::shared_ptr<AbstractJob> job;
    bool uneven = false;
};

}  // namespace checker
