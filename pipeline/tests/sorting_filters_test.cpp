// The sorting stages: nothing goes on before the expansion ends; then the cost stage passes
// by descending (cost, random number) and the random stage shuffles, both drawing from their
// own generator: the same seed gives the same order, and as many numbers as the order needs.
#include "pipeline/sorting_filters.h"

#include "pipeline/keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace {

using pipeline::Successor;

// The stages never look into the states: tags stand for them.
SymbolicState* tag(uintptr_t n)
{
    return reinterpret_cast<SymbolicState*>(n * 16);
}
uintptr_t untag(const SymbolicState* s)
{
    return reinterpret_cast<uintptr_t>(s) / 16;
}

std::map<uintptr_t, int32_t> costs;
int32_t costOf(const SymbolicState& s)
{
    return costs.at(untag(&s));
}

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

// A generator as the stage holds one, seeded alike.
base::RandomGenerator seeded(uint32_t seed)
{
    base::RandomGenerator generator;
    generator.reseed(seed);
    return generator;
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
    pipeline::send(filter, pipeline::key::PRUNING, &costOf);
    costs = {{1, 5}, {2, 3}, {3, 7}};
    filter.seed(11);
    putAll(filter, {1, 2, 3});
    EXPECT_TRUE(log.tags.empty()) << "nothing before the expansion ends";
    EXPECT_FALSE(filter.afterPut(false)) << "the answer is the chain's";
    EXPECT_EQ(log.tags, (std::vector<uintptr_t>{3, 1, 2}));

    // Equal costs leave by descending random number, one number drawn per successor.
    costs = {{1, 4}, {2, 4}, {3, 4}, {4, 9}};
    base::RandomGenerator oracle = seeded(5);
    std::vector<std::pair<uint32_t, uintptr_t>> expected;
    for (const uintptr_t t : {1, 2, 3}) expected.emplace_back(oracle.uniformUnsigned(0, UINT32_MAX), t);
    oracle.uniformUnsigned(0, UINT32_MAX);
    filter.seed(5);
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

    // One successor: passed on; the answer is true whatever.
    filter.seed(3);
    putAll(filter, {7});
    EXPECT_TRUE(filter.afterPut(false));
    EXPECT_EQ(log.tags, std::vector<uintptr_t>{7});

    // Four: the swaps with j drawn from [0, i] for i = 1..3.
    base::RandomGenerator oracle = seeded(9);
    std::vector<uintptr_t> expected = {1, 2, 3, 4};
    for (size_t i = 1; i < expected.size(); ++i)
        std::swap(expected[i], expected[oracle.uniformUpTo(static_cast<uint32_t>(i))]);
    filter.seed(9);
    putAll(filter, {1, 2, 3, 4});
    log.tags.clear();
    EXPECT_TRUE(filter.afterPut(false));
    EXPECT_EQ(log.tags, expected);

    // The same seed again gives the same order; the shuffle is a permutation.
    filter.seed(9);
    putAll(filter, {1, 2, 3, 4});
    log.tags.clear();
    filter.afterPut(false);
    EXPECT_EQ(log.tags, expected);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, (std::vector<uintptr_t>{1, 2, 3, 4}));

    log.tags.clear();
    EXPECT_TRUE(filter.afterPut(false));
    EXPECT_TRUE(log.tags.empty());
}

}  // namespace
