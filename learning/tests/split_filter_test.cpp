// SplitFilter: offering samples down the tree, splitting a leaf with its cloud leaf where
// the samples separate the actions, and collecting the leaves of a tree.
#include "learning/split_filter.h"

#include "learning/state_key.h"
#include "learning/tests/cloud_test_support.h"
#include "learning/tests/learning_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

namespace split_filter_test {
namespace {

using learning::HeapFilter;
using learning::SplitCloud;
using learning::SplitFilter;
using learning::SweepFilter;
using learning_test::key;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

template <class F>
void offer(SplitFilter<F>& root, SplitCloud& cloud, std::initializer_list<double> point, int action, double value = 1.0)
{
    root.addAt(cloud, key(point), cloud_test::edge(action), 100, true, value);
}

// 11 samples of action 1 at x = 0 ... 10, 10 of action 2 at x = 20 ... 29; y (position 1)
// stays within 0.4.
template <class F>
void separable(SplitFilter<F>& root, SplitCloud& cloud)
{
    for (int x = 0; x <= 10; ++x) {
        offer(root, cloud, {double(x), 0.1 * (x % 5)}, 1);
    }
    for (int x = 20; x <= 29; ++x) {
        offer(root, cloud, {double(x), 0.0}, 2);
    }
}

std::vector<std::pair<uint64_t, double>> countsOf(std::initializer_list<std::pair<int, double>> counts)
{
    std::vector<std::pair<uint64_t, double>> out;
    for (const auto& [action, count] : counts) {
        out.emplace_back(cloud_test::id(action), count);
    }
    return out;
}

TEST(SplitFilter, SplitsWhereTheActionsSeparate)
{
    SplitFilter<SweepFilter> root;
    SplitCloud cloud;
    separable(root, cloud);
    EXPECT_EQ(root.cloud, &cloud);
    ASSERT_EQ(root.trySplit(100, true), 1);
    EXPECT_EQ(cloud.var, 0u);
    EXPECT_EQ(cloud.bound, 14.5);
    ASSERT_FALSE(cloud.isLeaf());
    EXPECT_EQ(cloud.low->counts, countsOf({{1, 12}, {2, 1}}));
    EXPECT_EQ(cloud.high->counts, countsOf({{1, 1}, {2, 11}}));
    EXPECT_TRUE(cloud.counts.empty());
    ASSERT_FALSE(root.isLeaf());
    EXPECT_EQ(root.low->cloud, cloud.low.get());
    EXPECT_EQ(root.high->cloud, cloud.high.get());
    EXPECT_TRUE(root.samples().empty());
    EXPECT_TRUE(root.low->samples().empty());
    EXPECT_TRUE(root.high->samples().empty());

    // Samples now go down: the bound itself, NaN and a missing value go high.
    offer(root, cloud, {14.0}, 1);
    offer(root, cloud, {14.5}, 1);
    offer(root, cloud, {NaN}, 1);
    offer(root, cloud, {}, 1);
    EXPECT_EQ(root.low->samples().size(), 1u);
    EXPECT_EQ(root.high->samples().size(), 3u);
}

TEST(SplitFilter, AHeapLeafForgetsWhatWasOfferedWhenSplit)
{
    SplitFilter<HeapFilter> root;
    SplitCloud cloud;
    separable(root, cloud);
    EXPECT_EQ(root.offered, 21u);
    // A heap filter keeps the better half of what was offered: 10 of 21 (the newest of
    // equal values: action 2's), too few.
    EXPECT_EQ(root.trySplit(100, true), 0);
    EXPECT_TRUE(cloud.isLeaf());
    EXPECT_EQ(cloud.counts, countsOf({{2, 10}}));

    separable(root, cloud);
    separable(root, cloud);
    EXPECT_EQ(root.offered, 63u);
    ASSERT_EQ(root.trySplit(100, true), 1);
    EXPECT_EQ(root.offered, 0u);
    EXPECT_TRUE(root.samples().empty());
}

// Leaves that cannot be split: their cloud leaf learns from them instead.
TEST(SplitFilter, LeavesThatAreNotSplitAreLearnedFrom)
{
    struct Case
    {
        const char* name;
        int samples;
        double spread;  // how far the points vary
        bool points;
    };
    const Case cases[] = {
        {"20 samples are too few", 20, 30.0, true},
        {"positions varying by less than 0.5", 21, 0.45, true},
        {"no point values", 21, 0.0, false},
    };
    for (const Case& c : cases) {
        SplitFilter<SweepFilter> root;
        SplitCloud cloud;
        for (int i = 0; i < c.samples; ++i) {
            const double x = c.spread * i / c.samples;
            if (c.points) {
                offer(root, cloud, {x, -x}, i % 2 == 0 ? 1 : 2);
            } else {
                offer(root, cloud, {}, i % 2 == 0 ? 1 : 2);
            }
        }
        EXPECT_EQ(root.trySplit(100, true), 0) << c.name;
        EXPECT_TRUE(cloud.isLeaf()) << c.name;
        EXPECT_EQ(cloud.counts, countsOf({{1, (c.samples + 1) / 2}, {2, c.samples / 2}})) << c.name;
    }
}

// Two positions that separate the actions equally well: the tie draws from rand().
TEST(SplitFilter, TiesFollowTheRandSequence)
{
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        std::srand(seed);
        static_cast<void>(std::rand());  // the new best's discarded draw
        const uint64_t expected = std::rand() % 2 == 0 ? 1 : 0;

        std::srand(seed);
        SplitFilter<SweepFilter> root;
        SplitCloud cloud;
        for (int x = 0; x < 11; ++x) {
            offer(root, cloud, {double(x), double(x)}, 1);
            offer(root, cloud, {double(x + 20), double(x + 20)}, 2);
        }
        ASSERT_EQ(root.trySplit(100, true), 1);
        EXPECT_EQ(cloud.var, expected) << "seed " << seed;
    }
}

TEST(SplitFilter, CollectingLeaves)
{
    SplitFilter<HeapFilter> root;
    SplitCloud cloud;
    separable(root, cloud);
    separable(root, cloud);
    separable(root, cloud);
    ASSERT_EQ(root.trySplit(100, true), 1);
    // Low: mostly action 1, with one sample of 2; high: every sample at one point.
    offer(root, cloud, {1.0}, 1);
    offer(root, cloud, {2.0}, 2);
    offer(root, cloud, {3.0}, 1);
    offer(root, cloud, {20.0}, 2);
    offer(root, cloud, {20.0}, 1);
    std::vector<std::pair<uint64_t, SplitFilter<HeapFilter>*>> list;
    SplitFilter<HeapFilter>::collectLeaves(root, list, &cloud);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].second, root.low.get());
    EXPECT_EQ(list[0].first, 1u);
    // The high leaf was learned from at once, neither finished nor emptied: its counts
    // from the split ({1: 1, 2: 21}) halved, plus one each.
    EXPECT_EQ(cloud.high->counts, countsOf({{1, 2}, {2, 11.5}}));
    EXPECT_EQ(root.high->samples().size(), 2u);
    EXPECT_EQ(root.high->offered, 2u);

    // Without a cloud tree collection stops at once.
    list.clear();
    SplitFilter<HeapFilter>::collectLeaves(root, list, nullptr);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(root.cloud, nullptr);
}

}  // namespace
}  // namespace split_filter_test
