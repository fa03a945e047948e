// The minimal constraint graph: hand-made cases, and on random zones the two properties
// that define it: closure of the graph's bounds gives back the zone, and no bound can go.
#include "zones/mingraph.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "zones/tests/dbm_testing.h"

namespace {

using namespace dbm;
using namespace dbm::testing;

Dbm zone(uint32_t n, std::vector<clock_constraint_t> constraints)
{
    return closedFrom(n, constraints);
}

using Pairs = std::set<std::pair<uint32_t, uint32_t>>;

Pairs pairsOf(const std::vector<uint32_t>& graph, uint32_t n)
{
    Pairs out;
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t j = 0; j < n; ++j) {
            if (graphHas(graph.data(), n, i, j)) {
                out.insert({i, j});
            }
        }
    }
    return out;
}

struct Graph
{
    std::vector<uint32_t> bits;
    size_t count;
};

Graph graphOf(const Dbm& d)
{
    Graph g{std::vector<uint32_t>(graphWords(d.n) + 1, 0xdeadbeef), 0};
    g.count = dbm_minimal_graph(d.data(), d.n, g.bits.data());
    return g;
}

// The closed zone given by the graph's bounds of d, starting from the unconstrained zone
// (which restores trimmed lower bounds) or from no bound at all.
Dbm rebuilt(const Dbm& d, const std::vector<uint32_t>& graph, bool fromUnconstrained)
{
    Dbm out(d.n);
    if (!fromUnconstrained) {
        std::fill(out.b.begin() + 1, out.b.begin() + d.n, kInfinity);
    }
    for (const auto& [i, j] : pairsOf(graph, d.n)) {
        out(i, j) = d(i, j);
    }
    reference::closeAll(out.data(), out.n);
    return out;
}

TEST(MinimalGraph, UnconstrainedZone)
{
    for (const uint32_t n : {2u, 3u, 6u, 33u}) {
        const Dbm d(n);
        Graph g = graphOf(d);
        EXPECT_EQ(g.count, n - 1);
        Pairs expected;
        for (uint32_t i = 1; i < n; ++i) {
            expected.insert({0, i});
        }
        EXPECT_EQ(pairsOf(g.bits, n), expected);
        EXPECT_EQ(g.bits[graphWords(n)], 0xdeadbeefu) << "wrote past the matrix";
        EXPECT_EQ(dbm_minimal_graph_trim(d.data(), n, g.bits.data(), g.count), 0u);
        EXPECT_TRUE(pairsOf(g.bits, n).empty());
    }
}

TEST(MinimalGraph, ZeroPoint)
{
    const Dbm d = zone(3, {{1, 0, le(0)}, {2, 0, le(0)}});
    Graph g = graphOf(d);
    EXPECT_EQ(g.count, 3u);
    EXPECT_EQ(pairsOf(g.bits, 3), (Pairs{{0, 1}, {1, 2}, {2, 0}}));
    EXPECT_EQ(dbm_minimal_graph_trim(d.data(), 3, g.bits.data(), g.count), 2u);
    EXPECT_EQ(pairsOf(g.bits, 3), (Pairs{{1, 2}, {2, 0}}));
}

TEST(MinimalGraph, DimensionTwo)
{
    for (const raw_bound_t lower : {le(0), lt(0), le(-4)}) {
        const Dbm open = zone(2, {{0, 1, lower}});
        Graph g = graphOf(open);
        EXPECT_EQ(g.count, 1u);
        EXPECT_EQ(g.bits[0], 2u);
    }
    const Dbm five = zone(2, {{1, 0, le(5)}, {0, 1, le(-5)}});
    Graph g = graphOf(five);
    EXPECT_EQ(g.count, 2u);
    EXPECT_EQ(g.bits[0], 6u);
    EXPECT_EQ(dbm_minimal_graph_trim(five.data(), 2, g.bits.data(), g.count), 2u);
    EXPECT_EQ(g.bits[0], 6u);

    std::vector<uint32_t> one(1, 7);
    const Dbm single(1);
    EXPECT_EQ(dbm_minimal_graph(single.data(), 1, one.data()), 0u);
    EXPECT_EQ(one[0], 0u);
    EXPECT_EQ(dbm_minimal_graph(nullptr, 0, nullptr), 0u);
}

TEST(MinimalGraph, EqualClocksFormOneClass)
{
    const Dbm d = zone(3, {{1, 2, le(0)}, {2, 1, le(0)}});
    Graph g = graphOf(d);
    const Pairs pairs = pairsOf(g.bits, 3);
    EXPECT_TRUE(pairs.count({1, 2}));
    EXPECT_TRUE(pairs.count({2, 1}));
    for (const auto& [i, j] : pairs) {
        EXPECT_TRUE((i == 1 && j == 2) || (i == 2 && j == 1) || (i != 2 && j != 2)) << i << "," << j;
    }
    EXPECT_EQ(g.count, pairs.size());
}

TEST(MinimalGraph, RandomZonesAreRebuiltAndNoBoundIsRedundant)
{
    RandomZones random(31);
    for (int round = 0; round < 600; ++round) {
        const uint32_t n = static_cast<uint32_t>(random.uniform(2, 9));
        const Dbm d = random.closedZone(n, 5, random.uniform(0, 3 * static_cast<int>(n)));
        Graph g = graphOf(d);
        const Pairs pairs = pairsOf(g.bits, n);
        ASSERT_EQ(g.count, pairs.size()) << text(d);
        for (size_t w = graphWords(n); w < g.bits.size(); ++w) {
            ASSERT_EQ(g.bits[w], 0xdeadbeefu);
        }
        ASSERT_EQ(rebuilt(d, g.bits, false), d) << text(d);
        for (const auto& [i, j] : pairs) {
            ASSERT_TRUE(isFinite(d(i, j)));
            std::vector<uint32_t> less = g.bits;
            const size_t k = size_t{i} * n + j;
            less[k / 32] &= ~(1u << (k % 32));
            ASSERT_NE(rebuilt(d, less, false), d) << "bound (" << i << ", " << j << ") is redundant in " << text(d);
        }

        // Trimming removes only lower bounds at most x_i >= 0, which the unconstrained
        // zone restores.
        std::vector<uint32_t> trimmed = g.bits;
        const size_t count = dbm_minimal_graph_trim(d.data(), n, trimmed.data(), g.count);
        ASSERT_EQ(count, pairsOf(trimmed, n).size());
        ASSERT_EQ(rebuilt(d, trimmed, true), d) << text(d);
        for (uint32_t i = 1; i < n; ++i) {
            ASSERT_EQ(graphHas(trimmed.data(), n, 0, i), graphHas(g.bits.data(), n, 0, i) && d(0, i) <= 0);
        }
    }
}

}  // namespace
