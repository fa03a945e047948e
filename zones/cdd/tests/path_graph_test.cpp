// The incremental feasibility test of path bounds against closure of the same bounds.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "zones/cdd/internal/path_graph.h"
#include "zones/tests/dbm_testing.h"
#include "zones/tests/reference_kernel.h"

namespace {

// One pushed edge, kept so that feasible can rebuild from scratch the same set that the graph has
// built up step by step.
struct Bound
{
    uint32_t a;
    uint32_t b;
    int64_t raw;
};

// Closure of the bounds over all reals: feasible when no diagonal entry falls below <= 0.
bool feasible(const std::vector<Bound>& bounds, uint32_t n)
{
    dbm::testing::Dbm d(n);
    // Entry (0, j) bounds -x_j. Infinity there lets clocks go below zero, as the graph knows only
    // the bounds pushed into it and none that come with clocks.
    for (uint32_t j = 1; j < n; ++j) {
        d(0, j) = dbm::kInfinity;
    }
    for (const Bound& e : bounds) {
        // Random pushes can repeat a pair. The smaller raw value is the tighter bound, so the
        // minimum is the conjunction of both.
        d(e.a, e.b) = std::min(d(e.a, e.b), static_cast<dbm::raw_bound_t>(e.raw));
    }
    return dbm::reference::closeAll(d.data(), n) && !dbm::testing::isEmptyDbm(d);
}

}  // namespace

TEST(CddPathGraph, AgreesWithClosureOnRandomPushesAndPops)
{
    std::mt19937 rng(5);
    cdd::internal::cdd_path_graph graph;
    for (uint32_t n = 2; n <= 6; ++n) {
        for (int run = 0; run < 60; ++run) {
            // The same graph object serves every run, and a run may end with bounds still pushed,
            // so init has to drop them.
            graph.init(n);
            std::vector<Bound> stack;
            for (int step = 0; step < 40; ++step) {
                const bool pop = !stack.empty() && std::uniform_int_distribution<int>(0, 2)(rng) == 0;
                if (pop) {
                    // Pops come in stack order, as the diagram walk makes them.
                    graph.pop(stack.back().a);
                    stack.pop_back();
                    // An infeasible push is taken back in the same step, so the stack was feasible
                    // before this pop, and dropping a bound cannot make it infeasible.
                    ASSERT_TRUE(graph.check());
                    continue;
                }
                Bound e{};
                e.a = std::uniform_int_distribution<uint32_t>(0, n - 1)(rng);
                e.b = std::uniform_int_distribution<uint32_t>(0, n - 2)(rng);
                // Skips a, so that the edge never joins a clock to itself: with n = 3 and a = 1, a
                // draw of 0 stays 0 and a draw of 1 becomes 2.
                e.b += e.b >= e.a ? 1 : 0;
                // Bit 0 of a raw bound marks it non-strict, so this range gives strict and
                // non-strict bounds of either sign.
                e.raw = std::uniform_int_distribution<int64_t>(-12, 12)(rng);
                graph.push(e.a, e.b, e.raw);
                stack.push_back(e);
                const bool expected = feasible(stack, n);
                ASSERT_EQ(graph.check(), expected) << "n " << n << " run " << run << " step " << step;
                if (!expected) {
                    graph.pop(e.a);
                    stack.pop_back();
                }
            }
        }
    }
}

TEST(CddPathGraph, ZeroCyclesAreEmptyOnlyThroughAStrictBound)
{
    cdd::internal::cdd_path_graph graph;
    graph.init(3);
    graph.push(1, 2, dbm::boundLE(2));
    graph.push(2, 1, dbm::boundLE(-2));
    EXPECT_TRUE(graph.check()) << "x_1 - x_2 = 2";
    graph.push(2, 0, dbm::boundLS(1));
    graph.push(0, 1, dbm::boundLE(-3));
    EXPECT_FALSE(graph.check()) << "x_2 < 1 and x_1 >= 3 contradict x_1 - x_2 = 2 only by strictness";
    graph.pop(0);
    // The cycle 1, 2, 0, 1 now sums to 2 + 1 - 2 = 1 instead of 0, so its strict bound no longer
    // empties it.
    graph.push(0, 1, dbm::boundLE(-2));
    EXPECT_TRUE(graph.check());
}
