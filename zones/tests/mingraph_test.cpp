// The minimal constraint graph: hand-made cases, on random zones the two properties that
// define it (closure of the graph's bounds gives back the zone, and no bound can go), and the
// vectorised redundancy test against the definition tried bound by bound, at both widths.
#include "zones/mingraph.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "zones/tests/dbm_testing.h"
#include "zones/tests/lane_width.h"

namespace mingraph_test {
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

// The graph straight from its definition: classes of clocks on zero cycles chained in
// increasing order, and each finite bound between representatives kept unless a third
// representative explains it, tried one by one with the clamped sum of dbm::addFinite.
std::vector<uint32_t> definitionGraph(const Dbm& d)
{
    const uint32_t n = d.n;
    std::vector<uint32_t> bits(graphWords(n), 0);
    auto set = [&](uint32_t i, uint32_t j) { bits[(i * n + j) / 32] |= 1u << ((i * n + j) % 32); };
    std::vector<int64_t> classOf(n, -1);
    std::vector<uint32_t> representatives;
    for (uint32_t i = 0; i < n; ++i) {
        if (classOf[i] >= 0) {
            continue;
        }
        representatives.push_back(i);
        std::vector<uint32_t> members{i};
        for (uint32_t j = i + 1; j < n; ++j) {
            if (classOf[j] < 0 && isFinite(d(i, j)) && isFinite(d(j, i)) &&
                constantOf(d(i, j)) + constantOf(d(j, i)) == 0) {
                classOf[j] = i;
                members.push_back(j);
            }
        }
        classOf[i] = i;
        for (size_t m = 0; m + 1 < members.size(); ++m) {
            set(members[m], members[m + 1]);
        }
        if (members.size() > 1) {
            set(members.back(), i);
        }
    }
    for (const uint32_t ri : representatives) {
        for (const uint32_t rj : representatives) {
            if (ri == rj || !isFinite(d(ri, rj))) {
                continue;
            }
            bool redundant = false;
            for (const uint32_t rk : representatives) {
                redundant = redundant || (rk != ri && rk != rj && isFinite(d(ri, rk)) && isFinite(d(rk, rj)) &&
                                          d(ri, rj) >= addFinite(d(ri, rk), d(rk, rj)));
            }
            if (!redundant) {
                set(ri, rj);
            }
        }
    }
    return bits;
}

class MinimalGraphWidth : public ::testing::TestWithParam<bool>
{};

// Dimensions from 3 to 40, so that rows of every length meet both vector widths, with small
// constants (many paths through a third clock at equality, zero cycles) and constants near
// the 32-bit limit (sums beyond infinity and below the smallest bound).
TEST_P(MinimalGraphWidth, VectorisedRedundancyTestAgreesWithTheDefinition)
{
    if (GetParam() && !processorHasAvx2()) {
        GTEST_SKIP() << "no AVX2";
    }
    const LaneWidth lanes(GetParam());
    RandomZones random(47);
    for (uint32_t n = 3; n <= 40; ++n) {
        // Rows of 5 to 8 entries take a path of their own at eight lanes (one masked vector).
        const int rounds = n >= 5 && n <= 8 ? 400 : 40;
        for (int round = 0; round < rounds; ++round) {
            const int32_t maxConst = random.chance(0.25) ? 0x3ffffff0 : random.chance(0.5) ? 3 : 20;
            const Dbm d = random.closedZone(n, maxConst, random.uniform(0, 3 * static_cast<int>(n)));
            const Graph g = graphOf(d);
            const std::vector<uint32_t> expected = definitionGraph(d);
            ASSERT_EQ(std::vector<uint32_t>(g.bits.begin(), g.bits.begin() + graphWords(n)), expected) << text(d);
            ASSERT_EQ(g.count, pairsOf(expected, n).size()) << text(d);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, MinimalGraphWidth, ::testing::Bool(),
                         [](const auto& info) { return info.param ? std::string("Eight") : std::string("Four"); });

}  // namespace
}  // namespace mingraph_test
