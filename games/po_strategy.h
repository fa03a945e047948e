// zarn::POStrategy, the strategy of a partially observable game: the game checker makes one
// for the query (from the system and the job) before the solver runs, hands the solver a
// plain pointer to it, and afterwards records the verdict and the kind of objective.
#pragma once

#include <memory>

class AbstractJob;
class System;

namespace zarn {

class POStrategy
{
public:
    POStrategy(std::shared_ptr<System> system, std::shared_ptr<AbstractJob> job)
        : system(std::move(system)), job(std::move(job))
    {
    }
    virtual ~POStrategy() = default;
    POStrategy(const POStrategy&) = delete;
    POStrategy& operator=(const POStrategy&) = delete;

    std::shared_ptr<System> system;
    std::shared_ptr<AbstractJob> job;
    // The controller wins from the initial observation set.
    bool winning = false;
    // The objective is safety or weak until.
    bool safety = false;
};

}  // namespace zarn
