// The broadcast successor filter: pieces of the zone per receiver combination, their
// conditions, the flush that cuts what other combinations rule out, a strategy deciding each
// piece, and state ownership.
#include "inert_strategy.h"
#include "network_testing.h"

#include "model/symbolic_eval_context.h"
#include "model/tests/clock_testing.h"
#include "pipeline/broadcast_successor_filter.h"
#include "pipeline/keys.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace broadcast_successor_filter_test {
namespace {

using namespace pipeline_testing;
using pipeline::Successor;
using pipeline::SuccessorFilterBroadcast;

constexpr uint32_t X = 2;

std::shared_ptr<Expression> atMost(int32_t c)
{
    return clockExpr({term(X, 0, c, false)});
}
std::shared_ptr<Expression> atLeast(int32_t c)
{
    return clockExpr({term(0, X, -c, false)});
}

// P0 and P2 send on the broadcast channel c from L0, P1 receives it; each goes to L1.
struct BroadcastFixture : ::testing::Test
{
    Network n{3, 2, {"x"}};
    int32_t c = n.channel("c", true);
    int32_t h = n.channel("h", false);
    Edge* send = n.edge(0, 0, 1, c);
    Edge* otherSend = n.edge(2, 0, 1, c);
    Edge* receive = n.edge(1, 0, 1, -c);
    Edge* receiveToo = n.edge(1, 0, 1, -c);
    Edge* handShake = n.edge(0, 0, 1, h);
    Edge* handShaken = n.edge(1, 0, 1, -h);
    SuccessorFilterBroadcast filter;
    RecordingSink sink;
    const dbm::fed_t zone = fedOf(3, {le(X, 0, 10)});
    std::vector<std::vector<Edge*>> arrays;

    BroadcastFixture()
    {
        n.analyse();
        pipeline::send(filter, pipeline::key::SYSTEM, n.system.get());
        filter.connect(&sink);
        arrays.reserve(16);
    }

    ~BroadcastFixture() override
    {
        for (const auto& seen : sink.seen) {
            if (seen.state != nullptr) seen.state->release();
        }
    }

    static void guard(Edge* edge, std::shared_ptr<Expression> constraint)
    {
        edge->setGuard(model_testing::constant(1), std::move(constraint), QORL::expression_t());
    }

    SymbolicState* source()
    {
        SymbolicState* s = n.state();
        s->zone = zone;
        return s;
    }

    // Puts a successor of state taking edges; the answer of put.
    bool offer(SymbolicState* state, std::initializer_list<Edge*> edges)
    {
        arrays.emplace_back(edges);
        arrays.back().push_back(nullptr);
        Successor x{state, Transition(arrays.back().data()), nullptr};
        return filter.put(&x);
    }

    bool flush() { return filter.put(nullptr); }

    // The successor the sink saw with exactly these edges; fails when there is none.
    const pipeline_testing::Seen& seenWith(std::vector<Edge*> edges)
    {
        for (const auto& seen : sink.seen) {
            if (seen.edges == edges) return seen;
        }
        ADD_FAILURE() << "no successor with " << edges.size() << " edges";
        return sink.seen.front();
    }

    static bool sameSet(const dbm::fed_t& a, const dbm::fed_t& b) { return a.exactRelation(b) == dbm::relation_equal; }
};

TEST_F(BroadcastFixture, AReceiverGuardThatHoldsInHalfTheZoneSplitsIt)
{
    guard(receive, atMost(5));
    SymbolicState* s = source();
    EXPECT_TRUE(offer(s, {send, receive}));
    EXPECT_TRUE(sink.seen.empty()) << "nothing is sent before the flush";
    EXPECT_FALSE(flush());
    ASSERT_EQ(sink.seen.size(), 2u);

    const auto& with = seenWith({send, receive});
    EXPECT_TRUE(sameSet(with.state->zone, fedOf(3, {le(X, 0, 5)})));
    EXPECT_EQ(with.condition, nullptr);
    EXPECT_EQ(with.state->getLocation(1), n.at(1, 1)) << "the receiver moved";

    const auto& without = seenWith({send});
    EXPECT_TRUE(sameSet(without.state->zone, fedOf(3, {le(X, 0, 10), lt(0, X, -5)})));
    EXPECT_EQ(without.state->getLocation(1), n.at(1, 0));
    // The condition is the receiver's guard negated.
    ASSERT_NE(without.condition, nullptr);
    SymbolicState* probe = source();
    SymbolicEvalContext context(probe);
    EXPECT_NE(without.condition->evaluate(context), 0);
    EXPECT_TRUE(sameSet(probe->zone, without.state->zone));
    probe->release();

    // The last piece took the source state itself, the other a copy.
    EXPECT_EQ(sink.seen.back().state, s);
    EXPECT_TRUE(filter.getGroups().empty());
}

// A strategy that allows only the moves it lists, each zone as it is, and notes what it
// was asked.
struct ListedMoves : pipeline_testing::InertStrategy
{
    std::vector<std::vector<Edge*>> allowed;
    std::vector<std::vector<Edge*>> asked;
    bool restrictTransition(SymbolicState&, const Transition& transition) override
    {
        std::vector<Edge*> edges;
        for (Edge* const* e = transition.edges; *e != nullptr; ++e) edges.push_back(*e);
        asked.push_back(edges);
        return std::find(allowed.begin(), allowed.end(), edges) != allowed.end();
    }
};

// Each piece is a move of its own: the sender alone before x = 5 is another move than the
// sender with the receiver, and a strategy that allows only the latter lets no early
// broadcast through.
TEST_F(BroadcastFixture, AStrategyDecidesEveryPieceAsAMoveOfItsOwn)
{
    guard(receive, atMost(5));
    // A strategy decides only the controller's moves.
    send->controllable = receive->controllable = true;
    ListedMoves strategy;
    strategy.allowed = {{send, receive}};
    pipeline::send(filter, pipeline::key::STRATEGY, &strategy);
    offer(source(), {send, receive});
    flush();
    ASSERT_EQ(sink.seen.size(), 1u);
    EXPECT_EQ(sink.seen.front().edges, (std::vector<Edge*>{send, receive}));
    EXPECT_EQ(strategy.asked.size(), 2u);
}

TEST_F(BroadcastFixture, AReceiverGuardOnTheWholeZoneOrNowhere)
{
    struct Case
    {
        const char* name;
        std::shared_ptr<Expression> guard;
        std::vector<Edge*> edges;
    };
    const Case cases[] = {
        {"holds everywhere: always joins", atMost(20), {send, receive}},
        {"holds nowhere: never joins, no condition", atLeast(20), {send}},
    };
    for (const Case& k : cases) {
        guard(receive, k.guard);
        SymbolicState* s = source();
        EXPECT_TRUE(offer(s, {send, receive})) << k.name;
        EXPECT_FALSE(flush()) << k.name;
        ASSERT_EQ(sink.seen.size(), 1u) << k.name;
        EXPECT_EQ(sink.seen[0].edges, k.edges) << k.name;
        EXPECT_EQ(sink.seen[0].condition, nullptr) << k.name;
        EXPECT_EQ(sink.seen[0].state, s) << k.name;
        EXPECT_TRUE(sameSet(s->zone, zone)) << k.name;
        s->release();
        sink.seen.clear();
    }
}

TEST_F(BroadcastFixture, SuccessorsWithoutReceiversOrWithoutBroadcastPassAtOnce)
{
    for (std::initializer_list<Edge*> edges : {std::initializer_list<Edge*>{send}, {handShake, handShaken}}) {
        sink.seen.clear();
        EXPECT_TRUE(offer(source(), edges));
        ASSERT_EQ(sink.seen.size(), 1u);
        EXPECT_TRUE(filter.getGroups().empty());
        sink.seen.back().state->release();
    }
    sink.seen.clear();
    // A failed sender guard drops the successor at once.
    guard(send, atLeast(20));
    SymbolicState* s = source();
    EXPECT_FALSE(offer(s, {send, receive}));
    EXPECT_TRUE(inPool(s));
    EXPECT_TRUE(filter.getGroups().empty());
    EXPECT_FALSE(flush());
    EXPECT_TRUE(sink.seen.empty());
}

TEST_F(BroadcastFixture, AFlushWithoutGroupsDoesNothing)
{
    EXPECT_FALSE(flush());
    Successor end{source(), Transition(pipeline::emptyTransition()), nullptr};
    EXPECT_FALSE(filter.put(&end));
    EXPECT_TRUE(sink.seen.empty());
    end.state->release();
}

TEST_F(BroadcastFixture, CombinationsOfOneSenderShareTheirReceiverRegions)
{
    // P1 may receive by either edge: x <= 5 or x >= 7. Both "with" pieces keep their regions
    // (they would overlap where both guards hold); leaving P1 out remains only where
    // neither guard holds, once, and its condition negates both guards, whichever
    // combination came first: stepped back over a reset, the condition alone says where the
    // sender may go without P1.
    guard(receive, atMost(5));
    guard(receiveToo, atLeast(7));
    for (const bool receiveFirst : {true, false}) {
        sink.seen.clear();
        Edge* first = receiveFirst ? receive : receiveToo;
        Edge* second = receiveFirst ? receiveToo : receive;
        EXPECT_TRUE(offer(source(), {send, first}));
        EXPECT_TRUE(offer(source(), {send, second}));
        EXPECT_EQ(filter.getGroups().size(), 2u);
        flush();
        ASSERT_EQ(sink.seen.size(), 3u);
        EXPECT_TRUE(sameSet(seenWith({send, receive}).state->zone, fedOf(3, {le(X, 0, 5)})));
        EXPECT_TRUE(sameSet(seenWith({send, receiveToo}).state->zone, fedOf(3, {le(X, 0, 10), le(0, X, -7)})));
        const auto& without = seenWith({send});
        EXPECT_TRUE(sameSet(without.state->zone, fedOf(3, {lt(0, X, -5), lt(X, 0, 7)})));
        ASSERT_NE(without.condition, nullptr);
        SymbolicState* probe = source();
        SymbolicEvalContext context(probe);
        EXPECT_NE(without.condition->evaluate(context), 0);
        EXPECT_TRUE(sameSet(probe->zone, without.state->zone)) << (receiveFirst ? "x <= 5" : "x >= 7") << " first";
        probe->release();
        for (const auto& seen : sink.seen) seen.state->release();
    }
    sink.seen.clear();
}

TEST_F(BroadcastFixture, OverlappingGuardsOfOneReceiverKeepTheOverlapForBoth)
{
    guard(receive, atMost(6));
    guard(receiveToo, atLeast(4));
    offer(source(), {send, receive});
    offer(source(), {send, receiveToo});
    flush();
    // Either guard holds everywhere: P1 always joins.
    ASSERT_EQ(sink.seen.size(), 2u);
    EXPECT_TRUE(sameSet(seenWith({send, receive}).state->zone, fedOf(3, {le(X, 0, 6)})));
    EXPECT_TRUE(sameSet(seenWith({send, receiveToo}).state->zone, fedOf(3, {le(X, 0, 10), le(0, X, -4)})));
}

TEST_F(BroadcastFixture, AnotherSenderOnTheSameChannelIsATransitionOfItsOwn)
{
    // Each sender's broadcast keeps both of its pieces: the other sender's combinations do
    // not rule anything out.
    guard(receive, atMost(5));
    offer(source(), {send, receive});
    offer(source(), {otherSend, receive});
    flush();
    ASSERT_EQ(sink.seen.size(), 4u);
    for (Edge* sender : {send, otherSend}) {
        EXPECT_TRUE(sameSet(seenWith({sender, receive}).state->zone, fedOf(3, {le(X, 0, 5)})));
        EXPECT_TRUE(sameSet(seenWith({sender}).state->zone, fedOf(3, {le(X, 0, 10), lt(0, X, -5)})));
    }
}

TEST_F(BroadcastFixture, ABroadcastConditionMustHoldAndIsKeptByThePieces)
{
    guard(receive, atMost(5));
    const std::shared_ptr<Expression> below8 = atMost(8);
    arrays.push_back({send, receive, nullptr});
    Successor x{source(), Transition(arrays.back().data()), below8};
    EXPECT_TRUE(filter.put(&x));
    flush();
    ASSERT_EQ(sink.seen.size(), 2u);
    EXPECT_EQ(seenWith({send, receive}).condition, below8);
    EXPECT_TRUE(sameSet(seenWith({send}).state->zone, fedOf(3, {le(X, 0, 8), lt(0, X, -5)})));
    EXPECT_NE(seenWith({send}).condition, below8) << "joined with the negated receiver guard";

    const std::shared_ptr<Expression> never = atLeast(20);
    Successor blocked{source(), Transition(arrays.back().data()), never};
    SymbolicState* dropped = blocked.state;
    EXPECT_FALSE(filter.put(&blocked));
    EXPECT_TRUE(inPool(dropped));
}

}  // namespace
}  // namespace broadcast_successor_filter_test
