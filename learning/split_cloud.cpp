// SplitCloud: lookup walks down without recursion; copying recurses over the subtree.
#include "learning/split_cloud.h"

#include <cassert>
#include <ostream>

namespace learning {

SplitCloud::SplitCloud(const ActionNumbering& numbering, std::span<const uint64_t> actionCounts)
{
    counts.reserve(numbering.size());
    for (const auto& [action, number] : numbering) {
        assert(number < actionCounts.size());
        // Added as integers, then converted.
        counts.emplace_back(action, static_cast<double>(actionCounts[number] + 1u));
    }
}

SplitCloud::SplitCloud(const SplitCloud& other)
    : NaiveCloud(other),
      low(other.low ? std::make_unique<SplitCloud>(*other.low) : nullptr),
      high(other.high ? std::make_unique<SplitCloud>(*other.high) : nullptr),
      var(other.var),
      bound(other.bound)
{
}

SplitCloud& SplitCloud::operator=(const SplitCloud& other)
{
    if (this != &other) {
        SplitCloud copy(other);
        *this = std::move(copy);
    }
    return *this;
}

LookupResult SplitCloud::lookup(CandidateMoves& candidates, uint64_t n, const double* point) const
{
    const SplitCloud* node = this;
    while (!node->isLeaf()) {
        if (node->var >= n) {
            return {0.0, 0.0};
        }
        node = node->bound > point[node->var] ? node->low.get() : node->high.get();
    }
    return node->NaiveCloud::lookup(candidates, n, point);
}

std::pair<SplitCloud*, SplitCloud*> SplitCloud::split(uint64_t splitVar, const ActionNumbering& numbering,
                                                      std::span<const uint64_t> lowCounts,
                                                      std::span<const uint64_t> highCounts, double splitBound)
{
    var = splitVar;
    bound = splitBound;
    low = std::make_unique<SplitCloud>(numbering, lowCounts);
    high = std::make_unique<SplitCloud>(numbering, highCounts);
    counts.clear();
    return {low.get(), high.get()};
}

void SplitCloud::print(std::ostream& os, int depth, const ActionNumbers& actions) const
{
    if (isLeaf()) {
        NaiveCloud::print(os, depth, actions);
        return;
    }
    assert(low && high && "an inner node has both children");
    writeTabs(os, depth);
    os << "{\"var\":" << var << ",\"bound\":" << bound << ",\n";
    writeTabs(os, depth + 1);
    os << "\"low\":\n";
    low->print(os, depth + 2, actions);
    os << '\n';
    // The comma before "high" opens its line.
    writeTabs(os, depth + 1);
    os << ",\"high\":\n";
    high->print(os, depth + 2, actions);
    os << '\n';
    writeTabs(os, depth);
    os << '}';
}

}  // namespace learning
