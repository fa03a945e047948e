// The learned-strategy base through a test subclass: variables and buffers, copies, the
// allowance checks of concrete and symbolic states, the symbolic candidate list and the
// refusals of what a learned strategy cannot do.
#include "learning/abstract_learning_strategy.h"

#include "base/exceptions.h"
#include "checker/tests/compiled_model.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/exceptions.h"
#include "model/process.h"
#include "model/symbolic_state.h"
#include "model/tests/clock_testing.h"
#include "model/tests/edge_testing.h"
#include "model/tests/system_fixture.h"
#include "pipeline/errors.h"
#include "pipeline/tests/inert_strategy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>

namespace {

using learning::AbstractLearningStrategy;
using learning::CandidateMoves;
using learning::ExpressionList;
using model_testing::clockExpr;
using model_testing::term;

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr uint32_t X = model_testing::SymbolicFixture::X;

const std::string multiLevel = "Verification of multi-level strategies not supported.";

// The base with every slot it leaves open answered trivially.
class TestStrategy : public AbstractLearningStrategy
{
public:
    bool restricts = true;

    using AbstractLearningStrategy::AbstractLearningStrategy;
    TestStrategy(const TestStrategy&) = default;

    bool restrictTransition(SymbolicState&, const Transition&) override { return restricts; }
    std::pair<Edge*, double> nextMove(const ConcreteState&, double) override { return {nullptr, 0.0}; }
    void write(std::ostream&) override {}
    pipeline::ActionWindow actionInterval(const ConcreteState&, const Transition&) override { return {}; }
    void forget() override {}
    std::unique_ptr<AbstractLearningStrategy> copy() const override { return std::make_unique<TestStrategy>(*this); }
    void addSample(const learning::LearningSample&, const Options*) override {}
    void addOnlineSample(const learning::LearningSample&, const Options*) override {}
    void updateDistribution() override {}
    void updateDistribution(const learning::StateKey&, learning::FilterBase&) override {}
    learning::Regressor* operator[](const learning::StateKey&) override { return nullptr; }
    double predict(CandidateMoves&, const ConcreteState&, double) override { return 0.0; }
    void writeRegressors(std::ostream&, const std::map<uint64_t, uint64_t>&) override {}
    std::pair<Edge*, double> choose(const CandidateMoves&, double, double) override { return {nullptr, 0.0}; }
};

// An under-strategy that counts its delays.
class CountingUnder : public pipeline_testing::InertStrategy
{
public:
    int delays = 0;
    void delay(SymbolicState&) override { ++delays; }
};

struct StrategyFixture : ::testing::Test
{
    model_testing::SymbolicFixture f;
    ConcreteState concrete{f.system()};

    StrategyFixture()
    {
        concrete.setLocation(0, f.h.a);
        concrete.setLocation(1, f.h.c);
    }

    TestStrategy strategy(std::shared_ptr<pipeline::StrategyInterface> under = nullptr)
    {
        TestStrategy s(&f.system(), std::move(under), true);
        s.setStateVariables({}, {});
        return s;
    }

    // An edge P.A -> P.B with the given guard (true when null) and sync code, wired into P.
    Edge& edge(std::shared_ptr<Expression> guard = nullptr, bool controllable = true, int32_t code = 0)
    {
        std::shared_ptr<Edge> e = model_testing::makeEdge(f.h.a, f.h.bLocation, code, std::move(guard));
        e->controllable = controllable;
        e->setProcess(f.h.p.get());
        f.h.p->addOutgoing(f.h.a->number, e);
        return *e;
    }

    double& clock(uint32_t i) { return concrete.getClockValues().first[i]; }
};

TEST_F(StrategyFixture, WithoutStateVariablesEveryKeyIsOne)
{
    TestStrategy s = strategy();
    ASSERT_EQ(s.stateVariables.size(), 1u);
    EXPECT_TRUE(s.stateVariableNames.empty());
    EXPECT_EQ(s.pointBuffer, nullptr);

    model_testing::StateHandle z(f.state(model_testing::fedOf(4, {})));
    const double* buffer = s.keyBuffer.get();
    AbstractLearningStrategy::evaluateVariables(*z, s.stateVariables, s.keyBuffer.get());
    EXPECT_EQ(s.keyBuffer[0], 1.0);
    EXPECT_EQ(s.keyBuffer.get(), buffer);
    EXPECT_TRUE(s.isZoneStable());
}

TEST_F(StrategyFixture, AVariableReadingAClockIsNotZoneStable)
{
    const std::shared_ptr<Expression> readsClock(f.h.system, f.y);
    TestStrategy points = strategy();
    points.setPointVariables({std::make_shared<Constant>(2), readsClock}, {"2", "y"});
    EXPECT_FALSE(points.isZoneStable());

    TestStrategy states = strategy();
    states.setStateVariables({readsClock}, {"y"});
    EXPECT_FALSE(states.isZoneStable());
    states.setStateVariables({std::make_shared<Constant>(2)}, {"2"});
    EXPECT_TRUE(states.isZoneStable());
}

TEST_F(StrategyFixture, ACopyKeepsVariablesAndClearsWhatARunLearnt)
{
    TestStrategy s = strategy();
    s.setPointVariables({std::make_shared<Constant>(3)}, {"three"});
    s.deterministic = true;
    s.explorationThreshold = 7;
    s.predictionCount = 9;
    s.waited = true;
    s.lastChoice.edge = &edge();
    s.lastChoice.weight = 2.0;

    const std::unique_ptr<AbstractLearningStrategy> copy = s.copy();
    EXPECT_EQ(copy->stateVariables, s.stateVariables);
    EXPECT_EQ(copy->pointVariables, s.pointVariables);
    EXPECT_EQ(copy->pointVariableNames, s.pointVariableNames);
    EXPECT_TRUE(copy->minimize);
    EXPECT_EQ(copy->system, s.system);
    EXPECT_FALSE(copy->deterministic);
    EXPECT_FALSE(copy->waited);
    EXPECT_EQ(copy->explorationThreshold, 0u);
    EXPECT_EQ(copy->predictionCount, 0u);
    EXPECT_EQ(copy->lastChoice.edge, nullptr);
    EXPECT_EQ(copy->lastChoice.weight, 0.0);
    EXPECT_NE(copy->keyBuffer.get(), s.keyBuffer.get());
    EXPECT_NE(copy->pointBuffer.get(), s.pointBuffer.get());
    EXPECT_NE(copy->pointBuffer, nullptr);
}

TEST_F(StrategyFixture, SwapExchangesTheFlagsAndTheSystem)
{
    TestStrategy a = strategy();
    model_testing::HandBuiltSystem other = model_testing::buildHandBuiltSystem();
    TestStrategy b(other.system.get(), nullptr, false);
    a.deterministic = true;
    a.swap(b);
    EXPECT_FALSE(a.minimize);
    EXPECT_FALSE(a.deterministic);
    EXPECT_EQ(a.system, other.system.get());
    EXPECT_TRUE(b.minimize);
    EXPECT_TRUE(b.deterministic);
    EXPECT_EQ(b.system, &f.system());
}

// Waiting under an invariant is allowed while the invariant leaves a positive delay. The
// wait ends at the strategy's next decision, so the allowance bounds no delay of its own: a
// bound of 3 would refuse waiting beside every edge move, which may wait without bound.
TEST_F(StrategyFixture, WaitingUnderAnInvariant)
{
    f.h.a->setInvariant(clockExpr({term(X, 0, 5, false)}), QORL::expression_t());
    TestStrategy s = strategy();
    struct Case
    {
        double x;
        bool committed;
        bool allowed;
        double upper;
    };
    const Case cases[] = {{2.0, false, true, infinity}, {5.0, false, false, infinity}, {2.0, true, false, 0.0}};
    for (const Case& c : cases) {
        concrete.setLocation(0, c.committed ? f.h.bLocation : f.h.a);
        clock(X) = c.x;
        double lower = 0.0;
        double upper = infinity;
        EXPECT_EQ(s.allowsMove(concrete, nullptr, lower, &upper), c.allowed) << "x = " << c.x;
        EXPECT_EQ(upper, c.upper) << "x = " << c.x;
        EXPECT_EQ(lower, 0.0);
    }
}

// A strategy that waits decides again where one of its edges opens or where the invariants
// leave no more delay, whichever comes first; at x = 2, with x <= 5 where there is one. An
// edge opens where a run may take it: its guard holds and its target's invariant does.
TEST_F(StrategyFixture, AWaitingStrategyDecidesAgainWhereAnEdgeOpensOrTheInvariantEnds)
{
    // The clock part of a guard as the compiler leaves it: checked by the constraint form,
    // while the whole guard holds wherever its clock part may.
    struct Case
    {
        const char* name;
        bool invariant;
        std::shared_ptr<Expression> guard;  // clock part of an edge's guard; null: no edge
        bool controllable;
        double next;
        int32_t targetAtLeast = 0;  // the edge's target's invariant x >= this; 0: none
    };
    const auto atLeast = [](int32_t n, bool strict) { return clockExpr({term(0, X, -n, strict)}); };
    const Case cases[] = {
        {"an edge opening first", true, atLeast(3, false), true, 1.0},
        // Past x > 3 by twice the state's relative rounding of 3, which reads x = 3 + 1e-9 as 3.
        {"an edge opening strictly after its bound", true, atLeast(3, true), true, 1.0 + 6e-9},
        {"an edge opening after the invariant's end", true, atLeast(7, false), true, 3.0},
        {"an edge open now", true, model_testing::constant(1), true, 3.0},
        {"an edge closed for good", true, clockExpr({term(X, 0, 1, false)}), true, 3.0},
        {"an edge whose data guard is false", true, nullptr, true, 3.0},
        {"the opponent's edge", true, atLeast(3, false), false, 3.0},
        {"no invariant: the edge opening", false, atLeast(3, false), true, 1.0},
        {"no invariant and nothing to open", false, nullptr, true, infinity},
        // Unguarded, the edge may be taken only where its target's invariant holds.
        {"an edge into a target that bounds x from below", true, model_testing::constant(1), true, 1.0, 3},
        {"an edge whose guard opens before its target's bound", true, atLeast(3, false), true, 2.0, 4},
        {"an edge whose target's bound lies past the invariant's end", true, model_testing::constant(1), true, 3.0, 7},
        {"no invariant: an edge into a target that bounds x from below", false, model_testing::constant(1), true, 1.0,
         3},
        {"the opponent's edge into a target that bounds x from below", true, model_testing::constant(1), false, 3.0, 3},
    };
    for (const Case& c : cases) {
        f.h.p->outgoing.assign(f.h.p->outgoing.size(), {});
        std::shared_ptr<Expression> invariant = std::make_shared<Constant>(1);
        if (c.invariant) {
            invariant = clockExpr({term(X, 0, 5, false)});
        }
        f.h.a->setInvariant(invariant, QORL::expression_t());
        std::shared_ptr<Expression> target = std::make_shared<Constant>(1);
        if (c.targetAtLeast != 0) {
            target = atLeast(c.targetAtLeast, false);
        }
        f.h.bLocation->setInvariant(target, QORL::expression_t());
        if (c.guard != nullptr) {
            edge(nullptr, c.controllable).setGuard(model_testing::constant(1), c.guard, QORL::expression_t());
        } else if (std::string(c.name).find("data") != std::string::npos) {
            edge(nullptr, c.controllable).setGuard(model_testing::constant(0), atLeast(3, false), QORL::expression_t());
        }
        TestStrategy s = strategy();
        clock(X) = 2.0;
        const double next = s.nextDecision(concrete);
        if (std::isinf(c.next)) {
            EXPECT_EQ(next, c.next) << c.name;
        } else {
            EXPECT_NEAR(next, c.next, 1e-12) << c.name;
        }
    }
}

TEST_F(StrategyFixture, AnEdgeIsAllowedWhereItsGuardHolds)
{
    Edge& e = edge(clockExpr({term(0, X, -3, false)}));
    TestStrategy s = strategy();
    for (const auto& [x, allowed] : {std::pair{2.0, false}, std::pair{4.0, true}}) {
        clock(X) = x;
        double lower = 0.0;
        double upper = infinity;
        EXPECT_EQ(s.allowsMove(concrete, &e, lower, &upper), allowed) << "x = " << x;
        EXPECT_EQ(upper, infinity);
    }
    // Once the under-strategy reached its goal every move is allowed, until reset.
    clock(X) = 2.0;
    s.underGoalReached = true;
    double lower = 0.0;
    EXPECT_TRUE(s.allowsMove(concrete, &e, lower, nullptr));
    s.reset();
    EXPECT_FALSE(s.allowsMove(concrete, &e, lower, nullptr));
}

TEST_F(StrategyFixture, ALearnedStrategyCannotServeAsUnderStrategy)
{
    TestStrategy s = strategy();
    double lower = 0.0;
    double upper = infinity;
    try {
        s.delayInterval(concrete, nullptr, lower, upper);
        FAIL() << "no exception";
    } catch (const pipeline::QueryError& e) {
        EXPECT_STREQ(e.what(),
                     "This type of strategy cannot be used in the `under` syntax of learning (minE, maxE, minP, "
                     "maxP) currently.");
    }
}

TEST_F(StrategyFixture, SymbolicStateWithoutEnabledEdgesOffersOnlyWaiting)
{
    edge(clockExpr({term(0, X, -20, false)}));  // never enabled below x = 20
    edge(nullptr, false);                       // not the controller's
    TestStrategy s = strategy();
    model_testing::StateHandle z(f.state(model_testing::fedOf(4, {model_testing::le(X, 0, 10)})));
    const dbm::fed_t before = z->zone;
    CandidateMoves moves;
    s.symbolicCandidateMoves(*z, moves);
    ASSERT_EQ(moves.moves.size(), 1u);
    EXPECT_EQ(moves.moves[0].edge, nullptr);
    EXPECT_EQ(moves.moves[0].weight, 1.0);
    EXPECT_EQ(moves.maxDelay, 0.0);
    EXPECT_TRUE(z->zone.relation(before) == dbm::relation_equal);
}

TEST_F(StrategyFixture, SymbolicEdgeChecksLeaveTheZoneAsItWas)
{
    Edge& e = edge(clockExpr({term(0, X, -3, false)}));
    TestStrategy s = strategy();
    model_testing::StateHandle z(f.state(model_testing::fedOf(4, {model_testing::le(X, 0, 10)})));
    const dbm::fed_t before = z->zone;
    EXPECT_TRUE(s.allowsSymbolicMove(*z, &e));
    EXPECT_TRUE(z->zone.relation(before) == dbm::relation_equal);

    CandidateMoves moves;
    s.symbolicCandidateMoves(*z, moves);
    ASSERT_EQ(moves.moves.size(), 2u);
    EXPECT_EQ(moves.moves[0].edge, &e);
    EXPECT_EQ(moves.moves[1].edge, nullptr);
    EXPECT_EQ(moves.maxDelay, infinity);
    EXPECT_TRUE(z->zone.relation(before) == dbm::relation_equal);

    // A committed location: no waiting.
    z->setLocation(0, f.h.bLocation);
    EXPECT_FALSE(s.allowsSymbolicMove(*z, nullptr));
}

// Beside an enabled controllable edge, waiting is offered wherever time may pass: where no
// urgent channel is sent on, with or without an opponent, an invariant or an own edge that
// opens later (a zone holds the states whose wait leads on; a concrete state lists a wait
// that runs into a time-lock no more).
TEST_F(StrategyFixture, SymbolicWaitBesideEdgeMoves)
{
    struct Case
    {
        bool opponent;
        bool invariant;
        int32_t code;
        bool wait;
        int32_t opens = 0;  // an own edge opening at x >= opens; 0: none
    };
    const int32_t urgentChannel = 1;
    const int32_t plainChannel = 2;
    const Case cases[] = {
        {true, true, plainChannel, true},
        {true, true, urgentChannel, false},
        {false, true, plainChannel, true},
        {false, false, plainChannel, true},
        {true, false, plainChannel, true},
        {false, true, plainChannel, true, 7},
        {false, true, plainChannel, true, 12},
        {false, false, plainChannel, true, 12},
        // An urgent output forbids it, whatever opens later.
        {false, true, urgentChannel, false, 7},
        {false, false, urgentChannel, false},
    };
    for (const Case& c : cases) {
        f.h.p->outgoing.assign(f.h.p->outgoing.size(), {});
        std::shared_ptr<Expression> invariant = std::make_shared<Constant>(1);
        if (c.invariant) {
            invariant = clockExpr({term(X, 0, 10, false)});
        }
        f.h.a->setInvariant(invariant, QORL::expression_t());
        Edge& e = edge(nullptr, true, c.code);
        if (c.opponent) {
            edge(nullptr, false);
        }
        if (c.opens > 0) {
            edge(clockExpr({term(0, X, -c.opens, false)}));
        }
        TestStrategy s = strategy();
        model_testing::StateHandle z(f.state(model_testing::fedOf(4, {model_testing::le(X, 0, 5)})));
        CandidateMoves moves;
        s.symbolicCandidateMoves(*z, moves);
        ASSERT_FALSE(moves.moves.empty());
        EXPECT_EQ(moves.moves[0].edge, &e);
        EXPECT_EQ(moves.moves[0].channel, c.code);
        EXPECT_EQ(moves.moves.size(), c.wait ? 2u : 1u) << "opponent " << c.opponent << ", invariant " << c.invariant
                                                        << ", code " << c.code << ", opens " << c.opens;
    }
}

TEST_F(StrategyFixture, MultiLevelStrategiesAreRefusedOnZones)
{
    TestStrategy s = strategy(std::make_shared<CountingUnder>());
    model_testing::StateHandle z(f.state(model_testing::fedOf(4, {})));
    CandidateMoves moves;
    for (int which = 0; which < 2; ++which) {
        try {
            if (which == 0) {
                s.symbolicCandidateMoves(*z, moves);
            } else {
                s.allowsSymbolicMove(*z, nullptr);
            }
            FAIL() << "no exception";
        } catch (const Bug& e) {
            EXPECT_EQ(e.what(), multiLevel);
        }
    }
}

TEST_F(StrategyFixture, DelayFollowsTheUnderStrategyOnlyWhereWaitingIsAllowed)
{
    auto under = std::make_shared<CountingUnder>();
    TestStrategy s = strategy(under);
    model_testing::StateHandle z(f.state(model_testing::fedOf(4, {model_testing::le(X, 0, 10)})));
    s.delay(*z);
    EXPECT_EQ(under->delays, 1);
    s.restricts = false;
    s.delay(*z);
    EXPECT_EQ(under->delays, 1);

    TestStrategy plain = strategy();
    const dbm::fed_t before = z->zone;
    plain.delay(*z);
    EXPECT_TRUE(z->zone.relation(before) == dbm::relation_superset);
}

TEST_F(StrategyFixture, SymbolicVariablesRefuseClockValues)
{
    model_testing::StateHandle z(f.state(model_testing::fedOf(4, {})));
    double value = 0.0;
    const std::shared_ptr<Expression> clock(f.h.system, f.y);
    EXPECT_THROW(AbstractLearningStrategy::evaluateVariables(*z, {clock}, &value), Bug);
}

// An output open now fires with the receivers enabled now: where another receiver joins later
// (its guard opens, or the invariant the transition enters starts to hold), the output is
// another move, and a strategy that waits decides again there. S: L0 -> L1 sends on b, the
// controller's only move; every R listens, its edge the controller's too unless it says so.
// From x = y = 0: the delay of that decision, whether the wait is listed beside the output,
// and the move a waiting strategy hands over (the output, at the decision).
TEST(WaitingForReceivers, AWaitingStrategyDecidesAgainWhereAReceiverJoinsItsOutput)
{
    struct Case
    {
        const char* name;
        const char* declarations;  // besides clock x, y
        const char* sInvariant;    // S.L0's; "" for none
        std::string receivers;     // the R templates
        const char* system;
        double next;  // +infinity: no decision comes, and the wait is not listed
    };
    // A receiver template R<name>, with parameters, from R0 by b? to R1 with the guard,
    // update and invariant of R1 given.
    const auto receiver = [](const std::string& name, const std::string& parameters, const std::string& guard,
                             const std::string& invariant, bool controllable = true) {
        return "<template><name>" + name + "</name><parameter>" + parameters + "</parameter><location id=\"" + name +
               "0\"><name>R0</name></location><location id=\"" + name + "1\"><name>R1</name>" +
               (invariant.empty() ? "" : "<label kind=\"invariant\">" + invariant + "</label>") +
               "</location><init ref=\"" + name + "0\"/><transition" + (controllable ? "" : " controllable=\"false\"") +
               "><source ref=\"" + name + "0\"/><target ref=\"" + name + "1\"/><label kind=\"guard\">" + guard +
               "</label><label kind=\"synchronisation\">b?</label></transition></template>";
    };
    const std::string guarded = receiver("R", "", "x &gt;= 1", "");
    const Case cases[] = {
        {"a receiver whose guard opens later", "broadcast chan b;", "", guarded, "S, R", 1.0},
        {"a receiver on a handshake channel whose guard opens later", "chan b;", "", guarded, "S, R", 1.0},
        {"a receiver that enters a lower bound later than its guard opens", "broadcast chan b;", "",
         receiver("R", "", "x &gt;= 1", "y &gt;= 2"), "S, R", 2.0},
        // Refused from the start until y = 2: the output itself opens there.
        {"an unguarded receiver that enters a lower bound later", "broadcast chan b;", "",
         receiver("R", "", "true", "y &gt;= 2"), "S, R", 2.0},
        {"a receiver enabled now", "broadcast chan b;", "", receiver("R", "", "true", ""), "S, R", infinity},
        {"a receiver whose guard closes", "broadcast chan b;", "", receiver("R", "", "x &lt;= 1", ""), "S, R",
         infinity},
        {"a receiver whose data guard is false", "broadcast chan b; int n;", "",
         receiver("R", "", "n &gt; 0 &amp;&amp; x &gt;= 1", ""), "S, R", infinity},
        {"the opponent's receiver", "broadcast chan b;", "", receiver("R", "", "x &gt;= 1", "", false), "S, R", 1.0},
        {"a second receiver joining the first", "broadcast chan b;", "",
         (receiver("R", "", "true", "") + receiver("Q", "", "x &gt;= 1", "")), "S, R, Q", 1.0},
        {"receivers of a template parameter", "broadcast chan b;", "", receiver("R", "const int k", "x &gt;= k", ""),
         "R3 = R(3); R2 = R(2); system S, R3, R2;", 2.0},
        {"a receiver over a clock array indexed by a variable", "broadcast chan b; clock c[2]; int i = 1;", "",
         receiver("R", "", "c[i] &gt;= 3", ""), "S, R", 3.0},
        {"a receiver joining past the invariant's end", "broadcast chan b;", "x &lt;= 2",
         receiver("R", "", "x &gt;= 3", ""), "S, R", 2.0},
    };
    for (const Case& c : cases) {
        const std::string system = std::string(c.system).find("system") == std::string::npos
                                       ? "system " + std::string(c.system) + ";"
                                       : std::string(c.system);
        const std::string xml =
            "<nta><declaration>clock x, y; " + std::string(c.declarations) +
            "</declaration><template><name>S</name><location id=\"s0\"><name>L0</name>" +
            (*c.sInvariant != 0 ? "<label kind=\"invariant\">" + std::string(c.sInvariant) + "</label>" : "") +
            "</location><location id=\"s1\"><name>L1</name></location><init ref=\"s0\"/><transition><source "
            "ref=\"s0\"/><target ref=\"s1\"/><label kind=\"synchronisation\">b!</label></transition></template>" +
            c.receivers + "<system>" + system + "</system></nta>";
        checker_testing::CompiledModel m(xml, false);
        TestStrategy s(m.system.get(), nullptr, true);
        s.setStateVariables({}, {});
        const std::unique_ptr<ConcreteState> state = ConcreteState::createInitial(*m.system);
        Edge* const output = m.system->layout().processes[0]->edges[0].get();
        CandidateMoves moves;
        s.candidateMoves(*state, moves);
        const bool waits =
            std::any_of(moves.moves.begin(), moves.moves.end(), [](const auto& move) { return move.edge == nullptr; });
        const bool offersOutput =
            std::any_of(moves.moves.begin(), moves.moves.end(), [&](const auto& move) { return move.edge == output; });
        const double next = s.nextDecision(*state);
        const auto [edge, delay] = s.waitingMove(*state);
        if (std::isinf(c.next)) {
            EXPECT_EQ(next, c.next) << c.name;
            EXPECT_FALSE(waits) << c.name;
            EXPECT_EQ(edge, nullptr) << c.name;
            continue;
        }
        EXPECT_NEAR(next, c.next, 1e-9) << c.name;
        EXPECT_TRUE(waits) << c.name;
        EXPECT_EQ(edge, output) << c.name;
        EXPECT_NEAR(delay, c.next, 1e-9) << c.name;
        // Where the output is refused now (its receiver would break the invariant it enters),
        // the wait is the only move; elsewhere the output is listed beside it.
        EXPECT_EQ(offersOutput, std::string(c.name).find("unguarded") == std::string::npos) << c.name;
    }
}

}  // namespace
