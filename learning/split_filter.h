// SplitFilter<F>: per discrete state, a tree of run filters of kind F (HeapFilter or
// SweepFilter) that mirrors the state's SplitCloud tree: each leaf collects the samples
// whose points fall into the region of the matching cloud leaf, and trySplit splits a leaf
// of both trees where its samples separate the actions along one point variable. Both trees
// grow only through trySplit; the cloud pointers are borrowed from the strategy and set
// whenever the trainer walks the tree. Ties between split positions are broken with the
// process-wide rand() sequence. Every walk of the tree and its destruction keep a stack of
// their own: the tree is as deep as the splits on one side.
#pragma once

#include "learning/run_filters.h"
#include "learning/split_cloud.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace learning {

template <class F>
class SplitFilter : public F
{
public:
    std::unique_ptr<SplitFilter> low;
    std::unique_ptr<SplitFilter> high;
    // The cloud node this node mirrors; borrowed.
    SplitCloud* cloud = nullptr;

    SplitFilter() = default;
    SplitFilter(const SplitFilter&) = delete;
    SplitFilter& operator=(const SplitFilter&) = delete;
    SplitFilter(SplitFilter&&) noexcept = default;
    SplitFilter& operator=(SplitFilter&&) noexcept = default;
    ~SplitFilter() override;

    bool isLeaf() const { return !low && !high; }

    // Finishes the leaves, low before high.
    void finish(uint64_t capacity, bool minimize) override;
    // Samples enter through addAt.
    void add(const StateKey&, Edge*, uint64_t, bool, double) override {}
    // Offers the sample to the leaf of the point, walking the cloud tree from n alongside
    // (a value equal to the bound, NaN or missing goes high). A cloud leaf reached before a
    // filter leaf makes this node a leaf again.
    virtual void addAt(SplitCloud& n, const StateKey& point, Edge* action, uint64_t capacity, bool minimize,
                       double value);
    // On a leaf with more than 20 samples once finished: splits it and its cloud leaf at the
    // midpoint of the point variable that best separates the actions (positions whose
    // values span less than 0.5 are not considered); the new leaves start empty. Otherwise
    // the cloud node learns from this node's samples. 1 when split, else 0.
    int trySplit(uint64_t capacity, bool minimize);

    // The leaves of the tree at N, walked with the cloud tree at c (which sets the cloud
    // pointers), as (mismatch, leaf): mismatch counts the leaf's samples whose action is not
    // the cloud leaf's most counted one. A leaf whose samples all sit at one point has its
    // cloud leaf learn from them at once instead of being listed.
    static void collectLeaves(SplitFilter& n, std::vector<std::pair<uint64_t, SplitFilter*>>& list, SplitCloud* c);

private:
    // collectLeaves at one leaf whose cloud pointer is set.
    static void collectLeaf(SplitFilter& node, std::vector<std::pair<uint64_t, SplitFilter*>>& list);
};

extern template class SplitFilter<HeapFilter>;
extern template class SplitFilter<SweepFilter>;

}  // namespace learning
