// NaiveCloud: counts per action, looked up by binary search over the sorted pairs.
#include "learning/naive_cloud.h"

#include "learning/run_filters.h"

#include <algorithm>
#include <ostream>

namespace learning {

namespace {

using Pair = std::pair<uint64_t, double>;

bool actionBelow(const Pair& p, uint64_t action)
{
    return p.first < action;
}

}  // namespace

void NaiveCloud::update(const FilterBase& filter)
{
    // Fading comes before the new samples, so this batch counts in full. A count of 5 goes to 2.5,
    // 1.25 and then stays at 1, so a pair is not removed here.
    for (Pair& p : counts) {
        p.second = std::max(p.second * 0.5, 1.0);
    }
    for (const FilterSample& s : filter.samples()) {
        const uint64_t a = actionOf(s.action);
        // Searched afresh for each sample, since an insertion below invalidates iterators;
        // inserting at the lower bound keeps the pairs sorted and unique, as every search here
        // requires.
        const auto at = std::lower_bound(counts.begin(), counts.end(), a, actionBelow);
        if (at != counts.end() && at->first == a) {
            at->second += 1.0;
        } else {
            counts.insert(at, Pair{a, 1.0});
        }
    }
}

LookupResult NaiveCloud::lookup(CandidateMoves& candidates, uint64_t /*n*/, const double* /*point*/) const
{
    LookupResult result = noWeights();
    for (CandidateMove& c : candidates.moves) {
        const uint64_t a = actionOf(c.edge);
        const auto at = std::lower_bound(counts.begin(), counts.end(), a, actionBelow);
        // An action without a count is passed over before noteWeight, so the weight the candidate
        // came with does not enter the result.
        if (at == counts.end() || at->first != a) {
            continue;
        }
        c.weight = std::max(at->second, 1.0);
        noteWeight(result, c.weight);
    }
    return result;
}

void NaiveCloud::print(std::ostream& os, int depth, const ActionNumbers& actions) const
{
    writeTabs(os, depth);
    os << '{';
    bool first = true;
    // i indexes counts. The separator precedes each pair except the first, so no comma trails.
    for (const auto& [number, i] : inFileOrder(actions, counts, [](const Pair& p) { return p.first; })) {
        os << (first ? "\n" : ",\n");
        first = false;
        writeTabs(os, depth + 1);
        os << '"' << number << "\":" << counts[i].second;
    }
    os << '\n';
    writeTabs(os, depth);
    os << '}';
}

}  // namespace learning
