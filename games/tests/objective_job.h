// A job for the game stages' tests that only carries the objective's compiled expressions.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "pipeline/abstract_job.h"

namespace games_testing {

// A job that only carries compiled expressions: 0 the states to avoid, 1 the goal.
class ObjectiveJob : public AbstractJob
{
public:
    ObjectiveJob(std::shared_ptr<Expression> avoid, std::shared_ptr<Expression> goal) : AbstractJob(Query{})
    {
        compiled.emplace_back(QORL::expression_t(), std::move(avoid));
        compiled.emplace_back(QORL::expression_t(), std::move(goal));
    }
    // The next compiled expression (2: a time-optimal game's bound, 3: its cost).
    void addCompiled(std::shared_ptr<Expression> expression)
    {
        compiled.emplace_back(QORL::expression_t(), std::move(expression));
    }
    void resetLoadProbe() override {}
    void progress() override {}
    void fail(const std::string&) override {}
};

}  // namespace games_testing
