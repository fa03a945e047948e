// The passed/waiting lists that approximate: the convex-hull list (one hull per discrete
// part; refined by insertState and removeState) and the bit-state list (waiting states in the
// store, passed states as bits).
#include "storage/bit_state_passed_waiting_list.h"
#include "storage/ch_passed_waiting_list.h"

#include "model/exceptions.h"
#include "pipeline/keys.h"
#include "pipeline/telemetry.h"
#include "storage/tests/list_testing.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

using storage_testing::between;

class ApproximatingListTest : public ::testing::TestWithParam<bool>, public storage_testing::ListFixture
{
protected:
    ApproximatingListTest() : ListFixture(GetParam()) {}

    template <typename List>
    std::unique_ptr<List> make(std::unique_ptr<List> list)
    {
        configure(*list);
        return list;
    }

    bool put(pipeline::PassedWaitingList& list, SymbolicState* s)
    {
        pipeline::Successor x;
        x.state = s;
        return list.put(&x);
    }

    // (trace index, store flag, zone) of every stored entry, by enumeration.
    std::vector<std::pair<std::pair<int32_t, int32_t>, dbm::fed_t>> entries(pipeline::PassedWaitingList& list)
    {
        std::vector<std::pair<std::pair<int32_t, int32_t>, dbm::fed_t>> seen;
        auto all = list.enumerate();
        pipeline::SymbolicStateReference* ref = nullptr;
        while (all->take(ref)) {
            SymbolicState* s = SymbolicState::allocate(*system);
            ref->restore(*s);
            seen.push_back({{s->traceIndex, s->storeMark}, s->zone});
            s->release();
        }
        return seen;
    }

    static bool same(const dbm::fed_t& a, const dbm::zone_t& b)
    {
        return a.relation(dbm::fed_t(b)) == dbm::relation_equal;
    }
};

TEST_P(ApproximatingListTest, ConvexHullListMergesZonesOfADiscretePart)
{
    auto list = make(storage::CHPassedWaitingList::create());
    ASSERT_TRUE(put(*list, state(0, {between(1, 2)}, 4)));
    ASSERT_TRUE(put(*list, state(0, {between(5, 6)}, 5)));
    // One waiting entry, the hull; the first entry is dead.
    EXPECT_EQ(list->size(), 1);
    EXPECT_EQ(list->storedCount(), 1u);
    ASSERT_EQ(forwarded.zones.size(), 2u);
    EXPECT_TRUE(same(forwarded.zones.back(), between(1, 6)));

    // Covered by the hull: dropped and released.
    SymbolicState* covered = state(0, {between(3, 4)});
    const size_t pooledBefore = pooled();
    EXPECT_FALSE(put(*list, covered));
    EXPECT_EQ(pooled(), pooledBefore + 1);

    // A successor with two zones is stored as their hull.
    ASSERT_TRUE(put(*list, state(1, {between(0, 1), between(8, 9)})));
    EXPECT_TRUE(same(forwarded.zones.back(), between(0, 9)));

    // The dead entry is skipped and freed; the hulls come out.
    SymbolicState* taken = nullptr;
    ASSERT_TRUE(takeAndRelease(*list, false, &taken));
    EXPECT_TRUE(same(taken->zone, between(1, 6)));
    EXPECT_EQ(taken->traceIndex, 5);
    taken->release();
    ASSERT_TRUE(takeAndRelease(*list, false));
    EXPECT_FALSE(takeAndRelease(*list, false));

    // A passed entry that a successor overlaps leaves the store; the hull of both waits.
    ASSERT_TRUE(put(*list, state(0, {between(4, 8)})));
    EXPECT_EQ(list->size(), 1);
    EXPECT_EQ(list->storedCount(), 2u);
    EXPECT_TRUE(same(forwarded.zones.back(), between(1, 8)));
}

TEST_P(ApproximatingListTest, ConvexHullRefinementReplacesAnEntryByExactZones)
{
    auto list = make(storage::CHPassedWaitingList::create());
    // Nothing stored for the discrete part: both do nothing.
    SymbolicState* absent = state(2, {between(0, 1)});
    list->insertState(absent);
    list->removeState(absent);
    absent->release();
    EXPECT_EQ(list->storedCount(), 0u);

    ASSERT_TRUE(put(*list, state(0, {between(0, 9)}, 3, 0)));
    SymbolicState* exact = state(0, {between(1, 2), between(5, 6), between(8, 9)}, 7, 0);
    dbm::zone_t last(3);
    for (const dbm::zone_t& zone : exact->zone) last = zone;
    list->insertState(exact);
    exact->release();
    // Every new entry is whole: the state's trace index and store flag 1.
    const auto stored = entries(*list);
    ASSERT_EQ(stored.size(), 3u);
    for (const auto& [payload, zone] : stored) {
        EXPECT_EQ(payload, std::make_pair(7, 1));
        EXPECT_EQ(zone.size(), 1u);
    }
    // Only the last is queued; the old entry is dead.
    SymbolicState* taken = nullptr;
    ASSERT_TRUE(takeAndRelease(*list, false, &taken));
    EXPECT_TRUE(same(taken->zone, last)) << "the state's last zone";
    taken->release();
    EXPECT_FALSE(takeAndRelease(*list, false));
    EXPECT_EQ(list->storedCount(), 3u);

    SymbolicState* gone = state(0, {between(0, 0)});
    list->removeState(gone);
    gone->release();
    EXPECT_EQ(list->storedCount(), 2u);
    // Clearing lets go of the unqueued entries (under AddressSanitizer: nothing leaks).
    list->clear();
    EXPECT_EQ(css->size(), 0u);
}

TEST_P(ApproximatingListTest, BitStateListTakesAStateOnlyUntilItPassed)
{
    auto list = make(storage::CSSBitStateHashingPassedWaitingList::create());
    ASSERT_TRUE(put(*list, state(0, {between(1, 2)})));
    ASSERT_TRUE(takeAndRelease(*list, false));
    EXPECT_EQ(list->size(), 0);

    // Reached again after it passed: stored, forwarded and queued, but never taken.
    ASSERT_TRUE(put(*list, state(0, {between(1, 2)})));
    EXPECT_EQ(list->size(), 1);
    EXPECT_EQ(forwarded.zoneCounts.size(), 2u);
    EXPECT_FALSE(takeAndRelease(*list, false));
    EXPECT_EQ(list->size(), 1) << "it stays a waiting entry";
    EXPECT_FALSE(put(*list, state(0, {between(1, 2)}))) << "which still covers successors";

    // Released with discard, a state sets no bit and can be expanded again.
    ASSERT_TRUE(put(*list, state(1, {between(1, 2)})));
    ASSERT_TRUE(takeAndRelease(*list, true));
    ASSERT_TRUE(put(*list, state(1, {between(1, 2)})));
    SymbolicState* taken = nullptr;
    ASSERT_TRUE(takeAndRelease(*list, false, &taken));
    EXPECT_EQ(taken->intValues[0], 1);
    taken->release();

    // Passed states exist only as bits.
    EXPECT_EQ(list->storedCount(), 0u);
    EXPECT_EQ(list->enumerate(), nullptr);

    list->clear();
    EXPECT_EQ(list->size(), 0);
    EXPECT_EQ(css->size(), 0u);
    ASSERT_TRUE(put(*list, state(0, {between(1, 2)})));
    EXPECT_TRUE(takeAndRelease(*list, false)) << "the bits were cleared";
}

TEST_P(ApproximatingListTest, BitStateListStatistics)
{
    auto list = make(storage::CSSBitStateHashingPassedWaitingList::create());
    auto collector = std::make_shared<pipeline::DefaultTelemetryCollector>();
    pipeline::send(*list, pipeline::key::TELEMETRY, collector.get());
    ASSERT_TRUE(put(*list, state(0, {between(1, 2), between(4, 5)})));
    EXPECT_EQ(list->getTelemetry(1), 2);
    EXPECT_EQ(list->getTelemetry(1), list->size());
    try {
        list->getTelemetry(2);
        FAIL() << "id 2 answered";
    } catch (const Bug& e) {
        EXPECT_STREQ(e.what(), "Unknown statistics ID");
    }
    const uint32_t tiny = 3;
    pipeline::send(*list, pipeline::key::PASSEDSIZE, &tiny);
    EXPECT_EQ(list->getTable().bits(), 5u);
}

INSTANTIATE_TEST_SUITE_P(ZoneKinds, ApproximatingListTest, ::testing::Bool());

}  // namespace
