// The successor stages chained as a reachability search runs them (transition, copy,
// successor, delay, extrapolation), checked end to end on Fischer's protocol: mutual
// exclusion holds, and fails once the timing guard is dropped; guards and invariants
// applied from their precompiled constraints explore exactly what evaluated ones explore.
#include "fischer_network.h"

#include "model/edge.h"
#include "model/location.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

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
        const bool safe = explorer.explore(fischer.system->createInitialState(),
                                           [&](const SymbolicState& s) { return fischer.inCriticalSection(s) < 2; });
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
    const bool complete = explorer.explore(fischer.system->createInitialState(),
                                           [&](const SymbolicState& s) { return fischer.inCriticalSection(s) < 2; });
    EXPECT_FALSE(complete) << "two processes in cs";
}

// Every stored state's text (locations, values, zone) in the order the search stores them.
std::vector<std::string> storedStates(FischerNetwork& fischer)
{
    std::vector<std::string> texts;
    ChainExplorer explorer(*fischer.system);
    explorer.explore(fischer.system->createInitialState(), [&](const SymbolicState& s) {
        std::ostringstream text;
        s.print(text);
        texts.push_back(text.str());
        return true;
    });
    return texts;
}

TEST(SuccessorChain, PrecompiledGuardsAndInvariantsExploreWhatEvaluatedOnesExplore)
{
    FischerNetwork fischer(4);
    int plain = 0;
    for (const auto& p : fischer.processes) {
        for (const auto& e : p->edges) {
            plain += e->plainGuard.plain ? 1 : 0;
        }
        for (Location* l : p->locations) {
            plain += l->plainInvariant().plain ? 1 : 0;
        }
    }
    // Every guard and invariant of the network is plain.
    ASSERT_EQ(plain, 4 * (5 + 4));
    const std::vector<std::string> precompiled = storedStates(fischer);
    for (const auto& p : fischer.processes) {
        for (const auto& e : p->edges) {
            e->plainGuard = PlainConstraints();
        }
        for (Location* l : p->locations) {
            l->dropPlainInvariant();
        }
    }
    const std::vector<std::string> evaluated = storedStates(fischer);
    EXPECT_GT(evaluated.size(), 100U);
    EXPECT_EQ(precompiled, evaluated);
}

}  // namespace
