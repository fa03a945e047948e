// Backward propagation on hand-built graphs: process P's location A has the invariant
// x <= 3 (B is committed); edges leave A or B and reach nodes told apart by the integer v.
// The winning (until) and losing (weak) federations, the combined instance, the boundary
// of forced moves, deferral, stale hand-off, self-loops, re-queueing and strategy entries.
#include "games/backward_filter.h"

#include <gmock/gmock.h>

#include <memory>
#include <vector>

#include "base/pointer_set.h"
#include "games/keys.h"
#include "games/tests/game_graph_fixture.h"
#include "games/tests/game_stage_testing.h"
#include "model/tests/edge_testing.h"

namespace backward_filter_test {
namespace {

using namespace games_testing;
using ::testing::ElementsAre;
using zarn::GameNode;

class BackwardFilterTest : public GameGraphTest
{
protected:
    KeyRecorder keys;
    RecordingStrategy strategy;
    // x >= 3 is the goal; nothing is avoided unless a test says so.
    std::shared_ptr<Expression> goal = clockExpr({term(0, X, -3, false)});
    std::shared_ptr<Expression> avoid = constant(0);
    std::vector<std::shared_ptr<Edge>> edges;
    std::vector<std::unique_ptr<Edge*[]>> arrays;

    void SetUp() override
    {
        GameGraphTest::SetUp();
        fixture.h.a->setInvariant(clockExpr({term(X, 0, 3, false)}), QORL::expression_t());
    }

    template <bool until, bool weak>
    std::unique_ptr<zarn::BackPropagationFilter<until, weak>> filter()
    {
        auto made = zarn::BackPropagationFilter<until, weak>::create(nullptr);
        auto* typed = dynamic_cast<zarn::BackPropagationFilter<until, weak>*>(made.release());
        pipeline::send(*typed, zarn::key::ZARNSTATESET, static_cast<zarn::ZarnStateSet*>(graph.get()));
        pipeline::send(*typed, pipeline::key::SYSTEM, fixture.h.system.get());
        typed->winExpression = goal;
        typed->loseExpression = avoid;
        typed->connect(&keys);
        return std::unique_ptr<zarn::BackPropagationFilter<until, weak>>(typed);
    }

    // x <= 3 in A, x in [0, 3] in B; v tells nodes of one location apart.
    GameNode* node(const dbm::fed_t& z, bool inB = false, int32_t v = 2)
    {
        SymbolicState& s = at(z, inB);
        s.intValues[0] = v;
        GameNode* made = nullptr;
        bool explore = false;
        EXPECT_TRUE(graph->insert(s, made, explore));
        graph->releaseForward(made);
        s.intValues[0] = 2;
        return made;
    }
    static dbm::fed_t upTo(int32_t c) { return zone({le(X, 0, c)}); }
    static dbm::fed_t between(int32_t a, int32_t b) { return zone({le(0, X, -a), le(X, 0, b)}); }

    // An edge of P between the given locations with the guard, as one interned transition.
    Transition transition(Location* from, Location* to, std::shared_ptr<Expression> guard, bool controllable)
    {
        edges.push_back(model_testing::makeEdge(from, to, 0, std::move(guard), static_cast<uint32_t>(edges.size())));
        edges.back()->controllable = controllable;
        arrays.push_back(std::make_unique<Edge*[]>(2));
        arrays.back()[0] = edges.back().get();
        arrays.back()[1] = nullptr;
        return Transition::intern(Transition(arrays.back().get()));
    }
    // An edge from a node in A (in B with fromB) to a node in B.
    void link(GameNode* from, GameNode* to, std::shared_ptr<Expression> guard, bool controllable, bool fromB = false)
    {
        Location* source = fromB ? fixture.h.bLocation : fixture.h.a;
        graph->addEdge(from, to, transition(source, fixture.h.bLocation, std::move(guard), controllable), nullptr);
    }
    static std::shared_ptr<Expression> atLeast(int32_t c) { return clockExpr({term(0, X, -c, false)}); }
    static std::shared_ptr<Expression> below(int32_t c) { return clockExpr({term(X, 0, c, true)}); }

    // Puts a backward key of the node, as the waiting list hands it: NODE_BACKWARD still set.
    template <typename Filter>
    void putBackward(Filter& f, GameNode* n)
    {
        graph->requestBackward(n, false);
        zarn::waitingkey_t key{n, zarn::waitingkey_t::BACKWARD, {}};
        EXPECT_TRUE(f.put(&key));
        graph->releaseBackward(n);
    }
};

// Only an upper bound stops time at its face: a lower-bound invariant (x >= 3) and a
// difference constraint are never left by waiting, so nothing of them forces a move.
TEST_P(BackwardFilterTest, GuardBoundaryKeepsTheClosedComplementOfEachRecordedConstraint)
{
    auto f = filter<true, false>();
    struct Case
    {
        std::shared_ptr<Expression> invariant;
        dbm::fed_t fed;
        dbm::fed_t expected;
    };
    const std::vector<Case> cases = {
        {clockExpr({term(X, 0, 5, false)}), between(1, 5), between(5, 5)},
        {clockExpr({term(0, X, -3, false)}), between(3, 7), dbm::fed_t(dim)},
        {clockExpr({term(X, 0, 5, false), term(0, X, -3, false)}), between(3, 5), between(5, 5)},
        {clockExpr({term(X, 0, 5, false)}), dbm::fed_t(dim), dbm::fed_t(dim)},
    };
    for (const Case& c : cases) {
        fixture.h.a->setInvariant(c.invariant, QORL::expression_t());
        const Transition t = transition(fixture.h.a, fixture.h.bLocation, nullptr, true);
        dbm::fed_t out(1);
        f->guardBoundary(out, at(between(0, 9)), c.fed, t);
        EXPECT_EQ(out.getDimension(), dim);
        EXPECT_TRUE(same(out, c.expected));
    }
}

// A (x <= 3) with a controllable edge x >= 2 to a node that wins everywhere and an
// uncontrollable edge to a node that wins nowhere.
TEST_P(BackwardFilterTest, UntilWinsWhereTheControllerMovesBeforeTheEnvironmentCan)
{
    struct Case
    {
        int32_t uncontrollableGuard;
        bool cooperative;
        dbm::fed_t expected;
    };
    const std::vector<Case> cases = {
        {3, false, zone({lt(X, 0, 3)})},
        {1, false, dbm::fed_t(dim)},
        // Cooperation: the environment's edge helps too (its target wins nowhere).
        {1, true, upTo(3)},
    };
    for (const Case& c : cases) {
        const int32_t v = static_cast<int32_t>(graph->nodeCount);
        GameNode* n = node(upTo(3), false, v);
        GameNode* win = node(upTo(3), true, v);
        GameNode* lose = node(upTo(3), true, v + 1);
        win->winning = graph->zoneOf(win);
        link(n, win, atLeast(2), true);
        link(n, lose, atLeast(c.uncontrollableGuard), false);
        auto f = filter<true, false>();
        f->cooperative = c.cooperative;
        putBackward(*f, n);
        EXPECT_TRUE(same(n->winning, c.expected)) << c.uncontrollableGuard << " " << c.cooperative;
        EXPECT_EQ(n->has(zarn::NODE_DECIDED), c.cooperative);
        EXPECT_TRUE(n->losing.isEmpty());
    }
}

// Controllable x >= 2 to a losing node, controllable x >= 3 and uncontrollable x >= 3 to
// safe nodes: at x = 3 the invariant forces a move, and the controller escapes there.
TEST_P(BackwardFilterTest, WeakLosesNothingWhenTheControllerEscapesAtTheInvariant)
{
    GameNode* n = node(upTo(3));
    GameNode* lost = node(upTo(3), true, 3);
    GameNode* safe = node(upTo(3), true, 4);
    GameNode* other = node(upTo(3), true, 5);
    lost->losing = graph->zoneOf(lost);
    link(n, lost, atLeast(2), true);
    link(n, safe, atLeast(3), true);
    link(n, other, atLeast(3), false);
    auto f = filter<false, true>();
    putBackward(*f, n);
    EXPECT_TRUE(n->losing.isEmpty());
    EXPECT_TRUE(n->winning.isEmpty());
    EXPECT_FALSE(n->has(zarn::NODE_DECIDED));

    // Without the safe controllable edge the forced move at x = 3 loses: from everywhere.
    GameNode* m = node(upTo(3), false, 6);
    link(m, lost, atLeast(2), true);
    link(m, other, atLeast(3), false);
    putBackward(*f, m);
    EXPECT_TRUE(same(m->losing, upTo(3)));
    EXPECT_TRUE(m->has(zarn::NODE_DECIDED));
}

// B is committed: no delay, every edge of B is urgent. x < 2 wins by a controllable edge,
// x >= 2 loses by an uncontrollable one.
TEST_P(BackwardFilterTest, CombinedInstanceDecidesWhenBothResultsCoverTheZone)
{
    auto run = [&](auto f, int32_t v) {
        GameNode* n = node(between(0, 3), true, v);
        GameNode* win = node(between(0, 3), true, v + 1);
        GameNode* lose = node(between(0, 3), true, v + 2);
        win->winning = graph->zoneOf(win);
        lose->losing = graph->zoneOf(lose);
        link(n, win, below(2), true, true);
        link(n, lose, atLeast(2), false, true);
        f->strategy = &strategy;
        putBackward(*f, n);
        return n;
    };
    GameNode* both = run(filter<true, true>(), 10);
    EXPECT_TRUE(same(both->winning, zone({lt(X, 0, 2)})));
    EXPECT_TRUE(same(both->losing, between(2, 3)));
    EXPECT_TRUE(both->has(zarn::NODE_DECIDED));
    // No delay: edge entries only, the controllable one in the win table.
    ASSERT_EQ(strategy.entries.size(), 2u);
    EXPECT_NE(strategy.entries[0].key, zarn::Strategy::WAIT);
    EXPECT_NE(strategy.entries[1].key, zarn::Strategy::WAIT);
    EXPECT_NE(strategy.entries[0].part, strategy.entries[1].part);
    for (const auto& entry : strategy.entries) {
        // The action is the interned edge array's address >> 2 of the edge taken.
        const zarn::GameEdge* taken = nullptr;
        for (zarn::GameEdge* edge : both->outgoing) {
            if (edge->transition.isControllable() == (entry.part == zarn::StrategyPart::WINNING)) {
                taken = edge;
            }
        }
        ASSERT_NE(taken, nullptr);
        EXPECT_EQ(entry.key, reinterpret_cast<uintptr_t>(taken->transition.edges) >> 2);
        EXPECT_EQ(entry.handle1, both->locations);
        EXPECT_EQ(entry.hash, both->hash);
    }

    GameNode* winningOnly = run(filter<true, false>(), 20);
    EXPECT_TRUE(same(winningOnly->winning, zone({lt(X, 0, 2)})));
    EXPECT_TRUE(winningOnly->losing.isEmpty());
    EXPECT_FALSE(winningOnly->has(zarn::NODE_DECIDED));
    GameNode* losingOnly = run(filter<false, true>(), 30);
    EXPECT_TRUE(same(losingOnly->losing, between(2, 3)));
    EXPECT_FALSE(losingOnly->has(zarn::NODE_DECIDED));
}

TEST_P(BackwardFilterTest, NodeWithASuccessorQueuedBackwardIsDeferredOnce)
{
    GameNode* n = node(upTo(3));
    GameNode* win = node(upTo(3), true, 3);
    win->winning = graph->zoneOf(win);
    link(n, win, atLeast(2), true);
    ASSERT_TRUE(graph->requestBackward(win, false));
    auto f = filter<true, false>();

    zarn::waitingkey_t key{n, zarn::waitingkey_t::BACKWARD, {}};
    n->flags |= zarn::NODE_URGENT;
    f->put(&key);
    EXPECT_TRUE(n->has(zarn::NODE_POSTPONED));
    EXPECT_FALSE(n->has(zarn::NODE_URGENT));
    EXPECT_TRUE(n->winning.isEmpty());
    // The retry computes although the successor is still queued.
    f->put(&key);
    EXPECT_FALSE(n->has(zarn::NODE_POSTPONED));
    EXPECT_TRUE(same(n->winning, upTo(3)));
    EXPECT_TRUE(keys.keys.empty());
}

TEST_P(BackwardFilterTest, StaleNodeIsHandedToForwardExploration)
{
    GameNode* n = node(upTo(3));
    GameNode* win = node(upTo(3), true, 3);
    link(n, win, atLeast(2), true);
    graph->resetResults();
    win->winning = graph->zoneOf(win);
    auto f = filter<true, false>();

    zarn::waitingkey_t key{n, zarn::waitingkey_t::BACKWARD, {}};
    f->put(&key);
    EXPECT_THAT(keys.keys, ElementsAre(forwardKey(n, true)));
    EXPECT_TRUE(n->has(zarn::NODE_POSTPONED | zarn::NODE_FORWARD));
    EXPECT_FALSE(n->has(zarn::NODE_URGENT));
    EXPECT_TRUE(n->winning.isEmpty());
    // Queued forward already: no second key, postponed again.
    n->flags &= ~zarn::NODE_POSTPONED;
    f->put(&key);
    EXPECT_EQ(keys.keys.size(), 1u);
    EXPECT_TRUE(n->has(zarn::NODE_POSTPONED));
    EXPECT_TRUE(n->winning.isEmpty());
    graph->releaseForward(n);
}

// An uncontrollable self-loop x < 1: the environment can stay below 1 for ever.
TEST_P(BackwardFilterTest, SelfLoopReachesItsFixpointInOnePut)
{
    GameNode* n = node(upTo(3));
    GameNode* win = node(upTo(3), true, 3);
    win->winning = graph->zoneOf(win);
    link(n, win, atLeast(2), true);
    graph->addEdge(n, n, transition(fixture.h.a, fixture.h.a, below(1), false), nullptr);
    auto f = filter<true, false>();
    f->strategy = &strategy;
    putBackward(*f, n);
    EXPECT_TRUE(same(n->winning, between(1, 3)));
    EXPECT_TRUE(keys.keys.empty());
    // Two passes: the second finds nothing new; both record their entries.
    size_t waits = 0;
    for (const auto& entry : strategy.entries) {
        waits += entry.key == zarn::Strategy::WAIT ? 1 : 0;
    }
    EXPECT_EQ(waits, 2u);
}

TEST_P(BackwardFilterTest, PredecessorsAreRequeuedUnlessDecidedOrStale)
{
    struct Case
    {
        bool forceExploreAll;
        bool decidedQueued;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        graph->resetResults();
        const int32_t v = static_cast<int32_t>(graph->nodeCount) * 4;
        GameNode* n = node(upTo(3), false, v);
        GameNode* win = node(upTo(3), true, v);
        GameNode* open = node(upTo(3), true, v + 1);
        GameNode* decided = node(upTo(3), true, v + 2);
        GameNode* stale = node(upTo(3), true, v + 3);
        link(n, win, atLeast(0), true);
        for (GameNode* p : {open, decided, stale}) {
            link(p, n, atLeast(0), true, true);
        }
        graph->resetResults();
        for (GameNode* p : {n, win, open, decided}) {
            p->flags &= ~zarn::NODE_STALE;
        }
        decided->flags |= zarn::NODE_DECIDED;
        win->winning = graph->zoneOf(win);
        keys.keys.clear();
        auto f = filter<true, false>();
        f->forceExploreAll = c.forceExploreAll;
        putBackward(*f, n);
        EXPECT_TRUE(same(n->winning, upTo(3)));
        std::vector<GameNode*> queued;
        for (const auto& key : keys.keys) {
            EXPECT_EQ(key.kind, zarn::waitingkey_t::BACKWARD);
            queued.push_back(key.node);
        }
        if (c.decidedQueued) {
            EXPECT_THAT(queued, ::testing::UnorderedElementsAre(open, decided));
        } else {
            EXPECT_THAT(queued, ElementsAre(open));
        }
        for (GameNode* p : queued) {
            graph->releaseBackward(p);
        }
    }
}

TEST_P(BackwardFilterTest, BuchiCountsAGoalSuccessorsExtraAsWinning)
{
    GameNode* n = node(upTo(3));
    GameNode* goalNode = node(upTo(3), true, 3);
    goalNode->flags |= zarn::NODE_GOAL;
    goalNode->extra = graph->zoneOf(goalNode);
    link(n, goalNode, atLeast(2), true);
    base::PointerSet counter;
    auto f = filter<true, false>();
    const bool on = true;
    pipeline::send(*f, zarn::key::ZARNBUCHI, &on);
    pipeline::send(*f, zarn::key::ZARNWINCOUNTER, &counter);
    putBackward(*f, n);
    EXPECT_TRUE(same(n->winning, upTo(3)));
    EXPECT_FALSE(counter.contains(n));

    // Without Büchi mode only the winning federation counts.
    GameNode* m = node(upTo(3), false, 4);
    link(m, goalNode, atLeast(2), true);
    auto plain = filter<true, false>();
    putBackward(*plain, m);
    EXPECT_TRUE(m->winning.isEmpty());
}

// A's own avoid part (x >= 2) is taken off Good; its goal part (x >= 3) off Lose, except
// in Büchi mode.
TEST_P(BackwardFilterTest, OwnGoalAndAvoidPartsSettleTheirValuations)
{
    GameNode* n = node(upTo(3));
    GameNode* win = node(upTo(3), true, 3);
    win->winning = graph->zoneOf(win);
    link(n, win, atLeast(0), true);
    n->flags |= zarn::NODE_AVOID;
    avoid = atLeast(2);
    auto until = filter<true, false>();
    putBackward(*until, n);
    EXPECT_TRUE(same(n->winning, zone({lt(X, 0, 2)})));

    struct Case
    {
        bool buchi;
        dbm::fed_t losing;
    };
    for (const Case& c : {Case{false, zone({lt(X, 0, 3)})}, Case{true, upTo(3)}}) {
        const int32_t v = static_cast<int32_t>(graph->nodeCount) * 2;
        GameNode* m = node(upTo(3), false, v);
        GameNode* lost = node(upTo(3), true, v + 1);
        lost->losing = graph->zoneOf(lost);
        link(m, lost, atLeast(0), false);
        m->flags |= zarn::NODE_GOAL;
        auto weak = filter<false, true>();
        weak->buchi = c.buchi;
        putBackward(*weak, m);
        EXPECT_TRUE(same(m->losing, c.losing)) << c.buchi;
        EXPECT_EQ(m->has(zarn::NODE_DECIDED), c.buchi);
    }
}

TEST_P(BackwardFilterTest, WinCounterCollectsGoalNodesWhoseExtraIsWon)
{
    GameNode* n = node(upTo(3));
    GameNode* win = node(upTo(3), true, 3);
    win->winning = graph->zoneOf(win);
    link(n, win, atLeast(2), true);
    n->flags |= zarn::NODE_GOAL;
    n->extra = zone({le(0, X, -1), le(X, 0, 3)});
    base::PointerSet counter;
    auto f = filter<true, false>();
    f->buchi = true;
    f->winCounter = &counter;
    putBackward(*f, n);
    EXPECT_TRUE(same(n->winning, upTo(3)));
    EXPECT_TRUE(counter.contains(n));
}

INSTANTIATE_TEST_SUITE_P(ZoneKinds, BackwardFilterTest, ::testing::Bool());

TEST(BackwardFilterProperties, KeysSetTheirFieldsAndTheJobOnlyWhileUnset)
{
    auto made = zarn::BackPropagationFilter<true, true>::create(nullptr);
    auto& f = dynamic_cast<zarn::ZarnBackwardFilter&>(*made);
    const std::shared_ptr<Expression> avoid = constant(0), goal = constant(1);
    games_testing::ObjectiveJob first(avoid, goal);
    games_testing::ObjectiveJob second(constant(1), constant(0));
    base::PointerSet counter;
    const bool on = true;
    pipeline::send(f, pipeline::key::JOB, &first);
    pipeline::send(f, pipeline::key::JOB, &second);
    pipeline::send(f, zarn::key::ZARNCOOPERATE, &on);
    pipeline::send(f, zarn::key::ZARNFORCE_EXPLORE_ALL, &on);
    pipeline::send(f, zarn::key::ZARNBUCHI, &on);
    pipeline::send(f, zarn::key::ZARNWINCOUNTER, &counter);
    EXPECT_EQ(f.loseExpression, avoid);
    EXPECT_EQ(f.winExpression, goal);
    EXPECT_TRUE(f.cooperative && f.forceExploreAll && f.buchi);
    EXPECT_EQ(f.winCounter, &counter);
}

}  // namespace
}  // namespace backward_filter_test
