// SplitCloud: lookup walks down without recursion, and so do copying, printing and
// destruction, each with a stack of the nodes still to visit.
#include "learning/split_cloud.h"

#include "learning/tree_release.h"

#include <cassert>
#include <ostream>
#include <vector>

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

SplitCloud::SplitCloud(const SplitCloud& other) : NaiveCloud(other), var(other.var), bound(other.bound)
{
    // Each pending pair is a copied node whose children are still to be copied.
    std::vector<std::pair<const SplitCloud*, SplitCloud*>> pending{{&other, this}};
    while (!pending.empty()) {
        const auto [from, to] = pending.back();
        pending.pop_back();
        for (const auto& [source, target] : {std::pair{&from->low, &to->low}, std::pair{&from->high, &to->high}}) {
            if (!*source) continue;
            const SplitCloud& child = **source;
            *target = std::make_unique<SplitCloud>();
            SplitCloud& made = **target;
            static_cast<NaiveCloud&>(made) = child;
            made.var = child.var;
            made.bound = child.bound;
            pending.emplace_back(&child, &made);
        }
    }
}

SplitCloud::~SplitCloud()
{
    releaseSubtrees(*this);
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
    // A node is visited first on its way down (its head and low opened), again after its
    // low side (high opened) and last after its high side (closed).
    enum class Stage { OPEN, HIGH, CLOSE };
    struct Visit
    {
        const SplitCloud* node;
        int depth;
        Stage stage;
    };
    std::vector<Visit> pending{{this, depth, Stage::OPEN}};
    while (!pending.empty()) {
        Visit& visit = pending.back();
        const SplitCloud& node = *visit.node;
        const int at = visit.depth;
        switch (visit.stage) {
        case Stage::OPEN:
            if (node.isLeaf()) {
                node.NaiveCloud::print(os, at, actions);
                pending.pop_back();
                break;
            }
            assert(node.low && node.high && "an inner node has both children");
            writeTabs(os, at);
            os << "{\"var\":" << node.var << ",\"bound\":" << node.bound << ",\n";
            writeTabs(os, at + 1);
            os << "\"low\":\n";
            visit.stage = Stage::HIGH;
            pending.push_back({node.low.get(), at + 2, Stage::OPEN});
            break;
        case Stage::HIGH:
            os << '\n';
            // The comma before "high" opens its line.
            writeTabs(os, at + 1);
            os << ",\"high\":\n";
            visit.stage = Stage::CLOSE;
            pending.push_back({node.high.get(), at + 2, Stage::OPEN});
            break;
        case Stage::CLOSE:
            os << '\n';
            writeTabs(os, at);
            os << '}';
            pending.pop_back();
            break;
        }
    }
}

}  // namespace learning
