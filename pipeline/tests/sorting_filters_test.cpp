// The sorting stages: nothing goes on before the expansion ends; then the cost stage passes
// by descending (cost, random number) and the random stage shuffles with lrand48, drawing
// exactly as many numbers as its order needs.
#include "pipeline/sorting_filters.h"

#include "pipeline/keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

namespace {

using pipeline::Successor;

// The stages never look into the states: tags stand for them.
SymbolicState* tag(uintptr_t n) { return reinterpret_cast<SymbolicState*>(n * 16); }
uintptr_t untag(const SymbolicState* s) { return reinterpret_cast<uintptr_t>(s) / 16; }

std::map<uintptr_t, int32_t> costs;
int32_t costOf(const SymbolicState& s) { return costs.at(untag(&s)); }

class StateLog : public pipeline::Sink<Successor>
{
public:
    std::vector<uintptr_t> tags;
    bool put(Successor* x) override
    {
        tags.push_back(untag(x->state));
        return false;
    }
};

// How many numbers lrand48 gave since srand48(seed): the next one tells.
int draws(long seed, long next)
{
    srand48(seed);
    for (int n = 0; n < 1000; ++n) {
        if (lrand48() == next) return n;
    }
    return -1;
}

void putAll(pipeline::SortingFilter& filter, const std::vector<uintptr_t>& tags)
{
    for (const uintptr_t t : tags) {
        Successor x;
        x.state = tag(t);
        EXPECT_TRUE(filter.put(&x));
    }
}

TEST(CostSortingFilterTest, DescendingCostThenRandomNumber)
{
    pipeline::CostSortingFilter filter;
    StateLog log;
    filter.connect(&log);
    filter.setProperty(pipeline::key::PRUNING, reinterpret_cast<const void*>(&costOf));
    costs = {{1, 5}, {2, 3}, {3, 7}};
    srand48(11);
    putAll(filter, {1, 2, 3});
    EXPECT_TRUE(log.tags.empty()) << "nothing before the expansion ends";
    EXPECT_EQ(draws(11, lrand48()), 3) << "one number per successor";
    EXPECT_FALSE(filter.afterPut(false)) << "the answer is the chain's";
    EXPECT_EQ(log.tags, (std::vector<uintptr_t>{3, 1, 2}));

    // Equal costs leave by descending random number.
    costs = {{1, 4}, {2, 4}, {3, 4}, {4, 9}};
    srand48(5);
    std::vector<std::pair<uint32_t, uintptr_t>> expected;
    for (const uintptr_t t : {1, 2, 3}) expected.emplace_back(static_cast<uint32_t>(lrand48()), t);
    srand48(5);
    putAll(filter, {1, 2, 3, 4});
    log.tags.clear();
    EXPECT_TRUE(filter.afterPut(true));
    std::sort(expected.rbegin(), expected.rend());
    EXPECT_EQ(log.tags, (std::vector<uintptr_t>{4, expected[0].second, expected[1].second, expected[2].second}));

    // Nothing buffered: nothing passes, the answer stays.
    log.tags.clear();
    EXPECT_FALSE(filter.afterPut(false));
    EXPECT_TRUE(log.tags.empty());
}

TEST(RandomSortingFilterTest, ShufflesWithOneDrawPerLaterSuccessor)
{
    pipeline::RandomSortingFilter filter;
    StateLog log;
    filter.connect(&log);

    // One successor: no number drawn, passed on; the answer is true whatever.
    srand48(3);
    putAll(filter, {7});
    EXPECT_TRUE(filter.afterPut(false));
    EXPECT_EQ(log.tags, std::vector<uintptr_t>{7});
    EXPECT_EQ(draws(3, lrand48()), 0);

    // Four: the swaps j = lrand48() % (i + 1) for i = 1..3.
    srand48(9);
    std::vector<uintptr_t> expected = {1, 2, 3, 4};
    for (size_t i = 1; i < expected.size(); ++i) std::swap(expected[i], expected[static_cast<size_t>(lrand48()) % (i + 1)]);
    srand48(9);
    putAll(filter, {1, 2, 3, 4});
    log.tags.clear();
    EXPECT_TRUE(filter.afterPut(false));
    EXPECT_EQ(log.tags, expected);
    EXPECT_EQ(draws(9, lrand48()), 3);

    log.tags.clear();
    EXPECT_TRUE(filter.afterPut(false));
    EXPECT_TRUE(log.tags.empty());
}

}  // namespace
