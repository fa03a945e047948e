// Forward exploration: successors stored as nodes with their edges, goal and avoid parts
// evaluated and settled, the keys queued in order with their urgency, the absorbed source
// replaced, and the re-evaluation of stale nodes of a kept graph.
#include "games/forward_filters.h"

#include <gmock/gmock.h>

#include <memory>
#include <vector>

#include "base/pointer_set.h"
#include "games/keys.h"
#include "games/tests/game_graph_fixture.h"
#include "games/tests/game_stage_testing.h"
#include "pipeline/successor.h"

namespace forward_filters_test {
namespace {

using namespace games_testing;
using ::testing::ElementsAre;
using zarn::GameNode;

// Wires the filter to a real graph, while recorders stand in for the queue and the strategy, so a
// test can check the exact keys, their order and their urgency after a put. The bool parameter
// runs the whole suite twice.
class ForwardFilterTest : public GameGraphTest
{
protected:
    std::unique_ptr<zarn::ZarnForwardFilter> filter{zarn::ZarnForwardFilter::create()};
    KeyRecorder keys;
    RecordingStrategy strategy;
    base::PointerSet goalNodes;
    // The filter reads the node being expanded through sourceSlot and also writes to it, so this
    // pointer can change during a put. While it is null there is no source, hence no edge and no
    // backward key for one.
    GameNode* current = nullptr;
    // x <= 3; y >= 1.
    std::shared_ptr<Expression> goal = clockExpr({term(X, 0, 3, false)});
    // The term reads 0 - y <= -1, which is y >= 1. The goal above reads x - 0 <= 3 in the same
    // way.
    std::shared_ptr<Expression> avoid = clockExpr({term(0, Y, -1, false)});
    std::shared_ptr<Expression> never = constant(0);

    // Both objectives start as the constant 0, so a test that does not call objective() gets nodes
    // with no winning or losing part and nothing is decided.
    void SetUp() override
    {
        GameGraphTest::SetUp();
        pipeline::send(*filter, zarn::key::ZARNSTATESET, static_cast<zarn::ZarnStateSet*>(graph.get()));
        pipeline::send(*filter, zarn::key::STORESTRATEGY, static_cast<zarn::Strategy*>(&strategy));
        pipeline::send(*filter, zarn::key::ZARNGOALCOUNTER, &goalNodes);
        filter->connect(&keys);
        filter->sourceSlot = &current;
        objective(never, never);
    }

    // Takes the pointers by value, so moving them into the filter leaves the fixture's goal, avoid
    // and never usable. Call it before put(), because the parts are evaluated while the successor
    // is stored.
    void objective(std::shared_ptr<Expression> win, std::shared_ptr<Expression> lose)
    {
        filter->winExpression = std::move(win);
        filter->loseExpression = std::move(lose);
    }

    // Puts a pooled successor through transition `which`; the node it went to.
    GameNode* put(const dbm::fed_t& z, bool inB = true, int which = 0, std::vector<uint64_t> data = {})
    {
        // A successor lands in location b unless inB is false, while expanding() places the source
        // in location a by default. Zones cover each other only within one location, so the
        // default keeps source and successor apart.
        SymbolicState* s = fixture.state(z);
        s->setLocation(0, inB ? fixture.h.bLocation : fixture.h.a);
        s->gameData = std::move(data);
        pipeline::Successor successor{s, transition(which), nullptr};
        EXPECT_TRUE(filter->put(&successor));
        // The filter leaves the node in its own field: a new one, or the stored node that already
        // covered the successor.
        return filter->node;
    }

    // A stored node that is being expanded (held by its forward key, as the solver's is).
    GameNode* expanding(const dbm::fed_t& z, bool inB = false)
    {
        current = insert(z, inB).node;
        return current;
    }

    // Lists targets in the order of the outgoing edges, where a newer edge comes before an older
    // one. A duplicate edge would show up as a repeated target.
    static std::vector<GameNode*> targets(const GameNode* node)
    {
        std::vector<GameNode*> out;
        for (zarn::GameEdge* edge : node->outgoing) {
            out.push_back(edge->target);
        }
        return out;
    }
};

// With current still null this is the path of the very first state: stored, queued as not urgent,
// and linked to nothing.
TEST_P(ForwardFilterTest, InitialStateIsStoredAndQueuedForwardWithoutEdge)
{
    GameNode* n = put(box(5, 5), false, 0, {7, 8});
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(n->has(zarn::NODE_STORED | zarn::NODE_FORWARD));
    EXPECT_FALSE(n->has(zarn::NODE_DECIDED));
    ASSERT_THAT(keys.keys, ElementsAre(forwardKey(n, false)));
    // The game data of the successor must reach the forward key unchanged, since the node is later
    // expanded from that key.
    EXPECT_EQ(keys.keys[0].data, (std::vector<uint64_t>{7, 8}));
    EXPECT_TRUE(n->incoming.empty());
    EXPECT_TRUE(n->outgoing.empty());
    EXPECT_EQ(graph->nodeCount, 1);
}

// A null successor ends a batch. It is accepted with true, but nothing is stored or queued: the
// one node counted is the one being expanded.
TEST_P(ForwardFilterTest, EndOfBatchIsIgnored)
{
    expanding(box(9, 9));
    EXPECT_TRUE(filter->put(nullptr));
    EXPECT_TRUE(keys.keys.empty());
    EXPECT_EQ(graph->nodeCount, 1);
}

TEST_P(ForwardFilterTest, CoveredSuccessorAddsOneEdgeAndNotifiesTheSourceOnlyForResults)
{
    // The source is in location a and the target in b. The successor x <= 2, y <= 2 lies inside
    // the target's x <= 5, y <= 5, so the put returns the target and creates no node.
    GameNode* source = expanding(box(9, 9));
    GameNode* target = stored(box(5, 5), true);

    // Covered by a node without results: the edge only, once.
    EXPECT_EQ(put(box(2, 2)), target);
    // Repeats the same transition to the same target, which must find the existing edge and not
    // add a second one.
    EXPECT_EQ(put(box(2, 2)), target);
    EXPECT_THAT(targets(source), ElementsAre(target));
    EXPECT_TRUE(keys.keys.empty());

    // The node holds goal states now: the source gets a backward key that is not urgent.
    target->flags |= zarn::NODE_GOAL;
    // The edge is already there, so the key comes from the results the target holds and not from a
    // change in the graph.
    EXPECT_EQ(put(box(2, 2)), target);
    EXPECT_THAT(targets(source), ElementsAre(target));
    EXPECT_THAT(keys.keys, ElementsAre(backwardKey(source, false)));

    // Avoid results count only while losing is propagated.
    target->flags = (target->flags & ~zarn::NODE_GOAL) | zarn::NODE_AVOID;
    // Gives back the hold that the key recorded above has on the source, so that the next put can
    // queue the source again. Without this, an empty recorder would say nothing about
    // propagateLose.
    graph->releaseBackward(source);
    keys.keys.clear();
    filter->propagateLose = false;
    put(box(2, 2));
    EXPECT_TRUE(keys.keys.empty());
    filter->propagateLose = true;
    put(box(2, 2));
    EXPECT_THAT(keys.keys, ElementsAre(backwardKey(source, false)));
}

// Losing takes precedence here: the zone also has goal states with x <= 3, but y >= 1 holds
// throughout, so nothing is left to win.
TEST_P(ForwardFilterTest, WhollyAvoidedSuccessorIsDecidedLosingAndTellsTheSourceUrgently)
{
    objective(goal, avoid);
    GameNode* source = expanding(box(9, 9));
    // The zone is x <= 5 and 1 <= y <= 5, because 0 - y <= -1 gives the lower bound.
    const dbm::fed_t bad = zone({le(0, Y, -1), le(X, 0, 5), le(Y, 0, 5)});
    GameNode* n = put(bad);

    EXPECT_TRUE(n->has(zarn::NODE_DECIDED | zarn::NODE_AVOID));
    EXPECT_FALSE(n->has(zarn::NODE_FORWARD | zarn::NODE_HELD | zarn::NODE_GOAL));
    EXPECT_TRUE(same(n->losing, bad));
    EXPECT_TRUE(n->winning.isEmpty());
    EXPECT_TRUE(graph->avoidMet);
    EXPECT_FALSE(graph->goalMet);
    // A decided node needs no expansion, so it gets no key of its own; the source alone is told.
    EXPECT_THAT(keys.keys, ElementsAre(backwardKey(source, true)));
    EXPECT_THAT(targets(source), ElementsAre(n));
    EXPECT_TRUE(strategy.entries.empty());
}

TEST_P(ForwardFilterTest, WhollyGoalSuccessorIsDecidedWinningWithAWaitEntry)
{
    objective(goal, avoid);
    GameNode* source = expanding(box(9, 9));
    // x <= 2 and y <= 2: goal everywhere, avoided where y >= 1.
    GameNode* n = put(box(2, 2));

    // The avoided part is taken off the goal part, which leaves x <= 2 and 0 <= y < 1 as winning.
    // Winning and losing together fill the node's zone, and that is why it counts as decided.
    dbm::fed_t expected = box(2, 2);
    expected.subtractFed(zone({le(0, Y, -1)}));
    EXPECT_TRUE(n->has(zarn::NODE_DECIDED | zarn::NODE_GOAL | zarn::NODE_AVOID));
    EXPECT_FALSE(n->has(zarn::NODE_FORWARD));
    EXPECT_TRUE(same(n->winning, expected));
    EXPECT_TRUE(same(n->losing, zone({le(0, Y, -1), le(X, 0, 2), le(Y, 0, 2)})));
    EXPECT_TRUE(graph->goalMet);
    EXPECT_THAT(keys.keys, ElementsAre(backwardKey(source, true)));
    // Being in the goal is already a win, so the entry's action is to wait, and it covers the
    // winning part and not the whole node.
    ASSERT_EQ(strategy.entries.size(), 1u);
    const RecordingStrategy::Entry& entry = strategy.entries[0];
    EXPECT_EQ(entry.handle1, n->locations);
    EXPECT_EQ(entry.handle2, n->integers);
    EXPECT_EQ(entry.hash, n->hash);
    EXPECT_EQ(entry.key, zarn::Strategy::WAIT);
    EXPECT_EQ(zarn::StrategyPart::WINNING, entry.part);
    EXPECT_TRUE(same(entry.zones, expected));
}

// Under a Büchi objective, goal states must be visited again and again, so reaching them once wins
// nothing. The same zone that is decided in the plain case is kept in extra, counted in goalNodes,
// and still explored.
TEST_P(ForwardFilterTest, BuchiGoalGoesToExtraAndTheNodeStaysOpen)
{
    objective(goal, never);
    const bool on = true;
    pipeline::send(*filter, zarn::key::ZARNBUCHI, &on);
    GameNode* source = expanding(box(9, 9));
    GameNode* n = put(box(2, 2));

    EXPECT_FALSE(n->has(zarn::NODE_DECIDED));
    EXPECT_TRUE(n->has(zarn::NODE_GOAL | zarn::NODE_FORWARD));
    EXPECT_TRUE(same(n->extra, box(2, 2)));
    EXPECT_TRUE(n->winning.isEmpty());
    EXPECT_TRUE(goalNodes.contains(n));
    // The order matters: the node's own backward step comes before its expansion, and the source
    // comes last. Compare the decided case, where the source's key is the only one.
    EXPECT_THAT(keys.keys, ElementsAre(backwardKey(n, true), forwardKey(n, true), backwardKey(source, true)));
}

// The successor x <= 5, y <= 5 meets the goal x <= 3 in x <= 3, y <= 5. The rest, 3 < x <= 5, is
// still open, so the node is queued forward as well as backward.
TEST_P(ForwardFilterTest, PartialGoalQueuesOwnBackwardThenForwardThenTheSource)
{
    objective(goal, never);
    GameNode* source = expanding(box(9, 9));
    GameNode* n = put(box(5, 5));

    EXPECT_THAT(keys.keys, ElementsAre(backwardKey(n, true), forwardKey(n, true), backwardKey(source, true)));
    EXPECT_TRUE(n->has(zarn::NODE_GOAL));
    EXPECT_FALSE(n->has(zarn::NODE_DECIDED));
    EXPECT_TRUE(same(n->winning, box(3, 5)));
    ASSERT_EQ(strategy.entries.size(), 1u);
    EXPECT_TRUE(same(strategy.entries[0].zones, box(3, 5)));

    // Without goal propagation only the forward key goes out, not urgent.
    keys.keys.clear();
    filter->propagateWin = false;
    // This zone is 4 <= x <= 12. It reaches past the first node's x <= 5 and starts above its x =
    // 0, so neither covers the other and a new node is made.
    GameNode* other = put(zone({le(0, X, -4), le(X, 0, 12), le(Y, 0, 5)}), true);
    ASSERT_NE(other, n);
    EXPECT_THAT(keys.keys, ElementsAre(forwardKey(other, false)));
}

// Mirrors the partial goal for losing: y >= 1 cuts out 1 <= y <= 5, and y < 1 stays open, so the
// forward key is still needed.
TEST_P(ForwardFilterTest, PartiallyAvoidedSuccessorQueuesItsBackwardKeyUrgently)
{
    objective(never, avoid);
    GameNode* source = expanding(box(9, 9));
    GameNode* n = put(box(5, 5));
    EXPECT_THAT(keys.keys, ElementsAre(backwardKey(n, true), forwardKey(n, true), backwardKey(source, true)));
    EXPECT_TRUE(same(n->losing, zone({le(0, Y, -1), le(X, 0, 5), le(Y, 0, 5)})));
}

TEST_P(ForwardFilterTest, NewNodeWithOutgoingEdgesIsQueuedUrgently)
{
    // m has a successor; the new node absorbs m and its edge.
    GameNode* m = stored(box(1, 1), true);
    // This node has the same zone as m but sits in location a, so the new node in b absorbs m and
    // leaves this one stored as the edge's target.
    GameNode* t = stored(box(1, 1));
    graph->addEdge(m, t, transition(1), nullptr);
    GameNode* n = put(box(5, 5), true);
    ASSERT_NE(n, m);
    EXPECT_THAT(targets(n), ElementsAre(t));
    // There is no source in this test, so the forward key stands alone. It is urgent because of
    // the edge inherited from m, although the node has no goal or avoided part.
    EXPECT_THAT(keys.keys, ElementsAre(forwardKey(n, true)));
}

TEST_P(ForwardFilterTest, SuccessorAbsorbingTheExpandedNodeBecomesTheSource)
{
    // Both zones are in location a, so x <= 5, y <= 5 covers the node being expanded and absorbs
    // it in the middle of its own expansion.
    GameNode* source = expanding(box(2, 2));
    // Leaves a backward request pending on the source, so that the absorbing node has something to
    // take over.
    ASSERT_TRUE(graph->requestBackward(source, false));
    GameNode* n = put(box(5, 5), false, 1);

    ASSERT_NE(n, source);
    // Later successors of the same batch must hang on the stored node and not on the absorbed one,
    // so the filter redirects the source slot.
    EXPECT_EQ(current, n);
    // The absorbed node can still be read here because its forward and backward keys hold it. Both
    // holds are given back at the end of the test.
    EXPECT_FALSE(source->has(zarn::NODE_STORED));
    // The backward key taken over from the absorbed node goes out first, without a mark;
    // the self-loop makes the node urgent.
    EXPECT_THAT(keys.keys, ElementsAre(backwardKey(n, true), forwardKey(n, true)));
    // The edge from the source to its successor becomes a loop, since both ends are now the same
    // node.
    EXPECT_THAT(targets(n), ElementsAre(n));

    // Proves the redirect: this edge starts at n, ahead of the older loop in the list.
    GameNode* next = put(box(5, 5), true, 2);
    EXPECT_THAT(targets(n), ElementsAre(next, n));
    graph->releaseForward(source);
    graph->releaseBackward(source);
}

// A new node that absorbs a stale node of a kept graph (one not re-evaluated yet) tells every
// predecessor of what it holds, as they waited for that node's re-evaluation; absorbing a
// node that was evaluated tells the source only.
TEST_P(ForwardFilterTest, ANodeAbsorbingAStaleNodeTellsItsPredecessors)
{
    objective(goal, never);
    for (const bool stale : {true, false}) {
        SCOPED_TRACE(stale ? "stale" : "evaluated");
        // The two cases in bands of y of their own, so that no zone of one covers the other's.
        const int32_t low = stale ? 0 : 20;
        // With low = 20, band(5, 5) is x <= 5 and 20 <= y <= 25, while the bands of the first
        // round end at y = 9 or lower.
        const auto band = [low](int32_t x, int32_t y) {
            return zone({le(X, 0, x), le(0, Y, -low), le(Y, 0, low + y)});
        };
        GameNode* source = expanding(band(9, 9));
        GameNode* absorbed = stored(band(2, 2), true);
        // Here 10 <= x <= 12, next to the source's x <= 9 in the same location, so neither of the
        // two nodes covers the other.
        GameNode* p = stored(zone({le(0, X, -10), le(X, 0, 12), le(0, Y, -low), le(Y, 0, low + 9)}));
        graph->addEdge(p, absorbed, transition(1), nullptr);
        if (stale) absorbed->flags |= zarn::NODE_STALE;
        keys.keys.clear();

        GameNode* n = put(band(5, 5));
        ASSERT_NE(n, absorbed);
        // The second round expects false after the first one ended with true, so the flag must
        // describe the latest put and not accumulate.
        EXPECT_EQ(graph->absorbedStale, stale);
        if (stale) {
            // The waiting predecessor is told last, after the source. In the evaluated case p
            // keeps quiet although the new node absorbs its target there too.
            EXPECT_THAT(keys.keys, ElementsAre(backwardKey(n, true), forwardKey(n, true), backwardKey(source, true),
                                               backwardKey(p, true)));
        } else {
            EXPECT_THAT(keys.keys, ElementsAre(backwardKey(n, true), forwardKey(n, true), backwardKey(source, true)));
        }
    }
}

// Bool() supplies false and true, so each test above runs once per kind of zone.
INSTANTIATE_TEST_SUITE_P(ZoneKinds, ForwardFilterTest, ::testing::Bool());

// Two recorders tell the filter's two outputs apart: explored receives keys passed on for
// expansion, and keys receives what the filter itself queues while re-evaluating a kept graph.
class ReuseForwardFilterTest : public GameGraphTest
{
protected:
    KeyRecorder explored;
    KeyRecorder keys;
    // Uses the address of explored, which is declared earlier and so is already constructed when
    // this initializer runs.
    std::unique_ptr<zarn::ZarnReuseForwardFilter> filter{zarn::ZarnReuseForwardFilter::create(&explored)};
    // x <= 3.
    std::shared_ptr<Expression> goal = clockExpr({term(X, 0, 3, false)});

    void SetUp() override
    {
        GameGraphTest::SetUp();
        pipeline::send(*filter, zarn::key::ZARNSTATESET, static_cast<zarn::ZarnStateSet*>(graph.get()));
        pipeline::send(*filter, pipeline::key::SYSTEM, fixture.h.system.get());
        filter->connect(&keys);
        filter->winExpression = goal;
        filter->loseExpression = constant(0);
    }

    // Sends a forward key for the node and returns the filter's answer. The key is a local, so it
    // lives no longer than this call.
    bool put(GameNode* node, std::vector<uint64_t> data = {})
    {
        zarn::waitingkey_t key{node, zarn::waitingkey_t::FORWARD, std::move(data)};
        return filter->put(&key);
    }
};

TEST_P(ReuseForwardFilterTest, KeyOfANodeThatIsNotStaleIsPassedOn)
{
    GameNode* n = stored(box(5, 5));
    // A refusal from the next stage must come back through the filter unchanged, which a true
    // answer could not show.
    explored.answer = false;
    EXPECT_FALSE(put(n, {4}));
    ASSERT_EQ(explored.keys.size(), 1u);
    EXPECT_EQ(explored.keys[0].node, n);
    EXPECT_EQ(explored.keys[0].data, std::vector<uint64_t>{4});
    EXPECT_TRUE(keys.keys.empty());
}

// The node's edges are already known, so it is not expanded again: its own parts are evaluated and
// the work moves on to its successors.
TEST_P(ReuseForwardFilterTest, StaleNodeWithSuccessorsRequeuesItsStaleSuccessors)
{
    // n (partly goal) -> a (stale), b (explored already); p -> n.
    const dbm::fed_t far = zone({le(0, X, -6), le(X, 0, 9), le(Y, 0, 9)});
    GameNode* n = stored(box(5, 5));
    GameNode* a = stored(box(5, 5), true);
    GameNode* b = stored(far);
    GameNode* p = stored(far, true);
    graph->addEdge(n, a, transition(0), nullptr);
    graph->addEdge(n, b, transition(1), nullptr);
    graph->addEdge(p, n, transition(2), nullptr);
    graph->resetResults();
    // The reset left all four nodes stale; clearing the flag makes b look re-evaluated. It holds
    // no results, so it causes no key.
    b->flags &= ~zarn::NODE_STALE;

    EXPECT_TRUE(put(n, {4}));
    EXPECT_TRUE(explored.keys.empty());
    EXPECT_FALSE(n->has(zarn::NODE_STALE | zarn::NODE_DECIDED));
    EXPECT_TRUE(n->has(zarn::NODE_GOAL));
    EXPECT_TRUE(graph->goalMet);
    EXPECT_TRUE(same(n->winning, box(3, 5)));
    // Own backward key (not urgent), the stale successor forward (urgent, no data), then
    // the predecessor backward (urgent).
    ASSERT_THAT(keys.keys, ElementsAre(backwardKey(n, false), forwardKey(a, true), backwardKey(p, true)));
    // The data {4} belongs to n's key and must not leak into the key of its successor.
    EXPECT_TRUE(keys.keys[1].data.empty());
}

// A successor re-evaluated before the stale node n may hold results that its backward steps
// could not pass on (they skip stale predecessors): n queues its own backward key for them,
// and only for results of a kind that propagates.
TEST_P(ReuseForwardFilterTest, StaleNodeHearsOfWhatItsReevaluatedSuccessorsHold)
{
    // Each row gives the successor's flags and zones, whether losing propagates, and whether n
    // should hear of it. The last row differs from the fourth in propagateLose and in having no
    // avoid flag.
    const struct
    {
        const char* successor;
        uint32_t flags;
        bool winning;
        bool losing;
        bool propagateLose;
        bool heard;
    } cases[] = {
        {"holds nothing", 0, false, false, true, false},
        {"holds winning states", 0, true, false, true, true},
        {"holds goal states apart from its winning ones", zarn::NODE_GOAL, false, false, true, true},
        {"holds states to avoid", zarn::NODE_AVOID, false, true, true, true},
        {"holds losing states that do not propagate", 0, false, true, false, false},
    };
    // Both bounds of x move up together: 6 to 9, then 7 to 10. Each zone has a part the other
    // lacks, so nodes of earlier rounds stay separate.
    int32_t shift = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.successor);
        // Zones of their own (no goal in them): no node covers another.
        const dbm::fed_t far = zone({le(0, X, -(6 + shift)), le(X, 0, 9 + shift), le(Y, 0, 9)});
        ++shift;
        GameNode* n = stored(far);
        GameNode* b = stored(far, true);
        graph->addEdge(n, b, transition(0), nullptr);
        graph->resetResults();
        // A plain assignment, so the stale flag goes too and b counts as re-evaluated with just
        // the results of this row.
        b->flags = zarn::NODE_STORED | c.flags;
        if (c.winning) b->winning = far;
        if (c.losing) b->losing = far;
        filter->propagateLose = c.propagateLose;
        keys.keys.clear();

        EXPECT_TRUE(put(n));
        EXPECT_TRUE(explored.keys.empty());
        if (c.heard) {
            EXPECT_THAT(keys.keys, ElementsAre(backwardKey(n, false)));
        } else {
            EXPECT_TRUE(keys.keys.empty());
        }
    }
}

// The zone starts at x = 4, beyond the goal x <= 3, so re-evaluation finds nothing. Without edges
// to follow, the key goes on to exploration with its data intact.
TEST_P(ReuseForwardFilterTest, StaleNodeWithoutSuccessorsIsReevaluatedAndExplored)
{
    GameNode* n = stored(zone({le(0, X, -4), le(X, 0, 9), le(Y, 0, 9)}));
    graph->resetResults();
    EXPECT_TRUE(put(n, {6}));
    EXPECT_FALSE(n->has(zarn::NODE_STALE | zarn::NODE_GOAL));
    EXPECT_TRUE(n->winning.isEmpty());
    EXPECT_TRUE(keys.keys.empty());
    ASSERT_EQ(explored.keys.size(), 1u);
    EXPECT_EQ(explored.keys[0].data, std::vector<uint64_t>{6});
}

// The zone x <= 2 lies wholly in the goal, so the node is decided at once: it is not explored, and
// its successor a is left stale because its result is not needed.
TEST_P(ReuseForwardFilterTest, StaleWhollyGoalNodeIsDecidedAndTellsUndecidedPredecessors)
{
    const dbm::fed_t far = zone({le(0, X, -6), le(X, 0, 9), le(Y, 0, 9)});
    GameNode* n = stored(box(2, 2));
    GameNode* a = stored(box(5, 5), true);
    GameNode* p = stored(far);
    GameNode* q = stored(far, true);
    graph->addEdge(n, a, transition(0), nullptr);
    graph->addEdge(p, n, transition(1), nullptr);
    graph->addEdge(q, n, transition(2), nullptr);
    graph->resetResults();
    // Marked by hand after the reset. A decided predecessor has nothing to gain from the news, so
    // q is the one that gets a key.
    p->flags |= zarn::NODE_DECIDED;

    EXPECT_TRUE(put(n));
    EXPECT_TRUE(n->has(zarn::NODE_DECIDED | zarn::NODE_GOAL));
    EXPECT_TRUE(same(n->winning, box(2, 2)));
    EXPECT_TRUE(explored.keys.empty());
    EXPECT_TRUE(a->has(zarn::NODE_STALE));
    EXPECT_THAT(keys.keys, ElementsAre(backwardKey(q, true)));
}

// The zone is all goal, yet the node is not decided, and as it has no edges it still goes on to
// exploration.
TEST_P(ReuseForwardFilterTest, BuchiGoalIsKeptInExtraWithoutDeciding)
{
    base::PointerSet goalNodes;
    const bool on = true;
    pipeline::send(*filter, zarn::key::ZARNBUCHI, &on);
    pipeline::send(*filter, zarn::key::ZARNGOALCOUNTER, &goalNodes);
    GameNode* n = stored(box(2, 2));
    graph->resetResults();
    EXPECT_TRUE(put(n));
    EXPECT_FALSE(n->has(zarn::NODE_DECIDED));
    EXPECT_TRUE(same(n->extra, box(2, 2)));
    EXPECT_TRUE(goalNodes.contains(n));
    EXPECT_EQ(explored.keys.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(ZoneKinds, ReuseForwardFilterTest, ::testing::Bool());

// The forward filter takes the job's expressions only while it has none; the reuse filter
// takes them from every job.
TEST(ForwardFilterProperties, JobExpressionsOnceForExplorationEveryTimeForReuse)
{
    // The values repeat, but the four objects are distinct, and comparing shared pointers compares
    // addresses. That is how the checks below tell the first job from the second.
    const std::shared_ptr<Expression> avoid1 = constant(0), goal1 = constant(1);
    const std::shared_ptr<Expression> avoid2 = constant(0), goal2 = constant(1);
    games_testing::ObjectiveJob first(avoid1, goal1);
    games_testing::ObjectiveJob second(avoid2, goal2);

    std::unique_ptr<zarn::ZarnForwardFilter> forward{zarn::ZarnForwardFilter::create()};
    // No key is put through in this test, so the stage can do without a target for exploration.
    std::unique_ptr<zarn::ZarnReuseForwardFilter> reuse{zarn::ZarnReuseForwardFilter::create(nullptr)};
    for (pipeline::Connectable* stage :
         {static_cast<pipeline::Connectable*>(forward.get()), static_cast<pipeline::Connectable*>(reuse.get())}) {
        pipeline::send(*stage, pipeline::key::JOB, &first);
        pipeline::send(*stage, pipeline::key::JOB, &second);
    }
    // The first pair survives the second job here, while the reuse filter must end up with the
    // pair of the second job.
    EXPECT_EQ(forward->loseExpression, avoid1);
    EXPECT_EQ(forward->winExpression, goal1);
    EXPECT_EQ(reuse->loseExpression, avoid2);
    EXPECT_EQ(reuse->winExpression, goal2);
}

}  // namespace
}  // namespace forward_filters_test
