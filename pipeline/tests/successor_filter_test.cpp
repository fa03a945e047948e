// The successor filters: guards on the zone, strategy, targets, updates, the store flag,
// and which states are released when a successor is dropped.
#include "network_testing.h"

#include "model/tests/clock_testing.h"
#include "pipeline/errors.h"
#include "pipeline/keys.h"
#include "pipeline/successor_filter.h"

#include <gtest/gtest.h>

namespace {

using namespace pipeline_testing;
using pipeline::Successor;

// Indexes into the four-dimensional zones, where 0 stands for the reference clock that is always
// zero. A bound le(i, j, b) reads i - j <= b, so le(0, Y, -10) means y >= 10 and le(X, 0, 5) means
// x <= 5.
constexpr uint32_t X = 2;
constexpr uint32_t Y = 3;

// P0 and P1 with locations L0, L1 (committed), L2; clocks x and y. P0 may go to L1 or
// L2 with guard x >= 2 and reset y; P1 may stay with guard x <= 1 or x <= 5.
struct SuccessorFixture : ::testing::Test
{
    Network n{2, 3, {"x", "y"}, {1}};
    Edge* toCommitted = n.edge(0, 0, 1, 0);
    Edge* toPlain = n.edge(0, 0, 2, 0);
    Edge* early = n.edge(1, 0, 0, 0);
    Edge* medium = n.edge(1, 0, 0, 0);
    RecordingSink sink;
    // Each call of successor() overwrites these slots. They have room for two edges, one per
    // process, and the null that ends the list.
    Edge* array[3] = {nullptr, nullptr, nullptr};

    SuccessorFixture()
    {
        // Reads 0 - x <= -2, that is x >= 2. The constant(1) passed beside each clock guard always
        // holds, so the clock part alone decides.
        auto xAtLeast2 = clockExpr({term(0, X, -2, false)});
        for (Edge* e : {toCommitted, toPlain}) {
            e->setGuard(model_testing::constant(1), xAtLeast2, QORL::expression_t());
            e->setAssign(std::make_shared<model_testing::ResetExpression>(Y, 0), QORL::expression_t());
        }
        early->setGuard(model_testing::constant(1), clockExpr({term(X, 0, 1, false)}), QORL::expression_t());
        medium->setGuard(model_testing::constant(1), clockExpr({term(X, 0, 5, false)}), QORL::expression_t());
        n.analyse();
    }

    // A successor of a fresh state (zone: y >= 10) taking the given edges.
    Successor successor(std::initializer_list<Edge*> edges)
    {
        size_t i = 0;
        for (Edge* e : edges) {
            array[i++] = e;
        }
        array[i] = nullptr;
        SymbolicState* s = n.state();
        // Only y is bounded at the start, so a bound on x in a result comes from a guard or a
        // condition, and y == 0 shows that the reset ran.
        s->zone = fedOf(4, {le(0, Y, -10)});
        return Successor{s, Transition(array), nullptr};
    }

    // States that reach the sink are the test's to give back, whereas dropped ones are released by
    // the filter. Clearing the list lets the next check count from zero.
    void releaseSeen()
    {
        for (const auto& seen : sink.seen) {
            if (seen.state != nullptr) {
                seen.state->release();
            }
        }
        sink.seen.clear();
    }
};

TEST_F(SuccessorFixture, GuardsMoveAndUpdate)
{
    pipeline::SuccessorFilter filter;
    filter.connect(&sink);
    Successor x = successor({toPlain, medium});
    SymbolicState* state = x.state;
    // A dropped successor also gives false but leaves the sink empty. One item seen together with
    // false therefore shows that put hands back the sink's own answer.
    sink.answer = false;
    EXPECT_FALSE(filter.put(&x)) << "the next stage's answer";
    ASSERT_EQ(sink.seen.size(), 1U);
    EXPECT_EQ(sink.seen[0].state, state);
    EXPECT_EQ(state->getLocation(0), n.at(0, 2));
    EXPECT_EQ(state->getLocation(1), n.at(1, 0));
    // 2 <= x <= 5, y reset after the guards.
    EXPECT_EQ(state->zone.exactRelation(fedOf(4, {le(0, X, -2), le(X, 0, 5), le(Y, 0, 0), le(0, Y, 0)})),
              dbm::relation_t(3));
    releaseSeen();
}

TEST_F(SuccessorFixture, SecondGuardDisjointFromTheZoneDropsTheSuccessor)
{
    pipeline::SuccessorFilter filter;
    filter.connect(&sink);
    // Each guard alone leaves part of the zone. The bounds x >= 2 from the first edge and x <= 1
    // from the second are empty only together, so the filter has to intersect both.
    Successor x = successor({toPlain, early});
    // Saved before put, so that the state can still be looked up in the pool once the filter has
    // given it up.
    SymbolicState* state = x.state;
    EXPECT_FALSE(filter.put(&x));
    EXPECT_TRUE(sink.seen.empty());
    EXPECT_TRUE(inPool(state));
    EXPECT_TRUE(filter.put(nullptr)) << "a flush answers true and sends nothing";
    EXPECT_TRUE(sink.seen.empty());
}

TEST_F(SuccessorFixture, StoreFlagFollowsTheSpaceReductionLevel)
{
    struct Case
    {
        int8_t level;  // the options byte
        bool committedTarget;
        bool loopEntry;
        // The storeMark expected on the state that reaches the sink.
        int32_t flag;
    };
    // Level 0 marks both kinds of target, level 1 leaves out committed ones, and levels 2 and 3
    // leave out plain ones too. A level past 3, such as 7, also leaves a plain target unmarked. In
    // the loop entry rows the mark is set whatever the level would otherwise decide.
    const Case cases[] = {
        {0, true, false, 1},
        {1, true, false, 0},
        {2, true, false, 0},
        {3, true, false, 0},
        {0, false, false, 1},
        {1, false, false, 1},
        {2, false, false, 0},
        {3, false, false, 0},
        // Extreme keeps what enters a loop entry, or a cycle could be explored for ever.
        {1, true, true, 1},
        {2, true, true, 1},
        {3, true, true, 1},
        {3, false, true, 1},
        {7, false, false, 0},
    };
    for (const Case& c : cases) {
        pipeline::SuccessorFilter filter;
        filter.connect(&sink);
        const auto level = static_cast<StatespaceConsumption>(c.level);
        // The property is passed by address, so level has to stay alive through the put below.
        pipeline::send(filter, pipeline::key::SPACEOPT, &level);
        Edge* edge = c.committedTarget ? toCommitted : toPlain;
        edge->target->setLoopEntry(c.loopEntry);
        Successor x = successor({edge});
        filter.put(&x);
        // The flag only marks the state: a successor that is not to be stored still goes on to the
        // next stage.
        ASSERT_EQ(sink.seen.size(), 1U);
        EXPECT_EQ(sink.seen[0].state->storeMark, c.flag)
            << "level " << int(c.level) << (c.committedTarget ? " committed" : " plain")
            << (c.loopEntry ? " loop entry" : "");
        // The locations belong to the fixture's network and outlive the row, so the mark is taken
        // off again.
        edge->target->setLoopEntry(false);
        releaseSeen();
    }
}

TEST_F(SuccessorFixture, RecordSourceHoldsTheGuardedSourceBeforeTheUpdate)
{
    pipeline::SuccessorFilter filter;
    filter.connect(&sink);
    // The record begins with both processes in L2, so finding them in L0 afterwards proves that it
    // was overwritten.
    StateHandle record(n.state({2, 2}));
    pipeline::send(filter, pipeline::key::RECORD_SOURCE, record.get());
    Successor x = successor({toPlain});
    filter.put(&x);
    EXPECT_EQ(record->getLocation(0), n.at(0, 0));
    EXPECT_EQ(record->getLocation(1), n.at(1, 0));
    // The guard x >= 2 is already in the recorded zone while y >= 10 still stands, so the copy is
    // taken between the guards and the reset of y to 0.
    EXPECT_EQ(record->zone.exactRelation(fedOf(4, {le(0, X, -2), le(0, Y, -10)})), dbm::relation_t(3));
    releaseSeen();

    pipeline::send(filter, pipeline::key::RECORD_SOURCE, nullptr);
    Successor y = successor({toCommitted});
    filter.put(&y);
    EXPECT_EQ(record->getLocation(0), n.at(0, 0)) << "switched off";
    releaseSeen();
}

TEST_F(SuccessorFixture, StrategyRestrictsControllableTransitionsOnly)
{
    pipeline::SuccessorFilter filter;
    filter.connect(&sink);
    FakeStrategy strategy;
    // This strategy refuses whatever it is asked about, so a successor that passes while it is set
    // was never shown to it. The restrictions counter confirms that.
    strategy.allows = false;
    pipeline::send(filter, pipeline::key::STRATEGY, &strategy);

    Successor uncontrollable = successor({toPlain});
    EXPECT_TRUE(filter.put(&uncontrollable));
    EXPECT_EQ(strategy.restrictions, 0);
    releaseSeen();

    // The same edge, now controllable, makes the filter consult the strategy once. The refusal
    // drops the successor and its state returns to the pool.
    toPlain->controllable = true;
    Successor refused = successor({toPlain});
    SymbolicState* state = refused.state;
    EXPECT_FALSE(filter.put(&refused));
    EXPECT_EQ(strategy.restrictions, 1);
    EXPECT_TRUE(inPool(state));
    EXPECT_TRUE(sink.seen.empty());

    // Sending null lifts the restriction: the edge is still controllable, yet it passes and the
    // count stays at 1.
    pipeline::send(filter, pipeline::key::STRATEGY, nullptr);
    Successor unrestricted = successor({toPlain});
    EXPECT_TRUE(filter.put(&unrestricted));
    EXPECT_EQ(strategy.restrictions, 1);
    releaseSeen();
}

TEST_F(SuccessorFixture, ZoneUnstableStrategyIsRefusedWhenSet)
{
    FakeStrategy strategy;
    strategy.zoneStable = false;
    pipeline::SuccessorFilter filter;
    // Caught by hand rather than with EXPECT_THROW, so that both the message and the derived type
    // can be checked through the LogicError base.
    try {
        pipeline::send(filter, pipeline::key::STRATEGY, &strategy);
        FAIL() << "a zone-unstable strategy is refused";
    } catch (const LogicError& e) {
        EXPECT_STREQ(e.what(), "$Modelchecking_zone_unstable_strategy_unsupported");
        EXPECT_NE(dynamic_cast<const pipeline::UnstableZoneStrategyUnsupported*>(&e), nullptr);
    }
}

TEST_F(SuccessorFixture, EvaluationFaultPassesWithTheStateReleased)
{
    pipeline::SuccessorFilter filter;
    filter.connect(&sink);
    // The clock part of the second edge's guard now throws. The state must be back in the pool
    // before the exception leaves put, because neither the sink nor the caller releases it.
    medium->setGuard(model_testing::constant(1), std::make_shared<model_testing::FailingExpression>(),
                     QORL::expression_t());
    Successor x = successor({toPlain, medium});
    SymbolicState* state = x.state;
    EXPECT_THROW(filter.put(&x), CannotEvaluateExpression);
    EXPECT_TRUE(inPool(state));

    // Both guard parts are constant and true now, so evaluation gets past the guards and throws in
    // the update instead. The state must be released on this path as well.
    medium->setGuard(model_testing::constant(1), model_testing::constant(1), QORL::expression_t());
    medium->setAssign(std::make_shared<model_testing::FailingExpression>(), QORL::expression_t());
    Successor y = successor({toPlain, medium});
    state = y.state;
    EXPECT_THROW(filter.put(&y), CannotEvaluateExpression);
    EXPECT_TRUE(inPool(state));
    EXPECT_TRUE(sink.seen.empty());
}

TEST_F(SuccessorFixture, BlockingFilterReleasesWhatItsConditionBlocks)
{
    pipeline::BlockingSuccessorFilter filter;
    filter.connect(&sink);
    EXPECT_TRUE(filter.put(nullptr));

    Successor blocked = successor({toPlain});
    blocked.condition = clockExpr({term(Y, 0, 5, false)});  // y <= 5 misses y >= 10
    SymbolicState* state = blocked.state;
    EXPECT_FALSE(filter.put(&blocked));
    EXPECT_TRUE(inPool(state)) << "a blocked successor's private state goes back to the pool";
    EXPECT_TRUE(sink.seen.empty());

    Successor allowed = successor({toPlain});
    allowed.condition = clockExpr({term(X, 0, 3, false)});
    EXPECT_TRUE(filter.put(&allowed));
    ASSERT_EQ(sink.seen.size(), 1U);
    EXPECT_EQ(sink.seen[0].state->getLocation(0), n.at(0, 2));
    // The condition x <= 3, then the guard x >= 2, then the reset of y.
    EXPECT_EQ(sink.seen[0].state->zone.exactRelation(fedOf(4, {le(0, X, -2), le(X, 0, 3), le(Y, 0, 0), le(0, Y, 0)})),
              dbm::relation_t(3));
    releaseSeen();

    Successor unguarded = successor({toPlain, early});  // no condition: the guards decide
    // With no condition set, the guards x >= 2 and x <= 1 still exclude each other, so the
    // successor is dropped.
    EXPECT_FALSE(filter.put(&unguarded));
}

TEST_F(SuccessorFixture, FilterByTransitionPassesOnlyTheWantedEdges)
{
    pipeline::FilterSuccessorByTransition select;
    select.connect(&sink);
    Edge* wanted[] = {toPlain, medium, nullptr};
    select.setWanted(Transition(wanted));
    // Unlike the other two filters tested here, this one answers a flush with false.
    EXPECT_FALSE(select.put(nullptr));

    Successor other = successor({medium, toPlain});
    SymbolicState* state = other.state;
    EXPECT_FALSE(select.put(&other)) << "same edges, another order";
    EXPECT_TRUE(inPool(state));

    // successor() fills the fixture's own array, not the wanted one, so the match rests on the
    // edges and their order and not on the address of the list.
    Successor same = successor({toPlain, medium});
    EXPECT_TRUE(select.put(&same));
    ASSERT_EQ(sink.seen.size(), 1U);
    releaseSeen();
}

}  // namespace
