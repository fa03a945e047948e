// Naive and split clouds: counting with halving, lookups that write only known actions,
// the leaf constructor, split, the descent by bound and deep copies.
#include "learning/naive_cloud.h"
#include "learning/run_filters.h"
#include "learning/split_cloud.h"
#include "learning/state_key.h"

#include "learning/tests/cloud_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace {

using cloud_test::candidatesOf;
using cloud_test::edge;
using cloud_test::id;
using learning::ActionNumbering;
using learning::CandidateMoves;
using learning::HeapFilter;
using learning::LookupResult;
using learning::NaiveCloud;
using learning::SplitCloud;
using learning::StateKey;

using Counts = std::vector<std::pair<uint64_t, double>>;

// Preset for candidate weights in the lookups below: an action unknown to the cloud must still
// hold it afterwards. The range of a lookup that knows no candidate is built from it too: (INF,
// -INF), a minimum and a maximum that no weight has narrowed.
const double INF = std::numeric_limits<double>::infinity();

// A filter keeping the given actions (capacity large enough, all offered twice over so that
// nothing is cut by finish).
HeapFilter filterOf(const std::vector<int>& actions)
{
    HeapFilter filter;
    for (const int a : actions) {
        filter.add(StateKey{}, edge(a), 100, true, 1.0);
    }
    // finish keeps the better half of what was offered. The actions {3, 1, 3} make three offers,
    // doubled to six, so half is three and each stays, the repeated 3 included.
    filter.offered *= 2;
    filter.finish(100, true);
    return filter;
}

TEST(NaiveCloudTest, UpdateHalvesOlderCountsThenCounts)
{
    struct Case
    {
        Counts before;
        std::vector<int> kept;
        Counts after;
    };
    // In the first case halving comes before counting: 1 becomes 0.5, is raised to the floor of 1
    // and gains two for the two kept samples, giving 3, while the other 3 is only halved to 1.5.
    // Counting first would leave action 0 at (1 + 2) / 2 = 1.5.
    const std::vector<Case> cases = {
        {{{id(0), 1.0}, {id(1), 3.0}}, {0, 0}, {{id(0), 3.0}, {id(1), 1.5}}},
        // An empty filter halves, floored at 1.
        {{{id(0), 1.5}, {id(1), 8.0}}, {}, {{id(0), 1.0}, {id(1), 4.0}}},
        // New actions are inserted at their sorted place, one pair each.
        {{{id(2), 4.0}}, {3, 1, 3}, {{id(1), 1.0}, {id(2), 2.0}, {id(3), 2.0}}},
        {{}, {}, {}},
    };
    for (const auto& c : cases) {
        NaiveCloud cloud;
        cloud.counts = c.before;
        cloud.update(filterOf(c.kept));
        EXPECT_EQ(cloud.counts, c.after);
    }
}

TEST(NaiveCloudTest, LookupWritesOnlyKnownActions)
{
    NaiveCloud cloud;
    cloud.counts = {{id(1), 0.5}, {id(2), 4.0}};
    CandidateMoves c = candidatesOf({2, 3, 1}, -INF);
    const LookupResult r = cloud.lookup(c, 0, nullptr);
    EXPECT_EQ(c.moves[0].weight, 4.0);
    // Action 3 has no count, so its weight stays as preset and does not enter the range; otherwise
    // the minimum in r would be -INF, not 1.
    EXPECT_EQ(c.moves[1].weight, -INF);
    // A count below 1 weighs 1.
    EXPECT_EQ(c.moves[2].weight, 1.0);
    EXPECT_EQ(r, LookupResult(1.0, 4.0));

    CandidateMoves none = candidatesOf({5}, INF);
    EXPECT_EQ(cloud.lookup(none, 0, nullptr), LookupResult(INF, -INF));
    EXPECT_EQ(none.moves[0].weight, INF);
}

TEST(SplitCloudTest, LeafConstructorAddsOneToEachNumberedCount)
{
    const ActionNumbering numbering = {{id(0), 0}, {id(1), 1}};
    const std::vector<uint64_t> counts = {2, 0};
    // The added one keeps an action without samples known to the leaf: its count 0 becomes 1, so a
    // lookup can weigh it.
    const SplitCloud leaf(numbering, counts);
    EXPECT_TRUE(leaf.isLeaf());
    EXPECT_EQ(leaf.counts, (Counts{{id(0), 3.0}, {id(1), 1.0}}));
}

TEST(SplitCloudTest, SplitDescendsByBoundEqualGoesHigh)
{
    const ActionNumbering numbering = {{id(0), 0}, {id(1), 1}};
    SplitCloud root(numbering, std::vector<uint64_t>{2, 0});
    const std::vector<uint64_t> low = {5, 0};
    const std::vector<uint64_t> high = {0, 7};
    const auto [l, h] = root.split(0, numbering, low, high, 0.5);
    EXPECT_FALSE(root.isLeaf());
    EXPECT_TRUE(root.counts.empty());
    // split hands out raw pointers to children that root owns, so l and h hold only while root
    // keeps its subtree.
    EXPECT_EQ(l, root.low.get());
    EXPECT_EQ(h, root.high.get());
    EXPECT_EQ(l->counts, (Counts{{id(0), 6.0}, {id(1), 1.0}}));

    struct Case
    {
        double point;
        LookupResult result;
    };
    // Only points strictly below the bound go low: 0.49 reads the counts 6 and 1, while 0.5 and
    // 2.0 read 1 and 8.
    for (const Case& c : std::vector<Case>{{0.5, {1.0, 8.0}}, {0.49, {1.0, 6.0}}, {2.0, {1.0, 8.0}}}) {
        CandidateMoves moves = candidatesOf({0, 1}, 0.0);
        EXPECT_EQ(root.lookup(moves, 1, &c.point), c.result) << c.point;
    }

    // The inherited update touches this node's own counts only.
    root.update(filterOf({0}));
    EXPECT_EQ(root.counts, (Counts{{id(0), 1.0}}));
    EXPECT_EQ(l->counts, (Counts{{id(0), 6.0}, {id(1), 1.0}}));
}

TEST(SplitCloudTest, VariableBeyondThePointGivesZeroAndWritesNothing)
{
    const ActionNumbering numbering = {{id(0), 0}};
    SplitCloud root;
    const std::vector<uint64_t> one = {1};
    root.split(1, numbering, one, one, 0.0);
    CandidateMoves moves = candidatesOf({0}, -INF);
    const double point[] = {3.0};
    // The root splits on variable 1, but a point of length 1 has index 0 alone. The result (0, 0)
    // differs from the (INF, -INF) of a cloud that knows no candidate.
    EXPECT_EQ(root.lookup(moves, 1, point), LookupResult(0.0, 0.0));
    EXPECT_EQ(moves.moves[0].weight, -INF);
}

TEST(SplitCloudTest, CopiesAreDeep)
{
    const ActionNumbering numbering = {{id(0), 0}};
    const std::vector<uint64_t> one = {1};
    SplitCloud original(numbering, one);
    SplitCloud copy(original);
    copy.split(0, numbering, one, one, 1.0);
    EXPECT_TRUE(original.isLeaf());
    EXPECT_EQ(original.counts, (Counts{{id(0), 2.0}}));

    // A copy of an inner node owns its own subtree.
    SplitCloud deep(copy);
    deep.low->split(0, numbering, one, one, 0.0);
    EXPECT_TRUE(copy.low->isLeaf());
    EXPECT_NE(deep.high.get(), copy.high.get());
    SplitCloud assigned;
    assigned = deep;
    EXPECT_FALSE(assigned.low->isLeaf());
    EXPECT_EQ(assigned.var, 0u);
    // The bound 1.0 belongs to the split of copy's root; deep.low was split at 0.0.
    EXPECT_EQ(assigned.bound, 1.0);
    EXPECT_NE(assigned.low->low.get(), deep.low->low.get());
}

}  // namespace
