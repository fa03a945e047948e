// The query, copy and adapter stages: who gets which state, how many copies are made, and
// what is released.
#include "network_testing.h"
#include "test_stages.h"

#include "model/tests/clock_testing.h"
#include "pipeline/copy_filters.h"
#include "pipeline/keys.h"

#include <gtest/gtest.h>

namespace {

using namespace pipeline_testing;
using pipeline::Successor;

// Puts successors into the copy stage by hand and records in the sink what leaves it. Member order
// matters, since n must exist before the initialisers of e add edges to it. A state that reaches
// the sink stays alive until the test releases it.
struct CopyFixture : ::testing::Test
{
    Network n{2, 2, {"x"}};
    Edge* e[3] = {n.edge(0, 0, 1, 0), n.edge(1, 0, 1, 0), n.edge(0, 1, 0, 0)};
    pipeline::LazyCopyFilter copy;
    RecordingSink sink;

    CopyFixture() { copy.connect(&sink); }

    // The transition filter's way of sending: a scratch array that changes between calls.
    Edge* scratch[2] = {nullptr, nullptr};
    // Only slot 0 is ever filled; slot 1 stays null and ends the list, so each successor carries
    // exactly one edge.
    void sendSuccessor(SymbolicState* source, Edge* edge)
    {
        scratch[0] = edge;
        Successor x{source, Transition(scratch), nullptr};
        EXPECT_TRUE(copy.put(&x));
        scratch[0] = nullptr;  // a kept transition must not point here
    }
    // The end of a batch is the source once more with an empty transition. That is a different
    // signal from put(nullptr), which carries no state.
    void sendEnd(SymbolicState* source)
    {
        Successor end{source, Transition(pipeline::emptyTransition()), nullptr};
        EXPECT_TRUE(copy.put(&end));
    }
};

// Each successor needs a state of its own, but the source can serve as one of them once nobody
// else needs it. Three successors therefore cost two copies, and the source goes out last.
TEST_F(CopyFixture, ThreeSuccessorsCostTwoCopiesAndTheLastTakesTheSource)
{
    SymbolicState* source = n.state();
    source->zone = model_testing::fedOf(3, {model_testing::le(2, 0, 5)});
    for (Edge* edge : e) {
        sendSuccessor(source, edge);
    }
    sendEnd(source);

    ASSERT_EQ(sink.seen.size(), 4U);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sink.seen[i].edges, std::vector<Edge*>{e[i]}) << "successor " << i;
    }
    // The end marker leaves the stage as a null, so three successors make four records.
    EXPECT_TRUE(sink.seen[3].null);
    EXPECT_NE(sink.seen[0].state, source);
    EXPECT_NE(sink.seen[1].state, source);
    EXPECT_NE(sink.seen[0].state, sink.seen[1].state);
    EXPECT_EQ(sink.seen[2].state, source);
    // The copies are full copies whose zones share the source's body until written.
    for (int i = 0; i < 2; ++i) {
        SymbolicState* c = sink.seen[i].state;
        EXPECT_TRUE(c->discreteEquals(*source));
        // Relation 3 is equality: the subset and superset bits are both set.
        EXPECT_EQ(c->zone.exactRelation(source->zone), dbm::relation_t(3));
        EXPECT_TRUE(c->zone.sameAs(source->zone));
    }
    // The source is the third record, so this loop releases it too; another release after it would
    // be one too many. The null record has no state.
    for (const auto& seen : sink.seen) {
        if (seen.state != nullptr) {
            seen.state->release();
        }
    }
}

// With a single successor no copy is made: the state that went in comes out, and one release
// settles it.
TEST_F(CopyFixture, OneSuccessorIsTheSourceItself)
{
    SymbolicState* source = n.state();
    sendSuccessor(source, e[1]);
    sendEnd(source);
    ASSERT_EQ(sink.seen.size(), 2U);
    EXPECT_EQ(sink.seen[0].state, source);
    EXPECT_EQ(sink.seen[0].edges, std::vector<Edge*>{e[1]});
    EXPECT_TRUE(sink.seen[1].null);
    source->release();
}

// With nothing to send, the stage itself gives the source back to the pool, so the test must not
// release it.
TEST_F(CopyFixture, NoSuccessorReleasesTheSourceAndSendsNothing)
{
    SymbolicState* source = n.state();
    sendEnd(source);
    EXPECT_TRUE(sink.seen.empty());
    EXPECT_TRUE(inPool(source));

    // The next batch starts clean.
    SymbolicState* again = n.state();
    sendSuccessor(again, e[0]);
    sendEnd(again);
    ASSERT_EQ(sink.seen.size(), 2U);
    EXPECT_EQ(sink.seen[0].state, again);
    again->release();
}

// Only the first successor has a condition. The second must arrive with none, which shows that a
// condition does not leak into the next successor of the batch.
TEST_F(CopyFixture, ConditionTravelsWithItsSuccessorAndNullPassesOn)
{
    SymbolicState* source = n.state();
    auto condition = model_testing::constant(1);
    scratch[0] = e[0];
    Successor first{source, Transition(scratch), condition};
    copy.put(&first);
    sendSuccessor(source, e[1]);
    sendEnd(source);
    ASSERT_EQ(sink.seen.size(), 3U);
    EXPECT_EQ(sink.seen[0].condition, condition);
    EXPECT_EQ(sink.seen[1].condition, nullptr);
    // The first record holds the copy and the second the source, so these two releases cover both
    // states.
    sink.seen[0].state->release();
    source->release();

    sink.seen.clear();
    EXPECT_TRUE(copy.put(nullptr));
    ASSERT_EQ(sink.seen.size(), 1U);
    EXPECT_TRUE(sink.seen[0].null);
}

TEST(QueryFilter, PassesSatisfyingStatesAndReleasesTheOthers)
{
    Network n(1, 1, {"x"});
    pipeline::QueryFilter query;
    RecordingSink sink;
    query.connect(&sink);
    const std::shared_ptr<Expression> xAtMost5 = model_testing::clockExpr({model_testing::term(2, 0, 5, false)});
    pipeline::send(query, pipeline::key::EXPRESSION, xAtMost5);

    SymbolicState* late = n.state();
    // The bound reads 0 - x <= -10, that is x >= 10, which has no point in common with x <= 5.
    late->zone = model_testing::fedOf(3, {model_testing::le(0, 2, -10)});
    Successor lateX{late, Transition(pipeline::emptyTransition()), nullptr};
    EXPECT_FALSE(query.put(&lateX));
    EXPECT_TRUE(sink.seen.empty());
    EXPECT_TRUE(inPool(late));

    SymbolicState* early = n.state();
    Successor earlyX{early, Transition(pipeline::emptyTransition()), nullptr};
    // A false answer now comes from the sink, so the return value alone cannot tell a passed state
    // from a dropped one; the sink's record does. The state also stays out of the pool, and the
    // test releases it.
    sink.answer = false;
    EXPECT_FALSE(query.put(&earlyX)) << "the next stage's answer";
    ASSERT_EQ(sink.seen.size(), 1U);
    EXPECT_EQ(sink.seen[0].state, early);
    early->release();
}

TEST(QueryFilter, KeepsItsExpressionAfterTheSenderDropsIt)
{
    Network n(1, 1, {"x"});
    pipeline::QueryFilter query;
    RecordingSink sink;
    query.connect(&sink);
    std::shared_ptr<Expression> never = std::make_shared<Constant>(0);
    pipeline::send(query, pipeline::key::EXPRESSION, never);
    // From here on the filter's own reference must keep the expression alive; a plain pointer
    // would dangle when put evaluates it.
    never.reset();
    pipeline::send(query, pipeline::key::SYSTEM, nullptr);  // other keys are ignored
    SymbolicState* state = n.state();
    Successor x{state, Transition(pipeline::emptyTransition()), nullptr};
    EXPECT_FALSE(query.put(&x));
    EXPECT_TRUE(sink.seen.empty());
    EXPECT_TRUE(inPool(state));
}

// The same successor goes through put three times, so neither adapter may release its state, even
// when the next stage answers false.
TEST(AdapterFilters, PassOnWhatTheyGetAndAnswerTheNextStage)
{
    Network n(1, 1);
    StateHandle s(n.state());
    Successor x{s.get(), Transition(pipeline::emptyTransition()), nullptr};

    pipeline::CanonizeZoneFilter canonize;
    RecordingSink sink;
    canonize.connect(&sink);
    for (bool answer : {true, false}) {
        sink.answer = answer;
        EXPECT_EQ(canonize.put(&x), answer);
    }
    EXPECT_EQ(sink.seen.size(), 2U);

    pipeline::SuccessorToSymbolicStateFilter bare;
    pipeline_testing::CollectingSink<SymbolicState> states;
    bare.connect(&states);
    states.accept = false;
    EXPECT_FALSE(bare.put(&x));
    // The sink receives the state pointer itself, without the transition, and it arrives although
    // the answer was false.
    EXPECT_EQ(states.items, std::vector<SymbolicState*>{s.get()});
}

}  // namespace
