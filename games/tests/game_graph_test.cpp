// The game graph: insert's cover table with costs, merging of covered nodes (edges without
// duplicates, federations, flags, the initial node), stale nodes, key holds and detached
// nodes, edges, find and findConcrete, restores, hashes, the properties and telemetry.
#include "games/tests/game_graph_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/pointer_set.h"
#include "games/game_hash.h"
#include "games/keys.h"
#include "model/concrete_state.h"
#include "model/exceptions.h"
#include "pipeline/telemetry.h"
#include "storage/dbm_storage.h"
#include "storage/state_hash.h"

namespace {

using games_testing::GameGraphTest;
using games_testing::le;
using games_testing::transition;
using zarn::GameEdge;
using zarn::GameNode;

// Copies the list in its own order, so a test can check positions by index. The edges stay owned
// by the graph.
std::vector<const GameEdge*> edgesOf(const zarn::IncomingEdges& list)
{
    return {list.begin(), list.end()};
}

// --- insert -------------------------------------------------------------------------------

TEST_P(GameGraphTest, NewNodeIsStoredHeldAndQueued)
{
    Inserted in = insert(box(3, 3));
    EXPECT_TRUE(in.result);
    EXPECT_TRUE(in.explore);
    ASSERT_NE(in.node, nullptr);
    // The fixture's insert leaves the forward key with the caller, so the node is still held and
    // marked as queued. Nodes made by stored have given that key back and keep only NODE_STORED.
    EXPECT_EQ(in.node->flags, zarn::NODE_HELD | zarn::NODE_STORED | zarn::NODE_FORWARD);
    EXPECT_EQ(graph->nodeCount, 1);
    EXPECT_EQ(in.node->winning.getDimension(), dim);
    EXPECT_TRUE(in.node->winning.isEmpty() && in.node->losing.isEmpty() && in.node->extra.isEmpty());
    EXPECT_EQ(in.node->hash, zarn::gameNodeHash(*state));
    EXPECT_TRUE(graph->zoneOf(in.node).relation(box(3, 3)) == dbm::relation_equal);
}

TEST_P(GameGraphTest, EqualOrSmallerStateIsCovered)
{
    GameNode* node = stored(box(3, 3));
    // No cost function is set, so zone inclusion alone decides: an equal box, one smaller in y's
    // partner x only, and one smaller in both clocks.
    for (const dbm::fed_t& z : {box(3, 3), box(2, 3), box(1, 1)}) {
        Inserted in = insert(z);
        EXPECT_FALSE(in.result);
        EXPECT_FALSE(in.explore);
        EXPECT_EQ(in.node, node);
    }
    EXPECT_EQ(graph->nodeCount, 1);
    // Covering a state leaves the node's flags alone: it is not queued a second time.
    EXPECT_EQ(node->flags, zarn::NODE_STORED);
}

TEST_P(GameGraphTest, OtherDiscretePartIsNeverCompared)
{
    stored(box(3, 3));
    // This box lies inside the stored one and would be covered if the locations were not part of
    // the comparison.
    Inserted in = insert(box(1, 1), true);
    EXPECT_TRUE(in.result);
    EXPECT_EQ(graph->nodeCount, 2);
    // Same locations, another integer vector.
    state->intValues[0] = 4;
    in = insert(box(1, 1));
    // The integer set above reaches the graph because the fixture's at() writes only the location,
    // the zone and the cost of the working state.
    EXPECT_TRUE(in.result);
    EXPECT_EQ(graph->nodeCount, 3);
}

// One stored node (zone, cost k), then a state (zone, cost c): covered by the node, merged
// with it into a new node, or stored beside it.
enum class Outcome { covered, merged, beside };

// The pairs A and B are the arguments of box, so 2, 4 means x <= 2 and y <= 4. Costs reach the
// graph through poCounter and testCost.
struct CoverCase
{
    const char* name;
    int storedA, storedB, storedCost;
    int newA, newB, newCost;
    Outcome outcome;
};

class GameGraphCoverTest : public GameGraphTest
{};

TEST_P(GameGraphCoverTest, CoverTableWithCosts)
{
    // A node covers a state when its zone includes the state's and it costs no more. Otherwise it
    // is merged when the state's zone includes its own and the state costs no more. In the third
    // row the node x, y <= 3 at cost 5 includes the state x, y <= 2 at cost 3, but is dearer, so
    // both stay. When zones and costs are equal both rules fit, and covering wins.
    const CoverCase cases[] = {
        {"inside, cheaper node", 3, 3, 2, 2, 2, 3, Outcome::covered},
        {"inside, same cost", 3, 3, 3, 2, 2, 3, Outcome::covered},
        {"inside, dearer node", 3, 3, 5, 2, 2, 3, Outcome::beside},
        {"equal, same cost", 3, 3, 3, 3, 3, 3, Outcome::covered},
        {"equal, dearer node", 3, 3, 4, 3, 3, 3, Outcome::merged},
        {"includes, cheaper node", 2, 2, 2, 3, 3, 3, Outcome::beside},
        {"includes, same cost", 2, 2, 3, 3, 3, 3, Outcome::merged},
        {"includes, dearer node", 2, 2, 4, 3, 3, 3, Outcome::merged},
        {"unrelated", 2, 4, 0, 4, 2, 0, Outcome::beside},
    };
    // The cost function is static, shared by all symbolic states. It has to be set before the
    // first insert, and the fixture's TearDown clears it for the tests that compare without costs.
    SymbolicState::setCostFunction(games_testing::testCost);
    for (const CoverCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds a new graph for each row, so that node counts start from zero. The cost function
        // is untouched by this call.
        SetUp();
        GameNode* old = stored(box(c.storedA, c.storedB), false, c.storedCost);
        Inserted in = insert(box(c.newA, c.newB), false, c.newCost);
        switch (c.outcome) {
        case Outcome::covered:
            EXPECT_FALSE(in.result);
            EXPECT_EQ(in.node, old);
            EXPECT_EQ(graph->nodeCount, 1);
            break;
        case Outcome::merged:
            EXPECT_TRUE(in.result);
            EXPECT_EQ(graph->nodeCount, 1);
            EXPECT_EQ(in.node->cost, c.newCost);
            // The urgent mark tells a new node that absorbed others from one stored beside them,
            // which the last case checks.
            EXPECT_TRUE(in.node->has(zarn::NODE_URGENT));
            break;
        case Outcome::beside:
            EXPECT_TRUE(in.result);
            EXPECT_NE(in.node, old);
            EXPECT_EQ(graph->nodeCount, 2);
            EXPECT_FALSE(in.node->has(zarn::NODE_URGENT));
            break;
        }
        // The old node's forward key was given back by stored, so after a merge nothing holds it
        // and it does not linger as detached.
        EXPECT_EQ(graph->detachedCount, 0);
    }
}

// A suite derived from GameGraphTest is not covered by that class's instantiation and needs its
// own to run.
INSTANTIATE_TEST_SUITE_P(ZoneKinds, GameGraphCoverTest, ::testing::Bool());

TEST_P(GameGraphTest, LargerStateAbsorbsNodesWithEdgesFederationsAndInitialNode)
{
    // Neither of these two boxes includes the other, so both are stored, and the later box(5, 5)
    // includes both.
    GameNode* first = stored(box(2, 5));
    GameNode* second = stored(box(5, 2));
    GameNode* target = stored(box(9, 9), true);
    // The bound 0 - x <= -10 means x >= 10, which is disjoint from the target's x <= 9. Both nodes
    // can therefore stand in location B without one absorbing the other.
    GameNode* source = stored(zone({le(0, X, -10)}), true);
    // Edges: first and second to target by t, first also by t'; source into both by t;
    // first and second to each other by t, which become one self-loop.
    graph->addEdge(first, target, transition(0), nullptr);
    graph->addEdge(first, target, transition(1), nullptr);
    graph->addEdge(second, target, transition(0), nullptr);
    graph->addEdge(source, first, transition(0), nullptr);
    graph->addEdge(source, second, transition(0), nullptr);
    graph->addEdge(first, second, transition(2), nullptr);
    graph->addEdge(second, first, transition(2), nullptr);
    // Cut with the node's own box this gives x <= 1 and y <= 5, a region that the winning part of
    // second does not include.
    first->winning = zone({le(X, 0, 1)});
    first->winning.intersectFed(box(2, 5));
    second->winning = box(5, 1);
    // This overlaps the winning part of the same node on purpose: each kind of federation is
    // united with its own kind, and neither is subtracted from the other.
    second->losing = box(5, 2);
    first->flags |= zarn::NODE_GOAL;
    second->flags |= zarn::NODE_DECIDED;
    graph->initialNode = first;

    Inserted in = insert(box(5, 5));
    ASSERT_TRUE(in.result);
    GameNode* merged = in.node;
    // Four nodes were stored; the new one replaces two of them, which leaves three.
    EXPECT_EQ(graph->nodeCount, 3);
    EXPECT_EQ(graph->detachedCount, 0);
    EXPECT_EQ(graph->initialNode, merged);
    // The goal mark passes from an absorbed node to the new one, while NODE_DECIDED is dropped.
    // The new node also carries a forward key, so its larger zone gets explored.
    EXPECT_EQ(merged->flags,
              zarn::NODE_HELD | zarn::NODE_STORED | zarn::NODE_FORWARD | zarn::NODE_URGENT | zarn::NODE_GOAL);

    // Out: two edges to target, one self-loop; in: one from source, the self-loop.
    std::vector<std::pair<const GameNode*, Edge* const*>> out;
    for (const GameEdge* e : merged->outgoing) {
        EXPECT_EQ(e->source, merged);
        out.emplace_back(e->target, e->transition.edges);
    }
    // Transitions are compared by the address of their edge array. Five outgoing edges of the old
    // nodes become three, since those that agree in target and transition after the redirection
    // are kept once.
    EXPECT_THAT(out, ::testing::UnorderedElementsAre(::testing::Pair(target, transition(0).edges),
                                                     ::testing::Pair(target, transition(1).edges),
                                                     ::testing::Pair(merged, transition(2).edges)));
    std::vector<std::pair<const GameNode*, Edge* const*>> in2;
    for (const GameEdge* e : merged->incoming) {
        EXPECT_EQ(e->target, merged);
        in2.emplace_back(e->source, e->transition.edges);
    }
    EXPECT_THAT(in2, ::testing::UnorderedElementsAre(::testing::Pair(source, transition(0).edges),
                                                     ::testing::Pair(merged, transition(2).edges)));
    EXPECT_EQ(merged->outgoing.size(), 3u);
    EXPECT_EQ(merged->incoming.size(), 2u);
    // Dropped duplicates must leave the list at the other end too: target had three incoming edges
    // and source two outgoing ones before the merge.
    EXPECT_EQ(target->incoming.size(), 2u);
    EXPECT_EQ(source->outgoing.size(), 1u);
    for (const GameEdge* e : target->incoming) {
        EXPECT_EQ(e->source, merged);
    }

    // The union of both winning federations, and the losing one.
    const double inside1[] = {0, 0, 1, 4};
    const double inside2[] = {0, 0, 4, 0.5};
    const double outside[] = {0, 0, 4, 4};
    // With the last two entries read as x and y, the first point (1, 4) is only in first's part
    // and the second (4, 0.5) only in second's. The point (4, 4) is in neither, though the merged
    // zone holds it, so replacing the union by its convex hull would fail here.
    EXPECT_TRUE(merged->winning.containsRealPoint(inside1, dim));
    EXPECT_TRUE(merged->winning.containsRealPoint(inside2, dim));
    EXPECT_FALSE(merged->winning.containsRealPoint(outside, dim));
    EXPECT_TRUE(merged->losing.relation(box(5, 2)) == dbm::relation_equal);
    EXPECT_TRUE(merged->extra.isEmpty());
}

// Without costs the stored zones of a discrete part are the maximal zones inserted so far:
// checked against a plain list of them over random boxes in three discrete parts.
TEST_P(GameGraphTest, StoredZonesAreTheMaximalInsertedZones)
{
    // The fixed seed makes a failing step repeatable with the same library. The distribution may
    // differ between standard libraries, so the counts at the end are only lower limits.
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> bound(0, 5);
    std::vector<dbm::fed_t> maximal[3];
    int coveredCount = 0;
    int mergeCount = 0;
    for (int step = 0; step < 400; ++step) {
        const int part = step % 3;
        int32_t x0 = bound(random), x1 = bound(random), y0 = bound(random), y1 = bound(random);
        // Sorting the two draws per clock keeps the zone from being empty. Draws 4 and 1 for x
        // give 1 <= x <= 4, the lower bound written as 0 - x <= -1.
        const dbm::fed_t z = zone({le(0, X, -std::min(x0, x1)), le(X, 0, std::max(x0, x1)), le(0, Y, -std::min(y0, y1)),
                                   le(Y, 0, std::max(y0, y1))});
        std::vector<dbm::fed_t>& list = maximal[part];
        bool covered = false;
        for (const dbm::fed_t& m : list) {
            covered = covered || z.relation(m) == dbm::relation_subset || z.relation(m) == dbm::relation_equal;
        }
        if (!covered) {
            // Runs only for a zone that no listed one includes, so an equal zone cannot occur
            // here. Removing what the new zone includes keeps the list pairwise unrelated, as the
            // graph's nodes must be.
            std::erase_if(list, [&](const dbm::fed_t& m) { return z.relation(m) == dbm::relation_superset; });
            list.push_back(z);
        }
        // The integer is what separates the three discrete parts; the process stays in location A
        // throughout.
        state->intValues[0] = part;
        Inserted in = insert(z);
        // An assertion, because after one disagreement the list and the graph hold different zones
        // and later steps would mean nothing.
        ASSERT_EQ(in.result, !covered) << "step " << step;
        coveredCount += covered ? 1 : 0;
        if (in.result) {
            mergeCount += in.node->has(zarn::NODE_URGENT) ? 1 : 0;
            // Giving the key back lets a later merge free the node at once, which the final check
            // of detachedCount relies on.
            graph->releaseForward(in.node);
        }
    }
    // Makes sure the random run really reached both outcomes often enough, rather than passing
    // with mostly unrelated zones.
    EXPECT_GT(coveredCount, 50);
    EXPECT_GT(mergeCount, 10);
    size_t total = 0;
    for (int part = 0; part < 3; ++part) {
        total += maximal[part].size();
        for (const dbm::fed_t& m : maximal[part]) {
            state->intValues[0] = part;
            state->zone = m;
            GameNode* node = graph->find(*state);
            ASSERT_NE(node, nullptr);
            EXPECT_TRUE(graph->zoneOf(node).relation(m) == dbm::relation_equal);
        }
    }
    // Each listed zone was found with an equal node, so an equal total rules out leftover nodes
    // that should have been absorbed.
    EXPECT_EQ(graph->nodeCount, static_cast<int64_t>(total));
    EXPECT_EQ(static_cast<size_t>(graph->nodeCount), graph->nodes.size());
    EXPECT_EQ(graph->detachedCount, 0);
}

TEST_P(GameGraphTest, AbsorbedNodeStillQueuedIsDetachedUntilReleased)
{
    GameNode* held = insert(box(1, 1)).node;  // its forward key is still queued
    // Unrelated to the first box, since it allows x = 2 but not y = 1. Its key is given back, so
    // the merge below frees this node and leaves only the held one detached.
    stored(box(2, 0));
    EXPECT_TRUE(insert(box(3, 3)).result);
    EXPECT_EQ(graph->nodeCount, 1);
    EXPECT_EQ(graph->detachedCount, 1);
    // The absorbed node may still be read here because its queued key holds it. After the release
    // below the pointer must not be used.
    EXPECT_FALSE(held->has(zarn::NODE_STORED));
    graph->releaseForward(held);
    EXPECT_EQ(graph->detachedCount, 0);
}

TEST_P(GameGraphTest, CollectedCandidatesOfACoveredStateStayInsertable)
{
    SymbolicState::setCostFunction(games_testing::testCost);
    GameNode* outer = stored(box(5, 5), false, 5);
    GameNode* inner = stored(box(1, 1), false, 3);
    // The inner box lies within the outer one but costs 3 against 5, so it was stored beside it.
    ASSERT_EQ(graph->nodeCount, 2);
    // The inner node is met first (newest first) and collected; the outer one, now cheap,
    // covers the state.
    outer->cost = 0;
    Inserted in = insert(box(3, 3), false, 3);
    EXPECT_FALSE(in.result);
    EXPECT_EQ(in.node, outer);
    // Insert marks merge candidates before it knows whether the state is covered. When a later
    // node covers it, the marks have to be taken off again.
    EXPECT_FALSE(inner->has(zarn::NODE_MERGING));
    EXPECT_EQ(graph->nodeCount, 2);
    // So a later state equal to the inner node is still covered by it.
    in = insert(box(1, 1), false, 3);
    EXPECT_FALSE(in.result);
    // The outer node would cover this state as well, but comes later in the chain. Getting the
    // inner one back shows that it takes part in the comparison again.
    EXPECT_EQ(in.node, inner);
}

TEST_P(GameGraphTest, StaleNodeWithoutForwardKeyIsQueuedAgain)
{
    GameNode* node = stored(box(4, 4));
    // Plays a node whose earlier exploration no longer counts and which nobody has queued. The
    // state below is smaller than its zone and would otherwise just be covered.
    node->flags = zarn::NODE_STORED | zarn::NODE_STALE;
    Inserted in = insert(box(2, 2));
    EXPECT_TRUE(in.result);
    EXPECT_TRUE(in.explore);
    EXPECT_EQ(in.node, node);
    // Insert queues the old node instead of making a new one. NODE_STALE stays set; the forward
    // key alone makes the next insert treat the node as covering.
    EXPECT_EQ(node->flags,
              zarn::NODE_STORED | zarn::NODE_STALE | zarn::NODE_FORWARD | zarn::NODE_HELD | zarn::NODE_URGENT);
    // The state comes back with the node's zone.
    EXPECT_TRUE(state->zone.relation(box(4, 4)) == dbm::relation_equal);
    // With its forward key queued the node covers as usual.
    in = insert(box(2, 2));
    EXPECT_FALSE(in.result);
    // A covered state keeps its own zone; only requeuing overwrites it with the node's.
    EXPECT_TRUE(state->zone.relation(box(2, 2)) == dbm::relation_equal);
    EXPECT_EQ(graph->nodeCount, 1);
}

// --- keys, removal, freeing ---------------------------------------------------------------

TEST_P(GameGraphTest, QueueMarks)
{
    GameNode* node = stored(box(1, 1));
    EXPECT_FALSE(graph->requestForward(nullptr));
    EXPECT_FALSE(graph->requestBackward(nullptr, true));
    EXPECT_TRUE(graph->requestForward(node));
    // A node has at most one forward key in a queue, so a second request is refused until the
    // first is released.
    EXPECT_FALSE(graph->requestForward(node));
    EXPECT_TRUE(graph->requestBackward(node, false));
    // Forward and backward keys are independent of each other but share the single NODE_HELD mark.
    EXPECT_EQ(node->flags, zarn::NODE_STORED | zarn::NODE_HELD | zarn::NODE_FORWARD | zarn::NODE_BACKWARD);
    // An urgent mark that fails still marks the node urgent.
    EXPECT_FALSE(graph->requestBackward(node, true));
    EXPECT_TRUE(node->has(zarn::NODE_URGENT));
    graph->releaseBackward(node);
    // Releasing one key keeps the hold and the urgent mark while the other is queued. Only the
    // last release, below, clears both.
    EXPECT_EQ(node->flags, zarn::NODE_STORED | zarn::NODE_HELD | zarn::NODE_FORWARD | zarn::NODE_URGENT);
    graph->releaseForward(node);
    EXPECT_EQ(node->flags, zarn::NODE_STORED);
    // A node that is not stored takes no key.
    node->flags = 0;
    EXPECT_FALSE(graph->requestForward(node));
    EXPECT_FALSE(graph->requestBackward(node, true));
    EXPECT_EQ(node->flags, 0u);
    // The node is still kept by the graph, only its flags were cleared by hand, so the mark is put
    // back before teardown.
    node->flags = zarn::NODE_STORED;
}

TEST_P(GameGraphTest, RemovedNodeWithBothKeysIsFreedByTheLastRelease)
{
    GameNode* node = stored(box(1, 1), true);
    ASSERT_TRUE(graph->requestForward(node));
    ASSERT_TRUE(graph->requestBackward(node, false));
    graph->removeNode(node);
    EXPECT_EQ(graph->nodeCount, 0);
    // Removal takes the node out of the count at once, but its memory waits until both queued keys
    // have come back, in whichever order.
    EXPECT_EQ(graph->detachedCount, 1);
    graph->releaseForward(node);
    EXPECT_EQ(node->flags, zarn::NODE_HELD | zarn::NODE_BACKWARD);
    EXPECT_EQ(graph->detachedCount, 1);
    graph->releaseBackward(node);
    EXPECT_EQ(graph->detachedCount, 0);
    // Freeing gave back the node's references: its location vector is no longer stored.
    at(box(1, 1), true);
    EXPECT_FALSE(graph->discreteStorage->storeLocations(*state, storage::locationHash(*state), true).found);
    EXPECT_EQ(graph->find(*state), nullptr);
}

// A freed node leaves both counter sets whatever its federations hold: a node absorbed by a
// merge has handed its winning federation over, and a stale pointer would keep the Büchi
// loop's "every goal node wins" test from ever holding.
TEST_P(GameGraphTest, FreeingANodeLeavesBothCounterSets)
{
    base::PointerSet goals;
    base::PointerSet winners;
    pipeline::send(*graph, zarn::key::ZARNGOALCOUNTER, &goals);
    pipeline::send(*graph, zarn::key::ZARNWINCOUNTER, &winners);
    // The three boxes are pairwise unrelated, so none absorbs another, and with their keys given
    // back removeNode can free them straight away.
    GameNode* goal = stored(box(1, 1));
    GameNode* emptied = stored(box(2, 0));
    GameNode* kept = stored(box(0, 2));
    for (GameNode* node : {goal, emptied, kept}) {
        node->flags |= zarn::NODE_GOAL;
        goals.insert(node);
        winners.insert(node);
    }
    goal->winning = box(1, 1);  // emptied's winning stays empty, as after a merge moved it out
    graph->removeNode(goal);
    graph->removeNode(emptied);
    // The pointer serves only as a value to look up; the node behind it is already gone.
    EXPECT_FALSE(goals.contains(goal));
    EXPECT_FALSE(winners.contains(goal));
    EXPECT_FALSE(goals.contains(emptied));
    EXPECT_FALSE(winners.contains(emptied));
    EXPECT_TRUE(goals.contains(kept));
    EXPECT_TRUE(winners.contains(kept));
    EXPECT_TRUE(goals == winners);
    // The sets are locals and the graph is a fixture member that outlives them. Without this the
    // graph would keep pointers to dead sets when it frees the kept node in its destructor.
    pipeline::send(*graph, zarn::key::ZARNGOALCOUNTER, nullptr);
    pipeline::send(*graph, zarn::key::ZARNWINCOUNTER, nullptr);
}

// --- edges --------------------------------------------------------------------------------

TEST_P(GameGraphTest, AddEdgeKeepsOneEdgePerTransitionNewestFirst)
{
    GameNode* a = stored(box(1, 1));
    GameNode* b = stored(box(1, 1), true);
    GameNode* c = stored(box(2, 0), true);
    graph->addEdge(a, b, transition(0), nullptr);
    graph->addEdge(a, b, transition(0), nullptr);
    graph->addEdge(a, b, transition(1), nullptr);
    graph->addEdge(c, b, transition(0), nullptr);
    // Target with more incoming than the source's outgoing, and the other way round.
    graph->addEdge(c, b, transition(0), nullptr);
    graph->addEdge(a, c, transition(0), nullptr);
    graph->addEdge(a, b, transition(1), nullptr);
    // The duplicate must be found whichever list is shorter: here c has one incoming edge against
    // three outgoing ones of a, while for c to b above it was one outgoing against three incoming.
    graph->addEdge(a, c, transition(0), nullptr);
    EXPECT_EQ(b->incoming.size(), 3u);
    EXPECT_EQ(a->outgoing.size(), 3u);
    EXPECT_EQ(c->outgoing.size(), 1u);
    EXPECT_EQ(c->incoming.size(), 1u);
    const std::vector<const GameEdge*> in = edgesOf(b->incoming);
    ASSERT_EQ(in.size(), 3u);
    EXPECT_EQ(in[0]->source, c);
    EXPECT_EQ(in[1]->source, a);
    EXPECT_TRUE(in[1]->transition == transition(1));
    EXPECT_TRUE(in[2]->transition == transition(0));
    EXPECT_EQ(a->outgoing.front()->target, c);
    EXPECT_EQ(in[0]->constraint, nullptr);
}

// --- find, findConcrete, restores ---------------------------------------------------------

TEST_P(GameGraphTest, FindIgnoresCostsAndMergingMarks)
{
    SymbolicState::setCostFunction(games_testing::testCost);
    EXPECT_EQ(graph->find(at(box(1, 1))), nullptr);
    GameNode* node = stored(box(3, 3), false, 9);
    // Insert would not let this node of cost 9 cover a state of cost 0; find looks at the discrete
    // part and the zone alone.
    EXPECT_EQ(graph->find(at(box(3, 3), false, 0)), node);
    EXPECT_EQ(graph->find(at(box(1, 2), false, 0)), node);
    EXPECT_EQ(graph->find(at(box(4, 1), false, 0)), nullptr);
    EXPECT_EQ(graph->find(at(box(1, 1), true)), nullptr);
    node->flags |= zarn::NODE_MERGING;
    EXPECT_EQ(graph->find(at(box(1, 1))), node);
    node->flags &= ~zarn::NODE_MERGING;
}

struct ConcreteCase
{
    const char* name;
    bool moves[4];
    int winning[4];  // 0 nothing, 1 winning holds the point, 2 losing holds it
    // Index in order of insertion. The chain runs the other way, so on a tie node 3 is met before
    // node 0.
    int expected;    // index of the node found
};

TEST_P(GameGraphTest, FindConcretePrefersMovesAndDecidedValuations)
{
    // Four pairwise unrelated zones around the point x = 1, y = 1; the chain holds the
    // newest node first.
    const ConcreteCase cases[] = {
        {"nothing: the first in chain order", {false, false, false, false}, {0, 0, 0, 0}, 3},
        {"moves", {false, true, false, false}, {0, 0, 0, 0}, 1},
        {"decided beats moves", {false, true, false, false}, {0, 0, 2, 0}, 2},
        {"decided without moves beats moves", {true, true, false, false}, {0, 0, 1, 1}, 3},
        {"moves and decided first", {true, true, true, true}, {1, 0, 2, 0}, 2},
        {"decided in chain order", {false, false, false, false}, {1, 0, 1, 0}, 2},
    };
    for (const ConcreteCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        GameNode* target = stored(box(9, 9), true);
        // As the bound on x grows the bound on y shrinks, so no box includes another, and all four
        // hold the point (1, 1).
        GameNode* nodes[4] = {stored(box(2, 3)), stored(box(3, 2)), stored(box(4, 1)), stored(box(1, 4))};
        ASSERT_EQ(graph->nodeCount, 5);
        for (int i = 0; i < 4; ++i) {
            if (c.moves[i]) {
                graph->addEdge(nodes[i], target, transition(0), nullptr);
            }
            if (c.winning[i] == 1) {
                nodes[i]->winning = box(1, 1);
            } else if (c.winning[i] == 2) {
                nodes[i]->losing = box(1, 1);
            }
        }
        ConcreteState concrete(*fixture.h.system);
        concrete.setLocation(0, fixture.h.a);
        concrete.setLocation(1, fixture.h.c);
        double* clocks = concrete.getClockValues().first;
        clocks[X] = 1;
        clocks[Y] = 1;
        GameNode* found = graph->findConcrete(concrete);
        EXPECT_EQ(found, nodes[c.expected]);
        // Beyond the largest bound on x, which is 4, so no zone holds the point.
        clocks[X] = 5;
        EXPECT_EQ(graph->findConcrete(concrete), nullptr);
        concrete.intValues[0] = 5;
        // The point is back inside all four zones, so only the changed integer can make the search
        // fail.
        clocks[X] = 1;
        EXPECT_EQ(graph->findConcrete(concrete), nullptr);
    }
}

TEST_P(GameGraphTest, RestoreWritesTheStoredState)
{
    state->intValues[0] = 7;
    state->metaValues[0] = 42;
    state->storeMark = 1;
    GameNode* node = stored(box(2, 3), true);
    model_testing::StateHandle out{SymbolicState::allocate(*fixture.h.system)};
    // A leftover value, so that the reset to -1 by restore becomes visible.
    out->traceIndex = 5;
    graph->restore(node, *out);
    EXPECT_EQ(out->getLocation(0), fixture.h.bLocation);
    EXPECT_EQ(out->getLocation(1), fixture.h.c);
    EXPECT_EQ(out->intValues[0], 7);
    EXPECT_EQ(out->metaValues[0], 42);
    EXPECT_EQ(out->storeMark, 1);
    EXPECT_EQ(out->traceIndex, -1);
    EXPECT_TRUE(out->zone.relation(box(2, 3)) == dbm::relation_equal);

    model_testing::StateHandle handles{SymbolicState::allocate(*fixture.h.system)};
    handles->zone = box(1, 1);
    handles->metaValues[0] = 3;
    // Works from the stored handles rather than a node and writes locations and integers only; the
    // meta value and the zone set above must survive.
    graph->restoreHandles(node->locations, node->integers, *handles);
    EXPECT_EQ(handles->getLocation(0), fixture.h.bLocation);
    EXPECT_EQ(handles->intValues[0], 7);
    EXPECT_EQ(handles->metaValues[0], 3);
    EXPECT_TRUE(handles->zone.relation(box(1, 1)) == dbm::relation_equal);

    DiscreteState discrete(*fixture.h.system);
    graph->restoreLocations(node, discrete);
    EXPECT_EQ(discrete.getLocation(0), fixture.h.bLocation);
    // The node was stored with 7 here, so the zero shows that restoreLocations leaves the integers
    // alone.
    EXPECT_EQ(discrete.intValues[0], 0);

    const dbm::fed_t z = graph->zoneOf(node);
    EXPECT_EQ(z.size(), 1u);
    EXPECT_TRUE(z.relation(box(2, 3)) == dbm::relation_equal);
}

TEST(GameHash, NodeAndZoneHashes)
{
    model_testing::SymbolicFixture fixture;
    model_testing::StateHandle s{fixture.state(dbm::fed_t(4))};
    s->intValues[0] = 3;
    const uint32_t h = zarn::gameNodeHash(*s);
    // The same model built again lies elsewhere in memory: its locations' numbers, not their
    // addresses, make the hash.
    model_testing::SymbolicFixture again;
    model_testing::StateHandle t{again.state(dbm::fed_t(4))};
    // If both fixtures shared location addresses, equal hashes would prove nothing about the use
    // of location numbers.
    ASSERT_NE(s->getLocation(0), t->getLocation(0));
    t->intValues[0] = 3;
    EXPECT_EQ(zarn::gameNodeHash(*t), h);
    // Only the location and integer vectors count.
    s->metaValues[0] = 9;
    EXPECT_EQ(zarn::gameNodeHash(*s), h);
    s->intValues[0] = 4;
    EXPECT_NE(zarn::gameNodeHash(*s), h);
    s->intValues[0] = 3;
    s->setLocation(0, fixture.h.bLocation);
    EXPECT_NE(zarn::gameNodeHash(*s), h);
    EXPECT_EQ(zarn::gameZoneHash(dbm::zone_t(4)), 9u);
    const dbm::fed_t z = model_testing::fedOf(4, {le(2, 0, 3)});
    // Recomputes the expected value: the 4 by 4 matrix has 16 raw bounds, and the 64-bit hash is
    // folded to 32 bits by XOR of its upper and lower halves.
    const uint64_t hz = XXH3_64bits(z.begin()->getRaws(), 16 * sizeof(dbm::raw_bound_t));
    EXPECT_EQ(zarn::gameZoneHash(*z.begin()), static_cast<uint32_t>((hz >> 32) ^ hz));
}

// --- properties and telemetry -------------------------------------------------------------

TEST_P(GameGraphTest, PropertiesAreRecognisedByAddressOnly)
{
    const bool yes = true;
    // Same text at another address. A comparison by content would accept it and switch buchi on.
    char copy[] = "zarn:ZARNBUCHI";
    graph->setProperty(copy, &yes);
    EXPECT_FALSE(graph->buchi);
    pipeline::send(*graph, zarn::key::ZARNBUCHI, &yes);
    EXPECT_TRUE(graph->buchi);

    char systemCopy[] = "verifier:SYSTEM";
    // If the name were matched by its text, this null would wipe the system set in SetUp.
    graph->setProperty(systemCopy, nullptr);
    EXPECT_EQ(graph->system, fixture.h.system.get());
    EXPECT_EQ(graph->clockCount, 4);

    base::PointerSet goals;
    char goalCopy[] = "zarn:ZARNGOALCOUNTER";
    graph->setProperty(goalCopy, &goals);
    EXPECT_EQ(graph->goalNodes, nullptr);
    graph->setProperty(zarn::key::ZARNSTATESET.name, &goals);  // known to others, not to the graph
    EXPECT_EQ(graph->goalNodes, nullptr);
}

TEST_P(GameGraphTest, TelemetryCountsNodes)
{
    auto collector = std::make_shared<pipeline::DefaultTelemetryCollector>();
    pipeline::send(*graph, pipeline::key::TELEMETRY, collector.get());
    const pipeline::TelemetryEntry* entry = collector->find("Size");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->id, 1);
    EXPECT_EQ(entry->group, "State set");
    EXPECT_EQ(entry->unit, "states");
    EXPECT_EQ(entry->flags, 0x100);
    EXPECT_EQ(entry->provider, static_cast<pipeline::TelemetryProvider*>(graph.get()));

    stored(box(1, 1));
    stored(box(1, 1), true);
    // The entry was fetched before any node was stored; it holds the provider and not a number, so
    // the count is read afresh on each call.
    EXPECT_EQ(entry->provider->getTelemetry(1), 2);
    EXPECT_EQ(entry->provider->getTelemetry(1), graph->nodeCount);
    try {
        graph->getTelemetry(2);
        ADD_FAILURE() << "no exception";
    } catch (const Bug& e) {
        EXPECT_STREQ(e.what(), "Unknown statistics ID");
    }
    // The collector outlives the graph here, so the destructor has to take its entry out or the
    // collector would keep a dangling provider.
    graph.reset();
    EXPECT_EQ(collector->size(), 0u);
}

TEST_P(GameGraphTest, ZoneStorageIsMadeOnceOfTheFactorysKind)
{
    const std::shared_ptr<storage::ZoneStorage> first = graph->zoneStorage;
    ASSERT_NE(first, nullptr);
    // Kind 3 keeps minimal graphs, kind 1 full copies.
    EXPECT_EQ(dynamic_cast<storage::MinDBMStorage*>(first.get()) != nullptr, GetParam());
    // Holds for both kinds, as the minimal-graph storage is a DBMStorage too. Only the cast above
    // tells them apart.
    EXPECT_NE(dynamic_cast<storage::DBMStorage*>(first.get()), nullptr);
    graph->setZoneStorage(std::make_shared<base::DataAllocator>());
    // A second allocator does not replace the storage.
    EXPECT_EQ(graph->zoneStorage, first);
}

TEST_P(GameGraphTest, DestructorFreesStoredNodesAndEdges)
{
    GameNode* a = stored(box(1, 1));
    GameNode* b = stored(box(2, 2), true);
    graph->addEdge(a, b, transition(0), nullptr);
    graph->addEdge(b, a, transition(0), nullptr);
    // Together with the cycle between a and b this gives edges that sit in two lists each, the
    // self-loop in both lists of one node. The destructor must free each edge once.
    graph->addEdge(a, a, transition(1), nullptr);
    a->winning = box(1, 1);
    // A share of the storage keeps it alive past the graph, so the test can ask whether the nodes'
    // references were given back.
    std::shared_ptr<storage::DiscreteStorage> discrete = graph->discreteStorage;
    graph.reset();
    at(box(1, 1));
    EXPECT_FALSE(discrete->storeLocations(*state, storage::locationHash(*state), true).found);
}

TEST(GameGraphFactory, SharedFactoryOfTheStateSetName)
{
    pipeline::FilterConfiguration registry;
    registry.setSharedFactory(zarn::name::STATE_SET, zarn::makeCompactStateSet);
    const std::shared_ptr<pipeline::Connectable> made = registry.createShared(zarn::name::STATE_SET);
    auto* graph = dynamic_cast<zarn::ZarnStorageStateSet*>(made.get());
    ASSERT_NE(graph, nullptr);
    EXPECT_TRUE(graph->compact);
    // A stage given the raw pointer takes a share of the same ownership.
    const std::shared_ptr<zarn::ZarnStateSet> shared = graph->shared_from_this();
    // The count is that of made and shared; the raw pointer adds nothing. A separate count would
    // read 1 here and lead to a double delete.
    EXPECT_EQ(made.use_count(), 2);
    EXPECT_FALSE(std::static_pointer_cast<zarn::ZarnStorageStateSet>(zarn::makeStateSet(nullptr))->compact);
}

// Runs each test twice: true builds the compact state set in SetUp, false the ordinary one.
INSTANTIATE_TEST_SUITE_P(ZoneKinds, GameGraphTest, ::testing::Bool());

}  // namespace
