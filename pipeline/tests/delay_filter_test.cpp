// The delay filter: when time passes, how the invariants cut the zone, and what is dropped.
#include "network_testing.h"

#include "model/symbolic_eval_context.h"
#include "model/tests/clock_testing.h"
#include "model/tests/edge_testing.h"
#include "pipeline/delay_filter.h"
#include "pipeline/errors.h"
#include "pipeline/keys.h"

#include <gtest/gtest.h>

#include <random>

namespace delay_filter_test {
namespace {

using namespace pipeline_testing;
using pipeline::Successor;

constexpr uint32_t T = 1;
constexpr uint32_t X = 2;

// P0 and P1 with locations L0 (invariant x <= 5 in P0), L1 (committed) and L2; clock x.
struct DelayFixture : ::testing::Test
{
    Network n{2, 3, {"x"}, {1}};
    pipeline::DelayFilter filter;
    RecordingSink sink;

    DelayFixture()
    {
        n.at(0, 0)->setInvariant(clockExpr({term(X, 0, 5, false)}), QORL::expression_t());
        filter.connect(&sink);
    }

    // Every clock 0 (or the given zone), locations as given.
    Successor at(std::vector<size_t> locations, dbm::fed_t zone = fedOf(3, {le(T, 0, 0), le(X, 0, 0)}))
    {
        SymbolicState* s = n.state(std::move(locations));
        s->zone = std::move(zone);
        return Successor{s, Transition(pipeline::emptyTransition()), nullptr};
    }

    // x and #time equal, x <= bound.
    static dbm::fed_t upTo(int32_t bound) { return fedOf(3, {le(X, 0, bound), le(T, X, 0), le(X, T, 0)}); }
    static dbm::fed_t origin() { return fedOf(3, {le(T, 0, 0), le(X, 0, 0)}); }

    void releaseSeen()
    {
        for (const auto& seen : sink.seen) {
            seen.state->release();
        }
        sink.seen.clear();
    }
};

TEST_F(DelayFixture, TimePassesUpToTheInvariant)
{
    n.analyse();
    Successor x = at({0, 0});
    sink.answer = false;
    EXPECT_FALSE(filter.put(&x)) << "the next stage's answer";
    ASSERT_EQ(sink.seen.size(), 1U);
    EXPECT_EQ(x.state->zone.exactRelation(upTo(5)), dbm::relation_t(3));
    releaseSeen();
}

TEST_F(DelayFixture, CommittedUrgentOrUrgentSynchronisationStopTime)
{
    const int32_t u = n.channel("u", false, true);
    n.at(1, 2)->setUrgent(true);
    n.edge(0, 0, 0, u);
    n.edge(1, 0, 0, -u, std::make_shared<Constant>(0));  // disabled at first
    n.analyse();
    struct Case
    {
        std::vector<size_t> locations;
        const char* what;
    };
    for (const Case& c : {Case{{0, 1}, "committed"}, Case{{2, 2}, "urgent"}}) {
        Successor x = at(c.locations);
        EXPECT_TRUE(filter.put(&x));
        EXPECT_EQ(x.state->zone.exactRelation(origin()), dbm::relation_t(3)) << c.what;
        releaseSeen();
    }

    Successor disabled = at({0, 0});
    filter.put(&disabled);
    EXPECT_EQ(disabled.state->zone.exactRelation(upTo(5)), dbm::relation_t(3)) << "the receiver is disabled";
    releaseSeen();

    n.processes[1]->outgoing[0][0]->setGuard(std::make_shared<Constant>(1), std::make_shared<Constant>(1),
                                             QORL::expression_t());
    Successor urgentSync = at({0, 0});
    filter.put(&urgentSync);
    EXPECT_EQ(urgentSync.state->zone.exactRelation(origin()), dbm::relation_t(3)) << "urgent synchronisation";
    releaseSeen();
}

TEST_F(DelayFixture, ZoneOutsideTheInvariantIsDropped)
{
    n.analyse();
    Successor x = at({0, 0}, fedOf(3, {le(0, X, -10)}));
    SymbolicState* state = x.state;
    EXPECT_FALSE(filter.put(&x));
    EXPECT_TRUE(sink.seen.empty());
    EXPECT_TRUE(inPool(state));

    // A committed state gets no delay but its invariants still apply.
    n.at(0, 1)->setInvariant(clockExpr({term(X, 0, 5, false)}), QORL::expression_t());
    Successor committed = at({1, 0}, fedOf(3, {le(0, X, -10)}));
    state = committed.state;
    EXPECT_FALSE(filter.put(&committed));
    EXPECT_TRUE(inPool(state));
}

TEST_F(DelayFixture, AFaultyInvariantLeavesWithTheStateBackInItsPool)
{
    n.at(0, 0)->setInvariant(std::make_shared<model_testing::FailingExpression>(), QORL::expression_t());
    n.analyse();
    Successor x = at({0, 0});
    SymbolicState* state = x.state;
    EXPECT_THROW(filter.put(&x), CannotEvaluateExpression);
    EXPECT_TRUE(sink.seen.empty());
    EXPECT_TRUE(inPool(state));
}

TEST_F(DelayFixture, StrategyDelaysInsteadOfThePlainDelay)
{
    n.analyse();
    FakeStrategy strategy;
    pipeline::send(filter, pipeline::key::STRATEGY, &strategy);
    Successor x = at({0, 0});
    filter.put(&x);
    EXPECT_EQ(strategy.delays, 1);
    EXPECT_EQ(x.state->zone.exactRelation(origin()), dbm::relation_t(3)) << "the fake lets no time pass";
    releaseSeen();

    Successor committed = at({1, 0});
    filter.put(&committed);
    EXPECT_EQ(strategy.delays, 1) << "no delay at all in a committed state";
    releaseSeen();

    pipeline::send(filter, pipeline::key::STRATEGY, nullptr);
    Successor plain = at({0, 0});
    filter.put(&plain);
    EXPECT_EQ(strategy.delays, 1);
    EXPECT_EQ(plain.state->zone.exactRelation(upTo(5)), dbm::relation_t(3));
    releaseSeen();

    strategy.zoneStable = false;
    try {
        pipeline::send(filter, pipeline::key::STRATEGY, &strategy);
        FAIL() << "a zone-unstable strategy is refused";
    } catch (const pipeline::UnstableZoneStrategyUnsupported& e) {
        EXPECT_STREQ(e.what(), "$Modelchecking_zone_unstable_strategy_unsupported");
    }
}

// The delay filter against the system's own questions asked of each state (the urgent or
// committed locations, the urgent synchronisations, the invariants one by one), on random
// networks of invariants that are sets of upper bounds, a plain true or none, mixed with ones
// the gathering must refuse (a clock difference, a lower bound that must hold on entry).
// Half of the networks have urgent channels, over which the filter keeps the facts of each
// location vector in its table: every other probe visits the vector of the probe before
// once more after an invariant or a flag of one of its locations changed, which the table
// must not answer from what it kept. One filter serves networks of 1 to 6 processes, so its
// buffer of bounds is grown from every size it was left at, and it meets each system after
// the one before was let go by its network (the filter's table keeps it until then).
TEST(DelayFilterGathering, AgreesWithTheInvariantsOneByOne)
{
    constexpr uint32_t Y = 3;
    std::mt19937 random(150);
    const auto pick = [&](int32_t below) { return static_cast<int32_t>(random() % static_cast<uint32_t>(below)); };
    pipeline::DelayFilter filter;
    RecordingSink sink;
    filter.connect(&sink);
    int urgentStops = 0;
    for (int round = 0; round < 240; ++round) {
        const size_t processes = 1 + static_cast<size_t>(pick(6));
        Network n{processes, 3, {"x", "y"}};
        const auto assign = [&](Location* l) {
            // Every third round has lower bounds, which turn the gathering off in the whole system.
            switch (pick(round % 3 == 0 ? 7 : 6)) {
            case 0: break;  // none
            case 1: l->setInvariant(model_testing::constant(1), QORL::expression_t()); break;
            case 2: l->setInvariant(clockExpr({term(X, 0, pick(12), false)}), QORL::expression_t()); break;
            case 3:
                l->setInvariant(clockExpr({term(X, 0, pick(12), pick(2) == 0), term(Y, 0, pick(12), false)}),
                                QORL::expression_t());
                break;
            case 4: l->setInvariant(clockExpr({term(Y, 0, pick(12), pick(2) == 0)}), QORL::expression_t()); break;
            case 5: l->setInvariant(clockExpr({term(X, Y, pick(6), false)}), QORL::expression_t()); break;
            default: l->setInvariant(clockExpr({term(0, X, -pick(4), false)}), QORL::expression_t()); break;
            }
        };
        for (size_t p = 0; p < processes; ++p) {
            for (size_t l = 0; l < 3; ++l) {
                assign(n.at(p, l));
            }
        }
        const bool urgent = round % 2 == 1;
        if (urgent) {
            // Senders and receivers on two urgent channels, some of them never enabled, and a
            // few urgent or committed locations.
            const int32_t channels[] = {n.channel("u", false, true), n.channel("v", false, true)};
            for (int e = pick(8); e > 0; --e) {
                const size_t p = static_cast<size_t>(pick(static_cast<int32_t>(processes)));
                const int32_t channel = channels[pick(2)];
                n.edge(p, static_cast<size_t>(pick(3)), static_cast<size_t>(pick(3)), pick(2) == 0 ? channel : -channel,
                       model_testing::constant(pick(4) == 0 ? 0 : 1));
            }
            for (int k = pick(3); k > 0; --k) {
                Location* l =
                    n.at(static_cast<size_t>(pick(static_cast<int32_t>(processes))), static_cast<size_t>(pick(3)));
                if (pick(2) == 0) {
                    l->setUrgent(true);
                } else {
                    l->setCommitted(true);
                }
            }
        }
        n.analyse();
        std::vector<size_t> at(processes);
        for (int probe = 0; probe < 12; ++probe) {
            if (probe % 2 == 1) {
                // The vector of the probe before, one of its locations changed.
                const auto p = static_cast<size_t>(pick(static_cast<int32_t>(processes)));
                Location* l = n.at(p, at[p]);
                switch (urgent ? pick(4) : 0) {
                case 1: l->setUrgent(!l->urgent()); break;
                case 2: l->setCommitted(!l->committed()); break;
                default: assign(l); break;
                }
            } else {
                for (size_t& l : at) {
                    l = static_cast<size_t>(pick(3));
                }
            }
            bool onEntry = false;
            for (size_t p = 0; p < processes; ++p) {
                for (size_t l = 0; l < 3; ++l) {
                    onEntry = onEntry || n.at(p, l)->invariantOnEntry();
                }
            }
            n.system->compilerFeatures().entryInvariants = onEntry;
            const int32_t x = pick(8);
            const int32_t y = pick(8);
            const dbm::fed_t zone = model_testing::fedOf(
                4, {le(X, 0, x + pick(4)), le(0, X, -x), le(Y, 0, y + pick(4)), le(0, Y, -y), le(T, 0, 0)});

            SymbolicState* expected = n.state(at);
            expected->zone = zone;
            SymbolicEvalContext context(expected);
            const bool delays = !expected->hasUrgentOrCommitted() && !expected->urgentSyncEnabled();
            urgentStops += delays ? 0 : 1;
            bool holds = true;
            if (delays) {
                holds = !n.system->features().entryInvariants || n.system->constrainToEntryInvariants(context);
                if (holds) {
                    expected->delay();
                }
            }
            holds = holds && n.system->constrainToInvariants(context);

            SymbolicState* s = n.state(at);
            s->zone = zone;
            Successor successor{s, Transition(pipeline::emptyTransition()), nullptr};
            ASSERT_EQ(filter.put(&successor), holds) << "round " << round << " probe " << probe;
            if (holds) {
                ASSERT_EQ(sink.seen.size(), 1U);
                EXPECT_EQ(s->zone.exactRelation(expected->zone), dbm::relation_t(3))
                    << "round " << round << " probe " << probe;
                s->release();
                sink.seen.clear();
            } else {
                EXPECT_TRUE(inPool(s));
            }
            expected->release();
        }
    }
    // The urgent synchronisations and locations stop time often enough to matter.
    EXPECT_GT(urgentStops, 100);
}

}  // namespace
}  // namespace delay_filter_test
