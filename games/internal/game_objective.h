// The goal and avoid conditions of a game as its stages take them from the running job:
// compiled expression 0 is the condition of the states to avoid, 1 the goal (a constant
// true stands in for a missing one).
#pragma once

#include <memory>

#include "pipeline/abstract_job.h"

class Expression;

namespace zarn::internal {

// lose := the job's expression 0, then win := its expression 1; with onlyWhenUnset,
// nothing changes while either is set already.
inline void takeJobExpressions(const AbstractJob& running, std::shared_ptr<Expression>& win,
                               std::shared_ptr<Expression>& lose, bool onlyWhenUnset)
{
    if (onlyWhenUnset && (win || lose)) {
        return;
    }
    lose = running.getCompiled(0);
    win = running.getCompiled(1);
}

}  // namespace zarn::internal
