// kavlin::SimpleRegressor: the Q-learning regressor of a discrete state when the learning
// query has no point variables: one running value per action, kept sorted by action with at
// most one entry each. It lives in the learning library's namespace beside the library's
// own regressors, which Q-learning uses interchangeably.
#pragma once

#include "learning/candidate_move.h"
#include "learning/kavlin/qvar.h"
#include "learning/strategy_file.h"

#include <cstdint>
#include <iosfwd>
#include <vector>

namespace kavlin {

template <class R>
class QLearning;

class SimpleRegressor
{
public:
    struct Entry
    {
        uint64_t action = 0;
        qvar_t value;
        uint64_t updates = 0;
    };

    // Sorted by action, ascending, one entry per action.
    std::vector<Entry> entries;

    // The Q-learning update of the action's entry toward value + discount * the best mean
    // among the listed actions (all entries when the list is empty) of the regressor at
    // toIndex; index 0 (no successor), a discount of 0 or no finite mean there leave the
    // target at value. n, the points and delta are not used.
    void update(uint64_t n, const double* fromPoint, const double* toPoint, const uint64_t* actions,
                uint64_t actionCount, uint64_t action, uint64_t toIndex, double value,
                const std::vector<QLearning<SimpleRegressor>>& regressors, bool minimise, double delta,
                const propts_t& options);
    // Writes mean, updates and variance into each candidate whose action has a value, NaN
    // into the weight of the others. n and point are not used.
    learning::LookupResult lookup(learning::CandidateMoves& candidates, uint64_t n, const double* point) const;
    // The strategy file's table at indentation depth: one line per entry, the action as its
    // number and the mean, "inf" (quoted) for a mean that is not finite. Sets the stream's
    // precision to 16 digits and leaves it so. Bug for an action without a number.
    void print(std::ostream& os, int depth, const learning::ActionNumbers& actions) const;
};

}  // namespace kavlin
