// SplitCloud: a binary tree of naive clouds over the point space. An inner node tests the
// point variable `var` against `bound` (below goes `low`, the rest, NaN included, `high`)
// and has empty counts of its own; a leaf is a naive cloud. The split run filter decides
// where to split; copies are deep. Copying, printing and destroying walk the tree with a stack
// of their own: a tree grown by many splits on one side is as deep as it has splits.
#pragma once

#include "learning/naive_cloud.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <utility>

namespace learning {

// Action identity to its index in a split run filter's per-action count arrays.
using ActionNumbering = std::map<uint64_t, uint32_t>;

class SplitCloud : public NaiveCloud
{
public:
    SplitCloud() = default;
    // A leaf with one pair per numbered action, count = counts[number] + 1.
    SplitCloud(const ActionNumbering& numbering, std::span<const uint64_t> counts);
    SplitCloud(const SplitCloud& other);
    SplitCloud& operator=(const SplitCloud& other);
    SplitCloud(SplitCloud&&) noexcept = default;
    SplitCloud& operator=(SplitCloud&&) noexcept = default;
    ~SplitCloud() override;

    // Descends to the leaf of the point; (0, 0) without writing any weight when an inner
    // node tests a variable at or beyond n.
    LookupResult lookup(CandidateMoves& candidates, uint64_t n, const double* point) const override;

    // Turns this node into an inner node over two new leaves (former children are
    // destroyed, own counts cleared); returns the new (low, high).
    std::pair<SplitCloud*, SplitCloud*> split(uint64_t var, const ActionNumbering& numbering,
                                              std::span<const uint64_t> lowCounts, std::span<const uint64_t> highCounts,
                                              double bound);

    bool isLeaf() const { return !low && !high; }

    // The strategy file's tree at indentation depth: a leaf as NaiveCloud::print, an inner
    // node as var, bound and its children at depth + 2, low first.
    void print(std::ostream& os, int depth, const ActionNumbers& actions) const;

    std::unique_ptr<SplitCloud> low;
    std::unique_ptr<SplitCloud> high;
    uint64_t var = 0;
    double bound = 0.0;
};

}  // namespace learning
