// The successor stages chained as a reachability search runs them (transition, copy,
// successor, delay, extrapolation), checked end to end on Fischer's protocol: mutual
// exclusion holds, and fails once the timing guard is dropped.
#include "fischer_network.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using pipeline_testing::ChainExplorer;
using pipeline_testing::FischerNetwork;

TEST(SuccessorChain, FischerKeepsMutualExclusion)
{
    FischerNetwork fischer(3);
    ChainExplorer explorer(*fischer.system);
    int most = 0;
    const bool complete = explorer.explore(fischer.system->createInitialState(), [&](const SymbolicState& s) {
        most = std::max(most, fischer.inCriticalSection(s));
        return true;
    });
    EXPECT_TRUE(complete);
    EXPECT_EQ(most, 1) << "every process reaches cs, never two at once";
    EXPECT_EQ(explorer.expanded, explorer.stored);
    // Every expanded state had successors here, and each batch made one copy fewer.
    EXPECT_EQ(explorer.counter.batches, explorer.expanded);
    EXPECT_GT(explorer.counter.successors, explorer.counter.batches);
}

TEST(SuccessorChain, EveryExtrapolationKeepsMutualExclusionAndFinerOnesStoreFewerStates)
{
    FischerNetwork fischer(4);
    auto count = [&](std::unique_ptr<pipeline::ExtrapolationFilterBase> filter) {
        ChainExplorer explorer(*fischer.system, std::move(filter));
        const bool safe = explorer.explore(fischer.system->createInitialState(), [&](const SymbolicState& s) {
            return fischer.inCriticalSection(s) < 2;
        });
        EXPECT_TRUE(safe);
        return explorer.stored;
    };
    const uint64_t global = count(std::make_unique<pipeline::ExtrapolationFilter>());
    const uint64_t local = count(std::make_unique<pipeline::LocalExtrapolationFilter>());
    const uint64_t lowerUpper = count(std::make_unique<pipeline::LULocalExtrapolationFilter>());
    EXPECT_LT(local, global) << "clocks free in A and cs are dropped";
    EXPECT_LE(lowerUpper, local);
}

TEST(SuccessorChain, FischerWithoutTheTimingGuardLetsTwoIn)
{
    FischerNetwork fischer(2, 10, true);
    ChainExplorer explorer(*fischer.system);
    const bool complete = explorer.explore(fischer.system->createInitialState(), [&](const SymbolicState& s) {
        return fischer.inCriticalSection(s) < 2;
    });
    EXPECT_FALSE(complete) << "two processes in cs";
}

}  // namespace
