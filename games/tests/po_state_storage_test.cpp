// The partial-observability state storage over po_choice.xml: one entry per state, the
// entry hash, lookups that store nothing, relations, restores and the release of handles.
#include <gtest/gtest.h>

#include "games/game_hash.h"
#include "games/po_successor.h"
#include "games/tests/po_fixture.h"
#include "model/edge.h"
#include "storage/abstract_zone_storage.h"
#include "storage/discrete_storage.h"
#include "storage/state_hash.h"

namespace {

using po_testing::POTest;
using zarn::POStoredState;

// The helpers look past the entries into the zone and discrete storages beneath, so a test can
// tell whether a released or merely looked-up state left anything behind there.
class POStateStorageTest : public POTest
{
protected:
    // The cast is to a reference, so a zone storage of another type throws std::bad_cast and fails
    // the test instead of yielding a misleading count.
    size_t storedZones() const { return dynamic_cast<storage::AbstractZoneStorage&>(*storage->zoneStorage).size(); }
    // Passing true asks for a lookup that stores nothing, so the check does not alter what it
    // measures; the last test passes false to store for real.
    bool locationsStored(const SymbolicState& s) const
    {
        return storage->discreteStorage->storeLocations(s, storage::locationHash(s), true).found;
    }
};

TEST_F(POStateStorageTest, FixtureActionsAreNumberedByFirstUse)
{
    EXPECT_EQ(system->layout().actionNames, (std::vector<std::string>{"SKIP", "left", "right"}));
    std::vector<std::pair<bool, int32_t>> edges;
    // Controllable edges are numbered through controllableAction, the others by their plain
    // actionNumber. The numbers index actionNames: the third edge gives {true, 1}, which is
    // "left", and the uncontrollable ones give 0, "SKIP".
    for (const auto& edge : system->layout().processes.front()->edges) {
        edges.emplace_back(edge->controllable,
                           edge->controllable ? zarn::controllableAction(*edge) : edge->actionNumber);
    }
    const std::vector<std::pair<bool, int32_t>> expected{{false, 0}, {false, 0}, {true, 1},
                                                         {true, 2},  {true, 2},  {true, 1}};
    EXPECT_EQ(edges, expected);
    EXPECT_EQ(system->getActionName(1), "left");
    EXPECT_EQ(system->getActionName(2), "right");
}

TEST_F(POStateStorageTest, EqualStatesShareOneEntryUntilTheLastRelease)
{
    POStoredState* first = storage->findOrInsert(state("A", 3));
    // Differs from the first state in its partition alone, 4 against 3, so it lands on the
    // existing entry, which keeps 3 and gains a reference.
    POStoredState* second = storage->findOrInsert(state("A", 4));
    ASSERT_EQ(first, second);
    EXPECT_EQ(first->references, 2);
    EXPECT_EQ(storage->getPartition(first), 3);  // the partition is not compared
    EXPECT_EQ(storage->size(), 1U);
    EXPECT_EQ(storedZones(), 1U);

    storage->release(first);
    // A find takes no reference: of the two held, one is gone, and the single release below still
    // empties the storage although the entry was found in between.
    EXPECT_EQ(storage->find(state("A")), first);
    storage->release(first);
    EXPECT_EQ(storage->size(), 0U);
    EXPECT_EQ(storage->find(state("A")), nullptr);
    EXPECT_FALSE(locationsStored(state("A")));
    EXPECT_EQ(storedZones(), 0U);
}

TEST_F(POStateStorageTest, MetaVariablesDoNotTellStatesApartIntegersDo)
{
    load("int n; meta int m;", true);
    // The model's m and the fixture's m'.
    ASSERT_EQ(state().metaValues.size(), 2U);
    // Kept as the unchanged reference: it is compared again after meta and integer were modified,
    // which relies on each state() call giving a separate state.
    SymbolicState& base = state("A");
    POStoredState* entry = storage->findOrInsert(base);

    SymbolicState& meta = state("A");
    meta.metaValues.at(0) = 7;
    EXPECT_EQ(storage->findOrInsert(meta), entry);
    EXPECT_EQ(entry->references, 2);
    EXPECT_EQ(storage->size(), 1U);

    SymbolicState& integer = state("A");
    integer.intValues.at(0) = 7;
    EXPECT_EQ(storage->relation(integer, entry), dbm::relation_different);
    EXPECT_EQ(storage->find(integer), nullptr);
    EXPECT_EQ(storage->relation(base, entry), dbm::relation_equal);
    // A key looked up once answers as the state does, for every entry it is compared with.
    EXPECT_FALSE(storage->discreteKey(integer).known);
    // The key of the integer state is unknown to the discrete storage, so the answer is different
    // even though its zone was not changed.
    EXPECT_EQ(storage->relation(storage->discreteKey(integer), integer, entry), dbm::relation_different);
    EXPECT_EQ(storage->relation(storage->discreteKey(meta), meta, entry), dbm::relation_equal);

    // The restored state has the first state's meta value: the entry keeps what was inserted.
    SymbolicState* restored = storage->restore(entry);
    EXPECT_EQ(restored->metaValues.at(0), 0);
    restored->release();
    // Two releases match the two findOrInsert calls that returned this entry; find, relation and
    // discreteKey added none.
    storage->release(entry);
    storage->release(entry);
}

TEST_F(POStateStorageTest, LookupsOfUnknownStatesStoreNothing)
{
    POStoredState* entry = storage->insert(state("A"));
    SymbolicState& goal = state("Goal");
    EXPECT_EQ(storage->find(goal), nullptr);
    // The size and location checks come after find, relation and discreteKey, so a store made by
    // one of the three would show up there.
    EXPECT_EQ(storage->relation(goal, entry), dbm::relation_different);
    EXPECT_FALSE(storage->discreteKey(goal).known);
    EXPECT_FALSE(locationsStored(goal));
    EXPECT_EQ(storage->size(), 1U);
    storage->release(entry);
}

TEST_F(POStateStorageTest, InsertAlwaysAddsAndFindReturnsTheNewest)
{
    POStoredState* older = storage->insert(state("B"));
    // Unlike findOrInsert, insert does not look for an equal entry, so each call yields an entry
    // with a reference of its own. Releasing the newer one uncovers the older for find.
    POStoredState* newer = storage->insert(state("B"));
    EXPECT_NE(older, newer);
    EXPECT_EQ(storage->size(), 2U);
    EXPECT_EQ(storage->find(state("B")), newer);
    EXPECT_TRUE(storage->sameDiscrete(older, newer));
    EXPECT_EQ(storage->entryZoneRelation(older, newer), dbm::relation_equal);
    storage->release(newer);
    EXPECT_EQ(storage->find(state("B")), older);
    storage->release(older);
}

TEST_F(POStateStorageTest, HashIsTheGameGraphsNodeHash)
{
    load("int n; meta int m;");
    SymbolicState& s = state("B");
    s.intValues.at(0) = 5;
    POStoredState* entry = storage->insert(s);

    const uint32_t expected = zarn::gameNodeHash(s);
    EXPECT_EQ(entry->discreteHash, expected);
    EXPECT_EQ(storage->getHash(entry), expected);
    // Returns the hash and also takes a reference. With the one from insert and the one from
    // addRef that makes three, hence the three releases below.
    EXPECT_EQ(storage->acquire(entry), expected);
    EXPECT_EQ(entry->references, 2);
    storage->addRef(entry);
    EXPECT_EQ(entry->references, 3);
    for (int i = 0; i < 3; ++i) {
        storage->release(entry);
    }
    EXPECT_EQ(storage->size(), 0U);
}

TEST_F(POStateStorageTest, ZoneRelationsAreOfTheFirstArgumentToTheSecond)
{
    // The two states share their location and differ in zone: the single point lies inside the
    // delayed zone, so swapping the arguments turns subset into superset.
    SymbolicState& point = state("Init");             // x == 0
    SymbolicState& delayed = state("Init", 0, true);  // x >= 0
    POStoredState* small = storage->insert(point);
    POStoredState* large = storage->insert(delayed);

    EXPECT_EQ(storage->relation(point, large), dbm::relation_subset);
    EXPECT_EQ(storage->relation(delayed, small), dbm::relation_superset);
    EXPECT_EQ(storage->zoneRelation(point, small), dbm::relation_equal);
    EXPECT_EQ(storage->entryZoneRelation(small, large), dbm::relation_subset);
    const dbm::zone_t& zone = *delayed.zone.begin();
    EXPECT_EQ(storage->rawZoneRelation(zone.getRaws(), zone.getDimension(), small), dbm::relation_superset);
    // A lookup needs an equal zone, not an including one: point lies within large as well, yet
    // find returns small for it.
    EXPECT_EQ(storage->find(delayed), large);
    EXPECT_EQ(storage->find(point), small);

    // The target is created with the dimension of the stored zone before it is filled.
    dbm::zone_t restored(zone.getDimension());
    storage->restoreZone(restored, large);
    EXPECT_EQ(restored.relation(zone), dbm::relation_equal);
    // A null entry leaves the target untouched, so it still equals the zone restored just before.
    storage->restoreZone(restored, nullptr);  // nothing
    EXPECT_EQ(restored.relation(zone), dbm::relation_equal);

    // The restored state belongs to the caller, who releases it separately from the entry's own
    // reference.
    SymbolicState* back = storage->restore(large);
    EXPECT_EQ(back->getLocation(0), location("Init"));
    EXPECT_EQ(storage->relation(*back, large), dbm::relation_equal);
    back->release();
    storage->release(small);
    storage->release(large);
}

TEST_F(POStateStorageTest, DestroyingTheStorageReleasesForgottenEntries)
{
    // The returned entries are dropped on purpose, so each still has one reference when the
    // storage is destroyed.
    storage->insert(state("A"));
    storage->findOrInsert(state("B"));
    // This copy keeps the discrete storage alive after its owner is gone, so its handles can be
    // examined.
    const std::shared_ptr<storage::DiscreteStorage> discrete = storage->discreteStorage;
    // The graph shares ownership of the state storage, so it has to go first; otherwise resetting
    // the fixture's pointer would not destroy the storage.
    graph.reset();
    storage.reset();
    // Every handle went back: the discrete storage starts again at handle 1.
    EXPECT_EQ(discrete->storeLocations(state("Goal"), storage::locationHash(state("Goal")), false).handle.bits(), 1U);
}

}  // namespace
