// NaiveCloud: the regressor of one discrete state that counts how often each action was
// taken in the samples a run filter kept, halving older counts at every update; it weighs
// a candidate move by its action's count and ignores the point. An action identity is the
// edge's address read as an unsigned 64-bit number (0 for waiting).
#pragma once

#include "learning/candidate_move.h"
#include "learning/strategy_file.h"

#include <cstdint>
#include <iosfwd>
#include <utility>
#include <vector>

namespace learning {

class FilterBase;

class NaiveCloud
{
public:
    NaiveCloud() = default;
    NaiveCloud(const NaiveCloud&) = default;
    NaiveCloud& operator=(const NaiveCloud&) = default;
    virtual ~NaiveCloud() = default;

    // Halves every count (never below 1), then counts the action of each kept sample.
    virtual void update(const FilterBase& filter);
    // Sets the weight of each candidate whose action has a count; the others keep theirs.
    // n and point are not used.
    virtual LookupResult lookup(CandidateMoves& candidates, uint64_t n, const double* point) const;
    // The strategy file's leaf at indentation depth (tabs): "{", one line per pair, the
    // action as its number, then "}". Bug for an action without a number.
    void print(std::ostream& os, int depth, const ActionNumbers& actions) const;

    // (action, count), sorted by action, one pair per action.
    std::vector<std::pair<uint64_t, double>> counts;
};

}  // namespace learning
