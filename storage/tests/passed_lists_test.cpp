// The passed lists of the liveness searches: exact, convex hull and bit-state. What put drops
// and passes on, what store keeps and deletes, and the bit table's size and seed.
#include "storage/passed_lists.h"

#include "pipeline/keys.h"
#include "storage/tests/list_testing.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using storage_testing::between;

class PassedListTest : public ::testing::TestWithParam<bool>, public storage_testing::ListFixture
{
protected:
    PassedListTest() : ListFixture(GetParam()) {}

    std::unique_ptr<pipeline::PassedList> make(std::unique_ptr<pipeline::PassedList> list)
    {
        pipeline::send(*list, storage::key::COLOR_STATE_SET, css.get());
        list->connect(&forwarded);
        list->init();
        return list;
    }

    bool put(pipeline::PassedList& list, SymbolicState* s)
    {
        pipeline::Successor x;
        x.state = s;
        return list.put(&x);
    }

    // Stores a state and gives it back to the pool, as the liveness search does.
    void store(pipeline::PassedList& list, SymbolicState* s)
    {
        list.store(s);
        s->release();
    }

    static uint64_t stored(const pipeline::PassedList& list)
    {
        return static_cast<const storage::CSSPassedList&>(list).storedCount();
    }
};

TEST_P(PassedListTest, ExactListDropsCoveredSuccessorsAndStoresCoveringStates)
{
    auto list = make(storage::CSSPassedList::create());
    EXPECT_TRUE(put(*list, state(0, {between(1, 2)}))) << "nothing stored yet";
    store(*list, state(0, {between(1, 2)}));
    EXPECT_EQ(stored(*list), 1u);

    // Inside the stored zone: dropped and released.
    SymbolicState* covered = state(0, {between(1, 1)});
    const size_t pooledBefore = pooled();
    EXPECT_FALSE(put(*list, covered));
    EXPECT_EQ(pooled(), pooledBefore + 1);
    // Covering the stored zone: put passes it on and keeps the entry.
    EXPECT_TRUE(put(*list, state(0, {between(0, 5)})));
    EXPECT_EQ(stored(*list), 1u);
    // Another discrete part is never compared.
    EXPECT_TRUE(put(*list, state(1, {between(1, 1)})));
    EXPECT_EQ(forwarded.zoneCounts.size(), 3u);

    // A covering store deletes the entry it covers.
    store(*list, state(0, {between(0, 5)}));
    EXPECT_EQ(stored(*list), 1u);
    EXPECT_FALSE(put(*list, state(0, {between(4, 5)})));
    // A partly covered successor goes on with the new zones only.
    EXPECT_TRUE(put(*list, state(0, {between(4, 5), between(7, 8)})));
    EXPECT_EQ(forwarded.zoneCounts.back(), 1u);

    list->clear();
    EXPECT_EQ(stored(*list), 0u);
    EXPECT_TRUE(put(*list, state(0, {between(1, 1)})));
}

TEST_P(PassedListTest, ConvexHullListKeepsOneHullPerDiscretePart)
{
    auto list = make(storage::CHPassedList::create());
    store(*list, state(0, {between(1, 2)}));
    store(*list, state(0, {between(5, 6)}));
    EXPECT_EQ(stored(*list), 1u) << "one entry, the hull of both";
    // The gap between the zones lies in the hull: covered.
    EXPECT_FALSE(put(*list, state(0, {between(3, 4)})));
    // Overlapping without inclusion: passed on as the hull of both.
    EXPECT_TRUE(put(*list, state(0, {between(4, 9)})));
    ASSERT_EQ(forwarded.zones.size(), 1u);
    EXPECT_EQ(forwarded.zones.back().relation(dbm::fed_t(between(1, 9))), dbm::relation_equal);
    EXPECT_EQ(stored(*list), 1u) << "put leaves the store alone";

    // A state with two zones is stored as their hull, replacing the entry it covers.
    store(*list, state(0, {between(0, 1), between(10, 11)}));
    EXPECT_EQ(stored(*list), 1u);
    EXPECT_FALSE(put(*list, state(0, {between(7, 8)})));
    // A store that the entry covers adds nothing.
    store(*list, state(0, {between(2, 3)}));
    EXPECT_EQ(stored(*list), 1u);
}

TEST_P(PassedListTest, BitStateListRemembersStatesAsBits)
{
    auto list = make(storage::BitStatePassedList::create());
    const auto& table = static_cast<storage::BitStatePassedList&>(*list).getTable();
    EXPECT_EQ(table.bits(), 27u);
    EXPECT_TRUE(table.allocated());

    EXPECT_TRUE(put(*list, state(0, {between(1, 2)}))) << "before any store every successor passes";
    store(*list, state(0, {between(1, 2)}));
    SymbolicState* covered = state(0, {between(1, 2)});
    const size_t pooledBefore = pooled();
    EXPECT_FALSE(put(*list, covered));
    EXPECT_EQ(pooled(), pooledBefore + 1);
    // Only the stored zone's bit is set: the other zone goes on.
    EXPECT_TRUE(put(*list, state(0, {between(1, 2), between(4, 5)})));
    EXPECT_EQ(forwarded.zoneCounts.back(), 1u);
    EXPECT_TRUE(put(*list, state(1, {between(1, 2)}))) << "another integer value hashes elsewhere";

    list->clear();
    EXPECT_TRUE(put(*list, state(0, {between(1, 2)}))) << "cleared";

    // The current size keeps the table; another size drops it until init, at least 5 bits.
    const uint32_t same = 27;
    pipeline::send(*list, pipeline::key::PASSEDSIZE, &same);
    EXPECT_TRUE(table.allocated());
    const uint32_t tiny = 3;
    pipeline::send(*list, pipeline::key::PASSEDSIZE, &tiny);
    EXPECT_EQ(table.bits(), 5u);
    EXPECT_FALSE(table.allocated());
    list->init();
    ASSERT_TRUE(table.allocated());
    store(*list, state(0, {between(1, 2)}));
    EXPECT_FALSE(put(*list, state(0, {between(1, 2)})));
}

INSTANTIATE_TEST_SUITE_P(ZoneKinds, PassedListTest, ::testing::Bool());

TEST(BitStateTableTest, IndexIsTheTopBitsOfTheZoneHash)
{
    storage::BitStateTable table;
    const uint32_t bits[] = {5, 27, 32};
    for (const uint32_t k : bits) {
        table.resize(k);
        EXPECT_EQ(table.indexOf(0xffffffffu), k == 32 ? 0xffffffffu : (1u << k) - 1) << k;
        EXPECT_EQ(table.indexOf(0x80000000u), k == 32 ? 0x80000000u : 1u << (k - 1)) << k;
    }
    // Equal zones hash alike; the seed separates discrete parts.
    EXPECT_EQ(storage::BitStateTable::zoneHash(between(1, 2), 7), storage::BitStateTable::zoneHash(between(1, 2), 7));
    EXPECT_NE(storage::BitStateTable::zoneHash(between(1, 2), 7), storage::BitStateTable::zoneHash(between(1, 2), 8));
    EXPECT_NE(storage::BitStateTable::zoneHash(between(1, 2), 7), storage::BitStateTable::zoneHash(between(1, 3), 7));
}

TEST(BitStateTableTest, TheSeedFollowsTheModelNotWhereItsLocationsLie)
{
    // The same system built twice: its locations lie elsewhere, and a state has one seed in
    // both, so that the states that share a bit are the same in every run.
    storage_testing::ListFixture one(false);
    storage_testing::ListFixture again(false);
    SymbolicState* a = one.state(3, {between(1, 2)});
    SymbolicState* b = again.state(3, {between(1, 2)});
    ASSERT_NE(a->getLocation(0), b->getLocation(0));
    EXPECT_EQ(storage::BitStateTable::seedOf(*a), storage::BitStateTable::seedOf(*b));
    b->intValues[0] = 4;
    EXPECT_NE(storage::BitStateTable::seedOf(*a), storage::BitStateTable::seedOf(*b));
    // An inactive slot (a dynamic process not spawned) has no location: it hashes too, apart
    // from the active one.
    b->intValues[0] = a->intValues[0];
    const uint32_t active = storage::BitStateTable::seedOf(*a);
    Location* const keptA = a->locations[0];
    Location* const keptB = b->locations[0];
    a->locations[0] = nullptr;
    b->locations[0] = nullptr;
    EXPECT_EQ(storage::BitStateTable::seedOf(*a), storage::BitStateTable::seedOf(*b));
    EXPECT_NE(storage::BitStateTable::seedOf(*a), active);
    a->locations[0] = keptA;
    b->locations[0] = keptB;
    a->release();
    b->release();
}

}  // namespace
