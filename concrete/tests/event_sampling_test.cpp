// Event times: the enabling windows of edges and the draw of a process's next event.
// Statistical checks use 10^5 draws with margins of at least five standard deviations, so
// they hold for any seed.
#include "concrete/errors.h"
#include "concrete/internal/step_facts.h"
#include "concrete/tests/compiled_generator.h"
#include "concrete/tests/generator_fixture.h"
#include "concrete/tests/trace_generator_access.h"
#include "model/basic_expressions.h"
#include "model/concrete_eval_context.h"
#include "model/variable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <tuple>
#include <vector>

namespace event_sampling_test {

using namespace concrete_testing;
using Access = concrete_testing::TraceGeneratorAccess;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr int DRAWS = 100000;

class EventSampling : public ::testing::Test, protected GeneratorFixture
{
protected:
    // The event time of P after one draw.
    double draw(TraceGenerator& g, bool now = false, bool* result = nullptr)
    {
        const bool r = g.sampleEventTime(state, 0, now);
        if (result != nullptr) {
            *result = r;
        }
        return Access::events(g)[0].time;
    }
};

TEST_F(EventSampling, BoundedInvariantDrawsUniformlyFromTheFirstEnabling)
{
    invariant(xAtMost(10));
    edge(xAtLeast(4));
    auto g = generator();
    double sum = 0;
    for (int i = 0; i < DRAWS; ++i) {
        const double t = draw(*g);
        ASSERT_GE(t, 4.0);
        ASSERT_LE(t, 10.0);
        sum += t;
    }
    EXPECT_NEAR(sum / DRAWS, 7.0, 0.03);
    EXPECT_TRUE(Access::events(*g)[0].ready);
    EXPECT_EQ(Access::maxDelay(*g), 10.0);
}

TEST_F(EventSampling, ADrawInAGapStartsAgainAtTheNextWindow)
{
    invariant(xAtMost(10));
    edge(xBetween(2, 3));
    edge(xAtLeast(8));
    auto g = generator();
    int early = 0;
    for (int i = 0; i < DRAWS; ++i) {
        const double t = draw(*g);
        ASSERT_TRUE((t >= 2 && t <= 3) || (t >= 8 && t <= 10)) << t;
        early += t <= 3 ? 1 : 0;
    }
    // The first draw is uniform in [2, 10]: an eighth lands in [2, 3].
    EXPECT_NEAR(static_cast<double>(early) / DRAWS, 0.125, 0.006);
}

TEST_F(EventSampling, AFixedSeedReproducesTheDraws)
{
    invariant(xAtMost(10));
    edge(xBetween(2, 3));
    edge(xAtLeast(8));
    auto first = generator(7);
    auto second = generator(7);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(draw(*first), draw(*second));
    }
}

TEST_F(EventSampling, UnboundedInvariantDrawsExponentiallyByTheLocationsRate)
{
    edge(nullptr);
    h.a->setExponentialRate(std::make_shared<DoubleConstant>(2.0), QORL::expression_t());
    auto g = generator();
    double sum = 0;
    for (int i = 0; i < DRAWS; ++i) {
        const double t = draw(*g);
        ASSERT_GE(t, 0.0);
        sum += t;
    }
    EXPECT_NEAR(sum / DRAWS, 0.5, 0.01);
}

TEST_F(EventSampling, ExponentialDrawStartsAtTheFirstEnabling)
{
    edge(xAtLeast(3));
    h.a->setExponentialRate(std::make_shared<DoubleConstant>(1000.0), QORL::expression_t());
    auto g = generator();
    for (int i = 0; i < 1000; ++i) {
        const double t = draw(*g);
        ASSERT_GE(t, 3.0);
        ASSERT_LT(t, 3.1);
    }
}

TEST_F(EventSampling, RateZeroNeverActs)
{
    edge(nullptr);
    h.a->setExponentialRate(std::make_shared<DoubleConstant>(0.0), QORL::expression_t());
    auto g = generator();
    EXPECT_EQ(draw(*g), inf);
}

TEST_F(EventSampling, UnusableRatesAreLocatedErrors)
{
    edge(nullptr);
    h.a->position = QORL::position_t(20, 21);
    auto g = generator();
    try {
        draw(*g);
        FAIL() << "no error for a missing rate";
    } catch (const MissingInvariantAndRate& e) {
        EXPECT_STREQ(e.what(), "$Unspecified_delay_due_to_missing_invariant_and_exponential_rate");
        EXPECT_EQ(e.getContext(), "P.A");
        EXPECT_EQ(e.getPosition().start, 20u);
    }

    auto rate = std::make_shared<DoubleConstant>(-1.0);
    rate->position = QORL::position_t(30, 32);
    h.a->setExponentialRate(rate, QORL::expression_t());
    try {
        draw(*g);
        FAIL() << "no error for a negative rate";
    } catch (const NegativeExponentialRate& e) {
        EXPECT_STREQ(e.what(), "$Exponential_rate_is_negative");
        EXPECT_EQ(e.getContext(), "Rate -1.000000 in P.A");
        EXPECT_EQ(e.getPosition().start, 30u);
    }
}

TEST_F(EventSampling, UrgentChannelPinsTheTime)
{
    // Enabled now: the process acts at once and says so.
    edge(nullptr, 1);
    auto g = generator();
    bool now = false;
    EXPECT_EQ(draw(*g, false, &now), 0.0);
    EXPECT_TRUE(now);
}

TEST_F(EventSampling, UrgentChannelEnabledLaterWinsOverLaterEdges)
{
    edge(xAtLeast(5));
    edge(xAtLeast(3), 1);
    h.a->setExponentialRate(std::make_shared<DoubleConstant>(0.001), QORL::expression_t());
    auto g = generator();
    bool now = false;
    EXPECT_EQ(draw(*g, false, &now), 3.0);
    EXPECT_TRUE(now);
}

TEST_F(EventSampling, EnablingJustPastTheBoundCountsAsTheBound)
{
    invariant(xAtMost(10));
    auto guard = std::make_shared<DoubleClockExpr>(std::make_shared<Constant>(0), std::make_shared<Constant>(X),
                                                   std::make_shared<DoubleConstant>(10 + 5e-10), false, true);
    edge(guard);
    auto g = generator();
    EXPECT_EQ(draw(*g), 10.0);
}

TEST_F(EventSampling, NoEnabledEdgeWaitsForTheInvariantBound)
{
    invariant(xAtMost(10));
    edge(xAtLeast(12));
    auto g = generator();
    EXPECT_EQ(draw(*g, true), 10.0);
    // At the bound itself the process must act now or nobody may wait: its time is 0, not
    // the unbounded end of the blocked interval.
    clock(X) = 10;
    EXPECT_EQ(draw(*g), 0.0);
    EXPECT_EQ(Access::maxDelay(*g), 0.0);
}

TEST_F(EventSampling, CommittedLocationSkipsItsInvariantAndActsNow)
{
    invariant(xAtMost(10));
    clock(X) = 20;  // the invariant is false, but a committed location does not read it
    h.a->setCommitted(true);
    edge(nullptr);
    auto g = generator();
    EXPECT_EQ(draw(*g), 0.0);
    EXPECT_EQ(Access::maxDelay(*g), 0.0);
}

TEST_F(EventSampling, ViolatedInvariantIsLocated)
{
    auto inv = xAtMost(10);
    inv->position = QORL::position_t(40, 47);
    invariant(inv);
    clock(X) = 11;
    edge(nullptr);
    auto g = generator();
    try {
        draw(*g);
        FAIL() << "no error for a violated invariant";
    } catch (const ViolatedInvariantError& e) {
        EXPECT_EQ(e.getPosition().start, 40u);
    }
}

TEST_F(EventSampling, SkippedEdges)
{
    invariant(xAtMost(10));
    // Receivers wait for a sender; the later edges of a branch point share the first one's
    // guard; controllable edges are the strategy's.
    edge(xBetween(1, 2), -1);
    edge(xBetween(4, 5), 0, 3);
    edge(xBetween(6, 7), 0, 3);
    Edge& controllable = edge(xBetween(8, 9));
    controllable.controllable = true;
    auto g = generator();
    // A draw past the last window leaves the process to act at the bound.
    for (int i = 0; i < 1000; ++i) {
        const double t = draw(*g);
        ASSERT_TRUE((t >= 4 && t <= 5) || (t >= 8 && t <= 9) || t == 10) << t;
    }
    // An attached strategy (never asked here) takes the controllable edge out of the race.
    auto strategy = std::make_shared<FakeStrategy>();
    g->attachStrategy(strategy);
    for (int i = 0; i < 1000; ++i) {
        const double t = draw(*g);
        ASSERT_TRUE((t >= 4 && t <= 5) || t == 10) << t;
    }
    EXPECT_EQ(strategy->calls, 0);
}

// The sampler reads the edges of most locations in a loop of its own: against the general
// loop (the same location with that loop's facts cleared), on the same seed, it must set the
// same event records and draw the same numbers, so that seeded runs stay as they were.
TEST(EventSamplingPlainEdges, DrawAsTheGeneralLoopDoes)
{
    struct Case
    {
        const char* name;
        std::function<void(GeneratorFixture&)> build;
    };
    const std::vector<Case> cases = {
        {"bounded, one window",
         [](GeneratorFixture& f) {
             f.invariant(xAtMost(10));
             f.edge(xAtLeast(4));
         }},
        {"bounded, a gap",
         [](GeneratorFixture& f) {
             f.invariant(xAtMost(10));
             f.edge(xBetween(2, 3));
             f.edge(xAtLeast(8));
         }},
        {"unbounded, exponential from an enabling",
         [](GeneratorFixture& f) {
             f.edge(xAtLeast(3));
             f.h.a->setExponentialRate(std::make_shared<DoubleConstant>(0.5), QORL::expression_t());
         }},
        {"unbounded, two windows",
         [](GeneratorFixture& f) {
             f.edge(xBetween(1, 2));
             f.edge(xAtLeast(6));
             f.h.a->setExponentialRate(std::make_shared<DoubleConstant>(0.3), QORL::expression_t());
         }},
        {"urgent now", [](GeneratorFixture& f) { f.edge(nullptr, 1); }},
        {"urgent later",
         [](GeneratorFixture& f) {
             f.edge(xAtLeast(5));
             f.edge(xAtLeast(3), 1);
             f.h.a->setExponentialRate(std::make_shared<DoubleConstant>(0.001), QORL::expression_t());
         }},
        {"enabled only past the bound",
         [](GeneratorFixture& f) {
             f.invariant(xAtMost(10));
             f.edge(xAtLeast(12));
         }},
        {"strict bounds",
         [](GeneratorFixture& f) {
             f.invariant(xAtMost(10));
             f.edge(clockExpr({term(0, X, -2, true), term(X, 0, 7, true)}));
         }},
        {"a receiver beside a sender",
         [](GeneratorFixture& f) {
             f.invariant(xAtMost(10));
             f.edge(xBetween(1, 2), -1);
             f.edge(xAtLeast(5));
         }},
        {"a guard no delay meets",
         [](GeneratorFixture& f) {
             f.invariant(xAtMost(10));
             f.edge(xBetween(5, 3));
             f.edge(xAtLeast(6));
         }},
        {"no edge", [](GeneratorFixture& f) { f.invariant(xAtMost(10)); }},
    };
    for (const Case& c : cases) {
        for (const double x : {0.0, 2.5, 5.0, 9.75, 10.0}) {
            GeneratorFixture f;
            c.build(f);
            f.clock(X) = x;
            auto plain = f.generator(11);
            auto general = f.generator(11);
            auto& facts = Access::locationFacts(*general)[f.h.a->id];
            ASSERT_TRUE(Access::locationFacts(*plain)[f.h.a->id].plainEdges) << c.name;
            facts.plainEdges = false;
            for (int i = 0; i < 50; ++i) {
                const bool a = plain->sampleEventTime(f.state, 0, false);
                const bool b = general->sampleEventTime(f.state, 0, false);
                const ProcessEvent& p = Access::events(*plain)[0];
                const ProcessEvent& q = Access::events(*general)[0];
                ASSERT_EQ(a, b) << c.name << " at x = " << x;
                ASSERT_EQ(std::tie(p.time, p.ready, p.late, p.atEnd), std::tie(q.time, q.ready, q.late, q.atEnd))
                    << c.name << " at x = " << x << ", draw " << i;
                ASSERT_EQ(Access::maxDelay(*plain), Access::maxDelay(*general)) << c.name << " at x = " << x;
            }
        }
    }
}

TEST_F(EventSampling, GeneralGuardWhileTimeCanPassIsAnError)
{
    invariant(xAtMost(10));
    // A disjunction is not a simple guard: where it holds needs integration.
    auto general = std::make_shared<OrExpr>(xAtMost(1), xAtLeast(9));
    general->position = QORL::position_t(50, 55);
    edge(general);
    auto g = generator();
    try {
        draw(*g);
        FAIL() << "no error for a general guard";
    } catch (const CannotEvaluateExpression& e) {
        EXPECT_STREQ(e.what(), "A general hybrid guard is enabled without urgent synchronisation");
        EXPECT_EQ(e.getPosition().start, 50u);
    }
    EXPECT_TRUE(Access::integrating(*g));
    EXPECT_EQ(Access::events(*g)[0].time, 10.0);
}

TEST_F(EventSampling, GuardReadingAnIntegratedClockIsGeneral)
{
    invariant(xAtMost(10));
    Edge& e = edge(xAtLeast(4), 1);
    e.guardClocks = ExpressionAnalyser::indexrange_t{{h.x->index, h.x->index}};
    auto g = generator();
    Access::continuousVariables(*g) = e.guardClocks;
    DelayEvalContext ctx(&state, &g->currentRates());
    // Not yet holding: no window, though the step must now integrate.
    auto [lo, hi] = g->enablingWindow(e, ctx, 10);
    EXPECT_GT(lo, hi);
    EXPECT_TRUE(Access::integrating(*g));
    // Holding now on an urgent channel: the process acts at once.
    clock(X) = 5;
    std::tie(lo, hi) = g->enablingWindow(e, ctx, 10);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 0.0);
    EXPECT_EQ(Access::events(*g)[0].time, 0.0);
    EXPECT_TRUE(Access::events(*g)[0].ready);
}

// Locations under an invariant that bounds nothing, with a constant rate, are read without a
// window set while their windows run to +infinity: against the loop for plain edges and the
// general loop (the same generator with those facts cleared), on the same seed, on every value
// of the integers their guards read and at clock values before, on and past their bounds, they
// must set the same event records and draw the same numbers (also where a window ends and the
// general sampler takes over).
TEST(EventSamplingOpenEnded, DrawAsTheOtherLoopsDo)
{
    CompiledGenerator m(R"(
int id; int n; urgent chan u; chan c;
process P() {
  clock x;
  state Two, Urgent, Receiver, Never, Still, Lower, Strict, Ends, UrgentLater, UrgentTwo, Free;
  init Two;
  trans
    Two -> Free { guard id == 0; },
    Two -> Free { guard id == 1 && n > 0; assign n = 0; },
    Urgent -> Free { guard id == 1; },
    Urgent -> Free { guard id == 2 && n == 1; sync u!; },
    Receiver -> Free { sync c?; },
    Receiver -> Free { guard n == 1; },
    Never -> Free { guard false; },
    Still -> Free { guard id != 3; },
    Lower -> Free { guard id == 0; },
    Lower -> Free { guard x > 2 && id == 1; },
    Lower -> Free { guard x >= 4 && n == 1; },
    Strict -> Free { guard x > 3; },
    Ends -> Free { guard id == 0; },
    Ends -> Free { guard x <= 3 && n == 1; },
    UrgentLater -> Free { guard x >= 2 && id == 2; sync u!; },
    UrgentLater -> Free { guard x >= 1 && n == 1; },
    UrgentTwo -> Free { guard x >= 2 && id == 0; sync u!; },
    UrgentTwo -> Free { guard x >= 3; sync u!; },
    UrgentTwo -> Free { guard x >= 1; };
}
process Q() { state q; init q; trans q -> q { sync u?; }, q -> q { sync c!; }; }
system P, Q;
)");
    const struct
    {
        const char* location;
        double rate;
    } cases[] = {{"Two", 1.5},   {"Urgent", 0.25}, {"Receiver", 3.0}, {"Never", 1.0},       {"Still", 0.0},
                 {"Lower", 0.5}, {"Strict", 2.0},  {"Ends", 1.0},     {"UrgentLater", 0.1}, {"UrgentTwo", 0.2}};
    const Process& p = *m.system->findProcess("P");
    uint32_t id = 0;
    uint32_t n = 0;
    for (Variable* v : m.system->layout().variables) {
        if (const auto* s = dynamic_cast<const StateVariable*>(v)) {
            (v->getName() == "id" ? id : n) = static_cast<uint32_t>(s->slot);
        }
    }
    for (const auto& c : cases) {
        Location* location = nullptr;
        for (Location* l : p.locations) {
            location = l->name == c.location ? l : location;
        }
        ASSERT_NE(location, nullptr) << c.location;
        location->setExponentialRate(std::make_shared<DoubleConstant>(c.rate), QORL::expression_t());
        m.state->setLocation(0, location);
        for (int idValue = 0; idValue <= 3; ++idValue) {
            for (int nValue = 0; nValue <= 1; ++nValue) {
                for (const double clock : {0.0, 1.5, 2.0, 3.0, 3.5, 4.0, 7.25}) {
                    m.setClock("P.x", clock);
                    ConcreteEvalContext ctx(m.state.get());
                    ctx.setInt(id, idValue);
                    ctx.setInt(n, nValue);
                    // The untimed read, the plain loop, the general loop.
                    std::unique_ptr<TraceGenerator> g[3];
                    for (int k = 0; k < 3; ++k) {
                        base::RandomGenerator::setSeedCounter(7);
                        g[k] = std::make_unique<TraceGenerator>(*m.system, &m.options);
                        auto& facts = Access::locationFacts(*g[k])[location->id];
                        ASSERT_TRUE(facts.openEnded) << c.location;
                        facts.openEnded = k == 0;
                        facts.plainEdges = k < 2;
                    }
                    for (int i = 0; i < 20; ++i) {
                        bool now[3];
                        for (int k = 0; k < 3; ++k) {
                            now[k] = g[k]->sampleEventTime(*m.state, 0, i % 2 == 0);
                        }
                        const ProcessEvent& a = Access::events(*g[0])[0];
                        for (int k = 1; k < 3; ++k) {
                            const ProcessEvent& b = Access::events(*g[k])[0];
                            ASSERT_EQ(now[0], now[k]) << c.location << " id " << idValue << " n " << nValue;
                            ASSERT_EQ(std::tie(a.time, a.ready, a.late, a.atEnd),
                                      std::tie(b.time, b.ready, b.late, b.atEnd))
                                << c.location << " id " << idValue << " n " << nValue << " x " << clock << ", loop "
                                << k << ", draw " << i;
                            ASSERT_EQ(Access::maxDelay(*g[0]), Access::maxDelay(*g[k])) << c.location;
                        }
                    }
                }
            }
        }
    }
}

// A process draws its time over the delays at which an edge can be taken: where its guard
// holds and the invariants its firing enters hold, as the checker counts a transition. An
// edge the target's invariant refuses (after the update, with the receivers that join it)
// must not catch the draw, across the language's ways of writing such an edge. Each model's
// P starts at its clocks' zero; 2000 draws each.
TEST(EventSamplingEntries, ADrawLandsOnlyWhereAnEdgeCanBeTaken)
{
    const auto atLeast = [](double t) { return [t](double time) { return time >= t; }; };
    const struct
    {
        const char* name;
        const char* text;
        std::function<bool(double)> allowed;
    } cases[] = {
        {"ResetIntoALowerBound",
         "clock x; process P() { state L0 { ; 1 }, Bad { x >= 1; 1 }, Goal { ; 1 }; init L0;"
         "  trans L0 -> Bad { assign x = 0; }, L0 -> Goal { guard x >= 2; }; } system P;",
         atLeast(2)},
        // Enterable at the instant x = 1 only.
        {"IntoAnUpperBound",
         "clock x; process P() { state L0 { ; 1 }, Bad { x <= 1 }, Goal { ; 1 }; init L0;"
         "  trans L0 -> Bad { guard x >= 1; }, L0 -> Goal { guard x >= 2; }, Bad -> Goal { }; } system P;",
         [](double t) { return t == 1 || t >= 2; }},
        {"UniformIntoAStrictUpperBound",
         "clock x; process P() { state L0 { x <= 4 }, Bad { x < 2 }, Goal { ; 1 }; init L0;"
         "  trans L0 -> Bad { guard x >= 2; }, L0 -> Goal { guard x >= 3; }, Bad -> Goal { }; } system P;",
         [](double t) { return t >= 3 && t <= 4; }},
        {"ABroadcastReceiverRefuses",
         "clock x, z; broadcast chan c;"
         "process P() { state L0 { ; 1 }, Bad { ; 1 }, Goal { ; 1 }; init L0;"
         "  trans L0 -> Bad { sync c!; }, L0 -> Goal { guard x >= 2; }; }"
         "process Q() { state Q0, Q1 { z >= 1 }; init Q0; trans Q0 -> Q1 { sync c?; assign z = 0; }; }"
         "system P, Q;",
         atLeast(2)},
        {"ABinaryReceiverRefuses",
         "clock x, z; chan c;"
         "process P() { state L0 { ; 1 }, Bad { ; 1 }, Goal { ; 1 }; init L0;"
         "  trans L0 -> Bad { sync c!; }, L0 -> Goal { guard x >= 2; }; }"
         "process Q() { state Q0, Q1 { z >= 1 }; init Q0; trans Q0 -> Q1 { sync c?; assign z = 0; }; }"
         "system P, Q;",
         atLeast(2)},
        {"AClockOfAnArrayIndexedByAVariable",
         "clock t[2]; int k = 1; process P() { state L0 { ; 1 }, Bad { t[k] >= 1; 1 }, Goal { ; 1 }; init L0;"
         "  trans L0 -> Bad { assign t[k] = 0; }, L0 -> Goal { guard t[0] >= 2; }; } system P;",
         atLeast(2)},
        {"ACopiedClock",
         "clock x, y; process P() { state L0 { ; 1 }, Bad { x - y >= 1; 1 }, Goal { ; 1 }; init L0;"
         "  trans L0 -> Bad { assign y = x; }, L0 -> Goal { guard x >= 2; }; } system P;",
         atLeast(2)},
        {"AResetThroughAReferenceParameter",
         "clock x; void reset(clock &c) { c = 0; }"
         "process P() { state L0 { ; 1 }, Bad { x >= 1; 1 }, Goal { ; 1 }; init L0;"
         "  trans L0 -> Bad { assign reset(x); }, L0 -> Goal { guard x >= 2; }; } system P;",
         atLeast(2)},
        {"ATemplateParameter",
         "clock x; process P(const int b) { state L0 { ; 1 }, Bad { x >= b; 1 }, Goal { ; 1 }; init L0;"
         "  trans L0 -> Bad { assign x = 0; }, L0 -> Goal { guard x >= 2 * b; }; } P1 = P(1); system P1;",
         atLeast(2)},
        // x runs at rate 2: x >= 4 from delay 2.
        {"AClockRate",
         "clock x; process P() { state L0 { x' == 2; 1 }, Bad { x >= 1; 1 }, Goal { ; 1 }; init L0;"
         "  trans L0 -> Bad { assign x = 0; }, L0 -> Goal { guard x >= 4; }; } system P;",
         atLeast(2)},
        // Lowering N breaks Q's invariant x <= N from x = 1 on, until Q's own end at x = 3.
        {"AWriteAnotherProcesssInvariantReads",
         "clock x; int N = 3;"
         "process Q() { state L { x <= N }; init L; trans L -> L { guard x >= N; assign x = 0; }; }"
         "process P() { state L0 { ; 1 }, Done { ; 1 }; init L0; trans L0 -> Done { assign N = 1; }; }"
         "system P, Q;",
         [](double t) { return t <= 1 || t > 3; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CompiledGenerator m(c.text);
        m.generator->computeRates(*m.state, Access::rates(*m.generator));
        for (int i = 0; i < 2000; ++i) {
            m.generator->sampleEventTime(*m.state, 0, false);
            const ProcessEvent& event = Access::events(*m.generator)[0];
            ASSERT_TRUE(event.ready);
            ASSERT_TRUE(c.allowed(event.time)) << event.time;
        }
    }
}

// The branches of a branch point have targets and updates of their own: the window is where
// one of them can be taken (here only the branch into Mid, from x = 2 on).
TEST(EventSamplingEntries, ABranchPointDrawsOverTheWindowsOfItsBranches)
{
    CompiledGenerator m(R"(<nta><declaration>clock x;</declaration><template><name>P</name>
<location id="l0"><name>L0</name><label kind="exponentialrate">1</label></location>
<location id="bad"><name>Bad</name><label kind="invariant">x &gt;= 1</label><label kind="exponentialrate">1</label></location>
<location id="mid"><name>Mid</name><label kind="invariant">x &gt;= 2</label><label kind="exponentialrate">1</label></location>
<branchpoint id="b"/><init ref="l0"/>
<transition><source ref="l0"/><target ref="b"/></transition>
<transition><source ref="b"/><target ref="bad"/><label kind="assignment">x = 0</label><label kind="probability">1</label></transition>
<transition><source ref="b"/><target ref="mid"/><label kind="probability">1</label></transition>
</template><system>system P;</system></nta>)");
    for (int i = 0; i < 2000; ++i) {
        m.generator->sampleEventTime(*m.state, 0, false);
        ASSERT_GE(Access::events(*m.generator)[0].time, 2.0);
    }
}

}  // namespace

}  // namespace event_sampling_test
