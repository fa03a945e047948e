// The expansion filter of the reuse phase: a stored state alone without reduction; with
// reduction the states behind it through the private list, the same with and without a
// copy stage; telemetry kept from the private list.
#include "pipeline/expansion_filter.h"

#include "checker/tests/search_fixture.h"
#include "pipeline/tests/fischer_network.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using pipeline_testing::FischerNetwork;

std::vector<int32_t> keyOf(const SymbolicState& state)
{
    std::vector<int32_t> key(state.intValues.begin(), state.intValues.end());
    for (const Location* l : state.locations) key.push_back(static_cast<int32_t>(l->id));
    return key;
}

struct Expansion
{
    FischerNetwork fischer{2};
    pipeline::FilterConfiguration configuration;
    std::shared_ptr<storage::CSS> css;
    std::unique_ptr<pipeline::ExpansionFilter> filter;
    pipeline_testing::StateCollector collector;

    Expansion(int8_t level, bool withCopy)
    {
        checker_testing::registerSearchStages(configuration, pipeline::StateOrderCode::QUEUE);
        if (!withCopy) configuration.remove(pipeline::name::COPY_FILTER);
        css = std::make_shared<storage::CSS>(
            fischer.system, false, std::make_shared<base::DataAllocator>(),
            storage::createDiscreteStorage(fischer.system, DiscreteCompression::COMPRESSED));
        filter = std::make_unique<pipeline::ExpansionFilter>(configuration);
        filter->connect(&collector);
        pipeline::send(*filter, pipeline::key::SYSTEM, fischer.system.get());
        pipeline::send(*filter, storage::key::COLOR_STATE_SET, css.get());
        const auto consumption = static_cast<StatespaceConsumption>(level);
        pipeline::send(*filter, pipeline::key::SPACEOPT, &consumption);
        filter->init();
    }

    ~Expansion()
    {
        for (SymbolicState* s : collector.states) s->release();
    }

    // Expands the delayed initial state, or with process 0 waiting after setting id, the
    // delayed state where it may enter cs; answers the discrete parts handed on.
    std::set<std::vector<int32_t>> expandInitial(bool waiting = false)
    {
        SymbolicState* initial = fischer.system->createInitialState();
        if (waiting) {
            initial->setLocation(0, fischer.processes[0]->locations[FischerNetwork::WAIT]);
            initial->intValues[0] = 1;
        }
        initial->delay();
        filter->put(initial);
        std::set<std::vector<int32_t>> keys;
        for (SymbolicState* s : collector.states) keys.insert(keyOf(*s));
        return keys;
    }
};

TEST(ExpansionFilter, WithoutReductionHandsOnTheStoredStateAlone)
{
    Expansion expansion(0, true);
    const auto keys = expansion.expandInitial();
    ASSERT_EQ(expansion.collector.states.size(), 1u);
    EXPECT_EQ(expansion.css->size(), 0u);
    EXPECT_EQ(keys.size(), 1u);
}

// Level 2 keeps every successor that avoids loop entries (A and req are Fischer's): from
// process 0 waiting with id 1 only the step into cs. Without a copy stage the gate works on copies of the
// transition filter's source state and gives the source back at the end marker.
TEST(ExpansionFilter, ExpandsTheSameStatesWithAndWithoutACopyStage)
{
    Expansion copied(2, true);
    Expansion direct(2, false);
    const auto withCopy = copied.expandInitial(true);
    const auto withoutCopy = direct.expandInitial(true);
    EXPECT_EQ(withCopy.size(), 2u);
    EXPECT_EQ(withCopy, withoutCopy);
    EXPECT_EQ(copied.collector.states.size(), direct.collector.states.size());
    EXPECT_EQ(direct.css->size(), 0u) << "the private list is drained and its entries deleted";
}

TEST(ExpansionFilter, WithoutCommittedLocationsLevelsOneAndThreeDropEverySuccessor)
{
    for (int8_t level : {1, 3}) {
        Expansion expansion(level, false);
        EXPECT_EQ(expansion.expandInitial().size(), 1u) << "level " << int(level);
        EXPECT_EQ(expansion.collector.states.size(), 1u);
    }
}

TEST(ExpansionFilter, LevelTwoDropsSuccessorsIntoLoopEntries)
{
    // Every first step of Fischer enters req, a loop entry.
    Expansion expansion(2, true);
    EXPECT_EQ(expansion.expandInitial().size(), 1u);
}

TEST(ExpansionFilter, TelemetryReachesNoElement)
{
    Expansion expansion(2, true);
    auto collector = std::make_shared<pipeline::DefaultTelemetryCollector>();
    pipeline::send(*expansion.filter, pipeline::key::TELEMETRY, collector.get());
    EXPECT_EQ(collector->size(), 0u);
}

}  // namespace
