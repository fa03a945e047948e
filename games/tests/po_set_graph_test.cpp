// The observation set graph over po_choice.xml: building sets from groups and reading them
// back in order, the partition index, queue marks, action lists, edges, the removal of sets
// and the release of everything the graph holds.
#include <gtest/gtest.h>

#include <iterator>
#include <stdexcept>
#include <vector>

#include "games/tests/po_fixture.h"

namespace {

using po_testing::POTest;
using zarn::POGroupList;
using zarn::POObservationSet;
using zarn::POSetList;
using zarn::POStoredState;

class POSetGraphTest : public POTest
{
protected:
    // A set of one new state in the location, of the partition.
    POObservationSet* single(const std::string& where, int32_t partition)
    {
        POStoredState* entry = storage->insert(state(where, partition));
        POObservationSet* set = graph->copySet({{entry}});
        storage->release(entry);
        return set;
    }

    static std::vector<POObservationSet*> listed(const POSetList& list) { return {list.begin(), list.end()}; }

    static std::vector<int32_t> actions(const zarn::POActionSet& list) { return {list.begin(), list.end()}; }

    static std::vector<POObservationSet*> ends(const zarn::POEdgeList& edges, bool targets)
    {
        std::vector<POObservationSet*> out;
        for (const zarn::POSetEdge* edge : edges) {
            out.push_back(targets ? edge->to : edge->from);
        }
        return out;
    }
};

TEST_F(POSetGraphTest, CopySetAndMembersKeepTheOrderOfGroupsAndStates)
{
    POStoredState* a = storage->insert(state("A", 5));
    POStoredState* b = storage->insert(state("B", 5));
    POStoredState* c = storage->insert(state("Goal", 6));
    const POGroupList groups{{a, b}, {c}};
    POObservationSet* set = graph->copySet(groups);

    EXPECT_EQ(graph->getPartition(set), 5);  // the first state's
    POGroupList out{{c}};
    graph->members(set, out);
    const POGroupList expected{{a, b}, {c}, {c}};  // prepended to what out held
    EXPECT_EQ(out, expected);
    for (POStoredState* entry : {a, b, c}) {
        EXPECT_EQ(entry->references, 2);
        storage->release(entry);
    }
    EXPECT_FALSE(graph->isInitial(set));
    EXPECT_EQ(graph->getInitial(), nullptr);
}

TEST_F(POSetGraphTest, AddSetMakesTheInitialSetOfOneState)
{
    POObservationSet* first = graph->addSet(state("Init", 2));
    POGroupList out;
    graph->members(first, out);
    ASSERT_EQ(out.size(), 1U);
    ASSERT_EQ(out.front().size(), 1U);
    POStoredState* entry = out.front().front();
    EXPECT_EQ(entry->references, 1);
    EXPECT_EQ(graph->getPartition(first), 2);
    EXPECT_TRUE(graph->isInitial(first));

    // Another call makes another set of the same entry and moves the initial set.
    POObservationSet* second = graph->addSet(state("Init", 2));
    EXPECT_NE(first, second);
    EXPECT_EQ(graph->getInitial(), second);
    EXPECT_FALSE(graph->isInitial(first));
    EXPECT_EQ(entry->references, 2);
    EXPECT_EQ(storage->size(), 1U);
}

TEST_F(POSetGraphTest, FindSetsListsThePartitionsSetsOldestFirst)
{
    POObservationSet* first = single("A", 5);
    POObservationSet* second = single("B", 5);
    POObservationSet* other = single("A", 6);
    POObservationSet* far = single("B", 5 + (1 << 20));  // a partition of another bucket once

    POSetList list{other};
    graph->findSets(5, list);
    EXPECT_EQ(listed(list), (std::vector<POObservationSet*>{first, second, other}));

    POSetList unchanged{other};
    graph->findSets(7, unchanged);
    EXPECT_EQ(listed(unchanged), std::vector<POObservationSet*>{other});

    POSetList farList;
    graph->findSets(5 + (1 << 20), farList);
    EXPECT_EQ(listed(farList), std::vector<POObservationSet*>{far});

    graph->removeSet(first);
    POSetList afterRemoval;
    graph->findSets(5, afterRemoval);
    EXPECT_EQ(listed(afterRemoval), std::vector<POObservationSet*>{second});
    graph->removeSet(second);
    POSetList empty;
    graph->findSets(5, empty);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(graph->size(), 2U);
}

// The search for an equal set looks only at the sets filed under its hash: a set of the same
// states must be found whatever the order of its groups and members, and a removed set must
// not be found at all.
TEST_F(POSetGraphTest, SetsOfTheSameStatesAreFoundUnderOneHash)
{
    POStoredState* a = storage->insert(state("A", 5));
    POStoredState* b = storage->insert(state("A", 5, true));  // same location, another zone
    POStoredState* c = storage->insert(state("B", 5));
    POObservationSet* first = graph->copySet({{a, b}, {c}});
    POObservationSet* other = graph->copySet({{a}});
    POObservationSet* reordered = graph->copySet({{c}, {b, a}});

    const uint32_t hash = graph->contentHash({{b, a}, {c}});
    EXPECT_EQ(first->contentHash, hash);
    EXPECT_EQ(reordered->contentHash, hash);
    std::vector<POObservationSet*> found;
    graph->findByContent(5, hash, found);
    EXPECT_EQ(found, (std::vector<POObservationSet*>{first, reordered}));  // oldest first
    std::vector<POObservationSet*> elsewhere;
    graph->findByContent(6, hash, elsewhere);
    EXPECT_TRUE(elsewhere.empty());
    std::vector<POObservationSet*> alone;
    graph->findByContent(5, graph->contentHash({{a}}), alone);
    EXPECT_EQ(alone, std::vector<POObservationSet*>{other});

    graph->removeSet(first);
    found.clear();
    graph->findByContent(5, hash, found);
    EXPECT_EQ(found, std::vector<POObservationSet*>{reordered});
    for (POStoredState* entry : {a, b, c}) storage->release(entry);
}

// Covers are sought among the decided sets of a partition that hold the candidate's discrete
// parts, however their groups and zones are ordered, in the order the sets were made, each
// listed once however often it is marked, and a removed set no longer; sets of other parts
// or of another partition are not listed.
TEST_F(POSetGraphTest, DecidedSetsAreListedByDiscretePartsInTheOrderOfMaking)
{
    POStoredState* a = storage->insert(state("A", 3));
    POStoredState* wide = storage->insert(state("A", 3, true));  // same location, another zone
    POStoredState* b = storage->insert(state("B", 3));
    POStoredState* a4 = storage->insert(state("A", 4));
    POStoredState* b4 = storage->insert(state("B", 4));
    POObservationSet* first = graph->copySet({{a}, {b}});
    POObservationSet* open = graph->copySet({{b}, {wide}});
    POObservationSet* third = graph->copySet({{b}, {wide, a}});
    POObservationSet* onlyA = graph->copySet({{a}});
    POObservationSet* elsewhere = graph->copySet({{a4}, {b4}});
    graph->setLosing(third);
    graph->setWinning(first);
    graph->setWinning(first);
    graph->setWinning(onlyA);
    graph->setWinning(elsewhere);

    const uint32_t parts = graph->discreteSignature({{wide}, {b}});
    EXPECT_EQ(first->signature, parts);
    EXPECT_EQ(third->signature, parts);
    EXPECT_NE(onlyA->signature, parts);
    std::vector<POObservationSet*> decided;
    graph->findDecided(3, parts, decided);
    EXPECT_EQ(decided, (std::vector<POObservationSet*>{first, third}));
    EXPECT_FALSE(graph->isWinning(open) || graph->isLosing(open));
    std::vector<POObservationSet*> alone;
    graph->findDecided(3, onlyA->signature, alone);
    EXPECT_EQ(alone, std::vector<POObservationSet*>{onlyA});
    std::vector<POObservationSet*> other;
    graph->findDecided(4, parts, other);
    EXPECT_EQ(other, std::vector<POObservationSet*>{elsewhere});

    graph->removeSet(first);
    decided.clear();
    graph->findDecided(3, parts, decided);
    EXPECT_EQ(decided, std::vector<POObservationSet*>{third});
    for (POStoredState* entry : {a, wide, b, a4, b4}) storage->release(entry);
}

TEST_F(POSetGraphTest, QueueMarksAndResultFlagsArePerKind)
{
    POObservationSet* set = single("A", 1);
    const zarn::waitingkey_t forward = zarn::setKey(set, zarn::waitingkey_t::FORWARD);
    const zarn::waitingkey_t backward = zarn::setKey(set, zarn::waitingkey_t::BACKWARD);
    EXPECT_EQ(zarn::keySet(forward), set);

    graph->markQueued(forward);
    EXPECT_TRUE(graph->isQueued(forward));
    EXPECT_FALSE(graph->isQueued(backward));
    EXPECT_EQ(set->flags, zarn::SET_QUEUED_FORWARD);
    graph->markQueued(backward);
    graph->unmarkQueued(forward);
    EXPECT_FALSE(graph->isQueued(forward));
    EXPECT_TRUE(graph->isQueued(backward));
    EXPECT_EQ(set->flags, zarn::SET_QUEUED_BACKWARD);
    graph->unmarkQueued(backward);

    EXPECT_FALSE(graph->isWinning(set));
    graph->setWinning(set);
    graph->setLosing(set);
    EXPECT_TRUE(graph->isWinning(set));
    EXPECT_TRUE(graph->isLosing(set));
    EXPECT_EQ(set->flags, zarn::SET_WINNING | zarn::SET_LOSING);
}

TEST_F(POSetGraphTest, ActionListsAndCovers)
{
    POObservationSet* set = single("A", 1);
    POObservationSet* cover = single("B", 1);

    graph->setDeadlocks(set, {2});
    graph->setDeadlocks(set, {zarn::ALL_ACTIONS, 0, 1});
    EXPECT_EQ(actions(graph->deadlocks(set)), (std::vector<int32_t>{zarn::ALL_ACTIONS, 0, 1, 2}));

    graph->setWinningActions(set, {-1, 2});
    graph->setWinningActions(set, graph->winningActions(set));
    EXPECT_EQ(actions(graph->winningActions(set)), (std::vector<int32_t>{-1, 2}));
    graph->setSafeActions(set, {1});
    graph->setSafeActions(set, {0, 1});
    EXPECT_EQ(actions(graph->safeActions(set)), (std::vector<int32_t>{0, 1}));
    graph->setSafeActions(set, graph->safeActions(set));
    EXPECT_EQ(actions(graph->safeActions(set)), (std::vector<int32_t>{0, 1}));

    graph->setWinningCover(set, cover);
    graph->setLosingCover(cover, set);
    EXPECT_EQ(set->winningCover, cover);
    EXPECT_EQ(cover->losingCover, set);
}

TEST_F(POSetGraphTest, EdgesAreListedAtBothEndsNewestFirst)
{
    POObservationSet* s = single("A", 1);
    POObservationSet* t = single("Goal", 2);
    POObservationSet* u = single("Bad", 4);
    graph->addEdge(s, t, 1);
    graph->addEdge(s, u, 2);
    graph->addEdge(u, t, -1);
    EXPECT_EQ(ends(graph->outgoing(s), true), (std::vector<POObservationSet*>{u, t}));
    EXPECT_EQ(ends(graph->incoming(t), false), (std::vector<POObservationSet*>{u, s}));
    EXPECT_EQ(graph->outgoing(u).front()->action, -1);
    EXPECT_TRUE(graph->outgoing(t).empty());
}

// Removing the middle set of I -> S -> T (with a loop on S and a second edge into T) leaves
// no edge of S at either neighbour, and releases S's states.
TEST_F(POSetGraphTest, RemoveSetUnlinksItsEdgesAtBothEnds)
{
    POObservationSet* i = graph->addSet(state("Init", 0));
    POObservationSet* s = single("A", 1);
    POObservationSet* t = single("Goal", 2);
    graph->addEdge(i, s, 0);
    graph->addEdge(i, t, 2);
    graph->addEdge(s, s, -1);
    graph->addEdge(s, t, 1);
    const size_t stored = storage->size();

    graph->removeSet(s);
    EXPECT_EQ(ends(graph->outgoing(i), true), std::vector<POObservationSet*>{t});
    EXPECT_EQ(ends(graph->incoming(t), false), std::vector<POObservationSet*>{i});
    EXPECT_EQ(storage->size(), stored - 1);
    EXPECT_EQ(graph->getInitial(), i);

    graph->removeSet(i);
    EXPECT_EQ(graph->getInitial(), nullptr);
    EXPECT_TRUE(graph->incoming(t).empty());
    EXPECT_EQ(graph->size(), 1U);
}

// With every set built, edges between them and action lists filled, dropping the graph
// releases every state (LeakSanitizer checks that nothing else is left).
TEST_F(POSetGraphTest, DestroyingTheGraphReleasesEverySet)
{
    POObservationSet* i = graph->addSet(state("Init", 0));
    POStoredState* a = storage->insert(state("A", 1));
    POStoredState* b = storage->insert(state("B", 1));
    POObservationSet* ab = graph->copySet({{a}, {b}});
    POObservationSet* again = graph->copySet({{a, b}});
    storage->release(a);
    storage->release(b);
    graph->addEdge(i, ab, 0);
    graph->addEdge(ab, again, 1);
    graph->addEdge(again, i, -1);
    graph->setDeadlocks(ab, {zarn::ALL_ACTIONS});
    graph->setWinningActions(again, {1});
    graph->markQueued(zarn::setKey(ab, zarn::waitingkey_t::FORWARD));

    EXPECT_EQ(storage->size(), 3U);
    graph.reset();
    EXPECT_EQ(storage->size(), 0U);
}

TEST_F(POSetGraphTest, AStorageWithoutSharedOwnerIsRefused)
{
    zarn::POZarnStateStorage unowned;
    zarn::POZarnSetGraph other;
    EXPECT_THROW(pipeline::send(other, zarn::key::POZARNSTATESTORAGE, &unowned), std::bad_weak_ptr);
    pipeline::send(other, pipeline::key::SYSTEM, system.get());  // ignored
    EXPECT_EQ(other.stateStorage, nullptr);
}

}  // namespace
