// The priority filter: which transitions of a batch survive, with which zones and
// conditions, and who owns which state afterwards.
#include "network_testing.h"

#include "model/exceptions.h"
#include "model/symbolic_eval_context.h"
#include "model/tests/clock_testing.h"
#include "pipeline/keys.h"
#include "pipeline/priority_filter.h"

#include <gtest/gtest.h>

namespace priority_filter_test {
namespace {

using namespace pipeline_testing;
using pipeline::PriorityFilter;
using pipeline::Successor;

constexpr uint32_t X = 2;

// P0 sends on a, b and c (all from L0) and P1 receives them; P2 has an internal edge. c is a
// broadcast channel. Channel numbers: a 1, b 2, c 3; the matrix has no bit set until a test
// sets one.
struct PriorityFixture : ::testing::Test
{
    Network n{3, 2, {"x"}};
    int32_t a = n.channel("a", false);
    int32_t b = n.channel("b", false);
    int32_t c = n.channel("c", true);
    Edge* sendA = n.edge(0, 0, 1, a);
    Edge* receiveA = n.edge(1, 0, 1, -a);
    Edge* sendB = n.edge(0, 0, 1, b);
    Edge* receiveB = n.edge(1, 0, 1, -b);
    Edge* sendC = n.edge(0, 0, 1, c);
    Edge* receiveC = n.edge(1, 0, 1, -c);
    Edge* internal = n.edge(2, 0, 1, 0);
    std::vector<Edge*> onA{sendA, receiveA, nullptr};
    std::vector<Edge*> onB{sendB, receiveB, nullptr};
    std::vector<Edge*> onC{sendC, receiveC, nullptr};
    std::vector<Edge*> tau{internal, nullptr};
    PriorityFilter filter;
    RecordingSink sink;

    PriorityFixture()
    {
        n.system->compilerFeatures().hasPriorities = true;
        n.system->compilerLayout().priorities.assign(4 * 4, false);
        n.analyse();
        filter.connect(&sink);
    }

    // Channel number high above low (0 for no synchronisation).
    void setAbove(int32_t high, int32_t low)
    {
        n.system->compilerLayout().priorities[static_cast<size_t>(4 * high + low)] = true;
    }

    void configure(bool total)
    {
        n.system->compilerFeatures().totalPriorityOrder = total;
        pipeline::send(filter, pipeline::key::SYSTEM, n.system.get());
    }

    // Puts the transitions with the source state, then the end marker.
    void batch(SymbolicState* source, std::initializer_list<std::vector<Edge*>*> transitions)
    {
        for (std::vector<Edge*>* t : transitions) {
            Successor x{source, Transition(t->data()), nullptr};
            EXPECT_TRUE(filter.put(&x));
        }
        Successor end{source, Transition(pipeline::emptyTransition()), nullptr};
        EXPECT_TRUE(filter.put(&end));
    }

    // A state without clocks (dimension 1) or with the zone given.
    SymbolicState* source(const dbm::fed_t* zone = nullptr)
    {
        SymbolicState* s = n.state();
        if (zone != nullptr) {
            s->zone = *zone;
        } else {
            s->zone = dbm::fed_t(1);
            s->zone.setInit();
        }
        return s;
    }

    std::vector<std::vector<Edge*>> expected(std::initializer_list<std::vector<Edge*>*> transitions)
    {
        std::vector<std::vector<Edge*>> out;
        for (auto* t : transitions) out.emplace_back(t->begin(), t->end() - 1);
        return out;
    }

    // The batch ended with one null item, after every successor.
    void expectEndsWithNull()
    {
        ASSERT_FALSE(sink.seen.empty());
        EXPECT_TRUE(sink.seen.back().null);
        for (size_t i = 0; i + 1 < sink.seen.size(); ++i) EXPECT_FALSE(sink.seen[i].null);
    }

    ~PriorityFixture() override
    {
        for (const auto& seen : sink.seen) {
            if (seen.state != nullptr) seen.state->release();
        }
    }
};

TEST_F(PriorityFixture, TotalOrderWithoutClocksEmitsOnlyTheHighestGroup)
{
    setAbove(b, a);
    configure(true);
    SymbolicState* s = source();
    batch(s, {&onA, &onB});
    EXPECT_EQ(sink.transitions(), expected({&onB}));
    expectEndsWithNull();
    EXPECT_NE(sink.seen[0].state, s) << "a copy, not the source";
    EXPECT_TRUE(inPool(s));
}

TEST_F(PriorityFixture, EqualPrioritiesEmitEveryTransitionWithItsOwnCopy)
{
    configure(true);
    dbm::fed_t unit(1);
    unit.setInit();
    for (const dbm::fed_t& zone : {unit, fedOf(3, {le(X, 0, 10)})}) {
        SymbolicState* s = source(&zone);
        batch(s, {&onA, &onB});
        auto seen = sink.transitions();
        std::sort(seen.begin(), seen.end());
        auto both = expected({&onA, &onB});
        std::sort(both.begin(), both.end());
        EXPECT_EQ(seen, both) << zone.getDimension();
        ASSERT_EQ(sink.seen.size(), 3u);
        EXPECT_NE(sink.seen[0].state, sink.seen[1].state);
        EXPECT_TRUE(inPool(s)) << zone.getDimension();
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_TRUE(sink.seen[i].state->zone.exactRelation(zone) == dbm::relation_equal);
            EXPECT_EQ(sink.seen[i].condition, nullptr);
            sink.seen[i].state->release();
        }
        sink.seen.clear();
    }
}

TEST_F(PriorityFixture, TotalOrderWithClocksCutsLowerTransitionsToWhereHigherOnesCannotFire)
{
    setAbove(b, a);
    configure(true);
    sendB->setGuard(model_testing::constant(1), clockExpr({term(X, 0, 5, false)}), QORL::expression_t());
    struct Case
    {
        const char* name;
        dbm::fed_t zone;
        bool lowerEmitted;
    };
    const Case cases[] = {
        {"b's guard holds in part of the zone", fedOf(3, {le(X, 0, 10)}), true},
        {"b's guard holds on the whole zone", fedOf(3, {le(X, 0, 3)}), false},
    };
    for (const Case& k : cases) {
        sink.seen.clear();
        SymbolicState* s = source(&k.zone);
        batch(s, {&onA, &onB});
        expectEndsWithNull();
        ASSERT_EQ(sink.transitions(), k.lowerEmitted ? expected({&onB, &onA}) : expected({&onB})) << k.name;
        EXPECT_TRUE(sink.seen[0].state->zone.exactRelation(k.zone) == dbm::relation_equal) << k.name;
        EXPECT_EQ(sink.seen[0].condition, nullptr);
        if (k.lowerEmitted) {
            // a only where x > 5, with b's blocking condition attached.
            const dbm::fed_t cut = fedOf(3, {le(X, 0, 10), lt(0, X, -5)});
            EXPECT_TRUE(sink.seen[1].state->zone.exactRelation(cut) == dbm::relation_equal) << k.name;
            ASSERT_NE(sink.seen[1].condition, nullptr);
            SymbolicState* probe = source(&k.zone);
            SymbolicEvalContext context(probe);
            EXPECT_NE(sink.seen[1].condition->evaluate(context), 0);
            EXPECT_TRUE(probe->zone.exactRelation(cut) == dbm::relation_equal) << "the condition is b's guard negated";
            probe->release();
        }
        EXPECT_TRUE(inPool(s));
        for (const auto& seen : sink.seen) {
            if (seen.state != nullptr) seen.state->release();
        }
        sink.seen.clear();
    }
}

TEST_F(PriorityFixture, ABatchOfOnlyTheEndMarkerReleasesTheSourceAndPassesTheNullOn)
{
    for (bool total : {true, false}) {
        for (bool clocks : {false, true}) {
            configure(total);
            sink.seen.clear();
            const dbm::fed_t zone = fedOf(3, {});
            SymbolicState* s = source(clocks ? &zone : nullptr);
            batch(s, {});
            ASSERT_EQ(sink.seen.size(), 1u);
            EXPECT_TRUE(sink.seen[0].null);
            EXPECT_TRUE(inPool(s)) << total << clocks;
        }
    }
}

TEST_F(PriorityFixture, PartialOrderWithoutClocksEmitsEveryUndominatedTransitionTheLastWithTheSource)
{
    // b above a; c unordered against both; unsynchronised above a through row 0.
    setAbove(b, a);
    setAbove(0, a);
    configure(false);
    SymbolicState* s = source();
    batch(s, {&onA, &onB, &onC, &tau});
    EXPECT_EQ(sink.transitions(), expected({&onB, &onC, &tau}));
    expectEndsWithNull();
    EXPECT_NE(sink.seen[0].state, s);
    EXPECT_NE(sink.seen[1].state, s);
    EXPECT_EQ(sink.seen[2].state, s) << "the last takes over the source state";
    EXPECT_FALSE(inPool(s));
}

TEST_F(PriorityFixture, PartialOrderWithClocksCutsEachTransitionByEverythingAboveIt)
{
    // a below b and below the internal edge; c unordered.
    setAbove(b, a);
    setAbove(0, a);
    configure(false);
    sendB->setGuard(model_testing::constant(1), clockExpr({term(X, 0, 5, false)}), QORL::expression_t());
    internal->setGuard(model_testing::constant(1), clockExpr({term(X, 0, 7, false)}), QORL::expression_t());
    const dbm::fed_t zone = fedOf(3, {le(X, 0, 10)});
    SymbolicState* s = source(&zone);
    batch(s, {&onA, &onB, &onC, &tau});
    EXPECT_EQ(sink.transitions(), expected({&onA, &onB, &onC, &tau}));
    // a only where neither b (x <= 5) nor the internal edge (x <= 7) can fire.
    const dbm::fed_t cut = fedOf(3, {le(X, 0, 10), lt(0, X, -7)});
    EXPECT_TRUE(sink.seen[0].state->zone.exactRelation(cut) == dbm::relation_equal);
    EXPECT_NE(sink.seen[0].condition, nullptr);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_TRUE(sink.seen[i].state->zone.exactRelation(zone) == dbm::relation_equal) << i;
        EXPECT_EQ(sink.seen[i].condition, nullptr) << i;
        EXPECT_NE(sink.seen[i].state, s);
    }
    EXPECT_TRUE(inPool(s));

    // Where the higher guards cover the zone, a is not emitted at all.
    for (const auto& seen : sink.seen) {
        if (seen.state != nullptr) seen.state->release();
    }
    sink.seen.clear();
    const dbm::fed_t early = fedOf(3, {le(X, 0, 4)});
    batch(source(&early), {&onA, &onB});
    EXPECT_EQ(sink.transitions(), expected({&onB}));
}

TEST_F(PriorityFixture, ProcessPrioritiesDecideBetweenUnorderedChannelsABroadcastByItsSender)
{
    // P0 sends, P1 receives, P2 moves alone.
    n.processes[0]->priority = 1;
    n.processes[1]->priority = 5;
    n.processes[2]->priority = 3;
    SymbolicState* s = source();
    struct Case
    {
        const char* name;
        std::vector<Edge*>* higher;
        std::vector<Edge*>* lower;
    };
    // A hand-shake counts its highest process (5), a broadcast its sender (1).
    const Case cases[] = {
        {"hand-shake above internal", &onA, &tau},
        {"internal above broadcast", &tau, &onC},
        {"hand-shake above broadcast", &onA, &onC},
    };
    for (const Case& k : cases) {
        EXPECT_TRUE(PriorityFilter::comparePriority(*s, Transition(k.higher->data()), Transition(k.lower->data())))
            << k.name;
        EXPECT_FALSE(PriorityFilter::comparePriority(*s, Transition(k.lower->data()), Transition(k.higher->data())))
            << k.name;
    }
    EXPECT_FALSE(PriorityFilter::comparePriority(*s, Transition(onA.data()), Transition(onA.data())));
    // The channel matrix comes before process priorities.
    setAbove(c, 0);
    EXPECT_TRUE(PriorityFilter::comparePriority(*s, Transition(onC.data()), Transition(tau.data())));
    s->release();
}

TEST_F(PriorityFixture, ABroadcastBlocksOnlyWhereItsSenderCannotFire)
{
    setAbove(c, 0);
    configure(true);
    sendC->setGuard(model_testing::constant(1), clockExpr({term(X, 0, 5, false)}), QORL::expression_t());
    // A receiver's guard never blocks the broadcast (receivers that cannot join stay out).
    receiveC->setGuard(model_testing::constant(1), clockExpr({term(0, X, -100, false)}), QORL::expression_t());
    const dbm::fed_t zone = fedOf(3, {le(X, 0, 10)});
    batch(source(&zone), {&tau, &onC});
    ASSERT_EQ(sink.transitions(), expected({&onC, &tau}));
    const dbm::fed_t cut = fedOf(3, {le(X, 0, 10), lt(0, X, -5)});
    EXPECT_TRUE(sink.seen[1].state->zone.exactRelation(cut) == dbm::relation_equal);
}

TEST_F(PriorityFixture, AFaultAbandonsTheBatchAndReleasesTheSource)
{
    setAbove(b, a);
    configure(true);
    // b's guard cannot be evaluated: the source is cut by its negation when a's group follows.
    sendB->setGuard(model_testing::constant(1), std::make_shared<model_testing::FailingExpression>(),
                    QORL::expression_t());
    const dbm::fed_t zone = fedOf(3, {le(X, 0, 10)});
    SymbolicState* s = source(&zone);
    for (std::vector<Edge*>* t : {&onA, &onB}) {
        Successor x{s, Transition(t->data()), nullptr};
        filter.put(&x);
    }
    Successor end{s, Transition(pipeline::emptyTransition()), nullptr};
    EXPECT_THROW(filter.put(&end), CannotEvaluateExpression);
    EXPECT_TRUE(inPool(s));
    for (const auto& seen : sink.seen) {
        if (seen.state != nullptr) seen.state->release();
    }
    sink.seen.clear();

    // The next batch holds only its own transitions.
    batch(source(), {&onA});
    EXPECT_EQ(sink.transitions(), expected({&onA}));
}

}  // namespace
}  // namespace priority_filter_test
