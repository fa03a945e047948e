// SplitFilter: the filter tree walked together with the cloud tree; splitting counts, per
// point position and action, the samples above and below the midpoint of the position's
// range, and prefers the position whose counts differ most between the two sides.
#include "learning/split_filter.h"

#include "learning/state_key.h"
#include "learning/tree_release.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace learning {

namespace {

// The value at position i, NaN when the point is shorter.
double valueAt(const FilterSample& s, uint64_t i)
{
    return i < s.length ? s.point[i] : std::numeric_limits<double>::quiet_NaN();
}

// The smallest and largest point value over the samples at position i (all positions when
// every is set); (+inf, -inf) when there is none. NaN values are not counted.
std::pair<double, double> range(const std::vector<FilterSample>& samples, uint64_t i, bool every)
{
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (const FilterSample& s : samples) {
        const uint64_t first = every ? 0 : i;
        const uint64_t last = every ? s.length : std::min<uint64_t>(i + 1, s.length);
        for (uint64_t k = first; k < last; ++k) {
            lo = std::min(lo, s.point[k]);
            hi = std::max(hi, s.point[k]);
        }
    }
    return {lo, hi};
}

}  // namespace

template <class F>
SplitFilter<F>::~SplitFilter()
{
    releaseSubtrees(*this);
}

template <class F>
void SplitFilter<F>::finish(uint64_t capacity, bool minimize)
{
    std::vector<SplitFilter*> pending{this};
    while (!pending.empty()) {
        SplitFilter* node = pending.back();
        pending.pop_back();
        if (node->isLeaf()) {
            node->F::finish(capacity, minimize);
            continue;
        }
        // Low before high.
        pending.push_back(node->high.get());
        pending.push_back(node->low.get());
    }
}

template <class F>
void SplitFilter<F>::addAt(SplitCloud& n, const StateKey& point, Edge* action, uint64_t capacity, bool minimize,
                           double value)
{
    SplitFilter* node = this;
    SplitCloud* c = &n;
    while (true) {
        node->cloud = c;
        if (!node->isLeaf() && c->isLeaf()) {
            node->low.reset();
            node->high.reset();
        }
        if (node->isLeaf()) {
            node->F::add(point, action, capacity, minimize, value);
            return;
        }
        const double x = c->var < point.length ? point.values[c->var] : std::numeric_limits<double>::quiet_NaN();
        if (c->bound > x) {
            node = node->low.get();
            c = c->low.get();
        } else {
            node = node->high.get();
            c = c->high.get();
        }
    }
}

template <class F>
int SplitFilter<F>::trySplit(uint64_t capacity, bool minimize)
{
    if (!isLeaf()) {
        cloud->update(*this);
        return 0;
    }
    F::finish(capacity, minimize);
    const std::vector<FilterSample>& kept = this->samples();
    if (kept.size() <= 20) {
        cloud->update(*this);
        return 0;
    }
    const uint64_t d = kept.front().length;
    ActionNumbering numbering;
    std::vector<uint32_t> numberOf;
    numberOf.reserve(kept.size());
    for (const FilterSample& s : kept) {
        const auto [at, added] = numbering.try_emplace(actionOf(s.action), static_cast<uint32_t>(numbering.size()));
        numberOf.push_back(at->second);
    }
    const size_t k = numbering.size();
    // Per position: the midpoint, and per action the samples above it and the others.
    std::vector<double> mid(d);
    std::vector<bool> considered(d);
    std::vector<uint64_t> lowCounts(d * k);
    std::vector<uint64_t> highCounts(d * k);
    for (uint64_t i = 0; i < d; ++i) {
        const auto [lo, hi] = range(kept, i, false);
        mid[i] = lo + (hi - lo) * 0.5;
        considered[i] = !(hi - lo < 0.5);
        for (size_t j = 0; j < kept.size(); ++j) {
            (valueAt(kept[j], i) > mid[i] ? highCounts : lowCounts)[i * k + numberOf[j]]++;
        }
    }
    uint64_t best = 0;
    uint64_t ties = 0;
    bool found = false;
    uint64_t chosen = 0;
    for (uint64_t i = 0; i < d; ++i) {
        if (!considered[i]) {
            continue;
        }
        uint64_t score = 0;
        for (size_t a = 0; a < k; ++a) {
            // The square of the difference, wrapping as the counts do.
            const uint64_t difference = highCounts[i * k + a] - lowCounts[i * k + a];
            score += difference * difference;
        }
        if (score > best) {
            // A new best: one draw is made and discarded.
            found = true;
            chosen = i;
            best = score;
            ties = 1;
            static_cast<void>(std::rand());
        } else if (score == best) {
            ++ties;
            if (static_cast<uint64_t>(std::rand()) % ties == 0) {
                found = true;
                chosen = i;
            }
        }
    }
    if (!found) {
        cloud->update(*this);
        return 0;
    }
    const auto [lowLeaf, highLeaf] =
        cloud->split(chosen, numbering, std::span<const uint64_t>(lowCounts.data() + chosen * k, k),
                     std::span<const uint64_t>(highCounts.data() + chosen * k, k), mid[chosen]);
    low = std::make_unique<SplitFilter>();
    low->cloud = lowLeaf;
    high = std::make_unique<SplitFilter>();
    high->cloud = highLeaf;
    this->clear();
    return 1;
}

template <class F>
void SplitFilter<F>::collectLeaves(SplitFilter& n, std::vector<std::pair<uint64_t, SplitFilter*>>& list, SplitCloud* c)
{
    // The subtrees still to walk, each with its cloud node; low sides are walked first.
    std::vector<std::pair<SplitFilter*, SplitCloud*>> pending{{&n, c}};
    while (!pending.empty()) {
        const auto [node, cloud] = pending.back();
        pending.pop_back();
        node->cloud = cloud;
        if (cloud == nullptr) {
            continue;
        }
        if (!node->isLeaf()) {
            pending.emplace_back(node->high.get(), cloud->high.get());
            pending.emplace_back(node->low.get(), cloud->low.get());
            continue;
        }
        collectLeaf(*node, list);
    }
}

template <class F>
void SplitFilter<F>::collectLeaf(SplitFilter& node, std::vector<std::pair<uint64_t, SplitFilter*>>& list)
{
    SplitCloud* c = node.cloud;
    // The cloud leaf's most counted action (of equal counts the first by actionBefore;
    // waiting when none).
    uint64_t top = 0;
    double most = -std::numeric_limits<double>::infinity();
    for (const auto& [action, count] : c->counts) {
        if (count > most || (count == most && actionBefore(action, top))) {
            most = count;
            top = action;
        }
    }
    const std::vector<FilterSample>& kept = node.samples();
    uint64_t mismatch = 0;
    for (const FilterSample& s : kept) {
        mismatch += actionOf(s.action) != top;
    }
    const auto [lo, hi] = range(kept, 0, true);
    if (!kept.empty() && lo == hi) {
        c->update(node);
        return;
    }
    list.emplace_back(mismatch, &node);
}

template class SplitFilter<HeapFilter>;
template class SplitFilter<SweepFilter>;

}  // namespace learning
