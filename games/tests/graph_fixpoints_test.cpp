// The game graph's whole-graph operations: reset and the initial node's verdict, the
// re-derived goal and avoid parts with the keys they queue, the Büchi refinement step, the
// restriction to a cost bound (also with bounds and costs that overflow 32 bits), the moves
// of a node, the merge of results per discrete part, and the steps of the job these passes
// make.
#include "games/tests/game_graph_fixture.h"

#include <gmock/gmock.h>

#include <memory>
#include <vector>

#include "base/pointer_set.h"
#include "checker/tests/search_fixture.h"
#include "games/keys.h"
#include "games/waiting_list.h"
#include "model/tests/edge_testing.h"

namespace {

using games_testing::GameGraphTest;
using games_testing::le;
using games_testing::lt;
using games_testing::transition;
using model_testing::clockExpr;
using model_testing::constant;
using model_testing::term;
using zarn::GameNode;
using zarn::waitingkey_t;

class GraphFixpointTest : public GameGraphTest
{
protected:
    // x <= 3 and y >= 1.
    std::shared_ptr<Expression> goal = clockExpr({term(X, 0, 3, false)});
    std::shared_ptr<Expression> avoid = clockExpr({term(0, Y, -1, false)});
    std::shared_ptr<Expression> never = constant(0);

    static bool same(const dbm::fed_t& a, const dbm::fed_t& b) { return a.exactRelation(b) == dbm::relation_equal; }
    static dbm::fed_t minus(dbm::fed_t a, const dbm::fed_t& b)
    {
        a.subtractFed(b);
        return a;
    }
    static dbm::fed_t both(dbm::fed_t a, const dbm::fed_t& b)
    {
        a.intersectFed(b);
        return a;
    }
    static dbm::fed_t either(dbm::fed_t a, const dbm::fed_t& b)
    {
        a.addFed(b);
        return a;
    }

    std::unique_ptr<zarn::WaitingList> list()
    {
        auto made = std::make_unique<zarn::SingleWaitingList>(false);
        pipeline::send(*made, zarn::key::ZARNSTATESET, static_cast<zarn::ZarnStateSet*>(graph.get()));
        return made;
    }

    // Takes every key, releasing it; the nodes in the order taken.
    std::vector<GameNode*> drain(zarn::WaitingList& from)
    {
        std::vector<GameNode*> nodes;
        waitingkey_t key;
        while (from.take(key)) {
            EXPECT_EQ(key.kind, waitingkey_t::BACKWARD);
            nodes.push_back(key.node);
            graph->releaseBackward(key.node);
        }
        return nodes;
    }
};

TEST_P(GraphFixpointTest, ResetLeavesStaleStoredNodesAndAnUndecidedInitialNode)
{
    GameNode* a = stored(box(3, 3));
    GameNode* b = stored(box(3, 3), true);
    graph->initialNode = a;
    a->flags |= zarn::NODE_DECIDED | zarn::NODE_GOAL;
    a->winning = box(1, 1);
    b->losing = box(3, 3);
    b->extra = box(2, 2);
    graph->goalMet = graph->avoidMet = true;
    EXPECT_TRUE(graph->initialDecided());

    graph->resetResults();
    for (GameNode* n : {a, b}) {
        EXPECT_EQ(n->flags, 0x42u);
        EXPECT_TRUE(n->winning.isEmpty() && n->losing.isEmpty() && n->extra.isEmpty());
        EXPECT_EQ(n->winning.getDimension(), dim);
    }
    EXPECT_FALSE(graph->goalMet || graph->avoidMet);
    EXPECT_FALSE(graph->initialDecided());
}

// A pass over every node is a step of the running job per node (none when silenced), and
// ends at the node where the client's interrupt finds it.
TEST_P(GraphFixpointTest, PassesStepTheJobPerNodeAndEndAtAnInterrupt)
{
    GameNode* a = stored(box(3, 3));
    GameNode* b = stored(box(3, 3), true);
    a->winning = box(1, 1);
    b->winning = box(1, 1);
    auto job = std::make_shared<checker_testing::TestJob>();
    pipeline::send(*graph, pipeline::key::JOB, job.get());
    graph->resetResults();
    EXPECT_EQ(job->steps, 2u);

    const bool silent = true;
    pipeline::send(*graph, pipeline::key::SILENT, &silent);
    graph->resetResults();
    EXPECT_EQ(job->steps, 2u);
    const bool loud = false;
    pipeline::send(*graph, pipeline::key::SILENT, &loud);

    a->winning = b->winning = box(1, 1);
    job->onProgress = [&job] { job->interrupted = true; };
    graph->resetResults();
    EXPECT_EQ(job->steps, 3u);
    // Interrupted at its first step, the pass reset no node.
    EXPECT_FALSE(a->winning.isEmpty() || b->winning.isEmpty());
}

TEST_P(GraphFixpointTest, InitialNodeIsDecidedByTheZeroValuation)
{
    GameNode* a = stored(box(3, 3));
    graph->initialNode = a;
    const dbm::fed_t away = zone({le(0, X, -1)});  // x >= 1: no zero valuation
    struct Case
    {
        dbm::fed_t winning, losing;
        bool decided;
    };
    for (const Case& c : {Case{box(1, 1), dbm::fed_t(dim), true}, Case{away, box(1, 1), true}, Case{away, away, false},
                          Case{dbm::fed_t(dim), dbm::fed_t(dim), false}}) {
        a->winning = c.winning;
        a->losing = c.losing;
        EXPECT_EQ(graph->initialDecided(), c.decided);
    }
}

// Goal node G (A, x <= 10, y <= 5), avoid node V (A, x <= 5, y <= 10), goal and avoid node
// D (B, x <= 2, y <= 2), and P (B, x <= 20, y <= 1) with edges to G and D.
class TargetsTest : public GraphFixpointTest
{
protected:
    GameNode* g = nullptr;
    GameNode* v = nullptr;
    GameNode* d = nullptr;
    GameNode* p = nullptr;

    void SetUp() override
    {
        GraphFixpointTest::SetUp();
        g = stored(box(10, 5));
        v = stored(box(5, 10));
        d = stored(box(2, 2), true);
        p = stored(box(20, 1), true);
        g->flags |= zarn::NODE_GOAL | zarn::NODE_DECIDED;
        v->flags |= zarn::NODE_AVOID;
        d->flags |= zarn::NODE_GOAL | zarn::NODE_AVOID;
        p->flags |= zarn::NODE_DECIDED | zarn::NODE_STALE;
        p->winning = box(1, 1);
        g->extra = box(1, 1);
        graph->addEdge(p, g, transition(0), nullptr);
        graph->addEdge(p, d, transition(1), nullptr);
    }
};

TEST_P(TargetsTest, RebuildsGoalAndAvoidPartsAndQueuesAsAsked)
{
    struct Case
    {
        bool requeueGoal, requeueAvoid, buchi;
        std::vector<int> queued;  // indices into {g, v, d, p}, in take order
    };
    const Case cases[] = {
        {false, false, false, {}},
        {true, false, true, {0, 3}},
        {false, true, false, {1, 3}},
        {true, true, false, {0, 3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.requeueGoal << c.requeueAvoid << c.buchi);
        pipeline::send(*graph, zarn::key::ZARNBUCHI, &c.buchi);
        std::unique_ptr<zarn::WaitingList> keys = list();
        graph->recomputeTargets(*keys, c.requeueGoal, *goal, c.requeueAvoid, *avoid);

        EXPECT_TRUE(same(g->winning, box(3, 5)));
        EXPECT_TRUE(g->losing.isEmpty());
        EXPECT_TRUE(same(v->losing, zone({le(X, 0, 5), le(Y, 0, 10), le(0, Y, -1)})));
        EXPECT_TRUE(v->winning.isEmpty());
        // D: avoid first, then the goal outside it; nothing is left, so D is decided.
        EXPECT_TRUE(same(d->losing, zone({le(X, 0, 2), le(Y, 0, 2), le(0, Y, -1)})));
        EXPECT_TRUE(same(d->winning, zone({le(X, 0, 2), lt(Y, 0, 1)})));
        EXPECT_TRUE(p->winning.isEmpty() && p->extra.isEmpty());
        EXPECT_EQ(g->extra.sameAs(g->winning), c.buchi);

        EXPECT_EQ(g->flags & ~(zarn::NODE_HELD | zarn::NODE_BACKWARD | zarn::NODE_URGENT),
                  zarn::NODE_STORED | zarn::NODE_GOAL);
        EXPECT_EQ(d->flags & ~zarn::NODE_URGENT,
                  zarn::NODE_STORED | zarn::NODE_GOAL | zarn::NODE_AVOID | zarn::NODE_DECIDED);
        std::vector<GameNode*> expected;
        for (int i : c.queued) {
            expected.push_back(std::vector<GameNode*>{g, v, d, p}[static_cast<size_t>(i)]);
        }
        EXPECT_EQ(static_cast<size_t>(keys->size()), expected.size());
        // The table order decides which node queues P first.
        EXPECT_THAT(drain(*keys), ::testing::UnorderedElementsAreArray(expected));
        for (GameNode* n : {g, v, d, p}) {
            n->flags &= ~zarn::NODE_POSTPONED;
        }
    }
}

class BuchiStepTest : public TargetsTest
{
protected:
    base::PointerSet goals;
    base::PointerSet winningGoals;

    void SetUp() override
    {
        TargetsTest::SetUp();
        pipeline::send(*graph, zarn::key::ZARNGOALCOUNTER, &goals);
        pipeline::send(*graph, zarn::key::ZARNWINCOUNTER, &winningGoals);
        goals.insert(g);
        goals.insert(d);
        winningGoals.insert(d);
    }
    // The sets go before the graph, which would still erase freed goal nodes from them.
    void TearDown() override
    {
        pipeline::send(*graph, zarn::key::ZARNGOALCOUNTER, nullptr);
        pipeline::send(*graph, zarn::key::ZARNWINCOUNTER, nullptr);
        TargetsTest::TearDown();
    }
};

TEST_P(BuchiStepTest, WithoutGoalNodesNothingChangesAndBackwardWorkIsPurged)
{
    g->flags &= ~zarn::NODE_GOAL;
    d->flags &= ~zarn::NODE_GOAL;
    std::unique_ptr<zarn::WaitingList> keys = list();
    graph->requestForward(p);
    waitingkey_t forward{p, waitingkey_t::FORWARD, {}};
    keys->put(&forward);
    graph->requestBackward(v, false);
    waitingkey_t backward{v, waitingkey_t::BACKWARD, {}};
    keys->put(&backward);

    EXPECT_FALSE(graph->buchiStep(true, *keys));
    // D's avoid key was queued, then purged with V's and the other backward work.
    EXPECT_EQ(keys->size(), 1);
    EXPECT_FALSE(v->has(zarn::NODE_BACKWARD | zarn::NODE_HELD));
    EXPECT_FALSE(d->has(zarn::NODE_BACKWARD | zarn::NODE_HELD));
    EXPECT_TRUE(same(p->winning, box(1, 1)));
    keys->finish();
}

TEST_P(BuchiStepTest, GoalNodeWithoutWinningExtraLeavesTheGoals)
{
    d->flags &= ~zarn::NODE_GOAL;
    goals.erase(d);
    g->winning = zone({le(X, 0, 10), le(Y, 0, 5), le(0, X, -2)});  // misses g's extra (x, y <= 1)
    std::unique_ptr<zarn::WaitingList> keys = list();
    EXPECT_TRUE(graph->buchiStep(false, *keys));
    EXPECT_FALSE(g->has(zarn::NODE_GOAL));
    EXPECT_FALSE(goals.contains(g));
    // A change with an empty list still starts a new pass: what was won with g's goal
    // states goes.
    EXPECT_EQ(winningGoals.size(), 0u);
    EXPECT_TRUE(g->winning.isEmpty());
    EXPECT_EQ(keys->size(), 0);
}

TEST_P(BuchiStepTest, ShrunkExtraStartsANewPassAndUnchangedExtraPurges)
{
    d->flags &= ~zarn::NODE_GOAL;
    g->extra = box(5, 5);
    g->winning = box(3, 3);
    std::unique_ptr<zarn::WaitingList> keys = list();
    EXPECT_TRUE(graph->buchiStep(false, *keys));
    EXPECT_TRUE(same(g->extra, box(3, 3)));
    EXPECT_EQ(keys->size(), 1);  // P, the source of g's incoming edge
    EXPECT_EQ(winningGoals.size(), 0u);
    for (GameNode* n : {g, v, d, p}) {
        EXPECT_TRUE(n->winning.isEmpty());
    }
    EXPECT_EQ(p->flags, zarn::NODE_STORED | zarn::NODE_HELD | zarn::NODE_BACKWARD);
    EXPECT_EQ(g->flags, zarn::NODE_STORED | zarn::NODE_GOAL);

    // extra now lies within winning: no change, and the queued work goes.
    g->winning = box(3, 3);
    EXPECT_FALSE(graph->buchiStep(false, *keys));
    EXPECT_EQ(keys->size(), 0);
    EXPECT_FALSE(p->has(zarn::NODE_BACKWARD | zarn::NODE_HELD));
}

// initial node I (A, x <= 10, y <= 5), its successor S (B, x <= 20, y <= 1, a goal node) and
// S's successor T (B, x <= 2, y <= 2).
class RestrictTest : public GraphFixpointTest
{
protected:
    GameNode* i = nullptr;
    GameNode* s = nullptr;
    GameNode* t = nullptr;

    void SetUp() override
    {
        GraphFixpointTest::SetUp();
        i = stored(box(10, 5));
        s = stored(box(20, 1), true);
        t = stored(box(2, 2), true);
        graph->initialNode = i;
        graph->addEdge(i, s, transition(0), nullptr);
        graph->addEdge(s, t, transition(1), nullptr);
        graph->addEdge(s, i, transition(2), nullptr);
        s->flags |= zarn::NODE_GOAL | zarn::NODE_DECIDED;
        t->flags |= zarn::NODE_DECIDED;
        t->winning = box(1, 1);
    }
};

TEST_P(RestrictTest, BoundBelowEveryCostLeavesTheInitialNodeAlone)
{
    const void* zoneBefore = i->zone;
    std::unique_ptr<zarn::WaitingList> keys = graph->restrictToBound(X, 2, *constant(5), *goal, *avoid);
    EXPECT_EQ(keys->size(), 0);
    EXPECT_EQ(graph->nodeCount, 1);
    EXPECT_EQ(graph->initialNode, i);
    EXPECT_TRUE(i->incoming.empty() && i->outgoing.empty());
    EXPECT_EQ(i->zone, zoneBefore);
    EXPECT_TRUE(same(graph->zoneOf(i), box(10, 5)));
}

TEST_P(RestrictTest, SurvivorsKeepTheirRecordsAndGoalPartsAreQueued)
{
    std::unique_ptr<zarn::WaitingList> keys = graph->restrictToBound(X, 8, *constant(0), *goal, *never);
    EXPECT_EQ(graph->nodeCount, 3);
    EXPECT_TRUE(same(graph->zoneOf(i), box(8, 5)));
    EXPECT_TRUE(same(graph->zoneOf(s), box(8, 1)));
    EXPECT_TRUE(same(graph->zoneOf(t), box(2, 2)));
    EXPECT_EQ(s->outgoing.size(), 2u);
    EXPECT_EQ(i->outgoing.size(), 1u);
    EXPECT_EQ(s->flags & ~(zarn::NODE_HELD | zarn::NODE_BACKWARD | zarn::NODE_URGENT),
              zarn::NODE_STORED | zarn::NODE_GOAL);
    EXPECT_TRUE(same(s->winning, box(3, 1)));
    EXPECT_TRUE(t->winning.isEmpty());
    EXPECT_FALSE(t->has(zarn::NODE_DECIDED));
    // S itself (urgent) and I, the source of its incoming edge.
    EXPECT_EQ(keys->size(), 2);
    EXPECT_EQ(drain(*keys), (std::vector<GameNode*>{s, i}));
}

// S's goal part is gone under the new bound: what it won before goes too, while its part to
// avoid is derived anew.
TEST_P(RestrictTest, ANodeNoLongerGoalLosesItsOldWinningPart)
{
    s->winning = box(20, 1);
    std::unique_ptr<zarn::WaitingList> keys = graph->restrictToBound(X, 8, *constant(0), *never, *avoid);
    EXPECT_EQ(s->flags & (zarn::NODE_GOAL | zarn::NODE_AVOID), zarn::NODE_AVOID);
    EXPECT_TRUE(s->winning.isEmpty());
    EXPECT_TRUE(same(s->losing, both(box(8, 1), zone({le(0, Y, -1)}))));
}

// The cost of S exceeds the bound: S goes with its edges, which leaves T isolated.
TEST_P(RestrictTest, NodesCutAwayLoseTheirEdgesAndIsolatedNodesGo)
{
    struct CostOfS : TrivialExpression
    {
        dbm::fed_t zoneOfS;
        void accept(ExpressionVisitor&) override {}
        int32_t evaluate(EvaluationContext& context) override
        {
            return context.getSymbolicState()->zone.exactRelation(zoneOfS) == dbm::relation_equal ? 100 : 0;
        }
        std::ostream& print(std::ostream& os) const override { return os << "cost"; }
    } cost;
    cost.zoneOfS = graph->zoneOf(s);
    std::unique_ptr<zarn::WaitingList> keys = graph->restrictToBound(X, 50, cost, *goal, *never);
    EXPECT_EQ(graph->nodeCount, 1);
    EXPECT_EQ(graph->initialNode, i);
    EXPECT_TRUE(i->incoming.empty() && i->outgoing.empty());
    EXPECT_EQ(keys->size(), 0);
}

// The bound minus the cost is taken in 64 bits: far beyond the zone's range nothing is cut,
// far below it everything is.
TEST_P(RestrictTest, BoundsBeyondThe32BitRangeNeitherWrapNorOverflow)
{
    const dbm::fed_t open = zone({le(Y, 0, 3)});  // x unbounded
    GameNode* wide = stored(open);
    graph->addEdge(wide, i, transition(3), nullptr);
    struct Case
    {
        int32_t bound, cost;
        bool cutsAll;
    };
    for (const Case& c : {Case{2000000000, 0, false}, Case{0, -2000000000, false}, Case{2000000000, -2000000000, false},
                          Case{-2000000000, 2000000000, true}}) {
        SCOPED_TRACE(testing::Message() << c.bound << " " << c.cost);
        std::unique_ptr<zarn::WaitingList> keys = graph->restrictToBound(X, c.bound, *constant(c.cost), *never, *never);
        if (c.cutsAll) {
            EXPECT_EQ(graph->nodeCount, 1);
        } else {
            EXPECT_EQ(graph->nodeCount, 4);
            EXPECT_TRUE(same(graph->zoneOf(wide), open));
        }
    }
}

// S (A, x <= 10, y <= 10) with two uncontrollable edges, guards x >= 4 to T1 (B, x <= 10,
// y <= 10) and x >= 6 to T2 (B, x <= 20, y <= 1), and a controllable edge, guard x >= 8,
// to T3 (B, x >= 5, y <= 20).
class MovesTest : public GraphFixpointTest
{
protected:
    std::shared_ptr<Edge> e1 =
        model_testing::makeEdge(fixture.h.a, fixture.h.bLocation, 0, clockExpr({term(0, X, -4, false)}));
    std::shared_ptr<Edge> e2 =
        model_testing::makeEdge(fixture.h.a, fixture.h.bLocation, 0, clockExpr({term(0, X, -6, false)}));
    std::shared_ptr<Edge> e3 =
        model_testing::makeEdge(fixture.h.a, fixture.h.bLocation, 0, clockExpr({term(0, X, -8, false)}));
    Edge* a1[2] = {e1.get(), nullptr};
    Edge* a2[2] = {e2.get(), nullptr};
    Edge* a3[2] = {e3.get(), nullptr};
    GameNode* s = nullptr;
    GameNode* t1 = nullptr;
    GameNode* t2 = nullptr;
    GameNode* t3 = nullptr;

    void SetUp() override
    {
        GraphFixpointTest::SetUp();
        e3->controllable = true;
        s = stored(box(10, 10));
        t1 = stored(box(10, 10), true);
        t2 = stored(box(20, 1), true);
        t3 = stored(zone({le(0, X, -5), le(Y, 0, 20)}), true);
        graph->addEdge(s, t1, Transition(a1), nullptr);
        graph->addEdge(s, t2, Transition(a2), nullptr);
        graph->addEdge(s, t3, Transition(a3), nullptr);
        s->winning = box(2, 10);
    }

    static dbm::fed_t from(int32_t x) { return zone({le(0, X, -x), le(X, 0, 10), le(Y, 0, 10)}); }
};

TEST_P(MovesTest, NodeInsideFHasNoMovesAndAnEdgelessNodeOnlyWaits)
{
    t1->winning = box(10, 10);
    EXPECT_EQ(graph->collectMoves(t1, true, false, true), nullptr);
    std::shared_ptr<zarn::ZarnStateSet::actionlist_t> moves = graph->collectMoves(t2, true, false, true);
    ASSERT_NE(moves, nullptr);
    EXPECT_EQ(moves->locations, t2->locations);
    EXPECT_EQ(moves->integers, t2->integers);
    EXPECT_EQ(moves->hash, t2->hash);
    ASSERT_EQ(moves->moves.size(), 1u);
    EXPECT_TRUE(moves->moves[0].isWait());
    EXPECT_TRUE(same(moves->moves[0].zone, box(20, 1)));
}

TEST_P(MovesTest, EdgesConsideredByKindAndExclusiveMovesAreDisjoint)
{
    struct Case
    {
        bool fromWinning, allEdges, exclusive;
        std::vector<Edge**> edges;  // the moves before waiting, newest edge first
    };
    const Case cases[] = {
        {true, false, true, {a2, a1}}, {true, false, false, {a2, a1}},     {true, true, true, {}},
        {false, false, true, {a3}},    {false, true, false, {a3, a2, a1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fromWinning << c.allEdges << c.exclusive);
        std::shared_ptr<zarn::ZarnStateSet::actionlist_t> list =
            graph->collectMoves(s, c.fromWinning, c.allEdges, c.exclusive);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->moves.size(), c.edges.size() + 1);
        const dbm::fed_t outside = c.fromWinning ? minus(box(10, 10), s->winning) : box(10, 10);
        dbm::fed_t all(dim);
        for (size_t k = 0; k < list->moves.size(); ++k) {
            const zarn::ZarnStateSet::move_t& move = list->moves[k];
            all = either(all, move.zone);
            EXPECT_TRUE(move.zone.isSubsetOf(outside));
            if (k == c.edges.size()) {
                EXPECT_TRUE(move.isWait());
                EXPECT_TRUE(c.exclusive || same(move.zone, outside));
                continue;
            }
            EXPECT_EQ(move.transition.edges, c.edges[k]);
            for (size_t later = k + 1; c.exclusive && later < list->moves.size(); ++later) {
                EXPECT_TRUE(both(move.zone, list->moves[later].zone).isEmpty());
            }
        }
        EXPECT_TRUE(same(all, outside));
        if (!c.exclusive && c.fromWinning && !c.allEdges) {
            // Each move holds all its valuations: x >= 6 and y <= 1 through e2, x >= 4 through e1.
            EXPECT_TRUE(same(list->moves[0].zone, both(from(6), box(10, 1))));
            EXPECT_TRUE(same(list->moves[1].zone, from(4)));
        }
        if (c.exclusive && c.fromWinning && !c.allEdges) {
            EXPECT_TRUE(same(list->moves[1].zone, minus(from(4), both(from(6), box(10, 1)))));
        }
    }
}

TEST_P(MovesTest, MovesLeadOnlyIntoTheTargetsOutsideF)
{
    t1->winning = zone({le(X, 0, 10), le(Y, 0, 10), le(0, X, -5)});
    std::shared_ptr<zarn::ZarnStateSet::actionlist_t> list = graph->collectMoves(s, true, false, false);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->moves.size(), 3u);
    EXPECT_TRUE(same(list->moves[1].zone, zone({le(0, X, -4), lt(X, 0, 5), le(Y, 0, 10)})));
}

TEST_P(GraphFixpointTest, MergeUnitesResultsPerDiscretePartWithinEachZone)
{
    GameNode* n1 = stored(box(10, 5));
    GameNode* n2 = stored(box(5, 10));
    GameNode* other = stored(box(10, 10), true);
    n1->winning = box(1, 5);
    n2->winning = zone({le(X, 0, 5), le(Y, 0, 10), le(0, Y, -4)});  // partly inside n1's zone
    n2->losing = box(5, 1);
    other->winning = box(1, 1);
    graph->merge(false);

    const dbm::fed_t united = either(box(1, 5), zone({le(X, 0, 5), le(Y, 0, 10), le(0, Y, -4)}));
    EXPECT_TRUE(same(n1->winning, both(united, box(10, 5))));
    EXPECT_TRUE(same(n2->winning, both(united, box(5, 10))));
    EXPECT_TRUE(same(n1->losing, box(5, 1)));
    EXPECT_TRUE(same(n2->losing, box(5, 1)));
    EXPECT_TRUE(same(other->winning, box(1, 1)));
    for (GameNode* n : {n1, n2, other}) {
        EXPECT_FALSE(n->has(zarn::NODE_MERGING));
    }
}

INSTANTIATE_TEST_SUITE_P(ZoneKinds, GraphFixpointTest, ::testing::Bool());
INSTANTIATE_TEST_SUITE_P(ZoneKinds, TargetsTest, ::testing::Bool());
INSTANTIATE_TEST_SUITE_P(ZoneKinds, BuchiStepTest, ::testing::Bool());
INSTANTIATE_TEST_SUITE_P(ZoneKinds, RestrictTest, ::testing::Bool());
INSTANTIATE_TEST_SUITE_P(ZoneKinds, MovesTest, ::testing::Bool());

}  // namespace
